// Cellular extensions of the telephony API: radio equipment state and network registration.
#pragma once

#include "tapi.h"

// Equipment states: MINIMUM switches the radio off, FULL on.
#define LINEEQUIPSTATE_MINIMUM 0x00000001
#define LINEEQUIPSTATE_RXONLY 0x00000002
#define LINEEQUIPSTATE_TXONLY 0x00000003
#define LINEEQUIPSTATE_NOTXRX 0x00000004
#define LINEEQUIPSTATE_FULL 0x00000005

#define LINERADIOSUPPORT_OFF 0x00000001
#define LINERADIOSUPPORT_ON 0x00000002
#define LINERADIOSUPPORT_UNKNOWN 0x00000003

// Network registration modes.
#define LINEREGMODE_AUTOMATIC 0x00000001
#define LINEREGMODE_MANUAL 0x00000002
#define LINEREGMODE_MANAUTO 0x00000003

// Operator name formats of lineRegister.
#define LINEOPFORMAT_NONE 0x00000000
#define LINEOPFORMAT_ALPHASHORT 0x00000001
#define LINEOPFORMAT_ALPHALONG 0x00000002
#define LINEOPFORMAT_NUMERIC 0x00000004

// Asynchronous: a positive request id answered by LINE_REPLY, or an error.
LONG lineSetEquipmentState(HLINE hLine, DWORD dwState);
LONG lineGetEquipmentState(HLINE hLine, LPDWORD lpdwState, LPDWORD lpdwRadioSupport);
LONG lineRegister(HLINE hLine, DWORD dwRegisterMode, LPCWSTR lpszOperator, DWORD dwOperatorFormat);
