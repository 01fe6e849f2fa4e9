// The contact list in the test process: the order and headings of each name order, letter
// jumps by pen, type-ahead, the store's change reports, and golden images of the list.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "ContactListView.h"
#include "ContactsWindowTest.h"
#include "golden.h"
#include "pim_device.h"
#include "program_scenario.h"
#include "resource.h"
#include "wait.h"

namespace {

using contactstest::ContactsWindowTest;
using plat::testing::PumpUntil;

// COM for the life of the object, on the calling thread.
struct ComScope {
    ComScope() : started(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {}
    ~ComScope()
    {
        if (started) CoUninitialize();
    }
    bool started;
};

struct Fields {
    std::u16string first, middle, last, company, email, mobile;
};

// A contact saved through a session of its own, as another program would.
LONG AddContact(const Fields& f)
{
    ComScope com;
    IPOutlookApp* app = nullptr;
    if (FAILED(CoCreateInstance(CLSID_Application, nullptr, CLSCTX_INPROC_SERVER, IID_IPOutlookApp,
                                reinterpret_cast<void**>(&app))))
        return -1;
    app->Logon(0);
    IContact* c = nullptr;
    LONG oid = -1;
    if (SUCCEEDED(app->CreateItem(olContactItem, reinterpret_cast<IUnknown**>(&c))) && c) {
        auto put = [&](HRESULT (STDMETHODCALLTYPE IContact::*setter)(BSTR), const std::u16string& v) {
            if (v.empty()) return;
            BSTR b = SysAllocString(v.c_str());
            (c->*setter)(b);
            SysFreeString(b);
        };
        put(&IContact::put_FirstName, f.first);
        put(&IContact::put_MiddleName, f.middle);
        put(&IContact::put_LastName, f.last);
        put(&IContact::put_CompanyName, f.company);
        put(&IContact::put_Email1Address, f.email);
        put(&IContact::put_MobileTelephoneNumber, f.mobile);
        if (SUCCEEDED(c->Save())) c->get_Oid(&oid);
        c->Release();
    }
    app->Logoff();
    app->Release();
    return oid;
}

// Changes one field of a saved contact, or deletes it (a null setter).
void ChangeContact(LONG oid, HRESULT (STDMETHODCALLTYPE IContact::*setter)(BSTR), const std::u16string& value)
{
    ComScope com;
    IPOutlookApp* app = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_Application, nullptr, CLSCTX_INPROC_SERVER, IID_IPOutlookApp,
                                     reinterpret_cast<void**>(&app)));
    app->Logon(0);
    IUnknown* unknown = nullptr;
    ASSERT_EQ(S_OK, app->GetItemFromOid(oid, &unknown));
    IContact* c = nullptr;
    unknown->QueryInterface(IID_IContact, reinterpret_cast<void**>(&c));
    unknown->Release();
    if (setter) {
        BSTR b = SysAllocString(value.c_str());
        (c->*setter)(b);
        SysFreeString(b);
        EXPECT_EQ(S_OK, c->Save());
    } else {
        EXPECT_EQ(S_OK, c->Delete());
    }
    c->Release();
    app->Logoff();
    app->Release();
}

const std::vector<Fields> kSmallSet = {
    {u"Carl", u"", u"Adams", u"Acme", u"", u"555-0101"}, {u"Ann", u"", u"Brown", u"Acme", u"ann@x.example", u""},
    {u"bob", u"", u"brown", u"Acme Tools", u"", u""},    {u"Dora", u"", u"", u"", u"dora@x.example", u""},
    {u"Eve", u"", u"Young", u"", u"zed@x.example", u""},
};

class ContactListTest : public ContactsWindowTest {
protected:
    void StartWith(const std::vector<Fields>& contacts, int sortOrder, const char* screen = "qvga")
    {
        for (const Fields& f : contacts) ASSERT_NE(-1, AddContact(f));
        Start(screen, "portrait", VIEW_CONTACTS);
        window_->Options()->sortOrder = DWORD(sortOrder);
        list().Reload();
        ShowView(VIEW_CONTACTS);
    }
    CContactListView& list() { return window_->ContactList(); }
    // The rows as "#Heading" or the shown name.
    std::vector<std::u16string> Rows()
    {
        std::vector<std::u16string> rows;
        for (int i = 0; i < list().GetCount(); ++i) {
            QorListItem* item = list().GetItem(i);
            if (item->type == QOR_ITEM_HEADING) {
                rows.push_back(u"#" + std::u16string(item->text));
            } else {
                WCHAR name[CONTACT_KEY_CHARS];
                list().FormatDisplayName(name, list().ContactAt(i));
                rows.push_back(name);
            }
        }
        return rows;
    }
    std::u16string Selected()
    {
        WCHAR name[CONTACT_KEY_CHARS] = {};
        list().FormatDisplayName(name, list().ContactAt(list().GetSelection()));
        return name;
    }
    // The middle of the index bar at the height of a letter.
    POINT Letter(WCHAR letter)
    {
        const RECT& bar = list().IndexBarRect();
        const RECT& letters = list().LettersRect();
        return POINT{(letters.left + bar.right) / 2,
                     letters.top + (letter - 'A') * list().LetterHeight() + list().LetterHeight() / 2};
    }
    void TapLetter(WCHAR letter)
    {
        const POINT p = Letter(letter);
        Tap(p);
        Pump();
    }
    void Type(const char* text)
    {
        for (const char* p = text; *p; ++p) SendMessageW(hwnd_, WM_CHAR, WPARAM(*p), 1);
        Pump();
    }
    // The selected contact's picture faded in and the list painted since.
    bool PictureShown(int before)
    {
        return PumpUntil([&] {
            const ContactSummary* s = list().ContactAt(list().GetSelection());
            return s && list().Loader().HasPicture(s->oid) && list().PicturesShown() > before &&
                   plat::testing::Painted(hwnd_);
        });
    }
    ::testing::AssertionResult ScreenIs(const std::string& name)
    {
        Pump();
        const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
        return plat::testing::MatchesGoldenRgb(w, h, plat::testing::CaptureScreen(w, h),
                                               "Contacts/tests/golden/" + name + ".png");
    }
};

struct OrderCase {
    int sortOrder;
    std::vector<std::u16string> rows;
};

class ContactListOrders : public ContactListTest, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(ContactListOrders, ContactsSortUnderTheirHeadings)
{
    StartWith(kSmallSet, GetParam().sortOrder);
    EXPECT_EQ(GetParam().rows, Rows());
    // The first contact is selected.
    EXPECT_NE(nullptr, list().ContactAt(list().GetSelection()));
}

INSTANTIATE_TEST_SUITE_P(NameOrders, ContactListOrders,
                         ::testing::Values(
                             // Headings by the first name's initial, as read.
                             OrderCase{SORT_FIRST_NAME,
                                       {u"#A", u"Ann Brown", u"#b", u"bob brown", u"#C", u"Carl Adams", u"#D", u"Dora",
                                        u"#E", u"Eve Young"}},
                             // Brown and brown share the heading of the one read first; the trailing "..." goes.
                             OrderCase{SORT_LAST_NAME,
                                       {u"#A", u"Adams, Carl", u"#B", u"Brown, Ann", u"brown, bob", u"Dora", u"#Y",
                                        u"Young, Eve"}},
                             // Contacts without an e-mail address follow "...", by last name.
                             OrderCase{SORT_EMAIL,
                                       {u"#A", u"ann@x.example", u"#D", u"dora@x.example", u"#Z", u"zed@x.example",
                                        u"#...", u"Adams, Carl", u"brown, bob"}},
                             // Acme's contacts come before the heading Acme Tools; those without a company last.
                             OrderCase{SORT_COMPANY,
                                       {u"#Acme", u"Adams, Carl", u"Brown, Ann", u"#Acme Tools", u"brown, bob", u"#...",
                                        u"Dora", u"Young, Eve"}}));

TEST_F(ContactListTest, AnEmptyStoreShowsNoEntries)
{
    StartWith({}, SORT_FIRST_NAME);
    EXPECT_EQ(0, list().GetCount());
    EXPECT_TRUE(ScreenIs("list_empty_qvga"));
}

TEST_F(ContactListTest, LetterTapsJumpAndStepThroughALetter)
{
    std::vector<Fields> set = kSmallSet;
    set.push_back({u"Bea", u"", u"Cole", u"", u"", u""});
    StartWith(set, SORT_FIRST_NAME);
    TapLetter('B');
    EXPECT_EQ(u"Bea Cole", Selected());
    TapLetter('B');  // again: the next contact of B
    EXPECT_EQ(u"bob brown", Selected());
    TapLetter('B');  // and back to the first
    EXPECT_EQ(u"Bea Cole", Selected());
    // No contact of M: the last one before where M would be.
    TapLetter('M');
    EXPECT_EQ(u"Eve Young", Selected());
    TapLetter('A');
    EXPECT_EQ(u"Ann Brown", Selected());
    // The jumped-to contact is at the top of the list.
    TapLetter('D');
    const int top = list().GetItemTopAt(list().GetSelection());
    EXPECT_EQ(top < list().MaxOffset() ? top : list().MaxOffset(), list().GetOffset());
}

// The bubble and the big letters are loaded once the list is on the screen, before any touch,
// so that the first tap on the index bar does not wait for them.
TEST_F(ContactListTest, TheLetterImagesAreLoadedAfterThePaintWithoutATouch)
{
    StartWith(kSmallSet, SORT_FIRST_NAME, "vga");
    ASSERT_TRUE(plat::testing::Painted(hwnd_));
    EXPECT_TRUE(PumpUntil([&] { return list().ImagesLoaded(); }));
}

TEST_F(ContactListTest, TypingSelectsTheFirstMatchAndTheTextGoesAfterASecond)
{
    StartWith(kSmallSet, SORT_LAST_NAME);
    Type("bro");
    EXPECT_EQ(u"Brown, Ann", Selected());
    EXPECT_EQ(std::u16string(u"BRO"), std::u16string(list().TypedText()));
    EXPECT_TRUE(list().TypedTextShown());
    // Seven characters at most; a backspace after the seventh is ignored too.
    Type("wnxyzq\b");
    EXPECT_EQ(std::u16string(u"BROWNXY"), std::u16string(list().TypedText()));
    // A second after the last key the text goes.
    EXPECT_TRUE(PumpUntil([&] { return !list().TypedTextShown(); }));
    EXPECT_EQ(std::u16string(u""), std::u16string(list().TypedText()));
    // Without a match: the last contact whose key is below the text.
    Type("c");
    EXPECT_EQ(u"brown, bob", Selected());
}

TEST_F(ContactListTest, ChangesInTheStoreAreFollowed)
{
    StartWith(kSmallSet, SORT_LAST_NAME);
    // Added elsewhere: listed under a new heading and selected.
    const LONG zoe = AddContact({u"Zoe", u"", u"Quinn", u"", u"", u""});
    ASSERT_TRUE(PumpUntil([&] { return list().FindByOid(zoe, nullptr) != nullptr; }));
    EXPECT_EQ(u"Quinn, Zoe", Selected());
    EXPECT_EQ((std::vector<std::u16string>{u"#A", u"Adams, Carl", u"#B", u"Brown, Ann", u"brown, bob", u"Dora", u"#Q",
                                           u"Quinn, Zoe", u"#Y", u"Young, Eve"}),
              Rows());

    // A middle name shows at once, and the row's other data too.
    ChangeContact(zoe, &IContact::put_MiddleName, u"Mae");
    ChangeContact(zoe, &IContact::put_HomeTelephoneNumber, u"555-0199");
    ASSERT_TRUE(PumpUntil([&] { return Selected() == u"Quinn, Zoe Mae"; }));
    EXPECT_TRUE(PumpUntil(
        [&] { return std::u16string(list().SecondLine(list().ContactAt(list().GetSelection()))) == u"555-0199"; }));

    // A new last name moves it and keeps it selected.
    ChangeContact(zoe, &IContact::put_LastName, u"Abbott");
    ASSERT_TRUE(PumpUntil([&] { return Selected() == u"Abbott, Zoe Mae"; }));
    EXPECT_EQ((std::vector<std::u16string>{u"#A", u"Abbott, Zoe Mae", u"Adams, Carl", u"#B", u"Brown, Ann",
                                           u"brown, bob", u"Dora", u"#Y", u"Young, Eve"}),
              Rows());

    // Deleting the last contact under a letter takes the heading with it.
    LONG eve = -1;
    for (int i = 0; i < list().GetCount(); ++i)
        if (ContactSummary* s = list().ContactAt(i); s && s->pFirstName && std::u16string(s->pFirstName) == u"Eve")
            eve = s->oid;
    ChangeContact(eve, nullptr, u"");
    ASSERT_TRUE(PumpUntil([&] { return list().FindByOid(eve, nullptr) == nullptr; }));
    EXPECT_EQ((std::vector<std::u16string>{u"#A", u"Abbott, Zoe Mae", u"Adams, Carl", u"#B", u"Brown, Ann",
                                           u"brown, bob", u"Dora"}),
              Rows());
}

TEST_F(ContactListTest, TheMenuOffersNewEditAndDelete)
{
    StartWith(kSmallSet, SORT_FIRST_NAME);
    Key(VK_F1);
    Pump();
    CQorPopupMenu& menu = window_->Menu();
    ASSERT_TRUE(menu.IsOpen(FALSE));
    std::vector<std::u16string> items;
    for (int i = 0; i < 3; ++i) items.push_back(menu.GetItem(i)->text ? menu.GetItem(i)->text : u"");
    EXPECT_EQ((std::vector<std::u16string>{u"New contact", u"Edit contact", u"Delete contact"}), items);
    EXPECT_EQ(UINT(IDM_NEW_CONTACT), menu.GetItem(0)->commandId);
    EXPECT_EQ(UINT(IDM_EDIT_CONTACT), menu.GetItem(1)->commandId);
    EXPECT_EQ(UINT(IDM_DELETE_CONTACT), menu.GetItem(2)->commandId);
    Key(VK_ESCAPE);
}

// ---- golden images ------------------------------------------------------------------------------

class ContactListScreens : public ContactListTest, public ::testing::WithParamInterface<const char*> {
protected:
    void StartSamples(int sortOrder)
    {
        std::string error;
        ASSERT_TRUE(plat::pim::SeedSampleContacts(&error)) << error;
        StartWith({}, sortOrder, GetParam());
    }
    std::string Name(const std::string& what) { return what + "_" + GetParam(); }
};

TEST_P(ContactListScreens, FirstNameOrderWithThePictureFadedIn)
{
    StartSamples(SORT_FIRST_NAME);
    ASSERT_TRUE(PictureShown(0));
    EXPECT_EQ(u"Alexander Young", Selected());
    EXPECT_TRUE(ScreenIs(Name("list_first_name")));
}

TEST_P(ContactListScreens, CompanyOrderWithThePictureFadedIn)
{
    StartSamples(SORT_COMPANY);
    Type("br");  // Brightline Media
    EXPECT_EQ(u"Johnson, Emma", Selected());
    ASSERT_TRUE(PumpUntil([&] { return !list().TypedTextShown(); }));
    ASSERT_TRUE(PictureShown(0));
    EXPECT_TRUE(ScreenIs(Name("list_company")));
}

TEST_P(ContactListScreens, TheBubbleFollowsThePenOnTheIndexBar)
{
    StartSamples(SORT_LAST_NAME);
    const POINT p = Letter('M');
    Pen(WM_LBUTTONDOWN, p.x, p.y);
    Pump();
    EXPECT_TRUE(ScreenIs(Name("list_bubble")));
    Pen(WM_LBUTTONUP, p.x, p.y);
    Pump();
    EXPECT_EQ(u"Martinez, Olivia", Selected());
}

TEST_P(ContactListScreens, TypedLettersShowLarge)
{
    StartSamples(SORT_FIRST_NAME);
    ASSERT_TRUE(PictureShown(0));
    Type("ja");
    KillTimer(hwnd_, IDT_TYPEAHEAD);  // the text stays for the picture
    EXPECT_EQ(u"James Taylor", Selected());
    EXPECT_TRUE(ScreenIs(Name("list_typeahead")));
}

// Typed letters of every script show large: the image font's glyphs where it has them, the
// others in the same size, weight and rim.
TEST_P(ContactListScreens, TypedLettersOfEveryScriptShowLarge)
{
    StartSamples(SORT_FIRST_NAME);
    ASSERT_TRUE(PictureShown(0));
    const struct {
        const char16_t* typed;
        const char16_t* shown;
        const char* golden;
    } cases[] = {
        {u"l\u00f3", u"L\u00d3", "list_typeahead_accented"},
        {u"\u03c3\u03bf\u03c6", u"\u03a3\u039f\u03a6", "list_typeahead_greek"},
        {u"\u0436\u0435\u043d", u"\u0416\u0415\u041d", "list_typeahead_cyrillic"},
        {u"\u05d3", u"\u05d3", "list_typeahead_hebrew"},  // one letter: no order of letters to lay out
        {u"\u738b\u3055", u"\u738b\u3055", "list_typeahead_cjk"},
        {u"jo\u738b", u"JO\u738b", "list_typeahead_mixed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.golden);
        for (const char16_t* p = c.typed; *p; ++p) SendMessageW(hwnd_, WM_CHAR, WPARAM(*p), 1);
        Pump();
        KillTimer(hwnd_, IDT_TYPEAHEAD);  // the text stays for the picture
        EXPECT_EQ(std::u16string(c.shown), std::u16string(list().TypedText()));
        EXPECT_TRUE(ScreenIs(Name(c.golden)));
        SendMessageW(hwnd_, WM_TIMER, IDT_TYPEAHEAD, 0);  // its second is over
        Pump();
        ASSERT_FALSE(list().TypedTextShown());
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, ContactListScreens, ::testing::Values("qvga", "vga"));

}  // namespace
