/*
 * Checks that device state kept in the registry reads the same through the registry helpers, the
 * power status call and the published clock. Tests plant values with SetRaw, which can store wrong
 * types, sizes and contents, or go through the platform's own setters, and then read them back
 * through the public calls. Outputs are often filled with a marker first, so that a call which
 * fails to write, or writes when it should not, shows up. Each test has a TempDevice of its own,
 * so none relies on what another has stored.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "plat/device.h"
#include "plat/state.h"
#include "powerstatus.h"
#include "snapi.h"
#include "temp_device.h"
#include "windows.h"

namespace {

class StateTest : public ::testing::Test {
protected:
    plat::testing::TempDevice device_;

    // size is in bytes and is stored as given, with no terminator added; a missing key is created.
    // A failed ASSERT ends only this helper, and the calling test runs on with the failure
    // recorded.
    void SetRaw(HKEY root, LPCWSTR path, LPCWSTR name, DWORD type, const void* data, DWORD size)
    {
        HKEY k = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr));
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(k, name, 0, type, static_cast<const BYTE*>(data), size));
        RegCloseKey(k);
    }
};

TEST_F(StateTest, GetDwordFailsWithoutTouchingTheOutput)
{
    const DWORD seven = 7;
    // The text takes 4 bytes with its terminator, just like a DWORD, so only the type can tell the
    // two apart.
    const char16_t text[] = u"7";
    const BYTE eight[8] = {1};
    SetRaw(HKEY_CURRENT_USER, u"K", u"Dword", REG_DWORD, &seven, 4);
    SetRaw(HKEY_CURRENT_USER, u"K", u"Text", REG_SZ, text, sizeof(text));
    SetRaw(HKEY_CURRENT_USER, u"K", u"Wide", REG_BINARY, eight, 8);
    // The second row has the names in another case and must still find the value. Wrong type,
    // wrong size, missing value and missing key must all fail.
    struct Case {
        const char16_t* key;
        const char16_t* value;
        bool ok;
    } cases[] = {
        {u"K", u"Dword", true},      {u"k", u"DWORD", true}, {u"K", u"Missing", false},
        {u"Nokey", u"Dword", false}, {u"K", u"Text", false}, {u"K", u"Wide", false},
    };
    for (const auto& c : cases) {
        // The marker must survive each failed read, so callers can preset a default and ignore the
        // result.
        DWORD out = 0xABCD;
        HRESULT hr = RegistryGetDWORD(HKEY_CURRENT_USER, c.key, c.value, &out);
        EXPECT_EQ(c.ok, SUCCEEDED(hr)) << std::string(c.value, c.value + std::char_traits<char16_t>::length(c.value));
        EXPECT_EQ(c.ok ? 7u : 0xABCDu, out);
    }
}

TEST_F(StateTest, GetStringNeedsRoomForTheTerminator)
{
    const char16_t anna[] = u"Anna";
    // Stored without a terminator, as registry strings may be; the reader has to add one.
    const char16_t unterminated[] = {u'B', u'o'};
    SetRaw(HKEY_LOCAL_MACHINE, SN_PHONE_PATH, u"Name", REG_SZ, anna, sizeof(anna));
    SetRaw(HKEY_LOCAL_MACHINE, SN_PHONE_PATH, u"Raw", REG_SZ, unterminated, sizeof(unterminated));
    const DWORD one = 1;
    SetRaw(HKEY_LOCAL_MACHINE, SN_PHONE_PATH, u"Number", REG_DWORD, &one, 4);
    // cch counts characters including the terminator: "Anna" needs 5, so 4 fails, and the two
    // stored characters of "Bo" need 3.
    struct Case {
        const char16_t* value;
        UINT cch;
        bool ok;
        std::u16string expect;
    } cases[] = {
        {u"Name", 5, true, u"Anna"},        {u"Name", 4, false, u"xxxxxxxx"},    {u"Raw", 3, true, u"Bo"},
        {u"Number", 8, false, u"xxxxxxxx"}, {u"Missing", 8, false, u"xxxxxxxx"},
    };
    for (const auto& c : cases) {
        // Eight markers and a terminator. A failed read must leave them all, not a cut-off string.
        WCHAR buf[9] = u"xxxxxxxx";
        HRESULT hr = RegistryGetString(HKEY_LOCAL_MACHINE, SN_PHONE_PATH, c.value, buf, c.cch);
        EXPECT_EQ(c.ok, SUCCEEDED(hr));
        EXPECT_EQ(c.expect, std::u16string(buf));
    }
    WCHAR buf[4];
    // No room at all, and below no output pointer, must give an error and not a write.
    EXPECT_TRUE(FAILED(RegistryGetString(HKEY_LOCAL_MACHINE, SN_PHONE_PATH, u"Name", buf, 0)));
    EXPECT_TRUE(FAILED(RegistryGetDWORD(HKEY_LOCAL_MACHINE, SN_PHONE_PATH, u"Number", nullptr)));
}

TEST_F(StateTest, SetDwordCreatesTheKey)
{
    ASSERT_EQ(S_OK, RegistrySetDWORD(HKEY_CURRENT_USER, SN_PHONEMISSEDCALLS_PATH, SN_PHONEMISSEDCALLS_VALUE, 0));
    // Starts at a value other than the one stored, so reading 0 proves that the write took place.
    DWORD v = 9;
    ASSERT_EQ(S_OK, RegistryGetDWORD(HKEY_CURRENT_USER, SN_PHONEMISSEDCALLS_PATH, SN_PHONEMISSEDCALLS_VALUE, &v));
    EXPECT_EQ(0u, v);
}

TEST_F(StateTest, PowerStatusAgreesWithTheBatteryValue)
{
    // The flags combine a band for the charge with a separate charging bit: 20 percent is low, 3
    // is critical, and 50 belongs to no band and gives 0. The first row is on mains power without
    // charging, so the two must be reported separately.
    struct Case {
        unsigned percent;
        bool ac, charging;
        BYTE line, flags;
    } cases[] = {
        {100, true, false, AC_LINE_ONLINE, BATTERY_FLAG_HIGH},
        {50, false, false, AC_LINE_OFFLINE, 0},
        {20, true, true, AC_LINE_ONLINE, BATTERY_FLAG_LOW | BATTERY_FLAG_CHARGING},
        {3, false, false, AC_LINE_OFFLINE, BATTERY_FLAG_CRITICAL},
        {BATTERY_PERCENTAGE_UNKNOWN, false, false, AC_LINE_OFFLINE, BATTERY_FLAG_UNKNOWN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.percent);
        ASSERT_TRUE(plat::SetBatteryState(c.percent, c.ac, c.charging));
        DWORD main = 0;
        ASSERT_EQ(S_OK, RegistryGetDWORD(SN_POWERBATTERYSTATE_ROOT, SN_POWERBATTERYSTATE_PATH,
                                         SN_POWERBATTERYSTATE_VALUE, &main));
        EXPECT_EQ(c.percent, main >> 16);  // the watched high word is the charge
        SYSTEM_POWER_STATUS_EX2 s;
        // Filled with junk so that a field the call leaves unset cannot pass by chance.
        std::memset(&s, 0xEE, sizeof(s));
        ASSERT_EQ(sizeof(s), GetSystemPowerStatusEx2(&s, sizeof(s), TRUE));
        EXPECT_EQ(c.percent, s.BatteryLifePercent);
        EXPECT_EQ(c.line, s.ACLineStatus);
        EXPECT_EQ(c.flags, s.BatteryFlag);
    }
    // The highest charge accepted is 100, apart from the unknown marker used in the table.
    EXPECT_FALSE(plat::SetBatteryState(101, false, false));
    SYSTEM_POWER_STATUS_EX2 s{};
    // A buffer too small for the structure gives 0, the same answer as a null pointer.
    EXPECT_EQ(0u, GetSystemPowerStatusEx2(&s, 24, TRUE));
    EXPECT_EQ(0u, GetSystemPowerStatusEx2(nullptr, sizeof(s), TRUE));

    // Damaged value: a charge above 100 reads as unknown.
    const DWORD bogus = 0x01F40001;
    // Written raw because SetBatteryState refuses such a charge: the high word 0x01F4 is 500.
    SetRaw(SN_POWERBATTERYSTATE_ROOT, SN_POWERBATTERYSTATE_PATH, SN_POWERBATTERYSTATE_VALUE, REG_DWORD, &bogus, 4);
    ASSERT_EQ(sizeof(s), GetSystemPowerStatusEx2(&s, sizeof(s), FALSE));
    EXPECT_EQ(BATTERY_PERCENTAGE_UNKNOWN, s.BatteryLifePercent);
}

TEST_F(StateTest, DefaultsFillOnlyMissingValues)
{
    ASSERT_TRUE(plat::SetDeviceSetting("operator", "Quillnet"));
    const DWORD weak = 12;
    // Stored before the defaults run, so finding 12 afterwards shows that an existing value is
    // kept.
    SetRaw(SN_PHONE_ROOT, SN_PHONE_PATH, SN_PHONESIGNALSTRENGTH_VALUE, REG_DWORD, &weak, 4);
    std::string error;
    ASSERT_TRUE(plat::EnsureStateDefaults(&error)) << error;

    DWORD v = 0;
    ASSERT_EQ(S_OK, RegistryGetDWORD(SN_PHONE_ROOT, SN_PHONE_PATH, SN_PHONESIGNALSTRENGTH_VALUE, &v));
    EXPECT_EQ(12u, v);
    WCHAR op[64];
    ASSERT_EQ(S_OK, RegistryGetString(SN_PHONE_ROOT, SN_PHONE_PATH, SN_PHONEOPERATORNAME_VALUE, op, 64));
    EXPECT_EQ(u"Quillnet", std::u16string(op));
    ASSERT_EQ(S_OK, RegistryGetDWORD(SN_PHONE_ROOT, SN_PHONE_PATH, SN_PHONESTATUS_VALUE, &v));
    EXPECT_EQ(0u, v & SN_PHONERADIOOFF_BITMASK);  // radio on
    // These counters must exist after the defaults, with the value 0.
    for (auto [root, path, name] :
         {std::tuple{SN_APPOINTMENTSCURRENT_ROOT, SN_APPOINTMENTSCURRENT_PATH, SN_APPOINTMENTSCURRENTBUSYSTATUS_VALUE},
          std::tuple{SN_PHONEMISSEDCALLS_ROOT, SN_PHONEMISSEDCALLS_PATH, SN_PHONEMISSEDCALLS_VALUE},
          std::tuple{SN_MESSAGINGSMSUNREAD_ROOT, SN_MESSAGINGSMSUNREAD_PATH, SN_MESSAGINGSMSUNREAD_VALUE}}) {
        // Reset on each pass, or the 0 from the value before could hide a read that wrote nothing.
        v = 5;
        ASSERT_EQ(S_OK, RegistryGetDWORD(root, path, name, &v));
        EXPECT_EQ(0u, v);
    }
    SYSTEM_POWER_STATUS_EX2 s{};
    ASSERT_EQ(sizeof(s), GetSystemPowerStatusEx2(&s, sizeof(s), TRUE));
    // The unknown marker is 255, so this also demands a known charge.
    EXPECT_LE(s.BatteryLifePercent, 100);
}

TEST_F(StateTest, ClockValueFollowsTheDeviceClock)
{
    ASSERT_TRUE(plat::SetDeviceSetting("clock_offset", "0"));
    // The third field is the day of the week and the fourth the day: Sunday 14 March 2027,
    // 15:09:30.
    SYSTEMTIME target{2027, 3, 0, 14, 15, 9, 30, 0};
    ASSERT_TRUE(SetLocalTime(&target));
    plat::PublishClockState();
    HKEY k = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(SN_TIME_ROOT, SN_TIME_PATH, 0, KEY_READ, &k));
    SYSTEMTIME t{};
    DWORD size = sizeof(t), type = 0;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExW(k, SN_TIME_VALUE, nullptr, &type, reinterpret_cast<BYTE*>(&t), &size));
    RegCloseKey(k);
    EXPECT_EQ(DWORD(REG_BINARY), type);
    ASSERT_EQ(sizeof(SYSTEMTIME), size);
    EXPECT_EQ(2027, t.wYear);
    EXPECT_EQ(3, t.wMonth);
    EXPECT_EQ(14, t.wDay);
    EXPECT_EQ(15, t.wHour);
    // The clock runs on from the time set; within a test it stays in that minute or the next.
    EXPECT_TRUE(t.wMinute == 9 || t.wMinute == 10);
    // The time was set with 30 seconds, but the published value is cut to the whole minute.
    EXPECT_EQ(0, t.wSecond);
    EXPECT_EQ(0, t.wMilliseconds);
}

}  // namespace
