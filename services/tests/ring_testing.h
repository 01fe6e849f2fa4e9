// Test support for the ringer profile, the ring player and the screening engine: the
// platform's sound and volume values, whole-key snapshots, the device clock and the radio.
#pragma once

#include <windows.h>
#include <regext.h>
#include <snapi.h>

#include <gtest/gtest.h>
#include <plat/server.h>
#include <plat/sound.h>

#include <map>
#include <string>
#include <vector>

#include "temp_device.h"

namespace ring_testing {

inline const WCHAR* kRingTone0 = u"ControlPanel\\Sounds\\RingTone0";
inline const WCHAR* kSuiteRing = u"ControlPanel\\Sounds\\RingToneKuvo";
inline const WCHAR* kRingVolume = u"ControlPanel\\SoundCategories\\Ring";
inline const WCHAR* kVolume = u"ControlPanel\\Volume";
inline const WCHAR* kSuite = u"SOFTWARE\\Quillmark\\Dorvane";

inline void SetText(const WCHAR* path, const WCHAR* name, const std::u16string& text)
{
    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, 0, nullptr, &key, nullptr);
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>((text.size() + 1) * sizeof(WCHAR)));
    RegCloseKey(key);
}

inline void SetDword(const WCHAR* path, const WCHAR* name, DWORD value, HKEY root = HKEY_CURRENT_USER)
{
    HKEY key = nullptr;
    RegCreateKeyExW(root, path, 0, nullptr, 0, 0, nullptr, &key, nullptr);
    RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
    RegCloseKey(key);
}

inline void Delete(const WCHAR* path, const WCHAR* name)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, 0, &key) != ERROR_SUCCESS) return;
    RegDeleteValueW(key, name);
    RegCloseKey(key);
}

// A string value, "(missing)" when absent.
inline std::u16string Text(const WCHAR* path, const WCHAR* name)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return u"(missing)";
    WCHAR buffer[400] = {};
    DWORD type = 0, size = sizeof(buffer) - sizeof(WCHAR);
    LONG rc = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS ? std::u16string(buffer) : u"(missing)";
}

// A DWORD value, or fallback when absent.
inline DWORD Dword(const WCHAR* path, const WCHAR* name, DWORD fallback = 0xDEADBEEF, HKEY root = HKEY_CURRENT_USER)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return fallback;
    DWORD value = 0, size = sizeof(value), type = 0;
    LONG rc = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS && type == REG_DWORD ? value : fallback;
}

inline bool KeyExists(const WCHAR* path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

// Every value of a key: name -> (type, bytes).
using Snapshot = std::map<std::u16string, std::pair<DWORD, std::vector<BYTE>>>;
inline Snapshot Values(const WCHAR* path)
{
    Snapshot all;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return all;
    for (DWORD i = 0;; ++i) {
        WCHAR name[256];
        DWORD chars = 256, type = 0, size = 1024;
        std::vector<BYTE> data(size);
        if (RegEnumValueW(key, i, name, &chars, nullptr, &type, data.data(), &size) != ERROR_SUCCESS) break;
        data.resize(size);
        all[name] = {type, data};
    }
    RegCloseKey(key);
    return all;
}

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
    SetDword(SN_PHONE_PATH, SN_PHONESTATUS_VALUE, status, SN_PHONE_ROOT);
}

// The platform's ring as a user left it: a file, volume level and script.
inline void SetPlatformRing(const std::u16string& sound, DWORD level, const std::u16string& script = u"apw3r")
{
    SetText(kRingTone0, u"Sound", sound);
    SetText(kRingTone0, u"Script", script);
    SetDword(kRingVolume, u"InitVol", level);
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
class RingDeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(plat::InstallSoundDefaults());
        std::string error;
        ASSERT_TRUE(plat::StartInProcessServer(&error)) << error;
        SetPlatformRing(kChimes, 3);
    }
    void TearDown() override { plat::StopInProcessServer(); }

    plat::testing::TempDevice device_;
};

}  // namespace ring_testing
