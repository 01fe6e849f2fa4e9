// The call screening engine end to end: verdicts from the block list, the calling rules and
// the ringer profile, the suite's ringing, and the platform's ring taken over and handed back.
#include <gtest/gtest.h>

#include <windows.h>
#include <strsafe.h>

#include <plat/device.h>
#include <plat/server.h>
#include <plat/sound.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "CallScreener.h"
#include "RecordFile.h"
#include "StateNotifications.h"
#include "temp_device.h"
#include "tests/ring_testing.h"

using namespace ring_testing;
using namespace plat::testing;

namespace {

// The engine's reasons are its trace texts: switch tracing on before anything traces.
const int kTraceOn = setenv("DORVANE_TRACE", "1", 1);

const char16_t* const kTone = kChimes;
// A different file from the phone's own tone, so the sound of a ring tells which rule was used.
const char16_t kContactTone[] = u"\\windows\\rings\\Marimba.wav";
// The contact id that the rules below are bound to. The cases give -1 for a caller who is not this
// contact.
const LONG kFriend = 1001;

// The entry is initialised before its fields are set because WriteRecords stores it byte for byte,
// including the fields that a test leaves alone. A text too long for the field is cut and
// terminated.
BlockEntry Block(DWORD kind, const std::u16string& text, DWORD oid = 0)
{
    BlockEntry e;
    InitBlockEntry(&e);
    e.kind = kind;
    StringCchCopyW(e.text, BLOCK_TEXT_CHARS, text.c_str());
    e.oid = oid;
    return e;
}

// The hours matter for the ringer-off window; the other kinds of rule leave them at 0.
CallOption Option(DWORD kind, DWORD oid = 0, DWORD from = 0, DWORD to = 0)
{
    CallOption o;
    InitCallOption(&o);
    o.kind = kind;
    o.oid = oid;
    o.from_hour = from;
    o.to_hour = to;
    return o;
}

RingtoneRule ContactRule(LONG oid, const std::u16string& path, DWORD type)
{
    // Zeroed as a whole because the record goes to the file as raw bytes, with the unused ends of
    // its text fields.
    RingtoneRule r = {};
    r.kind = RINGRULE_CONTACT;
    r.ring_type = type;
    r.oid = DWORD(oid);
    StringCchCopyW(r.name, RINGRULE_NAME_CHARS, u"Friend, A");
    StringCchCopyW(r.sound.szPathName, MAX_PATH, path.c_str());
    StringCchCopyW(r.sound.szDisplayName, MAX_PATH, u"Marimba");
    r.sound.sstType = SND_SOUNDTYPE_FILE;
    return r;
}

// The list files are plain arrays of records with no header and no count, so T must be trivially
// copyable and have the layout the engine reads. Truncating matters: an empty vector leaves an
// empty file, which is how one case gets rid of the rules of the case before it.
template <typename T>
void WriteRecords(const std::string& host_path, const std::vector<T>& records)
{
    std::ofstream out(host_path, std::ios::binary | std::ios::trunc);
    for (const T& r : records) out.write(reinterpret_cast<const char*>(&r), sizeof(T));
}

class CallScreenerTest : public RingDeviceTest {
protected:
    void SetUp() override
    {
        // setenv returns 0 on success. If tracing could not be switched on, the checks of the
        // trace texts would fail for a misleading reason, so the test stops here.
        ASSERT_EQ(0, kTraceOn);
        RingDeviceTest::SetUp();
        // 10:30 lies inside the ringer-off window from 10 to 11 and outside the one from 22 to 7.
        // The base class sets up the device first.
        SetClock(2026, 3, 10, 10, 30, 0);
    }

    // A screener does not see a changed file by itself. Write the lists before constructing it, or
    // send the matching notification afterwards.
    void WriteBlocks(const std::vector<BlockEntry>& e) { WriteRecords(device_.fs("windows/kuvo_blocklist.dat"), e); }
    void WriteOptions(const std::vector<CallOption>& o)
    {
        WriteRecords(device_.fs("windows/kuvo_calloptionlist.dat"), o);
    }
    void WriteRingRules(const std::vector<RingtoneRule>& r)
    {
        WriteRecords(device_.fs("windows/kuvo_ringtonerulelist.dat"), r);
    }

    // Writes the status where the platform publishes the current appointment, since a call option
    // such as CO_PhoneOffBusy depends on the calendar and not on the suite.
    static void SetBusy(bool busy)
    {
        SetRegistryDword(u"System\\State\\Appointments\\Current", u"Busy Status", busy ? 2 : 0);
    }
    // The profile object is gone when this returns. The state reaches a screener through the
    // registry, so call this before the screener is constructed.
    static void ApplyProfile(DWORD state)
    {
        CPhoneProfile profile;
        profile.Apply(state);
    }
};

TEST_F(CallScreenerTest, VerdictTable)
{
    // The options are taken in order, and a later one may change an earlier verdict.
    // CO_PhoneOffBusy followed by a ringer-off window at 10:30 stays ignored with flags 0, not
    // ring and mute; followed by CO_AllowContactAlways for the same contact it becomes a ring. No
    // option lifts a match in the block list. Numbers are compared without punctuation, so "+1
    // (425) 555-0199" blocks +14255550199, and a withheld, empty number must not match a number
    // rule.
    struct Case {
        const char* what;
        std::vector<BlockEntry> blocks;
        std::vector<CallOption> options;
        DWORD profile;
        bool busy;
        const char16_t* number;
        LONG oid;
        int verdict;
        DWORD flags;
        // Null where the verdict has no text to look for; the trace is then not checked.
        const char* reason;  // a trace text of the verdict
    } cases[] = {
        {"no rules rings", {}, {}, PROFILE_NORMAL, false, u"+14255550100", -1, SCREEN_RING, RINGFLAG_RING, nullptr},
        {"blocked number",
         {Block(BLOCK_NUMBER, u"+1 (425) 555-0199")},
         {},
         PROFILE_NORMAL,
         false,
         u"+14255550199",
         -1,
         SCREEN_BLOCKED,
         0,
         "block list"},
        {"blocked prefix",
         {Block(BLOCK_PREFIX, u"1900")},
         {},
         PROFILE_NORMAL,
         false,
         u"19005550100",
         -1,
         SCREEN_BLOCKED,
         0,
         "block list"},
        {"the block list comes before an always-allow rule",
         {Block(BLOCK_CONTACT, u"Friend, A", kFriend)},
         {Option(CO_AllowContactAlways, kFriend)},
         PROFILE_NORMAL,
         false,
         u"+14255550100",
         kFriend,
         SCREEN_BLOCKED,
         0,
         "block list"},
        {"busy ignores",
         {},
         {Option(CO_PhoneOffBusy)},
         PROFILE_NORMAL,
         true,
         u"+14255550100",
         -1,
         SCREEN_IGNORED,
         0,
         "ignoring call because of CO_PhoneOffBusy call option"},
        {"busy rule while free",
         {},
         {Option(CO_PhoneOffBusy)},
         PROFILE_NORMAL,
         false,
         u"+14255550100",
         -1,
         SCREEN_RING,
         RINGFLAG_RING,
         nullptr},
        {"never allowed contact",
         {},
         {Option(CO_AllowContactNever, kFriend)},
         PROFILE_NORMAL,
         false,
         u"+14255550100",
         kFriend,
         SCREEN_IGNORED,
         0,
         "ignoring call because of CO_AllowContactNever call option"},
        {"a later ringer-off window keeps the call ignored",
         {},
         {Option(CO_PhoneOffBusy), Option(CO_RingerOffTime, 0, 10, 11)},
         PROFILE_NORMAL,
         true,
         u"+14255550100",
         -1,
         SCREEN_IGNORED,
         0,
         "ignoring call because of CO_PhoneOffBusy call option"},
        {"a later always-allow rule lifts the ignore",
         {},
         {Option(CO_PhoneOffBusy), Option(CO_AllowContactAlways, kFriend)},
         PROFILE_NORMAL,
         true,
         u"+14255550100",
         kFriend,
         SCREEN_RING,
         RINGFLAG_RING,
         "allowing call because of CO_AllowContactAlways call option"},
        {"ringer-off window mutes",
         {},
         {Option(CO_RingerOffTime, 0, 10, 11)},
         PROFILE_NORMAL,
         false,
         u"+14255550100",
         -1,
         SCREEN_RING,
         RINGFLAG_RING | RINGFLAG_MUTE,
         "turning ringer off because of CO_RingerOffTime call option"},
        {"ringer-off window at other hours",
         {},
         {Option(CO_RingerOffTime, 0, 22, 7)},
         PROFILE_NORMAL,
         false,
         u"+14255550100",
         -1,
         SCREEN_RING,
         RINGFLAG_RING,
         nullptr},
        {"vibrate profile mutes",
         {},
         {},
         PROFILE_VIBRATE,
         false,
         u"+14255550100",
         -1,
         SCREEN_RING,
         RINGFLAG_RING | RINGFLAG_MUTE,
         nullptr},
        {"silent profile",
         {},
         {},
         PROFILE_SILENT,
         false,
         u"+14255550100",
         -1,
         SCREEN_RING,
         RINGFLAG_RING | RINGFLAG_MUTE | RINGFLAG_SILENT,
         nullptr},
        {"silent for two hours",
         {},
         {},
         PROFILE_SILENT_2H,
         false,
         u"+14255550100",
         -1,
         SCREEN_RING,
         RINGFLAG_RING | RINGFLAG_MUTE | RINGFLAG_SILENT,
         nullptr},
        {"a call in airplane mode rings",
         {},
         {},
         PROFILE_AIRPLANE,
         false,
         u"+14255550100",
         -1,
         SCREEN_RING,
         RINGFLAG_RING,
         nullptr},
        {"a withheld number against a number rule",
         {Block(BLOCK_NUMBER, u"4255550199")},
         {},
         PROFILE_NORMAL,
         false,
         u"",
         -1,
         SCREEN_RING,
         RINGFLAG_RING,
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Files, busy status and profile are all rewritten for each case, even when empty or
        // normal, because the device is shared by the whole loop.
        WriteBlocks(c.blocks);
        WriteOptions(c.options);
        SetBusy(c.busy);
        ApplyProfile(c.profile);
        // A new screener for each case, constructed after everything above is in place, so that it
        // loads this case's lists and profile.
        CCallScreener screener;
        screener.SetCaller(c.number);
        screener.SetCallerOid(c.oid);
        // Starts with bits set, so the blocked and ignored cases, which expect 0, show that Screen
        // writes the flags for those verdicts too.
        DWORD flags = 0xFF;
        // The capture covers Screen alone. Text traced while the screener is constructed cannot be
        // mistaken for the reason of the verdict.
        testing::internal::CaptureStderr();
        const int verdict = screener.Screen(&flags);
        const std::string trace = testing::internal::GetCapturedStderr();
        EXPECT_EQ(c.verdict, verdict);
        EXPECT_EQ(c.flags, flags);
        if (c.reason) {
            EXPECT_NE(std::string::npos, trace.find(c.reason)) << trace;
        }
    }
}

TEST_F(CallScreenerTest, RingsWithTheCallersRingtoneAndStops)
{
    WriteRingRules({ContactRule(kFriend, kContactTone, RING_NORMAL)});
    CCallScreener screener;
    ASSERT_TRUE(screener.HasTakenOverRing());
    // While the suite handles ringing, the platform's own category is cut down to this script, so
    // that the two do not ring together. The suite plays in its own category, RingToneKuvo.
    EXPECT_EQ(u"a", RegistryText(kRingTone0, u"Script"));

    struct Case {
        LONG oid;
        const char16_t* sound;
        const char16_t* script;
    } cases[] = {
        {kFriend, kContactTone, u"f15apw3r"},
        {-1, kTone, u"f15av0pw3r"},  // the default rule, made from the phone's ring tone
    };
    // The same screener serves both callers, the contact first. The second turn shows that the
    // contact's tone and script are not carried over to the next caller.
    for (const Case& c : cases) {
        screener.SetCaller(u"+14255550100");
        screener.SetCallerOid(c.oid);
        DWORD flags = 0;
        ASSERT_EQ(SCREEN_RING, screener.Screen(&flags));
        EXPECT_EQ(1, screener.StartRing(flags));
        const plat::SoundEvent ring = Ringing();
        EXPECT_EQ(std::u16string(c.sound), ring.sound) << c.oid;
        EXPECT_EQ(std::u16string(c.script), ring.script) << c.oid;
        EXPECT_TRUE(ring.audible) << c.oid;
        // The ring goes on until it is stopped; the check after it makes sure the next turn starts
        // from silence.
        screener.StopRing();
        EXPECT_FALSE(Playing(u"RingToneKuvo"));
    }
}

TEST_F(CallScreenerTest, AMissingRingtoneFileRingsThePhonesRingTone)
{
    WriteRingRules({ContactRule(kFriend, u"\\my documents\\my ringtones\\Deleted.wav", RING_NORMAL)});
    CCallScreener screener;
    screener.SetCaller(u"+14255550100");
    screener.SetCallerOid(kFriend);
    DWORD flags = 0;
    ASSERT_EQ(SCREEN_RING, screener.Screen(&flags));
    screener.StartRing(flags);
    EXPECT_EQ(kTone, Ringing().sound);
    // Only the sound is replaced. The script is still the one of the contact's rule, not the
    // default rule's f15av0pw3r.
    EXPECT_EQ(u"f15apw3r", Ringing().script);
    EXPECT_TRUE(Ringing().audible);
}

TEST_F(CallScreenerTest, RingerOffWindowIsSilentWithOrWithoutRingtoneHandling)
{
    WriteOptions({Option(CO_RingerOffTime, 0, 10, 11)});
    {
        // The inner block ends this screener before the options change. Its destructor hands the
        // platform's ring back, which the second half relies on.
        CCallScreener screener;
        // An earlier call left an audible sound in the category.
        screener.SetCaller(u"+14255550100");
        // StartRing has to replace this sound. If it only skipped writing one for a muted call,
        // the old tone would be heard.
        SetRegistryText(kSuiteRing, u"Sound", kTone);
        DWORD flags = 0;
        ASSERT_EQ(SCREEN_RING, screener.Screen(&flags));
        screener.StartRing(flags);
        // A muted call still starts the category; what makes it silent is the sound it plays.
        EXPECT_TRUE(Playing(u"RingToneKuvo"));
        EXPECT_FALSE(Ringing().audible);
        // The silence does not come from turning the volume down: the user's setting still reads
        // 3.
        EXPECT_EQ(3u, RegistryDword(kRingVolume, u"InitVol"));
        screener.StopRing();
    }
    // The platform rings by itself; the window stops that ring.
    SetRegistryDword(kSuite, u"GeneralOptions",
                     GO_SHOW_INCOMING_SCREEN | GO_SHOW_POSTCALL_SCREEN | GO_SHOW_CHEEK_GUARD);
    CCallScreener screener;
    EXPECT_FALSE(screener.HasTakenOverRing());
    // Back to the user's script after the first screener, and left alone by the second, which has
    // ringtone handling off.
    EXPECT_EQ(u"apw3r", RegistryText(kRingTone0, u"Script"));
    // Plays the part of the platform, which starts its own ring for an incoming call when the
    // suite has not taken it over.
    ASSERT_EQ(S_OK, plat::PlaySoundCategory(u"RingTone0", 0));
    screener.SetCaller(u"+14255550100");
    DWORD flags = 0;
    ASSERT_EQ(SCREEN_RING, screener.Screen(&flags));
    screener.StartRing(flags);
    // With handling off, StartRing for a muted call stops the platform's ring and starts none of
    // its own.
    EXPECT_FALSE(Playing(u"RingTone0"));
    EXPECT_FALSE(Playing(u"RingToneKuvo"));
}

TEST_F(CallScreenerTest, SilenceForAnHourEndsWithTheClock)
{
    // The hour runs from the moment the profile is applied, so the clock is moved first: applied
    // at 10:00, it ends at 11:00.
    SetClock(2026, 3, 10, 10, 0, 0);
    ApplyProfile(PROFILE_SILENT_1H);
    CCallScreener screener;
    screener.SetCaller(u"+14255550100");
    DWORD flags = 0;
    ASSERT_EQ(SCREEN_RING, screener.Screen(&flags));
    EXPECT_EQ(DWORD(RINGFLAG_RING | RINGFLAG_MUTE | RINGFLAG_SILENT), flags);
    screener.StartRing(flags);
    EXPECT_FALSE(Ringing().audible);
    screener.StopRing();

    SetClock(2026, 3, 10, 10, 59, 0);
    // The end of the hour is noticed on a clock notification. The test has no message loop, so it
    // passes the notification in by hand. At 10:59 the hour is not over and the state must stay.
    screener.OnSettingChanged(UWM_STATE_CLOCK, 0, 0);
    EXPECT_EQ(DWORD(PROFILE_SILENT_1H), screener.GetProfile()->GetState());

    SetClock(2026, 3, 10, 11, 0, 30);
    screener.OnSettingChanged(UWM_STATE_CLOCK, 0, 0);
    EXPECT_EQ(DWORD(PROFILE_NORMAL), screener.GetProfile()->GetState());
    // The next minute's reload still finds Normal, and the next call rings aloud.
    SetClock(2026, 3, 10, 11, 1, 30);
    screener.OnSettingChanged(UWM_STATE_CLOCK, 0, 0);
    // The same screener, now without the mute and silent flags that it gave for the first call.
    ASSERT_EQ(SCREEN_RING, screener.Screen(&flags));
    EXPECT_EQ(DWORD(RINGFLAG_RING), flags);
    screener.StartRing(flags);
    EXPECT_TRUE(Ringing().audible);
    EXPECT_EQ(kTone, Ringing().sound);
}

TEST_F(CallScreenerTest, RingSoundIsHandedBackWhenHandlingGoesOffAndAtExit)
{
    struct Case {
        DWORD profile;
        const char16_t* script;
    } cases[] = {{PROFILE_NORMAL, u"apw2r"}, {PROFILE_VIBRATE, u"apw3r"}, {PROFILE_SILENT, u"av1w3r"}};
    // Each profile is paired with its own platform script, so the hand-back is checked for more
    // than one script.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile);
        SetPlatformRing(kTone, 3, c.script);
        ApplyProfile(c.profile);
        // With the value missing, all options count as on, and the screener takes the ring over as
        // soon as it is constructed.
        DeleteRegistryValue(kSuite, u"GeneralOptions");
        // Taken after the platform ring and the profile are set and before the screener changes
        // the key. This is the state that must come back, value for value, not just the script.
        const RegistrySnapshot user = RegistryValues(kRingTone0);
        auto screener = std::make_unique<CCallScreener>();
        EXPECT_TRUE(screener->HasTakenOverRing());
        EXPECT_TRUE(RegistryKeyExists(kSuiteRing));

        SetRegistryDword(kSuite, u"GeneralOptions", 7);
        // 7 lacks the ringtone bit, 8, so handling goes off while the screener lives on. It must
        // restore the key at once and remove its own category.
        screener->OnSettingChanged(UWM_STATE_GENERALOPTIONS, 7, 0);
        EXPECT_EQ(user, RegistryValues(kRingTone0));
        EXPECT_FALSE(RegistryKeyExists(kSuiteRing));

        SetRegistryDword(kSuite, u"GeneralOptions", 15);
        // Switching on again takes the ring over a second time. The user's values must be saved
        // anew here, since the exit below has to restore them once more.
        screener->OnSettingChanged(UWM_STATE_GENERALOPTIONS, 15, 0);
        EXPECT_EQ(u"a", RegistryText(kRingTone0, u"Script"));
        screener->SetCaller(u"+14255550100");
        DWORD flags = 0;
        screener->Screen(&flags);
        screener->StartRing(flags);
        // Holds in the vibrate and silent profiles as well, where the category plays without being
        // heard.
        EXPECT_TRUE(Playing(u"RingToneKuvo"));

        // Ending during a ring: the ringing stops and the platform has its ring back.
        screener.reset();
        EXPECT_FALSE(Playing(u"RingToneKuvo"));
        EXPECT_FALSE(RegistryKeyExists(kSuiteRing));
        EXPECT_EQ(user, RegistryValues(kRingTone0));
        // Taking over and handing back leave the chosen profile as it was.
        EXPECT_EQ(c.profile, RegistryDword(kSuite, u"PhoneProfile"));
    }
}

TEST_F(CallScreenerTest, GeneralOptionsAreReadAfreshAndDefaultToOn)
{
    struct Case {
        const char* what;
        int kind;  // 0 missing, 1 DWORD, 2 eight bytes
        DWORD value;
        // 7 turns on all but the ringtones and 12 only the last two, so 4 is the cheek guard and 8
        // the ringtones.
        bool incoming, postcall, guard, ringtones;
    } cases[] = {
        {"missing", 0, 0, true, true, true, true},       {"all", 1, 15, true, true, true, true},
        {"screens only", 1, 7, true, true, true, false}, {"cheek guard and ringtones", 1, 12, false, false, true, true},
        {"none", 1, 0, false, false, false, false},      {"too long", 2, 0, true, true, true, true},
    };
    for (const Case& c : cases) {
        // Removed first, so that the "missing" case is really missing and no value of the previous
        // turn is left with another type.
        DeleteRegistryValue(kSuite, u"GeneralOptions");
        if (c.kind == 1) SetRegistryDword(kSuite, u"GeneralOptions", c.value);
        if (c.kind == 2) {
            // Eight zero bytes. Read as a number they would turn every option off; the expected
            // result is all on, so a value of the wrong size must count as missing.
            const BYTE eight[8] = {};
            HKEY key = nullptr;
            RegCreateKeyExW(HKEY_CURRENT_USER, kSuite, 0, nullptr, 0, 0, nullptr, &key, nullptr);
            RegSetValueExW(key, u"GeneralOptions", 0, REG_BINARY, eight, 8);
            RegCloseKey(key);
        }
        // The functions are called on the class, without a screener, and read the registry on each
        // call. Their result is compared with 0 because any non-zero value means on.
        EXPECT_EQ(c.incoming, CCallScreener::IsIncomingScreenOn() != 0) << c.what;
        EXPECT_EQ(c.postcall, CCallScreener::IsPostCallScreenOn() != 0) << c.what;
        EXPECT_EQ(c.guard, CCallScreener::IsCheekGuardOn() != 0) << c.what;
        EXPECT_EQ(c.ringtones, CCallScreener::IsRingtoneHandlingEnabled() != 0) << c.what;
    }
}

TEST_F(CallScreenerTest, ListsAreReloadedWhenAnotherProgramChangesThem)
{
    // Constructed while no rules have been written, so what it finds later can only come from a
    // reload.
    CCallScreener screener;
    screener.SetCaller(u"+14255550199");
    DWORD flags = 0;
    EXPECT_EQ(SCREEN_RING, screener.Screen(&flags));
    // The rule has no country code, yet it must match the caller's +14255550199.
    WriteBlocks({Block(BLOCK_NUMBER, u"4255550199")});
    EXPECT_EQ(SCREEN_RING, screener.Screen(&flags)) << "not before the notification";
    screener.OnSettingChanged(UWM_STATE_BLOCKLIST, 1, 0);
    EXPECT_EQ(SCREEN_BLOCKED, screener.Screen(&flags));

    SetBusy(true);
    WriteOptions({Option(CO_PhoneOffBusy)});
    // A different number, because the one before is now on the block list, which would decide
    // before the call options are looked at.
    screener.SetCaller(u"+14255550100");
    // The phone is busy and the rule is already in its file, but the screener still works with the
    // options it loaded earlier.
    EXPECT_EQ(SCREEN_RING, screener.Screen(&flags));
    screener.OnSettingChanged(UWM_STATE_CALLRULES, 1, 0);
    EXPECT_EQ(SCREEN_IGNORED, screener.Screen(&flags));
}

TEST_F(CallScreenerTest, CallerTextsAreBoundedAndOwnNumberIsRead)
{
    CCallScreener screener;
    std::u16string long_number(1000, u'5');
    screener.SetCaller(long_number.c_str());
    // One place is kept for the terminator, so 1000 characters are cut to CALLER_TEXT_CHARS - 1.
    EXPECT_EQ(size_t(CALLER_TEXT_CHARS - 1), std::u16string(screener.GetCaller().number).size());
    // No SetCallerOid call has been made here: a caller given by number alone has oid 0.
    EXPECT_EQ(0, screener.GetCaller().oid);
    DWORD flags = 0;
    EXPECT_EQ(SCREEN_RING, screener.Screen(&flags));
    // Null is accepted and leaves an empty number, as for a withheld caller.
    screener.SetCaller(nullptr);
    EXPECT_EQ(0, screener.GetCaller().number[0]);

    ASSERT_TRUE(plat::SetDeviceSetting("own_number", "+14255550100"));
    WCHAR own[64];
    EXPECT_EQ(1, screener.GetOwnNumber(own, 64));
    EXPECT_EQ(u"+14255550100", std::u16string(own));
    // A buffer without room, or none at all, gives 0 even though the device has a number.
    EXPECT_EQ(0, screener.GetOwnNumber(own, 0));
    EXPECT_EQ(0, screener.GetOwnNumber(nullptr, 64));
    ASSERT_TRUE(plat::SetDeviceSetting("own_number", ""));
    EXPECT_EQ(0, screener.GetOwnNumber(own, 64));
    // The buffer still held the number from the first call. It must be emptied on failure, so that
    // a caller who ignores the result does not show an old number.
    EXPECT_EQ(0, own[0]);
}

}  // namespace
