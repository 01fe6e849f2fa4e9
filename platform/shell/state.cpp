// Phone-state values that the device publishes, and the battery status built on them.
#include <cstdlib>
#include <cstring>
#include <string>

#include "plat/device.h"
#include "shell_internal.h"
#include "plat/registry.h"
#include "plat/state.h"
#include "plat/text.h"
#include "powerstatus.h"
#include "snapi.h"
#include "winbase.h"

namespace plat::shell {

LONG WriteValue(HKEY root, LPCWSTR path, LPCWSTR name, DWORD type, const void* data, DWORD size, bool only_if_missing)
{
    HKEY key = nullptr;
    LONG rc = RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (rc != ERROR_SUCCESS) return rc;
    if (only_if_missing) {
        DWORD existing = 0;
        rc = RegQueryValueExW(key, name, nullptr, nullptr, nullptr, &existing);
        // An existing value makes the query succeed, and that success is returned without a write.
        // Another query error also ends here, so a value that could not be examined is not
        // overwritten.
        if (rc != ERROR_FILE_NOT_FOUND) {
            RegCloseKey(key);
            return rc;
        }
    }
    rc = RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size);
    RegCloseKey(key);
    return rc;
}

LONG WriteDword(HKEY root, LPCWSTR path, LPCWSTR name, DWORD v, bool only_if_missing)
{
    return WriteValue(root, path, name, REG_DWORD, &v, 4, only_if_missing);
}

LONG WriteText(HKEY root, LPCWSTR path, LPCWSTR name, const std::u16string& text, bool only_if_missing)
{
    // The registry size is in bytes and includes the terminator: "Anna" takes (4 + 1) * 2 = 10.
    return WriteValue(root, path, name, REG_SZ, text.c_str(), DWORD((text.size() + 1) * 2), only_if_missing);
}

}  // namespace plat::shell

namespace {

using plat::shell::WriteDword;
using plat::shell::WriteText;
using plat::shell::WriteValue;

// Takes the setting only if the whole text is a decimal number up to the limit. With fallback 80
// and limit 100, "45" gives 45, while "", "45%" and "150" give 80.
unsigned SettingNumber(const char* key, unsigned fallback, unsigned limit)
{
    std::string text = plat::GetDeviceSetting(key, "");
    char* end = nullptr;
    unsigned long v = std::strtoul(text.c_str(), &end, 10);
    if (text.empty() || *end || v > limit) return fallback;
    return unsigned(v);
}

// Packs the percentage from bit 16 up, the line status into bits 8 to 15 and the flags into the
// low byte; GetSystemPowerStatusEx2 unpacks the same layout. 80 percent, off mains and not
// charging, gives 0x00500001.
DWORD BatteryWord(unsigned percent, bool on_ac_power, bool charging)
{
    BYTE flags;
    if (percent == BATTERY_PERCENTAGE_UNKNOWN)
        flags = BATTERY_FLAG_UNKNOWN;
    else {
        // Critical is tested before low because anything under 5 is also under 33. From 33 to 66
        // no level flag is set.
        flags = percent > 66   ? BATTERY_FLAG_HIGH
                : percent < 5  ? BATTERY_FLAG_CRITICAL
                : percent < 33 ? BATTERY_FLAG_LOW
                               : 0;
        if (charging) flags |= BATTERY_FLAG_CHARGING;
    }
    return (DWORD(percent) << 16) | (DWORD(on_ac_power ? AC_LINE_ONLINE : AC_LINE_OFFLINE) << 8) | flags;
}

}  // namespace

namespace plat {

void PublishClockState()
{
    SYSTEMTIME now{};
    GetLocalTime(&now);
    // Seconds and milliseconds are dropped so that two calls within one minute give identical
    // bytes for the comparison below.
    now.wSecond = 0;
    now.wMilliseconds = 0;
    // Callers may run this every second: within the minute it only reads.
    HKEY key = nullptr;
    SYSTEMTIME published{};
    DWORD size = sizeof(published), type = 0;
    bool same = false;
    if (RegOpenKeyExW(SN_TIME_ROOT, SN_TIME_PATH, 0, KEY_QUERY_VALUE, &key) == ERROR_SUCCESS) {
        // The value counts as published only if type, length and bytes all match; anything else
        // stored under the name is replaced.
        same = RegQueryValueExW(key, SN_TIME_VALUE, nullptr, &type, reinterpret_cast<BYTE*>(&published), &size) ==
                   ERROR_SUCCESS &&
               type == REG_BINARY && size == sizeof(published) && std::memcmp(&published, &now, sizeof(now)) == 0;
        RegCloseKey(key);
    }
    if (same) return;
    WriteValue(SN_TIME_ROOT, SN_TIME_PATH, SN_TIME_VALUE, REG_BINARY, &now, sizeof(now), false);
}

// Replaces the current value, unlike the defaults below. A percentage over 100 is refused before
// anything is written, unless it is the marker for unknown.
bool SetBatteryState(unsigned percent, bool on_ac_power, bool charging)
{
    if (percent > 100 && percent != BATTERY_PERCENTAGE_UNKNOWN) return false;
    return WriteDword(SN_POWERBATTERYSTATE_ROOT, SN_POWERBATTERYSTATE_PATH, SN_POWERBATTERYSTATE_VALUE,
                      BatteryWord(percent, on_ac_power, charging), false) == ERROR_SUCCESS;
}

// Writes only what is missing, so values already published survive another call. The first failure
// ends it, leaving earlier writes in place; error may be null.
bool EnsureStateDefaults(std::string* error)
{
    const std::u16string op = Utf8ToWide(GetDeviceSetting("operator", "Dorvane Mobile"));
    struct Dword {
        HKEY root;
        LPCWSTR path;
        LPCWSTR name;
        DWORD value;
    } dwords[] = {
        {SN_PHONE_ROOT, SN_PHONE_PATH, SN_PHONESTATUS_VALUE, 0},
        {SN_PHONE_ROOT, SN_PHONE_PATH, SN_PHONESIGNALSTRENGTH_VALUE, SettingNumber("signal", 80, 100)},
        {SN_PHONE_ROOT, SN_PHONE_PATH, SN_PHONEACTIVECALLCOUNT_VALUE, 0},
        {SN_POWERBATTERYSTATE_ROOT, SN_POWERBATTERYSTATE_PATH, SN_POWERBATTERYSTATE_VALUE,
         BatteryWord(SettingNumber("battery", 80, 100), false, false)},
        {SN_APPOINTMENTSCURRENT_ROOT, SN_APPOINTMENTSCURRENT_PATH, SN_APPOINTMENTSCURRENTBUSYSTATUS_VALUE, 0},
        {SN_PHONEMISSEDCALLS_ROOT, SN_PHONEMISSEDCALLS_PATH, SN_PHONEMISSEDCALLS_VALUE, 0},
        {SN_MESSAGINGSMSUNREAD_ROOT, SN_MESSAGINGSMSUNREAD_PATH, SN_MESSAGINGSMSUNREAD_VALUE, 0},
    };
    for (const auto& d : dwords) {
        LONG rc = WriteDword(d.root, d.path, d.name, d.value, true);
        if (rc != ERROR_SUCCESS) {
            if (error) {
                std::string reason;
                RegistryStatus(&reason);
                *error = "cannot write " + WideToUtf8(d.path) + " \"" + WideToUtf8(d.name) + "\" (error " +
                         std::to_string(rc) + ")" + (reason.empty() ? "" : ": " + reason);
            }
            return false;
        }
    }
    if (WriteText(SN_PHONE_ROOT, SN_PHONE_PATH, SN_PHONEOPERATORNAME_VALUE, op, true) != ERROR_SUCCESS) {
        if (error) *error = "cannot write the operator name";
        return false;
    }
    // The clock is not a default: a time left from an earlier run would be stale, so it is brought
    // up to date even if present.
    PublishClockState();
    return true;
}

}  // namespace plat

// Returns the structure size on success and 0 for a bad argument. A battery value that cannot be
// read is no failure: the fields are then reported as unknown.
DWORD GetSystemPowerStatusEx2(PSYSTEM_POWER_STATUS_EX2 status, DWORD dwLen, BOOL fUpdate)
{
    if (!status || dwLen != sizeof(SYSTEM_POWER_STATUS_EX2)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    SYSTEM_POWER_STATUS_EX2 s{};
    DWORD main = 0;
    if (SUCCEEDED(RegistryGetDWORD(SN_POWERBATTERYSTATE_ROOT, SN_POWERBATTERYSTATE_PATH, SN_POWERBATTERYSTATE_VALUE,
                                   &main))) {
        // The high word is the percentage: 0x00500001 >> 16 is 80. A number above 100 is reported
        // as unknown.
        s.BatteryLifePercent = BYTE(main >> 16 > 100 ? BATTERY_PERCENTAGE_UNKNOWN : main >> 16);
        // The cast keeps only the low byte of the shifted word, which cuts off the percentage
        // above it.
        s.ACLineStatus = BYTE(main >> 8);
        s.BatteryFlag = BYTE(main);
    } else {
        s.ACLineStatus = AC_LINE_UNKNOWN;
        s.BatteryFlag = BATTERY_FLAG_UNKNOWN;
        s.BatteryLifePercent = BATTERY_PERCENTAGE_UNKNOWN;
    }
    // The published word holds neither running times nor a backup battery, so these fields are
    // fixed at unknown.
    s.BatteryLifeTime = BATTERY_LIFE_UNKNOWN;
    s.BatteryFullLifeTime = BATTERY_LIFE_UNKNOWN;
    s.BackupBatteryFlag = BATTERY_FLAG_UNKNOWN;
    s.BackupBatteryLifePercent = BATTERY_PERCENTAGE_UNKNOWN;
    s.BackupBatteryLifeTime = BATTERY_LIFE_UNKNOWN;
    s.BackupBatteryFullLifeTime = BATTERY_LIFE_UNKNOWN;
    s.BatteryChemistry =
        s.BatteryLifePercent == BATTERY_PERCENTAGE_UNKNOWN ? BATTERY_CHEMISTRY_UNKNOWN : BATTERY_CHEMISTRY_LION;
    // A linear estimate from 3500 at empty to 4200 at full: 80 percent gives 3500 + 560 = 4060.
    // With an unknown percentage the voltage stays 0.
    if (s.BatteryLifePercent <= 100) s.BatteryVoltage = 3500 + 7u * s.BatteryLifePercent;  // millivolts
    *status = s;
    return sizeof(s);
}
