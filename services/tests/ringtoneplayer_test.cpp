// The ring player: what the suite's sound category rings for each ring type and profile, and
// the take-over and hand-back of the platform's ring sound.
#include <gtest/gtest.h>

#include <windows.h>

#include <plat/server.h>
#include <plat/sound.h>

#include "PhoneProfile.h"
#include "RingtonePlayer.h"
#include "RingtoneRuleList.h"
#include "temp_device.h"
#include "tests/ring_testing.h"

using namespace ring_testing;
using namespace plat::testing;

namespace {

// RegistryText results are compared with it by content. It must differ from kRuleTone, so that a
// test can tell a tone left in the registry from the one a call asked for.
const char16_t* const kTone = kChimes;
const char16_t kRuleTone[] = u"\\windows\\rings\\Marimba.wav";

class RingtonePlayerTest : public RingDeviceTest {};

// Plays each ring type without a profile, once with the silent flag clear and once set. The script
// is checked twice: as stored in the suite's category and as the ringing sound carries it.
TEST_F(RingtonePlayerTest, ScriptsByRingTypeAndSilentFlag)
{
    CRingtonePlayer player;
    ASSERT_TRUE(player.CanRing());
    ASSERT_EQ(1, player.CreateCategory());
    EXPECT_EQ(u"Ring", RegistryText(kSuiteRing, u"Category"));
    // A type gives one script or two. RING_VIBRATE_AND_RING goes from f15av0pw3r to f15apw3r, the
    // RING_NORMAL script, when silent is set, while RING_NORMAL stays the same. The unknown type
    // 99 must get the script of RING_NONE.
    struct Case {
        DWORD type;
        const char16_t* loud;
        const char16_t* silent;
    } cases[] = {
        {RING_NORMAL, u"f15apw3r", u"f15apw3r"},
        {RING_INCREASING, u"f15c50apw1c100w1c150w2r", u"f15c50apw1c100w1c150w2r"},
        {RING_ONCE, u"f15p", u"f15p"},
        {RING_VIBRATE, u"f15av3w3r", u"f15"},
        {RING_VIBRATE_AND_RING, u"f15av0pw3r", u"f15apw3r"},
        {RING_VIBRATE_THEN_RING, u"f15v3w3apw3r", u"f15w3apw3r"},
        {RING_NONE, u"f15w3r", u"f15w3r"},
        {RING_UNSET, u"f15w3r", u"f15w3r"},
        {99, u"f15w3r", u"f15w3r"},
    };
    for (const Case& c : cases) {
        // The flag is tested as zero or non-zero; 4 is the value the other tests pass for silence
        // as well.
        for (DWORD silent : {0u, 4u}) {
            ASSERT_EQ(1, player.Play(nullptr, kRuleTone, c.type, 0, silent));
            EXPECT_EQ(std::u16string(silent ? c.silent : c.loud), RegistryText(kSuiteRing, u"Script")) << c.type;
            EXPECT_EQ(std::u16string(silent ? c.silent : c.loud), Ringing().script) << c.type;
            // Each of the 18 plays (9 types, 2 flags) is stopped before the next, so the final
            // check that nothing is playing covers them all.
            EXPECT_EQ(1, player.Stop());
        }
    }
    EXPECT_TRUE(plat::PlayingSounds().empty());
}

// Checks how the profile and the mute argument share the work. A mute of 2 swaps the rule's sound
// for PROFILE_SOUND_NONE and the script for f15w3r, while the expected volume follows the profile:
// 3, 5 or 0.
TEST_F(RingtonePlayerTest, RingByProfile)
{
    CRingtonePlayer player;
    ASSERT_EQ(1, player.CreateCategory());
    struct Case {
        DWORD profile;
        DWORD mute;
        const char16_t* sound;
        const char16_t* script;
        DWORD volume;
        bool audible;
    } cases[] = {
        {PROFILE_NORMAL, 0, kRuleTone, u"f15apw3r", 3, true},
        {PROFILE_LOUD, 0, kRuleTone, u"f15apw3r", 5, true},
        {PROFILE_SILENT, 2, PROFILE_SOUND_NONE, u"f15w3r", 0, false},
        {PROFILE_SILENT_1H, 2, PROFILE_SOUND_NONE, u"f15w3r", 0, false},
        // A ringer-off window with a Normal profile: nothing is heard and the volume stays.
        {PROFILE_NORMAL, 2, PROFILE_SOUND_NONE, u"f15w3r", 3, false},
    };
    for (const Case& c : cases) {
        CPhoneProfile profile;
        profile.Apply(c.profile);
        // Whatever an earlier call left in the category must not ring now.
        SetRegistryText(kSuiteRing, u"Sound", kTone);
        // The silent flag comes from comparing profile numbers, so this line depends on the order
        // of the PROFILE_ constants. Renumbering them could change what the rows test.
        ASSERT_EQ(1, player.Play(&profile, kRuleTone, RING_NORMAL, c.mute, c.profile >= PROFILE_SILENT ? 4 : 0));
        EXPECT_EQ(std::u16string(c.sound), RegistryText(kSuiteRing, u"Sound")) << c.profile;
        EXPECT_EQ(std::u16string(c.script), RegistryText(kSuiteRing, u"Script")) << c.profile;
        EXPECT_EQ(c.volume, RegistryDword(kRingVolume, u"InitVol")) << c.profile;
        EXPECT_EQ(c.audible, Ringing().audible) << c.profile;
        player.Stop();
    }
}

// The user's own ring volume is kept: a ring does not put it back to the profile's level.
TEST_F(RingtonePlayerTest, RingKeepsTheUsersVolume)
{
    CRingtonePlayer player;
    ASSERT_EQ(1, player.CreateCategory());
    // Normal sets level 3, as RingByProfile expects. Levels 1, 2 and 4 differ from it, so a ring
    // that applied the profile's level again would show up.
    const struct {
        DWORD profile, level;
    } cases[] = {{PROFILE_NORMAL, 1}, {PROFILE_NORMAL, 2}, {PROFILE_NORMAL, 4}, {PROFILE_LOUD, 5}};
    for (const auto& c : cases) {
        CPhoneProfile profile;
        profile.Apply(c.profile);
        // This must follow Apply, which writes the profile's own level and would overwrite the
        // user's.
        profile.SetRingVolume(c.level);  // as the platform's volume setting writes it
        ASSERT_EQ(1, player.Play(&profile, kRuleTone, RING_NORMAL, 0, 0));
        EXPECT_EQ(c.level, plat::testing::RegistryDword(kRingVolume, u"InitVol")) << c.level;
        EXPECT_TRUE(Ringing().audible) << c.level;
        player.Stop();
        // Read again after Stop, because the hand-back could disturb the level just as well as the
        // ring itself.
        EXPECT_EQ(c.level, plat::testing::RegistryDword(kRingVolume, u"InitVol")) << c.level;
    }
}

// For a ring under Vibrate, Play sets the stored profile to Normal and remembers the real one as
// pending. Stop writes it back. A caller that skips Stop leaves the phone's stored profile at
// Normal.
TEST_F(RingtonePlayerTest, VibrateProfileIsSuspendedForTheRingAndComesBack)
{
    CPhoneProfile profile;
    profile.Apply(PROFILE_VIBRATE);
    CRingtonePlayer player;
    ASSERT_EQ(1, player.CreateCategory());
    // The rule asks for RING_NORMAL with mute 2, yet the Vibrate profile decides: the sound
    // becomes PROFILE_SOUND_VIBRATE and the script the one RING_VIBRATE has.
    ASSERT_EQ(1, player.Play(&profile, kRuleTone, RING_NORMAL, 2, 0));
    EXPECT_EQ(PROFILE_SOUND_VIBRATE, RegistryText(kSuiteRing, u"Sound"));
    EXPECT_EQ(u"f15av3w3r", RegistryText(kSuiteRing, u"Script"));
    EXPECT_EQ(DWORD(PROFILE_NORMAL), RegistryDword(kSuite, u"PhoneProfile"));
    EXPECT_EQ(DWORD(PROFILE_VIBRATE), player.GetPendingState());
    EXPECT_TRUE(Ringing().vibrates);
    EXPECT_FALSE(Ringing().audible);
    ASSERT_EQ(1, player.Stop());
    EXPECT_EQ(DWORD(PROFILE_VIBRATE), RegistryDword(kSuite, u"PhoneProfile"));
    EXPECT_EQ(PROFILE_SOUND_VIBRATE, RegistryText(kRingTone0, u"Sound"));
    EXPECT_EQ(0u, RegistryDword(kRingVolume, u"InitVol"));
    // PROFILE_NONE says that no profile waits to be restored, which is how the pending state must
    // read after Stop.
    EXPECT_EQ(DWORD(PROFILE_NONE), player.GetPendingState());
}

// CreateCategory has to come before Play. Without the category Play returns 0, and it must not
// create the key or start a sound on the way.
TEST_F(RingtonePlayerTest, PlayWithoutTheCategoryTouchesNothing)
{
    CRingtonePlayer player;
    player.DeleteCategory();
    EXPECT_EQ(0, player.Play(nullptr, kRuleTone, RING_NORMAL, 0, 0));
    EXPECT_FALSE(RegistryKeyExists(kSuiteRing));
    EXPECT_TRUE(plat::SoundEvents().empty());
}

// The user's platform ring values for the three kinds of profile, as the take-over finds them.
TEST_F(RingtonePlayerTest, TakeOverAndHandBackLeaveEveryRingTone0ValueAsItWas)
{
    struct Case {
        DWORD profile;
        const char16_t* script;
    } cases[] = {
        {PROFILE_NORMAL, u"apw2r"},
        {PROFILE_VIBRATE, u"av1w3r"},
        {PROFILE_SILENT, u"apw3r"},
        {PROFILE_NORMAL, nullptr},  // no script of its own
    };
    for (const Case& c : cases) {
        SetPlatformRing(kTone, 3);
        if (c.script)
            SetRegistryText(kRingTone0, u"Script", c.script);
        else
            DeleteRegistryValue(kRingTone0, u"Script");
        {
            CPhoneProfile profile;
            profile.Apply(c.profile);
        }
        // Taken after the profile is applied and gone. It covers the key's values, so a
        // KuvoScriptBackup or KuvoSoundBackup left behind by the hand-back would fail the
        // comparison below.
        const RegistrySnapshot before = RegistryValues(kRingTone0);
        CRingtonePlayer player;
        ASSERT_EQ(1, player.TakeOverRingTone0());
        EXPECT_EQ(u"a", RegistryText(kRingTone0, u"Script"));
        // A second take-over keeps the first backups although the script is now "a".
        ASSERT_EQ(1, player.TakeOverRingTone0());
        // A missing script reads back as empty text in the backup, and the hand-back must not turn
        // that into a script of its own.
        EXPECT_EQ(c.script ? std::u16string(c.script) : std::u16string(),
                  RegistryText(kRingTone0, u"KuvoScriptBackup"));
        // This holds in the Vibrate row too. Applying that profile puts a marker into Sound and
        // keeps the tone in SavedSound, so the backup must hold the tone and not the marker.
        EXPECT_EQ(kTone, RegistryText(kRingTone0, u"KuvoSoundBackup"));
        ASSERT_EQ(1, player.RestoreRingTone0());
        EXPECT_EQ(before, RegistryValues(kRingTone0)) << c.profile;
    }
}

// The hand-back must notice that Sound and SavedSound changed after the take-over. Writing the
// backups back blindly would undo the user's choice.
TEST_F(RingtonePlayerTest, HandBackKeepsASoundChosenWhileTheSuiteRang)
{
    CRingtonePlayer player;
    ASSERT_EQ(1, player.TakeOverRingTone0());
    // The user picks another ring tone, then Vibrate, while the suite rings.
    SetRegistryText(kRingTone0, u"Sound", u"\\windows\\rings\\Classic.wav");
    {
        CPhoneProfile profile;
        profile.Apply(PROFILE_VIBRATE);
    }
    ASSERT_EQ(1, player.RestoreRingTone0());
    EXPECT_EQ(PROFILE_SOUND_VIBRATE, RegistryText(kRingTone0, u"Sound"));
    EXPECT_EQ(u"\\windows\\rings\\Classic.wav", RegistryText(kRingTone0, u"SavedSound"));
    // The script still goes back, although the sound is left alone: the take-over had replaced it
    // with "a".
    EXPECT_EQ(u"apw3r", RegistryText(kRingTone0, u"Script"));
    // The next take-over starts from the current values.
    SetRegistryText(kRingTone0, u"Script", u"apw5r");
    ASSERT_EQ(1, player.TakeOverRingTone0());
    // The hand-back ended the first take-over, so a new backup is made. Without a hand-back in
    // between, the first backup would have stayed.
    EXPECT_EQ(u"apw5r", RegistryText(kRingTone0, u"KuvoScriptBackup"));
}

TEST_F(RingtonePlayerTest, TakeOverNeedsThePlatformRingKey)
{
    RegDeleteKeyW(HKEY_CURRENT_USER, kRingTone0);
    CRingtonePlayer player;
    EXPECT_EQ(0, player.TakeOverRingTone0());
    EXPECT_EQ(0, player.RestoreRingTone0());
}

TEST_F(RingtonePlayerTest, SystemRingtoneFallsBackToTheFirstSoundFile)
{
    CRingtonePlayer player;
    WCHAR path[RINGPLAYER_VALUE_CHARS] = {};
    ASSERT_EQ(1, player.GetSystemRingtone(path));
    EXPECT_EQ(kTone, std::u16string(path));
    // This value names no file, so the lookup must go on to the sound files and take the first by
    // name.
    SetRegistryText(kRingTone0, u"Sound", u"*none*");
    ASSERT_EQ(1, player.GetSystemRingtone(path));
    EXPECT_EQ(kTone, std::u16string(path)) << "Chimes is first by name";
    EXPECT_EQ(0, player.GetSystemRingtone(nullptr));
}

// Covers the refusals of the static helpers: an empty or null category, a category that does not
// exist when the flag is FALSE, an empty value or value name, and a null key.
TEST_F(RingtonePlayerTest, SoundKeyHelpersRefuseEmptyInput)
{
    EXPECT_EQ(nullptr, CRingtonePlayer::OpenSoundKey(u"", TRUE));
    EXPECT_EQ(nullptr, CRingtonePlayer::OpenSoundKey(nullptr, TRUE));
    EXPECT_EQ(nullptr, CRingtonePlayer::OpenSoundKey(u"NoSuchCategory", FALSE));
    // The caller owns the returned key and closes it, as the end of the test does.
    HKEY key = CRingtonePlayer::OpenSoundKey(u"RingTone0", FALSE);
    ASSERT_NE(nullptr, key);
    // Refusing empty text keeps a call with no sound from wiping the tone stored under Sound.
    EXPECT_EQ(0, CRingtonePlayer::SetSoundValue(key, u"Sound", u""));
    EXPECT_EQ(0, CRingtonePlayer::SetSoundValue(key, u"", u"x"));
    EXPECT_EQ(0, CRingtonePlayer::SetSoundValue(nullptr, u"Sound", u"x"));
    EXPECT_EQ(1, CRingtonePlayer::SetSoundValue(key, u"Extra", u"x"));
    WCHAR out[RINGPLAYER_VALUE_CHARS];
    EXPECT_EQ(1, CRingtonePlayer::GetSoundValue(key, u"Extra", out));
    EXPECT_EQ(u"x", std::u16string(out));
    EXPECT_EQ(0, CRingtonePlayer::GetSoundValue(key, u"Missing", out));
    RegCloseKey(key);
}

}  // namespace
