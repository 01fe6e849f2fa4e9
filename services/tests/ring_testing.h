// Test support for the ringer profile, the ring player and the screening engine: the
// platform's sound and volume values, whole-key snapshots, the device clock and the radio.
#pragma once

#include <windows.h>
#include <regext.h>
#include <snapi.h>

#include <gtest/gtest.h>
#include <plat/server.h>
#include <plat/sound.h>

#include <string>
#include <vector>

#include "registry_values.h"
#include "device_test.h"

namespace ring_testing {

inline const WCHAR* kRingTone0 = u"ControlPanel\\Sounds\\RingTone0";
inline const WCHAR* kSuiteRing = u"ControlPanel\\Sounds\\RingToneKuvo";
inline const WCHAR* kRingVolume = u"ControlPanel\\SoundCategories\\Ring";
inline const WCHAR* kVolume = u"ControlPanel\\Volume";
inline const WCHAR* kSuite = u"SOFTWARE\\Quillmark\\Dorvane";

// The device clock, set to a local time.
inline void SetClock(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second)
{
    SYSTEMTIME t = {};
    t.wYear = year;
    t.wMonth = month;
    t.wDay = day;
    t.wHour = hour;
    t.wMinute = minute;
    t.wSecond = second;
    SetLocalTime(&t);
}

inline bool RadioOff()
{
    DWORD status = 0;
    RegistryGetDWORD(SN_PHONE_ROOT, SN_PHONE_PATH, SN_PHONESTATUS_VALUE, &status);
    return (status & SN_PHONERADIOOFF_BITMASK) != 0;
}

inline void SetRadioOff(bool off)
{
    DWORD status = 0;
    RegistryGetDWORD(SN_PHONE_ROOT, SN_PHONE_PATH, SN_PHONESTATUS_VALUE, &status);
    status = off ? (status | SN_PHONERADIOOFF_BITMASK) : (status & ~DWORD(SN_PHONERADIOOFF_BITMASK));
    plat::testing::SetRegistryDword(SN_PHONE_PATH, SN_PHONESTATUS_VALUE, status, SN_PHONE_ROOT);
}

// The platform's ring as a user left it: a file, volume level and script.
inline void SetPlatformRing(const std::u16string& sound, DWORD level, const std::u16string& script = u"apw3r")
{
    plat::testing::SetRegistryText(kRingTone0, u"Sound", sound);
    plat::testing::SetRegistryText(kRingTone0, u"Script", script);
    plat::testing::SetRegistryDword(kRingVolume, u"InitVol", level);
}

inline const char16_t kChimes[] = u"\\windows\\rings\\Chimes.wav";

// What a sound category rings now; an empty event (not audible) when it is silent.
inline plat::SoundEvent Ringing(const std::u16string& category = u"RingToneKuvo")
{
    for (const auto& e : plat::PlayingSounds())
        if (_wcsicmp(e.category.c_str(), category.c_str()) == 0) return e;
    return {};
}

inline bool Playing(const std::u16string& category) { return !Ringing(category).category.empty(); }

// A device of its own with the ring tones installed, a device server in this process (the
// telephony wrapper's events come through a window) and the platform ringing Chimes at level 3.
class RingDeviceTest : public plat::testing::DeviceTest {
protected:
    void PrepareDevice() override { ASSERT_TRUE(plat::InstallSoundDefaults()); }
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(DeviceTest::SetUp());
        SetPlatformRing(kChimes, 3);
    }
};

}  // namespace ring_testing
