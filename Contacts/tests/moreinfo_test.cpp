// The More Info page over a screen below it, in this process: the rows of a contact with every
// further field, in their fixed order, their values and heights; a contact without any; a row
// copied to the clipboard and a copy that fails; at both resolutions, with golden images.
#include <gtest/gtest.h>
#include <windows.h>

#include <pimstore.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ContactsSkin.h"
#include "DetailPages.h"
#include "DlgMoreInfo.h"
#include "PoomContacts.h"
#include "QorColorScheme.h"
#include "QorPopupMenu.h"
#include "QorSkinPainter.h"
#include "QorStrings.h"
#include "modal_steps.h"
#include "pim_device.h"
#include "details_page_test.h"

namespace {

// Sets one text field through a pointer to its setter, so the caller names the field as an
// argument. The BSTR belongs to this function: it is allocated here and freed once the setter has
// returned.
void Put(IContact* c, HRESULT (STDMETHODCALLTYPE IContact::*put)(BSTR), const char16_t* text)
{
    BSTR b = SysAllocString(text);
    (c->*put)(b);
    SysFreeString(b);
}

// Long enough to wrap on the page: the first test expects the notes row to be taller than a row
// with one value line below its label.
const char16_t kNotes[] =
    u"Met at the harbour festival. Prefers calls after six; allergic to peanuts; "
    u"her daughter Lily plays the cello in the youth orchestra.";

// Adds the More Info page's needs to the base fixture: a contact filled in through the store's own
// interface, and helpers that tap rows, wait for the message box and read the clipboard.
class MoreInfoTest : public detailstest::DetailsPageTest {
protected:
    MoreInfoTest() : DetailsPageTest(&ContactsSkin, u"Below", u"ClassBelow") {}
    // The store is one instance shared through CPoomContacts::Instance(), so no member's
    // destructor gives it up; it is released here explicitly.
    void ReleasePages() override { CPoomContacts::Release(); }
    void Start(const char* screen)
    {
        // A fatal failure inside the base's Start ends just that function. The macro ends this one
        // too, before below_ is used on the next line.
        ASSERT_NO_FATAL_FAILURE(DetailsPageTest::Start(screen));
        pages_.Init(below_->GetHwnd(), module_, &buffer_, &painter_, &menu_);
    }
    // A contact with every further field, entered in another order than the page lists them;
    // its 1-based index.
    int AddFullContact()
    {
        IPOutlookApp2* app = nullptr;
        EXPECT_TRUE(SUCCEEDED(CoCreateInstance(CLSID_Application, nullptr, CLSCTX_INPROC_SERVER, IID_IPOutlookApp2,
                                               reinterpret_cast<void**>(&app))));
        // The ASSERT macros need a function returning void, so this one checks with EXPECT and
        // returns -1. The callers' ASSERT_GT(index, 0) then stops the test.
        if (!app) return -1;
        app->Logon(0);
        IContact* c = nullptr;
        app->CreateItem(olContactItem, reinterpret_cast<IUnknown**>(&c));
        EXPECT_NE(nullptr, c);
        if (!c) return -1;
        // The notes go in first though theirs is the last row, and the birthday last though it has
        // the second row, so the order the test finds cannot be the order of entry. Name, company
        // and job title are set as well but have no row among the seven.
        Put(c, &IContact::put_Body, kNotes);
        Put(c, &IContact::put_WebPage, u"http://www.hollis.example/team");
        Put(c, &IContact::put_FirstName, u"Nora");
        Put(c, &IContact::put_LastName, u"Hollis");
        Put(c, &IContact::put_BusinessAddressStreet, u"400 Pier Road");
        Put(c, &IContact::put_BusinessAddressCity, u"Portland");
        Put(c, &IContact::put_Department, u"Logistics");
        Put(c, &IContact::put_HomeAddressStreet, u"12 Elm Street");
        Put(c, &IContact::put_HomeAddressCity, u"Springfield");
        Put(c, &IContact::put_CompanyName, u"Hollis Shipping");
        Put(c, &IContact::put_JobTitle, u"Harbour Master");
        Put(c, &IContact::put_Categories, u"Business");
        // Zeroed, so the time of day stays midnight and the date becomes a whole number: 2 June
        // 1984 is day 30835.0 counted from 30 December 1899.
        SYSTEMTIME st{};
        st.wYear = 1984;
        st.wMonth = 6;
        st.wDay = 2;
        DATE d = 0;
        app->SystemTimeToVariantTime(&st, &d);
        c->put_Birthday(d);
        c->Save();
        // The identifier is read after Save and before Release: the contact must be stored to be
        // found by it, and the interface must still be held.
        LONG oid = 0;
        c->get_Oid(&oid);
        c->Release();
        app->Logoff();
        app->Release();
        // The contact's place depends on how the store sorts it among the others, so it is looked
        // up by its identifier instead of being taken as the last one.
        return CPoomContacts::Instance()->IndexOfOid(oid);
    }
    // The clipboard's text, or "<none>".
    static std::u16string Clipboard()
    {
        // A marker of its own, so that a failed comparison tells a clipboard that could not be
        // opened from one without text.
        if (!OpenClipboard(nullptr)) return u"<not opened>";
        HANDLE h = GetClipboardData(CF_UNICODETEXT);
        // The handle stays the clipboard's property: the text is copied out before the clipboard
        // is closed, and the handle is not freed here.
        std::u16string text = h ? static_cast<const char16_t*>(LocalLock(HLOCAL(h))) : u"<none>";
        CloseClipboard();
        return text;
    }
    // The message box in front of the page, once painted.
    static modalsteps::Step BoxShown(CDlgMoreInfo& page)
    {
        // Waiting for the paint as well as for the window keeps a golden comparison in the next
        // step from catching a half-drawn box. The page is captured by reference and must outlive
        // the run.
        return modalsteps::StepUntil([&page] {
            HWND front = GetForegroundWindow();
            return front && front != page.GetHwnd() && plat::testing::Painted(front);
        });
    }
    // The middle of the i-th row of the list (separators between rows) on the screen.
    static POINT RowCentre(const CDlgMoreInfo& page, int row)
    {
        // Rows sit at the even indices and their separators at the odd ones, so row 5 is item 10.
        // The item's top counts from the start of the list's content; adding the list's top and
        // taking off the scroll offset gives its place on the screen.
        CQorScrollList& list = QorDetailsList();
        const int index = row * 2;
        // The list begins a quarter of a small icon below the header, 4 pixels for a 16-pixel
        // icon. The sum counts on the page starting at the top of the screen.
        const int listTop = page.HeaderRect().bottom + GetSystemMetrics(SM_CXSMICON) / 4;
        const int top = listTop + list.GetItemTopAt(index) - list.GetOffset();
        const int h = list.ItemHeight(index, list.GetItem(index));
        return POINT{GetSystemMetrics(SM_CXSCREEN) / 2, top + h / 2};
    }

    // Declared before pages_, which is given its address: members are destroyed in reverse order,
    // so the menu outlives the pages.
    CQorPopupMenu menu_;
    CDetailPages pages_;
};

TEST_F(MoreInfoTest, EveryFieldInItsOrderAtBothResolutions)
{
    for (const char* screen : {"qvga", "vga"}) {
        SCOPED_TRACE(screen);
        Start(screen);
        const int index = AddFullContact();
        ASSERT_GT(index, 0);
        CDlgMoreInfo page;
        page.SetContactIndex(index);
        const INT_PTR result =
            Run(page, {[&] {
                           CQorScrollList& list = QorDetailsList();
                           ASSERT_EQ(14, list.GetCount());  // seven rows, each with a separator below
                           const std::vector<int> order = {POOM_CATEGORIES, POOM_BIRTHDAY,        POOM_HOMEADDRESS,
                                                           POOM_DEPARTMENT, POOM_BUSINESSADDRESS, POOM_WEBPAGE,
                                                           POOM_BODY};
                           for (int row = 0; row < 7; ++row) EXPECT_EQ(order[row], page.RowProperty(row)) << row;
                           EXPECT_EQ(std::u16string(u"Logistics"), page.Value(POOM_DEPARTMENT));
                           EXPECT_EQ(std::u16string(kNotes), page.Value(POOM_BODY));
                           EXPECT_NE(nullptr, page.Value(POOM_BIRTHDAY));
                           // A one-line row, a value below its label, and notes over several lines.
                           const int one = list.GetItem(0)->height, two = list.GetItem(10)->height;
                           // By the two-items-per-row rule, items 0, 10 and 12 are the categories,
                           // the web page and the notes.
                           EXPECT_GT(two, one);
                           EXPECT_GT(list.GetItem(12)->height, two);
                           EXPECT_EQ(5001u, list.GetItem(0)->commandId);
                           EXPECT_TRUE(ScreenMatchesGolden(std::string("Contacts/tests/golden/") + screen +
                                                           "_green_more_info.png"));
                       },
                       [] { plat::InjectKeyPress(VK_F1); }});
        // F1 closes the page with result 1. The list is shared by the details pages, so the next
        // check makes sure that this page took its rows out again.
        EXPECT_EQ(1, result);
        EXPECT_EQ(0, QorDetailsList().GetCount());
    }
}

TEST_F(MoreInfoTest, AContactWithoutFurtherFieldsShowsNoRows)
{
    Start("qvga");
    // Mason Wilson has neither company nor job title; categories and birthday he has.
    CPoomContacts* store = CPoomContacts::Instance();
    int mason = -1;
    for (int i = 1; i <= store->GetCount() && mason < 0; ++i) {
        WCHAR name[POOM_NAME_CHARS];
        LONG oid = 0;
        // The name is uninitialised until GetContactAt succeeds, so the call has to stand before
        // the comparison.
        if (store->GetContactAt(i, FALSE, &oid, name) && std::u16string(name) == u"Mason Wilson") mason = i;
    }
    ASSERT_GT(mason, 0);
    CDlgMoreInfo page;
    page.SetContactIndex(mason);
    Run(page, {[&] {
                   // Two rows with a separator each make four items; asking for the row after the
                   // last one gives -1.
                   EXPECT_EQ(4, QorDetailsList().GetCount());
                   EXPECT_EQ(POOM_CATEGORIES, page.RowProperty(0));
                   EXPECT_EQ(POOM_BIRTHDAY, page.RowProperty(1));
                   EXPECT_EQ(-1, page.RowProperty(2));
               },
               [] { plat::InjectKeyPress(VK_F1); }});

    // No contact at all: an empty list, and the base's text for it.
    CDlgMoreInfo none;
    // Indices run from 1 to the count, so this one lies past the end: with 20 contacts it would be
    // 25.
    none.SetContactIndex(store->GetCount() + 5);
    Run(none, {[&] {
                   EXPECT_EQ(0, QorDetailsList().GetCount());
                   EXPECT_TRUE(ScreenMatchesGolden("Contacts/tests/golden/qvga_green_more_info_empty.png"));
               },
               [] { plat::InjectKeyPress(VK_F1); }});
}

TEST_F(MoreInfoTest, ARowTappedIsCopiedAndAFailedCopySaysSo)
{
    Start("qvga");
    const int index = AddFullContact();
    ASSERT_GT(index, 0);
    CDlgMoreInfo page;
    page.SetContactIndex(index);
    Run(page, {[&] {
                   const POINT p = RowCentre(page, 5);  // Website
                   plat::InjectTap(p.x, p.y);
               },
               BoxShown(page),
               [&] {
                   EXPECT_EQ(std::u16string(u"http://www.hollis.example/team"), Clipboard());
                   EXPECT_TRUE(ScreenMatchesGolden("Contacts/tests/golden/qvga_green_more_info_copied.png"));
                   plat::InjectKeyPress(VK_F1);  // Ok
               },
               modalsteps::StepUntil([&] { return GetForegroundWindow() == page.GetHwnd(); }),
               [&] {
                   // Another program holds the clipboard: the copy fails and the page says so.
                   EXPECT_TRUE(OpenClipboard(nullptr));
                   // Moves the clock on, so that this tap does not follow closely on the first
                   // one.
                   plat::testing::AdvanceTickClock(1100);
                   const POINT p = RowCentre(page, 3);  // Department
                   plat::InjectTap(p.x, p.y);
               },
               BoxShown(page),
               [&] {
                   EXPECT_TRUE(ScreenMatchesGolden("Contacts/tests/golden/qvga_green_more_info_copy_failed.png"));
                   // Closed before the next line, because Clipboard() has to open it itself. The
                   // website from the first copy must still be there: a copy that fails leaves the
                   // old text alone.
                   EXPECT_TRUE(CloseClipboard());
                   EXPECT_EQ(std::u16string(u"http://www.hollis.example/team"), Clipboard());
                   // This key is for the box. The step after it waits until the page is in front
                   // again, so that the last F1 reaches the page and not the box.
                   plat::InjectKeyPress(VK_F1);
               },
               modalsteps::StepUntil([&] { return GetForegroundWindow() == page.GetHwnd(); }),
               [] { plat::InjectKeyPress(VK_F1); }});
}

}  // namespace
