// The call details screen: its rows for each kind of call, the call time, the pictures of a
// contact's answered call and an unknown missed caller, and its soft keys.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "modal_steps.h"
#include "details_page_test.h"
#include "CallDetailsWnd.h"
#include "DialcoreSkin.h"
#include "PoomContacts.h"
#include "QorColorScheme.h"
#include "QorSkinPainter.h"
#include "QorStrings.h"
#include "pim_device.h"
#include "plat/server.h"

namespace {

// Seconds, milliseconds and the day of the week stay zero, so a test that uses this must not
// depend on them.
SYSTEMTIME Time(int year, int month, int day, int hour, int minute)
{
    SYSTEMTIME t{};
    t.wYear = WORD(year);
    t.wMonth = WORD(month);
    t.wDay = WORD(day);
    t.wHour = WORD(hour);
    t.wMinute = WORD(minute);
    return t;
}

// Every row the screen would show, as "label value" lines.
std::vector<std::u16string> Rows(const CCallDetailsWnd& w)
{
    // Goes through rows 0 to 4 and keeps those for which RowTexts returns true. A row the call has
    // no data for is left out rather than added empty, so the result also shows which rows exist
    // and in what order. Label and value are joined with one space, which is why the expected
    // texts read like "Phone: Mobile".
    std::vector<std::u16string> rows;
    for (int row = 0; row < 5; ++row) {
        const WCHAR* label = nullptr;
        WCHAR value[64];
        if (w.RowTexts(row, &label, value, 64)) rows.push_back(std::u16string(label) + u" " + value);
    }
    return rows;
}

// The details open over the post-call screen, as it opens them.
class CallDetailsTest : public detailstest::DetailsPageTest {
protected:
    CallDetailsTest() : DetailsPageTest(&DialcoreSkin, u"PostCall", u"ClassPostCall") {}
    void ReleasePages() override { CPoomContacts::Release(); }
    void BeforeOpen() override { CQorDetailsWnd::LoadSharedImages(below_->GetHwnd(), module_, &buffer_, nullptr); }
    // The oid of the first sample contact with a picture, and its display name.
    static LONG ContactWithPicture(std::u16string* name)
    {
        // Store positions run from 1 to GetCount() inclusive, and an item that comes back null is
        // skipped. LoadPicture serves only to find out whether the contact has a picture: the
        // bitmap belongs to this function and is deleted at once. The oid and the name must be
        // read before Release, as the contact is not touched after it. Without any match the
        // result is 0 and `name` is left as it was, so callers assert a nonzero oid first.
        CPoomContacts* store = CPoomContacts::Instance();
        for (int i = 1; i <= store->GetCount(); ++i) {
            IContact* c = store->GetItemAt(i);
            if (!c) continue;
            CQorBitmap* picture = store->LoadPicture(c, 48, 48, RGB(255, 255, 255), FALSE);
            LONG oid = 0;
            c->get_Oid(&oid);
            WCHAR text[POOM_NAME_CHARS] = {};
            store->GetDisplayName(text, c, FALSE);
            c->Release();
            if (picture) {
                delete picture;
                *name = text;
                return oid;
            }
        }
        return 0;
    }
};

}  // namespace

TEST_F(CallDetailsTest, RowsOfEachKindOfCall)
{
    Start("qvga");
    // Each case gives the arguments for SetDetails and the complete list of rows expected. A
    // number type that is null or empty drops the "Phone:" row, while a code that is not known
    // keeps it as "Unknown". A null or empty location always keeps its row, as "Unknown".
    // Durations show minutes and seconds below an hour (61 is 01:01, 3599 is 59:59) and gain hours
    // from there: 3725 is 1 * 3600 + 2 * 60 + 5, so 01:02:05. Hours are not wrapped at a day or
    // cut to two digits, as 100:00:00 shows.
    struct Case {
        const char* what;
        BOOL missed, incoming;
        const WCHAR* numberType;
        const WCHAR* location;
        DWORD seconds;
        std::vector<std::u16string> rows;
    } cases[] = {
        {"missed",
         TRUE,
         TRUE,
         u"m",
         u"Seattle, Washington",
         0,
         {u"Type: Missed call", u"Phone: Mobile", u"Duration: 00:00", u"Call status: None",
          u"Location: Seattle, Washington"}},
        {"answered",
         FALSE,
         TRUE,
         u"w",
         u"Toronto",
         61,
         {u"Type: Incoming call", u"Phone: Work", u"Duration: 01:01", u"Call status: Completed", u"Location: Toronto"}},
        {"outgoing, no number type or place",
         FALSE,
         FALSE,
         nullptr,
         nullptr,
         3599,
         {u"Type: Outgoing call", u"Duration: 59:59", u"Call status: Completed", u"Location: Unknown"}},
        // Talk times of an hour or more keep the hours.
        {"long call",
         FALSE,
         TRUE,
         u"",
         u"",
         3725,
         {u"Type: Incoming call", u"Duration: 01:02:05", u"Call status: Completed", u"Location: Unknown"}},
        {"unknown number type",
         FALSE,
         TRUE,
         u"x9",
         u"Paris",
         100 * 3600,
         {u"Type: Incoming call", u"Phone: Unknown", u"Duration: 100:00:00", u"Call status: Completed",
          u"Location: Paris"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CCallDetailsWnd w;
        w.SetDetails(u"Ava", u"425-555-0100", c.numberType, c.location, c.missed, c.incoming, c.seconds,
                     Time(2026, 3, 14, 13, 5), 0);
        EXPECT_EQ(c.rows, Rows(w));
        // The oid passed is 0, so no contact is found even though a name and a number are given.
        EXPECT_EQ(-1, w.ContactIndex());
    }
}

TEST_F(CallDetailsTest, NumberTypeCodes)
{
    Start("qvga");
    // Codes match only as a whole and in lower case: "W", "ww" and "m " with its trailing space
    // all end up as "Unknown".
    const std::pair<const WCHAR*, const WCHAR*> codes[] = {
        {u"w", u"Work"},    {u"wfx", u"Work Fax"},  {u"m", u"Mobile"},   {u"h", u"Home"},     {u"pgr", u"Pager"},
        {u"car", u"Car"},   {u"hfx", u"Home Fax"},  {u"co", u"Company"}, {u"w2", u"Work 2"},  {u"h2", u"Home 2"},
        {u"rdo", u"Radio"}, {u"ast", u"Assistant"}, {u"W", u"Unknown"},  {u"ww", u"Unknown"}, {u"m ", u"Unknown"},
    };
    CCallDetailsWnd w;
    for (const auto& [code, name] : codes) {
        w.SetDetails(nullptr, nullptr, code, nullptr, FALSE, TRUE, 0, Time(2026, 1, 1, 0, 0), 0);
        const WCHAR* label = nullptr;
        WCHAR value[32];
        // Row 1 is the phone row. This has to be an ASSERT, because after a false result `label`
        // could still be null and `value` unset when they are compared below.
        ASSERT_TRUE(w.RowTexts(1, &label, value, 32));
        EXPECT_EQ(std::u16string(u"Phone:"), label);
        // The code is narrowed character by character for the failure message, which works because
        // every code in the table is plain ASCII.
        EXPECT_EQ(std::u16string(name), value) << std::string(code, code + std::char_traits<char16_t>::length(code));
    }
    // A value cut to a small buffer stays terminated.
    const WCHAR* label = nullptr;
    WCHAR small[4];
    // `w` still holds the last call of the loop, an incoming one that was not missed. Four
    // characters leave room for three and the terminator, so "Incoming call" becomes "Inc".
    ASSERT_TRUE(w.RowTexts(0, &label, small, 4));
    EXPECT_EQ(std::u16string(u"Inc"), small);
    // Valid rows are 0 to 4; the index just past either end is refused.
    EXPECT_FALSE(w.RowTexts(5, &label, small, 4));
    EXPECT_FALSE(w.RowTexts(-1, &label, small, 4));
}

TEST(CallDetailsTime, OnATwelveHourClock)
{
    // The edges of the twelve-hour clock: hour 0 is 12 AM, 11 is still AM, 12 is 12 PM and 13
    // becomes 1 PM without a leading zero. Minutes keep two digits, as in 11:09. The date is month
    // first, so 03/04 is March 4.
    struct Case {
        int hour, minute;
        const WCHAR* text;
    } cases[] = {
        {0, 15, u"12:15 AM - 03/04/2026"}, {11, 59, u"11:59 AM - 03/04/2026"}, {12, 0, u"12:00 PM - 03/04/2026"},
        {13, 5, u"1:05 PM - 03/04/2026"},  {23, 9, u"11:09 PM - 03/04/2026"},
    };
    for (const Case& c : cases) {
        WCHAR text[64];
        CCallDetailsWnd::FormatCallTime(Time(2026, 3, 4, c.hour, c.minute), text, 64);
        EXPECT_EQ(std::u16string(c.text), text);
    }
}

TEST_F(CallDetailsTest, AContactsAnsweredCallAtBothResolutions)
{
    for (const char* screen : {"qvga", "vga"}) {
        SCOPED_TRACE(screen);
        Start(screen);
        std::u16string name;
        // Looked up again in each pass, after Start, so the oid and name come from the store as it
        // is for this screen.
        const LONG oid = ContactWithPicture(&name);
        ASSERT_NE(0, oid);
        CCallDetailsWnd details;
        details.SetDetails(name.c_str(), u"(425) 555-0142", u"m", u"Seattle, Washington", FALSE, TRUE, 754,
                           Time(2026, 3, 14, 9, 41), oid);
        EXPECT_EQ(CPoomContacts::Instance()->IndexOfOid(oid), details.ContactIndex());
        // The picture is there before the window opens, so SetDetails itself loads it.
        EXPECT_FALSE(details.HeaderPicture().IsEmpty());
        bool shot = false;
        const INT_PTR result =
            Run(details, {[&] {
                              EXPECT_EQ(10, QorDetailsList().GetCount());  // 5 rows, 5 separators
                              // Rows and separators alternate, so the rows sit at the even indices
                              // 0 to 8.
                              for (int i = 0; i < QorDetailsList().GetCount(); i += 2)
                                  EXPECT_EQ(5000u, QorDetailsList().GetItem(i)->commandId);
                              EXPECT_TRUE(ScreenMatchesGolden(
                                  std::string("Dialcore/tests/golden/calldetails_contact_") + screen + ".png"));
                              // Set after the checks, so the test fails if this step never ran; a
                              // failed EXPECT above does not stop it from being set.
                              shot = true;
                          },
                          [] { plat::InjectKeyPress(VK_F1); }});
        EXPECT_TRUE(shot);
        // The left soft key, pressed by the second step, ends the modal run with 1.
        EXPECT_EQ(1, result);
        // The list is reached through a global function and not through `details`, so rows left in
        // it would outlive this window.
        EXPECT_EQ(0, QorDetailsList().GetCount());
        EXPECT_TRUE(details.HeaderPicture().IsEmpty());
    }
}

TEST_F(CallDetailsTest, AnUnknownMissedCaller)
{
    Start("qvga");
    CCallDetailsWnd details;
    details.SetDetails(nullptr, u"+1 (201) 555-0199", nullptr, u"New Jersey", TRUE, TRUE, 0, Time(2026, 3, 14, 0, 15),
                       0);
    EXPECT_EQ(-1, details.ContactIndex());
    const INT_PTR result =
        Run(details, {[&] {
                          // Four rows, each with its separator.
                          EXPECT_EQ(8, QorDetailsList().GetCount());  // no "Phone:" row
                          EXPECT_TRUE(ScreenMatchesGolden("Dialcore/tests/golden/calldetails_missed_qvga.png"));
                      },
                      // Neither the right soft key nor the action key on a row
                      // closes the screen.
                      [] { plat::InjectKeyPress(VK_F2); }, [] { plat::InjectKeyPress(VK_RETURN); },
                      [] { plat::InjectTap(200, 310); },
                      [&] {
                          // The window must still exist and look exactly as before the two keys
                          // and the tap on the right soft key.
                          EXPECT_NE(nullptr, details.GetHwnd());
                          EXPECT_TRUE(ScreenMatchesGolden("Dialcore/tests/golden/calldetails_missed_qvga.png"));
                          plat::InjectTap(40, 310);  // "Back"
                      }});
    EXPECT_EQ(1, result);
    EXPECT_EQ(nullptr, details.GetHwnd());
}

TEST_F(CallDetailsTest, NewDetailsReplaceTheOldOnes)
{
    Start("qvga");
    std::u16string name;
    const LONG oid = ContactWithPicture(&name);
    ASSERT_NE(0, oid);
    CCallDetailsWnd details;
    details.SetDetails(name.c_str(), u"(425) 555-0142", u"h", u"Seattle", FALSE, FALSE, 5, Time(2026, 3, 14, 9, 41),
                       oid);
    // Positions in the store start at 1, so a found contact is above 0 and a missing one is -1.
    ASSERT_GT(details.ContactIndex(), 0);
    EXPECT_FALSE(details.HeaderPicture().IsEmpty());
    // A caller who is not (or no longer) a contact: no picture, no stale rows.
    details.SetDetails(nullptr, nullptr, nullptr, nullptr, TRUE, TRUE, 0, Time(2026, 3, 14, 9, 41), 987654);
    // The oid given matches no contact, and it is not kept either: ContactOid() reports 0. The
    // "Phone:" row of the first call has to disappear as well, since the new number type is null.
    EXPECT_EQ(-1, details.ContactIndex());
    EXPECT_TRUE(details.HeaderPicture().IsEmpty());
    EXPECT_EQ(0, details.ContactOid());
    EXPECT_EQ((std::vector<std::u16string>{u"Type: Missed call", u"Duration: 00:00", u"Call status: None",
                                           u"Location: Unknown"}),
              Rows(details));
}
