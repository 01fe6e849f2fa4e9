// The ringer profile: states read back from the platform's settings, applied, timed silences
// and the radio.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include <plat/device.h>
#include <plat/server.h>
#include <plat/sound.h>

#include "CallOptionList.h"
#include "PhoneProfile.h"
#include "QorUtils.h"
#include "temp_device.h"
#include "tests/ring_testing.h"

using namespace ring_testing;
using namespace plat::testing;

namespace {

const char16_t* const kTone = kChimes;

class PhoneProfileTest : public RingDeviceTest {
protected:
    void SetUp() override
    {
        RingDeviceTest::SetUp();
        SetClock(2026, 3, 10, 10, 0, 0);
    }

    static bool HasEndSilent()
    {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, kSuite, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
        DWORD size = 0;
        LONG rc = RegQueryValueExW(key, PROFILE_END_SILENT_VALUE, nullptr, nullptr, nullptr, &size);
        RegCloseKey(key);
        return rc == ERROR_SUCCESS && size == sizeof(SYSTEMTIME);
    }
};

TEST_F(PhoneProfileTest, StateIsDerivedFromRadioVolumeAndSound)
{
    struct Case {
        const char* what;
        bool radio_off;
        DWORD level;
        const char16_t* sound;  // null: no "Sound" value
        DWORD stored;
        DWORD expected;
    } cases[] = {
        {"radio off wins", true, 5, kTone, PROFILE_SILENT, PROFILE_AIRPLANE},
        {"airplane with the radio on", false, 3, kTone, PROFILE_AIRPLANE, PROFILE_NORMAL},
        {"level 5 is loud", false, 5, kTone, PROFILE_NORMAL, PROFILE_LOUD},
        {"level 4 is normal", false, 4, kTone, PROFILE_LOUD, PROFILE_NORMAL},
        {"a volume ends vibrate", false, 2, PROFILE_SOUND_VIBRATE, PROFILE_VIBRATE, PROFILE_NORMAL},
        {"level 0 vibrate", false, 0, PROFILE_SOUND_VIBRATE, PROFILE_NORMAL, PROFILE_VIBRATE},
        {"level 0 none keeps a timed silence", false, 0, PROFILE_SOUND_NONE, PROFILE_SILENT_2H, PROFILE_SILENT_2H},
        {"level 0 none ends vibrate", false, 0, PROFILE_SOUND_NONE, PROFILE_VIBRATE, PROFILE_SILENT},
        {"level 0 with a file keeps the state", false, 0, kTone, PROFILE_LOUD, PROFILE_LOUD},
        {"level 0 without a sound keeps vibrate", false, 0, nullptr, PROFILE_VIBRATE, PROFILE_VIBRATE},
        {"level 0 without a sound is silent", false, 0, nullptr, PROFILE_NORMAL, PROFILE_SILENT},
        {"a damaged state is normal", false, 3, kTone, 42, PROFILE_NORMAL},
    };
    for (const Case& c : cases) {
        SetRadioOff(c.radio_off);
        SetRegistryDword(kRingVolume, u"InitVol", c.level);
        if (c.sound)
            SetRegistryText(kRingTone0, u"Sound", c.sound);
        else
            DeleteRegistryValue(kRingTone0, u"Sound");
        SetRegistryDword(kSuite, PROFILE_VALUE, c.stored);
        CPhoneProfile profile;
        EXPECT_EQ(c.expected, profile.GetState()) << c.what;
        // A changed state is saved, so that every program reads the same.
        EXPECT_EQ(c.expected, RegistryDword(kSuite, PROFILE_VALUE)) << c.what;
    }
}

TEST_F(PhoneProfileTest, EachStateIsAppliedAndReadBack)
{
    struct Case {
        DWORD state;
        DWORD level;
        const char16_t* sound;
        bool radio_off;
        bool timed;
    } cases[] = {
        {PROFILE_VIBRATE, 0, PROFILE_SOUND_VIBRATE, false, false},
        {PROFILE_SILENT, 0, PROFILE_SOUND_NONE, false, false},
        {PROFILE_SILENT_1H, 0, PROFILE_SOUND_NONE, false, true},
        {PROFILE_SILENT_2H, 0, PROFILE_SOUND_NONE, false, true},
        {PROFILE_SILENT_3H, 0, PROFILE_SOUND_NONE, false, true},
        {PROFILE_LOUD, 5, kTone, false, false},
        {PROFILE_AIRPLANE, 3, kTone, true, false},
        {PROFILE_NORMAL, 3, kTone, false, false},
    };
    const DWORD volumes[] = {0, 0x33333333, 0x66666666, 0x99999999, 0xCCCCCCCC, 0xFFFFFFFF};
    for (const Case& c : cases) {
        {
            CPhoneProfile profile;
            profile.Apply(c.state);
        }
        EXPECT_EQ(c.state, RegistryDword(kSuite, PROFILE_VALUE)) << c.state;
        EXPECT_EQ(c.level, RegistryDword(kRingVolume, u"InitVol")) << c.state;
        EXPECT_EQ(volumes[c.level], RegistryDword(kVolume, u"Volume")) << c.state;
        EXPECT_EQ(volumes[c.level], RegistryDword(kVolume, u"Ringer")) << c.state;
        EXPECT_EQ(std::u16string(c.sound), RegistryText(kRingTone0, u"Sound")) << c.state;
        EXPECT_EQ(std::u16string(kTone), RegistryText(kRingTone0, u"SavedSound")) << c.state;
        EXPECT_EQ(c.radio_off, RadioOff()) << c.state;
        EXPECT_EQ(c.timed, HasEndSilent()) << c.state;
        // Another program reads the same state back from the registry and the settings.
        CPhoneProfile reader;
        EXPECT_EQ(c.state, reader.GetState()) << c.state;
    }
}

TEST_F(PhoneProfileTest, SavedSoundSurvivesVibrateThenSilent)
{
    CPhoneProfile profile;
    profile.Apply(PROFILE_VIBRATE);
    EXPECT_EQ(kTone, RegistryText(kRingTone0, u"SavedSound"));
    SetRegistryText(kRingTone0, u"SavedSound", u"\\windows\\rings\\Classic.wav");
    profile.Apply(PROFILE_SILENT);
    EXPECT_EQ(u"\\windows\\rings\\Classic.wav", RegistryText(kRingTone0, u"SavedSound"))
        << "the current sound was *vibrate*";
    profile.Apply(PROFILE_NORMAL);
    EXPECT_EQ(u"\\windows\\rings\\Classic.wav", RegistryText(kRingTone0, u"Sound"));
    // Restoring a file that is not replaced changes nothing.
    SetRegistryText(kRingTone0, u"SavedSound", u"\\windows\\rings\\Marimba.wav");
    profile.Apply(PROFILE_LOUD);
    EXPECT_EQ(u"\\windows\\rings\\Classic.wav", RegistryText(kRingTone0, u"Sound"));
}

TEST_F(PhoneProfileTest, SilenceForAnHourEndsAndThePhoneRingsAgain)
{
    CPhoneProfile profile;
    profile.Apply(PROFILE_SILENT_1H);
    const SYSTEMTIME end = profile.GetEndOfSilence();
    EXPECT_EQ(11, end.wHour);
    EXPECT_EQ(0, end.wMinute);
    DWORD flags = RINGFLAG_RING;
    profile.CallFlags(&flags);
    EXPECT_EQ(DWORD(RINGFLAG_RING | RINGFLAG_MUTE | RINGFLAG_SILENT), flags);

    // Dialcore reloads once a minute: still silent before the end...
    SetClock(2026, 3, 10, 10, 59, 0);
    CPhoneProfile later;
    EXPECT_EQ(DWORD(PROFILE_SILENT_1H), later.CheckExpiry(1));
    EXPECT_EQ(0u, RegistryDword(kRingVolume, u"InitVol"));

    // ...and after it the ring volume and sound come back, so that no re-derivation reads the
    // old silence as a lasting one.
    SetClock(2026, 3, 10, 11, 0, 30);
    EXPECT_EQ(DWORD(PROFILE_NORMAL), later.CheckExpiry(1));
    EXPECT_EQ(3u, RegistryDword(kRingVolume, u"InitVol"));
    EXPECT_EQ(kTone, RegistryText(kRingTone0, u"Sound"));
    EXPECT_FALSE(HasEndSilent());
    SetClock(2026, 3, 10, 11, 2, 0);
    CPhoneProfile next_minute;
    EXPECT_EQ(DWORD(PROFILE_NORMAL), next_minute.CheckExpiry(1));
    flags = RINGFLAG_RING;
    next_minute.CallFlags(&flags);
    EXPECT_EQ(DWORD(RINGFLAG_RING), flags);
}

// An end of silence that is no valid time (of another size or type, a date that does not exist,
// or none at all) ends the timed silence at the next look, as its end passing does: for the
// profile Dialcore keeps and reloads every minute, and for one made afresh as Dialrules' options
// screen makes it.
TEST_F(PhoneProfileTest, EndOfSilenceThatIsNoTimeIsOver)
{
    SYSTEMTIME no_such_date = {};
    no_such_date.wYear = 2026;
    no_such_date.wMonth = 13;
    no_such_date.wDay = 40;
    const std::u16string text = u"tomorrow";
    struct Case {
        const char* what;
        DWORD type;  // REG_NONE: no value at all
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"4 bytes", REG_BINARY, std::vector<uint8_t>(4, 7)},
        {"40 bytes", REG_BINARY, std::vector<uint8_t>(40, 7)},
        {"sixteen 0xFF", REG_BINARY, std::vector<uint8_t>(16, 0xFF)},
        {"a date that does not exist", REG_BINARY,
         std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(&no_such_date),
                              reinterpret_cast<const uint8_t*>(&no_such_date + 1))},
        {"a string", REG_SZ,
         std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(text.c_str()),
                              reinterpret_cast<const uint8_t*>(text.c_str() + text.size() + 1))},
        {"missing", REG_NONE, {}},
    };
    auto damage = [](const Case& c) {
        HKEY key = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, kSuite, 0, nullptr, 0, 0, nullptr, &key, nullptr));
        if (c.type == REG_NONE)
            RegDeleteValueW(key, PROFILE_END_SILENT_VALUE);
        else
            RegSetValueExW(key, PROFILE_END_SILENT_VALUE, 0, c.type, c.bytes.data(), DWORD(c.bytes.size()));
        RegCloseKey(key);
    };
    auto expect_normal_again = [](const char* who) {
        EXPECT_EQ(DWORD(PROFILE_NORMAL), RegistryDword(kSuite, PROFILE_VALUE)) << who;
        EXPECT_EQ(3u, RegistryDword(kRingVolume, u"InitVol")) << who;
        EXPECT_EQ(kTone, RegistryText(kRingTone0, u"Sound")) << who;
        EXPECT_FALSE(HasEndSilent()) << who;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Dialcore's profile: it has read a good end, then the value is damaged; its reload in
        // the next minute ends the silence instead of waiting for the end it read before.
        SetClock(2026, 3, 10, 10, 0, 0);
        CPhoneProfile dialcore;
        dialcore.Apply(PROFILE_SILENT_3H);
        damage(c);
        SetClock(2026, 3, 10, 10, 1, 0);
        dialcore.Load();
        EXPECT_EQ(DWORD(PROFILE_NORMAL), dialcore.CheckExpiry(1));
        expect_normal_again("reloaded");
        DWORD flags = 0;
        dialcore.CallFlags(&flags);
        EXPECT_EQ(DWORD(RINGFLAG_RING), flags);

        // A profile made after the damage, in the same second: its end is not "now".
        {
            CPhoneProfile dialrules;
            dialrules.Apply(PROFILE_SILENT_2H);
        }
        damage(c);
        CPhoneProfile fresh;
        EXPECT_EQ(DWORD(PROFILE_NORMAL), fresh.CheckExpiry(0));
        expect_normal_again("made afresh");
    }
}

// A good end read back keeps the silence, in another program too.
TEST_F(PhoneProfileTest, EndOfSilenceIsReadBackByEveryProgram)
{
    {
        CPhoneProfile dialrules;
        dialrules.Apply(PROFILE_SILENT_2H);
    }
    SetClock(2026, 3, 10, 11, 59, 0);
    CPhoneProfile dialcore;
    EXPECT_EQ(DWORD(PROFILE_SILENT_2H), dialcore.CheckExpiry(1));
    EXPECT_EQ(12, dialcore.GetEndOfSilence().wHour);
    EXPECT_EQ(0, dialcore.GetEndOfSilence().wMinute);
    EXPECT_TRUE(HasEndSilent());
    SetClock(2026, 3, 10, 12, 0, 1);
    dialcore.Load();
    EXPECT_EQ(DWORD(PROFILE_NORMAL), dialcore.CheckExpiry(1));
}

TEST_F(PhoneProfileTest, CallFlagsByState)
{
    struct Case {
        DWORD state;
        DWORD flags;
    } cases[] = {
        {PROFILE_NORMAL, RINGFLAG_RING},
        {PROFILE_LOUD, RINGFLAG_RING},
        {PROFILE_VIBRATE, RINGFLAG_RING | RINGFLAG_MUTE},
        {PROFILE_SILENT, RINGFLAG_MUTE | RINGFLAG_SILENT},
        {PROFILE_SILENT_2H, RINGFLAG_MUTE | RINGFLAG_SILENT},
    };
    for (const Case& c : cases) {
        CPhoneProfile profile;
        profile.Apply(c.state);
        DWORD flags = 0;
        profile.CallFlags(&flags);
        EXPECT_EQ(c.flags, flags) << c.state;
    }
    // A call while the profile is Airplane brings it back to Normal.
    CPhoneProfile profile;
    profile.Apply(PROFILE_AIRPLANE);
    DWORD flags = 0;
    profile.CallFlags(&flags);
    EXPECT_EQ(DWORD(RINGFLAG_RING), flags);
    EXPECT_EQ(DWORD(PROFILE_NORMAL), RegistryDword(kSuite, PROFILE_VALUE));
}

TEST_F(PhoneProfileTest, AirplaneSwitchesTheRadioOffAndBackOn)
{
    CPhoneProfile profile;
    profile.Apply(PROFILE_AIRPLANE);
    EXPECT_TRUE(RadioOff());
    EXPECT_EQ(1, profile.IsRadioOff());
    profile.Apply(PROFILE_VIBRATE);
    EXPECT_FALSE(RadioOff());
    // The radio switched off elsewhere is switched on by the next choice too.
    SetRadioOff(true);
    CPhoneProfile reader;
    EXPECT_EQ(DWORD(PROFILE_AIRPLANE), reader.GetState());
    reader.Apply(PROFILE_NORMAL);
    EXPECT_FALSE(RadioOff());
}

TEST_F(PhoneProfileTest, AirplaneWithoutACellularLineIsStillKept)
{
    ASSERT_TRUE(plat::SetDeviceSetting("tapi_lines", "Data Line"));
    CPhoneProfile profile;
    profile.Apply(PROFILE_AIRPLANE);
    EXPECT_FALSE(RadioOff());
    EXPECT_EQ(DWORD(PROFILE_AIRPLANE), RegistryDword(kSuite, PROFILE_VALUE));
    // The next load sees the radio on and corrects the state.
    CPhoneProfile reader;
    EXPECT_EQ(DWORD(PROFILE_NORMAL), reader.GetState());
}

TEST_F(PhoneProfileTest, RingVolumeIsCappedAndDefaults)
{
    CPhoneProfile profile;
    profile.SetRingVolume(9);
    EXPECT_EQ(5u, RegistryDword(kRingVolume, u"InitVol"));
    EXPECT_EQ(0xFFFFFFFFu, RegistryDword(kVolume, u"Volume"));
    DeleteRegistryValue(kRingVolume, u"InitVol");
    EXPECT_EQ(3u, profile.GetRingVolume());
    SetRegistryText(kRingVolume, u"InitVol", u"loud");
    EXPECT_EQ(3u, profile.GetRingVolume());
    SetRegistryDword(kRingVolume, u"InitVol", 77);
    EXPECT_EQ(5u, profile.GetRingVolume());
}

}  // namespace
