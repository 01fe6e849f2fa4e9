// The post-call screen's call data without its window: what the digit rules accept, how the title
// and the duration read for each kind of call, and when a canned SMS answer is offered.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "skin_screen_test.h"
#include "test_contacts.h"
#include "PoomContacts.h"
#include "PostCallWnd.h"
#include "QorStrings.h"
#include "pim_device.h"

namespace {

// The two functions apply different limits. "(617) 555-015" has 13 characters but nine digits:
// CopyDigits still copies them and returns 1, while HasDialableNumber refuses the number. A copy
// that succeeds therefore does not mean that the number can be dialed.
TEST(PostCallNumbers, DialableNumbersAndTheirDigits)
{
    struct Case {
        const WCHAR* number;
        BOOL dialable;
        const WCHAR* digits;       // null: refused, the buffer untouched
        const WCHAR* withoutOnes;  // leading ones dropped
    } cases[] = {
        {u"+1 (617) 555-0155", TRUE, u"16175550155", u"6175550155"},
        {u"6175550155", TRUE, u"6175550155", u"6175550155"},
        {u"11 617 555 0155", TRUE, u"116175550155", u"6175550155"},  // every leading one goes
        {u"+64 21 555 0199", TRUE, u"64215550199", u"64215550199"},
        {u"617555015", FALSE, nullptr, nullptr},                // nine characters
        {u"(617) 555-015", FALSE, u"617555015", u"617555015"},  // long enough, only nine digits
        {u"Unknown", FALSE, nullptr, nullptr},
        {u"", FALSE, nullptr, nullptr},
        {u"555-1-0155-1", FALSE, u"555101551", u"555101551"},  // ones after the first digit stay
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.number, c.number + std::char_traits<char16_t>::length(c.number)));
        EXPECT_EQ(c.dialable, HasDialableNumber(c.number));
        for (BOOL drop : {FALSE, TRUE}) {
            // Filled afresh for each call, so that a refusal can be told from a copy: after a
            // return of 0 the old text must still be there.
            WCHAR out[CALLER_NUMBER_CHARS] = u"untouched";
            const WCHAR* want = drop ? c.withoutOnes : c.digits;
            EXPECT_EQ(want ? 1 : 0, CopyDigits(c.number, out, CALLER_NUMBER_CHARS, drop));
            EXPECT_EQ(std::u16string(out), std::u16string(want ? want : u"untouched"));
        }
    }
    EXPECT_FALSE(HasDialableNumber(nullptr));
    // A run of digits longer than the buffer is cut, never written past it.
    WCHAR small[6];
    // Six characters hold five digits and the terminator; a cut copy still returns 1, so the
    // caller is not told of the loss.
    EXPECT_EQ(1, CopyDigits(u"12345678901234", small, 6, FALSE));
    EXPECT_EQ(std::u16string(small), u"12345");
}

class PostCallInfoTest : public skinscreen::SkinScreenTest {
protected:
    void TearDown() override
    {
        // The contacts are let go before the base class runs its own teardown.
        CPoomContacts::Release();
        SkinScreenTest::TearDown();
    }
    // A failed assertion in here ends only this function, not the test that called it.
    void Start()
    {
        StartDevice("qvga");
        std::string error;
        ASSERT_TRUE(plat::pim::SeedSampleContacts(&error)) << error;
    }
    // An oid of -1 stands for a caller who is no contact; fields not set here stay zero.
    static PostCallInfo Call(const WCHAR* number, CallEndReason reason, DWORD seconds, LONG oid = -1)
    {
        PostCallInfo info = {};
        info.name = u"Caller";
        info.number = number;
        info.contactId = oid;
        info.seconds = seconds;
        info.endReason = reason;
        return info;
    }
};

// The durations sit on the edges of the format: 3599 seconds are the last without an hour part,
// 3600 bring it in, and 100 * 3600 + 61 show that hours may grow to three digits instead of
// wrapping.
TEST_F(PostCallInfoTest, TitleAndDurationByHowTheCallEnded)
{
    Start();
    struct Case {
        CallEndReason reason;
        DWORD seconds;
        const WCHAR* title;
        const WCHAR* duration;
    } cases[] = {
        {END_ANSWERED, 3599, u"Call Ended", u"59:59"},
        {END_OUTGOING_CONNECTED, 3600, u"Call Ended", u"01:00:00"},
        {END_ANSWERED, 100 * 3600 + 61, u"Call Ended", u"100:01:01"},
        {END_MISSED, 0, u"Missed Call", u"00:00"},
        {END_OUTGOING, 0, u"Call Incomplete", u"00:00"},
    };
    // One screen takes all the calls in turn, so SetCallInfo has to replace what the call before
    // left behind. The check after the loop needs this too, as it expects the title of the last
    // case, END_OUTGOING.
    CPostCallWnd screen;
    for (const Case& c : cases) {
        screen.SetCallInfo(Call(u"+1 (617) 555-0199", c.reason, c.seconds));
        EXPECT_EQ(std::u16string(screen.Title()), c.title);
        EXPECT_EQ(std::u16string(screen.DurationText()), c.duration);
        EXPECT_FALSE(screen.Blocked());
        EXPECT_EQ(std::u16string(screen.SliderLabel()), u"Slide to Block Caller");
    }
    // Another reason leaves the title as it was.
    screen.SetCallInfo(Call(u"+1 (617) 555-0199", END_CLOSED, 5));
    EXPECT_EQ(std::u16string(screen.Title()), u"Call Incomplete");
}

// Each call is END_MISSED, so only the number, the talk time and the contact decide. Stripped to
// digits without leading ones, the three accepted forms all read 6175550155, the same as the
// stored mobile; the home number ends in 0133 and does not match.
TEST_F(PostCallInfoTest, SmsAnswerOnlyToAMissedContactCallingFromTheStoredMobile)
{
    Start();
    const LONG ava = plat::testing::ContactOidByFirstName(u"Ava");  // mobile "+1 (617) 555-0155"
    // Without this check a failed lookup would pass -1 on, and the cases meant for a known contact
    // would run as calls from no contact.
    ASSERT_NE(ava, -1);
    struct Case {
        const char* what;
        const WCHAR* number;
        DWORD seconds;
        LONG oid;
        BOOL allowed;
    } cases[] = {
        {"the stored form", u"+1 (617) 555-0155", 0, ava, TRUE},
        {"other punctuation", u"617.555.0155", 0, ava, TRUE},
        {"with a leading 1 and no +", u"16175550155", 0, ava, TRUE},
        {"after talk time", u"+1 (617) 555-0155", 1, ava, FALSE},
        {"her home number", u"+1 (617) 555-0133", 0, ava, FALSE},
        {"no contact", u"+1 (617) 555-0155", 0, -1, FALSE},
        {"a contact that does not exist", u"+1 (617) 555-0155", 0, 999999, FALSE},
    };
    // Shared by the cases, with the accepted ones first: the refusals after them show that an
    // earlier permission does not linger.
    CPostCallWnd screen;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        screen.SetCallInfo(Call(c.number, END_MISSED, c.seconds, c.oid));
        EXPECT_EQ(c.allowed, screen.SmsAllowed());
    }
}

}  // namespace
