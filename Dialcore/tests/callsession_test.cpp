// One call without windows: its record from the first state to its end, its states and their
// changes, the verdict on the caller and the suite's ring, driven as the in-call window drives
// it from the phone's notifications.
#include <gtest/gtest.h>

#include <windows.h>
#include <strsafe.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "CallSession.h"
#include "PoomContacts.h"
#include "QorStrings.h"
#include "ZoneTable.h"
#include "dialcore_scenario.h"
#include "pim_device.h"
#include "test_contacts.h"
#include "tests/ring_testing.h"
#include "wait.h"

using namespace ring_testing;
using dialcore_scenario::BlockNumber;
using dialcore_scenario::NeverAllow;

namespace {

std::u16string Text(const WCHAR* text) { return text; }

class CallSessionTest : public RingDeviceTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(RingDeviceTest::SetUp());
        std::string error;
        ASSERT_TRUE(plat::pim::SeedSampleContacts(&error)) << error;
        ava_ = plat::testing::ContactOidByFirstName(u"Ava");
        ASSERT_GT(ava_, 1);
    }
    void TearDown() override
    {
        session_.reset();
        screener_.reset();
        CPoomContacts::Release();
        RingDeviceTest::TearDown();
    }
    // The screener reads the lists as they are on the device now.
    CCallSession& Session()
    {
        session_.reset();
        screener_ = std::make_unique<CCallScreener>();
        session_ = std::make_unique<CCallSession>(screener_.get());
        return *session_;
    }
    // The phone tells of an incoming call, as the in-call window reads it.
    static void Incoming(CCallSession& call, const WCHAR* number, const WCHAR* name, LONG oid)
    {
        call.BeginIncoming();
        call.SetNumber(number);
        call.SetName(name);
        call.SetContactId(oid);
    }
    static bool SuiteRings() { return Playing(u"RingToneKuvo"); }

    LONG ava_ = 0;
    std::unique_ptr<CCallScreener> screener_;
    std::unique_ptr<CCallSession> session_;
};

TEST_F(CallSessionTest, NoCallTakesNothingBeforeOneBegins)
{
    CCallSession& call = Session();
    EXPECT_EQ(call.State(), CALL_IDLE);
    EXPECT_FALSE(call.TakesCallerData());
    EXPECT_TRUE(call.Record().ended);
}

// A contact calls, the call is answered on its screen, connected, and ended after two seconds.
TEST_F(CallSessionTest, AnsweredCallFromItsRingToItsEnd)
{
    CCallSession& call = Session();
    Incoming(call, u"+1 (617) 555-0155", u"Ava Brown", ava_);
    EXPECT_EQ(call.State(), CALL_IDLE);
    EXPECT_TRUE(call.TakesCallerData());
    EXPECT_EQ(call.Record().endReason, END_MISSED) << "a call not answered is a missed one";

    ASSERT_EQ(call.Screen(TRUE), SCREENING_RINGS);
    EXPECT_EQ(call.Record().verdict, SCREEN_RING);
    EXPECT_TRUE(call.Rings());
    EXPECT_TRUE(SuiteRings());
    call.ShowRinging();
    EXPECT_EQ(call.State(), CALL_RINGING);

    EXPECT_TRUE(call.Answer());
    EXPECT_EQ(call.State(), CALL_ANSWERING);
    EXPECT_FALSE(SuiteRings()) << "the ring goes on after the answer";
    // The phone clears its ringing bit before it connects: the call may still connect.
    EXPECT_TRUE(call.EndRinging());
    EXPECT_EQ(call.State(), CALL_IDLE);
    EXPECT_FALSE(call.Record().ended);

    call.Connect();
    EXPECT_EQ(call.State(), CALL_TALKING);
    EXPECT_EQ(call.Record().endReason, END_ANSWERED);
    EXPECT_TRUE(call.Record().connected);
    EXPECT_FALSE(call.TakesCallerData()) << "a connected call took the phone's caller data";
    const DWORD connected = GetTickCount();
    plat::testing::AdvanceTickClockTo(connected, 2400);
    EXPECT_EQ(call.Seconds(), 2u);
    EXPECT_FALSE(call.EndRinging()) << "a ringing end during the call ended it";
    EXPECT_EQ(call.State(), CALL_TALKING);

    call.EndConnection();
    EXPECT_EQ(call.State(), CALL_IDLE);
    EXPECT_EQ(call.Record().seconds, 2u);
    plat::testing::AdvanceTickClock(5000);
    EXPECT_EQ(call.Seconds(), 2u) << "the talk time went on after the end";
    call.Close();
    EXPECT_TRUE(call.Record().ended);
    EXPECT_EQ(Text(call.Record().name), u"Ava Brown");
    EXPECT_EQ(call.Record().contactId, ava_);
}

// The phone's log gives the times of the connection when Dialcore learnt of it late.
TEST_F(CallSessionTest, LoggedTimesOfTheConnectionAreTheCallsTimes)
{
    CCallSession& call = Session();
    Incoming(call, u"+1 (617) 555-0155", u"Ava Brown", ava_);
    call.Screen(TRUE);
    call.Connect();
    SYSTEMTIME logged = {};
    logged.wYear = 2026;
    logged.wMonth = 1;
    logged.wDay = 15;
    logged.wHour = 9;
    logged.wMinute = 5;
    call.EndConnection(&logged, 75);
    EXPECT_EQ(call.Record().seconds, 75u);
    EXPECT_EQ(call.Record().startTime.wHour, 9);
    EXPECT_EQ(call.Record().startTime.wMinute, 5);
}

TEST_F(CallSessionTest, RingThatEndsUnansweredIsAMissedCall)
{
    CCallSession& call = Session();
    Incoming(call, u"+1 (617) 555-0155", u"Ava Brown", ava_);
    call.Screen(TRUE);
    call.ShowRinging();
    ASSERT_TRUE(call.EndRinging());
    EXPECT_FALSE(SuiteRings());
    EXPECT_EQ(call.State(), CALL_IDLE);
    EXPECT_FALSE(call.TakesCallerData()) << "a call over took the phone's caller data";
    call.Close();
    EXPECT_EQ(call.Record().endReason, END_MISSED);
    EXPECT_EQ(call.Record().seconds, 0u);
    EXPECT_FALSE(call.Record().connected);
}

// Callers rejected by the block list or a calling rule neither ring nor stay ringing; a caller
// whose contact is not known yet gets a provisional verdict and nothing happens until it is.
TEST_F(CallSessionTest, VerdictsOfTheFirstAndTheLaterLook)
{
    struct Case {
        const char* what;
        bool blocked, neverAva;
        const WCHAR* number;
        bool contactAtOnce;
        CallScreening first, later;
        ScreenVerdict verdict;
    } cases[] = {
        {"a contact", false, false, u"+1 (617) 555-0155", true, SCREENING_RINGS, SCREENING_RINGS, SCREEN_RING},
        {"a stranger", false, false, u"+1 (999) 555-0100", false, SCREENING_WAIT_FOR_CONTACT, SCREENING_RINGS,
         SCREEN_RING},
        {"a blocked number", true, false, u"+1 (303) 555-0100", false, SCREENING_REJECT, SCREENING_REJECT,
         SCREEN_BLOCKED},
        {"a contact no rule lets ring", false, true, u"+1 (617) 555-0155", true, SCREENING_REJECT, SCREENING_REJECT,
         SCREEN_IGNORED},
        {"the same, known late", false, true, u"+1 (617) 555-0155", false, SCREENING_WAIT_FOR_CONTACT, SCREENING_REJECT,
         SCREEN_IGNORED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::remove(device_.fs("windows/kuvo_blocklist.dat").c_str());
        std::remove(device_.fs("windows/kuvo_calloptionlist.dat").c_str());
        if (c.blocked) {
            ASSERT_TRUE(BlockNumber(u"3035550100"));
        }
        if (c.neverAva) {
            ASSERT_TRUE(NeverAllow(ava_, u"Ava Brown"));
        }
        CCallSession& call = Session();
        const bool contact = std::u16string(c.number) == u"+1 (617) 555-0155";
        Incoming(call, c.number, u"Caller", c.contactAtOnce ? ava_ : UNKNOWN_CONTACT_OID);
        EXPECT_EQ(call.Screen(TRUE), c.first);
        EXPECT_EQ(call.Rings(), c.first == SCREENING_RINGS);
        EXPECT_EQ(SuiteRings(), c.first == SCREENING_RINGS);
        if (contact && !c.contactAtOnce) {
            EXPECT_TRUE(call.SetContactId(ava_)) << "the contact was not taken";
        }
        EXPECT_EQ(call.Screen(FALSE), c.later);
        EXPECT_EQ(call.Record().verdict, c.verdict);
        EXPECT_EQ(SuiteRings(), c.later == SCREENING_RINGS);
        call.StopRing();
    }
}

// The ring of the first verdict can wait for the screen; a later look with the same verdict
// does not start it again.
TEST_F(CallSessionTest, DeferredRingStartsOnceAsked)
{
    CCallSession& call = Session();
    Incoming(call, u"+1 (617) 555-0155", u"Ava Brown", ava_);
    ASSERT_EQ(call.Screen(TRUE, TRUE), SCREENING_RINGS);
    EXPECT_FALSE(SuiteRings()) << "rang before the screen was up";
    call.StartPendingRing();
    EXPECT_TRUE(SuiteRings());
    const size_t starts = plat::SoundEvents().size();
    EXPECT_EQ(call.Screen(FALSE), SCREENING_RINGS);
    EXPECT_EQ(plat::SoundEvents().size(), starts) << "the same verdict started the ring again";
    // A new call stops what the last one left ringing.
    call.BeginIncoming();
    EXPECT_FALSE(SuiteRings());
}

// A dialled call: incomplete until it connects, then an outgoing call with its talk time.
TEST_F(CallSessionTest, DialledCalls)
{
    CCallSession& call = Session();
    call.BeginOutgoing();
    call.SetNumber(u"+1 (999) 555-0100");
    EXPECT_FALSE(call.Record().incoming);
    EXPECT_EQ(call.Record().endReason, END_OUTGOING);
    EXPECT_TRUE(call.TakesCallerData()) << "a dialled call is told its contact late";
    call.SetNumberType(u"m");
    call.Connect();
    EXPECT_EQ(call.Record().endReason, END_OUTGOING_CONNECTED);
    EXPECT_EQ(Text(call.Record().numberType), u"") << "a dialled number has no number type";
    EXPECT_TRUE(call.TakesCallerData());
    call.EndConnection();
    call.Close();
    EXPECT_FALSE(call.TakesCallerData());

    call.BeginOutgoing();
    EXPECT_EQ(Text(call.Record().number), u"Unknown") << "the last call's number stayed";
    call.Close();
    EXPECT_EQ(call.Record().endReason, END_OUTGOING);
}

// What the phone tells of callers: names and ids as they come, while the call rings.
TEST_F(CallSessionTest, CallerDataAsThePhoneGivesIt)
{
    CCallSession& call = Session();
    call.BeginIncoming();
    EXPECT_EQ(Text(call.Record().name), u"Unknown");
    EXPECT_EQ(Text(call.Record().number), u"Unknown");
    EXPECT_EQ(call.Record().contactId, UNKNOWN_CONTACT_OID);
    call.SetNumberType(u"w");
    call.SetName(nullptr);
    EXPECT_EQ(Text(call.Record().name), u"Unknown");
    EXPECT_EQ(Text(call.Record().numberType), u"") << "no name: no number type either";
    EXPECT_FALSE(call.SetContactId(UNKNOWN_CONTACT_OID));
    EXPECT_TRUE(call.SetContactId(ava_)) << "unknown to known";
    EXPECT_FALSE(call.SetContactId(UNKNOWN_CONTACT_OID)) << "an unknown id replaced the known one";
    EXPECT_EQ(call.Record().contactId, ava_);
    // A name longer than the record holds is kept cut.
    const std::u16string longName(100000, u'x');
    call.SetName(longName.c_str());
    EXPECT_EQ(Text(call.Record().name), longName.substr(0, CALLER_NAME_CHARS - 1));
}

// The number as it came is what the call had; only its shown form is rewritten by the place
// lookup.
TEST_F(CallSessionTest, NumberAsItCameAndAsShown)
{
    CZoneTable zones;
    zones.SetModule(GetModuleHandleW(nullptr));
    ASSERT_TRUE(zones.Load());
    CCallSession& call = Session();
    call.BeginIncoming();
    call.SetNumber(u"6175550155");
    call.LookUpPlace(&zones);
    EXPECT_EQ(Text(call.Record().number), u"6175550155");
    EXPECT_EQ(Text(call.Record().shownNumber), u"+1 (617) 555-0155");
    EXPECT_EQ(Text(call.Record().location), u"Massachusetts");
    ASSERT_NE(call.Record().place, nullptr);
    // The next call has no place of its own: none of the last call's stays.
    call.BeginIncoming();
    call.SetNumber(u"555012");
    call.LookUpPlace(&zones);
    EXPECT_EQ(call.Record().place, nullptr);
    EXPECT_EQ(Text(call.Record().location), u"Unknown");
    EXPECT_EQ(Text(call.Record().shownNumber), u"555012");
}

TEST_F(CallSessionTest, PictureOfTheCallersContact)
{
    CPoomContacts* store = CPoomContacts::Instance();
    ASSERT_NE(store, nullptr);
    CCallSession& call = Session();
    Incoming(call, u"+1 (617) 555-0155", u"Ava Brown", ava_);
    EXPECT_FALSE(call.PictureRead());
    EXPECT_TRUE(call.ReadPicture(store, 96, 144, 0x323232));
    EXPECT_TRUE(call.PictureRead());
    ASSERT_FALSE(call.Picture().IsEmpty()) << "the sample contact has a picture";
    EXPECT_LE(call.Picture().Width(), 96);
    EXPECT_LE(call.Picture().Height(), 144);
    // A stranger has none, and nothing of the last caller's.
    Incoming(call, u"+1 (999) 555-0100", u"Unknown", UNKNOWN_CONTACT_OID);
    EXPECT_TRUE(call.Picture().IsEmpty());
    EXPECT_FALSE(call.ReadPicture(store, 96, 144, 0x323232));
    EXPECT_TRUE(call.Picture().IsEmpty());
    // An id that comes late asks for the picture again.
    call.ReadPicture(store, 96, 144, 0x323232);
    EXPECT_TRUE(call.SetContactId(ava_));
    EXPECT_FALSE(call.PictureRead());
}

}  // namespace
