// Names of the state values that the device publishes in the registry (read and watched with
// regext.h), and their bits.
#pragma once

#include "regext.h"

// HKLM "System\State\Phone"
#define SN_PHONE_ROOT HKEY_LOCAL_MACHINE
#define SN_PHONE_PATH TEXT("System\\State\\Phone")
#define SN_PHONESTATUS_VALUE TEXT("Status")
#define SN_PHONEINCOMINGCALLERNUMBER_VALUE TEXT("Incoming Caller Number")
#define SN_PHONEINCOMINGCALLERNAME_VALUE TEXT("Incoming Caller Name")
#define SN_PHONEINCOMINGCALLERCONTACT_VALUE TEXT("Incoming Caller OID")
#define SN_PHONECALLERNUMBER_VALUE TEXT("Caller Number")
#define SN_PHONECALLERNAME_VALUE TEXT("Caller Name")
#define SN_PHONECALLERCONTACT_VALUE TEXT("Caller OID")
#define SN_PHONESIGNALSTRENGTH_VALUE TEXT("Signal Strength Raw")
#define SN_PHONEOPERATORNAME_VALUE TEXT("Current Operator Name")
#define SN_PHONELASTINCOMINGCALLERPROPNAME_VALUE TEXT("Last Incoming Caller PropName")
#define SN_PHONEACTIVECALLCOUNT_VALUE TEXT("Active Call Count")

// Bits of "Status".
#define SN_PHONERADIOOFF_BITMASK 0x00000010
#define SN_PHONEROAMING_BITMASK 0x00000200
#define SN_PHONEINCOMINGCALL_BITMASK 0x00010000
#define SN_PHONECALLCALLING_BITMASK 0x00020000
#define SN_PHONECALLTALKING_BITMASK 0x20000000

// HKCU "System\State\Phone" "Missed Call Count"
#define SN_PHONEMISSEDCALLS_ROOT HKEY_CURRENT_USER
#define SN_PHONEMISSEDCALLS_PATH TEXT("System\\State\\Phone")
#define SN_PHONEMISSEDCALLS_VALUE TEXT("Missed Call Count")

// HKLM "System\State\Battery" "Main": bits 16-31 the charge in percent (0 to 100, 255
// unknown), bits 8-15 the power line (AC_LINE_*), bits 0-7 the battery flags (BATTERY_FLAG_*).
#define SN_POWERBATTERYSTATE_ROOT HKEY_LOCAL_MACHINE
#define SN_POWERBATTERYSTATE_PATH TEXT("System\\State\\Battery")
#define SN_POWERBATTERYSTATE_VALUE TEXT("Main")
#define SN_POWERBATTERYSTRENGTH_BITMASK 0xFFFF0000
#define SN_POWERBATTERYSTATE_BITMASK 0x0000FFFF

// HKLM "System\State\DateTime" "Time": REG_BINARY SYSTEMTIME of the device's local time,
// seconds and milliseconds 0; rewritten when the minute changes.
#define SN_TIME_ROOT HKEY_LOCAL_MACHINE
#define SN_TIME_PATH TEXT("System\\State\\DateTime")
#define SN_TIME_VALUE TEXT("Time")

// HKCU "System\State\Appointments\Current" "Busy Status": non-zero while busy.
#define SN_APPOINTMENTSCURRENT_ROOT HKEY_CURRENT_USER
#define SN_APPOINTMENTSCURRENT_PATH TEXT("System\\State\\Appointments\\Current")
#define SN_APPOINTMENTSCURRENTBUSYSTATUS_VALUE TEXT("Busy Status")

// HKCU "System\State\Messages\SMS\Unread" "Count"
#define SN_MESSAGINGSMSUNREAD_ROOT HKEY_CURRENT_USER
#define SN_MESSAGINGSMSUNREAD_PATH TEXT("System\\State\\Messages\\SMS\\Unread")
#define SN_MESSAGINGSMSUNREAD_VALUE TEXT("Count")
