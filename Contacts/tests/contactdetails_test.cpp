// The contact's page on a simulated phone: the device server in this process, Contacts, the phone
// stand-in and the message composer as programs of their own; the contact card, the picture
// picker and the camera are the device's screens Contacts shows. What the page shows is read
// from the screen, what it stores from the contacts store.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <windows.h>

#include <pimstore.h>

#include "ContactsScenario.h"
#include "ContactsAccess.h"
#include "TestContacts.h"
#include "PoomContacts.h"
#include "QorStrings.h"
#include "files.h"
#include "golden.h"
#include "plat/device.h"
#include "plat/phone_standin.h"
#include "plat/server.h"
#include "plat/state.h"
#include "program_scenario.h"
#include "temp_device.h"

namespace {

using plat::testing::WaitExit;
using plat::testing::WaitFor;

using contactstest::kMainClass;
using plat::testing::FindWindowInfo;
using plat::testing::InFront;
using plat::testing::ReadFile;

bool Exists(const std::string& path) { return plat::testing::FileExists(path); }

using contactstest::AddContact;
using contactstest::Field;
using contactstest::PhotoPng;

class ContactPageScenario : public contactstest::ScenarioTest {
protected:
    void StartPhone(const char* screen = "qvga")
    {
        StartDevice(screen);
        screen_ = screen;
        I_ = GetSystemMetrics(SM_CXICON);
        // This process's own store session (it also starts COM for the contacts made here).
        ASSERT_NE(nullptr, CPoomContacts::Instance());
    }
    // The message composer replaced by a program that writes down its command line.
    std::string RecordComposer()
    {
        const std::string dir = device_.dir() + "/programs", log = device_.dir() + "/tmail.txt";
        EXPECT_TRUE(plat::testing::InstallArgumentRecorder(dir, "tmail", log));
        std::string programs = std::string(CONTACTS_PROGRAM);
        programs = programs.substr(0, programs.rfind('/'));
        programs = programs.substr(0, programs.rfind('/')) + "/programs";
        EXPECT_TRUE(SetProgramsPath(dir + ":" + programs));
        return log;
    }
    void StartContacts()
    {
        main_ = plat::testing::SpawnProgram(
            CONTACTS_PROGRAM, {"-c"},
            {"DORVANE_CAMERA_ANSWER=screen", "DORVANE_PICKER_ANSWER=screen", "DORVANE_CONTACT_CARD_ANSWER=screen"});
        ASSERT_NE(0, main_);
        ASSERT_TRUE(WaitFor([] { return InFront(kMainClass); })) << "Contacts did not start";
    }

    CPoomContacts* Store()
    {
        CPoomContacts* poom = CPoomContacts::Instance();
        EXPECT_NE(nullptr, poom);
        return poom;
    }
    void SetPicture(LONG oid, const std::vector<uint8_t>& bytes)
    {
        IContact* contact = Store()->GetItemByOid(oid);
        ASSERT_NE(nullptr, contact);
        contactstest::SetPicture(contact, bytes);
        contact->Release();
    }
    std::string StoredPicture(LONG oid)
    {
        IContact* contact = Store()->GetItemByOid(oid);
        if (!contact) return "";
        std::string bytes = contactstest::StoredPicture(contact);
        contact->Release();
        return bytes;
    }
    // Ada: a picture, mobile, home, work and an e-mail address.
    LONG AddAda()
    {
        LONG oid = AddContact({{&IContact::put_FirstName, u"Ada"},
                               {&IContact::put_LastName, u"Lovelace"},
                               {&IContact::put_MobileTelephoneNumber, u"+1 617 555 0101"},
                               {&IContact::put_HomeTelephoneNumber, u"+1 617 555 0102"},
                               {&IContact::put_BusinessTelephoneNumber, u"+1 617 555 0103"},
                               {&IContact::put_Email1Address, u"ada@example.org"}});
        SetPicture(oid, PhotoPng(160, 120, 90));
        return oid;
    }
    // Bob: no picture, every number and address the page shows.
    LONG AddBob()
    {
        return AddContact({{&IContact::put_FirstName, u"Bob"},
                           {&IContact::put_MiddleName, u"J."},
                           {&IContact::put_LastName, u"Brown"},
                           {&IContact::put_MobileTelephoneNumber, u"+44 20 7946 0001"},
                           {&IContact::put_HomeTelephoneNumber, u"+44 20 7946 0002"},
                           {&IContact::put_Home2TelephoneNumber, u"+44 20 7946 0003"},
                           {&IContact::put_HomeFaxNumber, u"+44 20 7946 0004"},
                           {&IContact::put_BusinessTelephoneNumber, u"+44 20 7946 0005"},
                           {&IContact::put_Business2TelephoneNumber, u"+44 20 7946 0006"},
                           {&IContact::put_BusinessFaxNumber, u"+44 20 7946 0007"},
                           {&IContact::put_PagerNumber, u"+44 20 7946 0008"},
                           {&IContact::put_CarTelephoneNumber, u"+44 20 7946 0009"},
                           {&IContact::put_Email1Address, u"bob@example.org"},
                           {&IContact::put_Email2Address, u"bob.brown@work.example.com"},
                           {&IContact::put_Email3Address, u"bjb@home.example.net"}});
    }

    // Opens the contact's page as a view of Contacts does, and waits until it is shown.
    void OpenPage(LONG oid, bool conversation = true)
    {
        const int index = Store()->IndexOfOid(oid);
        ASSERT_GT(index, 0);
        HWND main = FindWindowW(kMainClass, nullptr);
        ASSERT_NE(nullptr, main);
        ASSERT_TRUE(PostMessageW(main, UWM_SHOWCONTACT, WPARAM(index), conversation ? 0 : 1));
        ASSERT_TRUE(WaitFor([this] { return PageOpen(); })) << "the page did not open";
        Settled();
    }
    // Contacts' own screen over its main window (the phone's screens are dialogs too).
    std::optional<plat::WindowInfo> Page()
    {
        const std::vector<plat::WindowInfo> pages = plat::testing::ShownWindowsOf(main_, u"Dialog");
        if (pages.empty()) return std::nullopt;
        return pages.front();
    }
    bool PageShown() { return Page().has_value(); }
    bool PageOpen()
    {
        auto page = Page();
        return page && page->z == 0;
    }
    void ExpectPageClosed()
    {
        EXPECT_TRUE(WaitFor([] { return InFront(kMainClass); })) << "the page stayed";
    }

    // The picture area of the page on the settled screen (RGB rows).
    std::vector<uint8_t> PictureArea()
    {
        std::vector<uint8_t> all = Settled(), part;
        const int S = GetSystemMetrics(SM_CXSMICON);
        const int top = I_ / 2 + (I_ > 44 ? 10 : 5) + 1 + S / 16, left = (I_ > 44 ? 10 : 5) + S / 16;
        for (int y = top; y < top + 9 * S && y < height_; ++y)
            part.insert(part.end(), all.begin() + (size_t(y) * width_ + left) * 3,
                        all.begin() + (size_t(y) * width_ + left + 6 * S) * 3);
        return part;
    }
    // The middle of row i of the page's list (rows from the top, unscrolled).
    POINT Row(int i)
    {
        const int S = GetSystemMetrics(SM_CXSMICON), d = S / 16, m = I_ > 44 ? 10 : 5;
        const int top = I_ / 2 + m + 1 + d, left = m + d + 6 * S + d;
        return POINT{(left + GetSystemMetrics(SM_CXSCREEN) - m) / 2, top + i * (I_ * 3 / 2) + I_ * 3 / 4};
    }
    void Tap(POINT p) { ASSERT_TRUE(plat::InjectTap(p.x, p.y)); }
    // Opens the page's menu and takes its n-th entry (0 "Edit contact").
    void MenuEntry(int n)
    {
        ASSERT_TRUE(plat::InjectKeyPress(VK_F2));
        ASSERT_TRUE(WaitFor([] { return InFront(u"ClassMenu"); })) << "no menu";
        Settled();
        for (int i = 0; i < n; ++i) ASSERT_TRUE(plat::InjectKeyPress(VK_DOWN));
        ASSERT_TRUE(plat::InjectKeyPress(VK_RETURN));
    }

    int I_ = 32;
    std::string screen_;
};

// ---- golden images ------------------------------------------------------------------------------

class ContactPageScreens : public ContactPageScenario, public ::testing::WithParamInterface<const char*> {};

TEST_P(ContactPageScreens, WithPictureAndWithManyNumbersWithout)
{
    StartPhone(GetParam());
    const LONG ada = AddAda(), bob = AddBob();
    StartContacts();
    OpenPage(ada);
    EXPECT_TRUE(ScreenMatches(std::string(GetParam()) + "_contact_page_picture"));
    ASSERT_TRUE(plat::InjectKeyPress(VK_F1));  // Back
    ExpectPageClosed();
    OpenPage(bob);
    EXPECT_TRUE(ScreenMatches(std::string(GetParam()) + "_contact_page_numbers"));
    // The list scrolls to the last rows.
    for (int i = 0; i < 13; ++i) ASSERT_TRUE(plat::InjectKeyPress(VK_DOWN));  // "More Info"
    EXPECT_TRUE(ScreenMatches(std::string(GetParam()) + "_contact_page_numbers_end"));
    Tap(POINT{10, GetSystemMetrics(SM_CYSCREEN) - 5});  // "Back"
    ExpectPageClosed();
}

INSTANTIATE_TEST_SUITE_P(Screens, ContactPageScreens, ::testing::Values("qvga", "vga"));

// ---- rows ---------------------------------------------------------------------------------------

TEST_F(ContactPageScenario, ChoosingANumberCallsItThroughThePhone)
{
    StartPhone();
    std::string error;
    ASSERT_TRUE(plat::phone::EnsurePhoneRunning(&error)) << error;
    const LONG ada = AddAda();
    StartContacts();
    OpenPage(ada);
    Tap(Row(1));  // Home
    std::string status;
    EXPECT_TRUE(WaitFor([&] {
        return plat::phone::PhoneRequest({"status"}, &status) && status.find("outgoing") != std::string::npos;
    })) << status;
    EXPECT_NE(std::string::npos, status.find("+1 617 555 0102")) << status;
    // The page has closed: the phone's own screen is in front of Contacts' main window.
    EXPECT_TRUE(WaitFor([this] { return !PageShown(); }));
    EXPECT_TRUE(FindWindowInfo(kMainClass).has_value());
}

TEST_F(ContactPageScenario, SmsAndEmailRowsStartTheComposerWithTheNumberOrAddress)
{
    StartPhone();
    const std::string log = RecordComposer();
    const LONG ada = AddAda();
    StartContacts();
    OpenPage(ada);
    // Rows: Mobile, Home, SMS, Work, E-mail, More Info.
    Tap(Row(2));
    ExpectPageClosed();
    ASSERT_TRUE(WaitFor([&] { return !ReadFile(log).empty(); })) << "the composer was not started";
    EXPECT_EQ("-service \"SMS\" -to \"+1 617 555 0101\"", ReadFile(log));
    std::remove(log.c_str());
    OpenPage(ada);
    ASSERT_TRUE(plat::InjectKeyPress(VK_DOWN));
    ASSERT_TRUE(plat::InjectKeyPress(VK_DOWN));
    ASSERT_TRUE(plat::InjectKeyPress(VK_DOWN));
    ASSERT_TRUE(plat::InjectKeyPress(VK_DOWN));
    ASSERT_TRUE(plat::InjectKeyPress(VK_RETURN));  // E-mail
    ExpectPageClosed();
    ASSERT_TRUE(WaitFor([&] { return !ReadFile(log).empty(); })) << "the composer was not started";
    EXPECT_EQ("-service \"ActiveSync\" -to \"ada@example.org\"", ReadFile(log));
}

TEST_F(ContactPageScenario, TheRealComposerComesUpForTheSmsRow)
{
    StartPhone();
    const LONG ada = AddAda();
    StartContacts();
    OpenPage(ada);
    Tap(Row(2));  // SMS
    ASSERT_TRUE(WaitFor([] { return InFront(u"ComposerWindow"); })) << "the composer did not come up";
    ASSERT_TRUE(plat::InjectKeyPress(VK_F2));  // Cancel
    EXPECT_TRUE(WaitFor([] { return !FindWindowInfo(u"ComposerWindow").has_value(); }));
    // Having started the composer, the page closes.
    EXPECT_TRUE(WaitFor([&] { return !PageShown(); })) << "the page stayed";
}

TEST_F(ContactPageScenario, ARecipientThatWouldBreakTheCommandLineStartsNothing)
{
    StartPhone();
    const std::string log = RecordComposer();
    const LONG oid = AddContact(
        {{&IContact::put_FirstName, u"Eve"}, {&IContact::put_MobileTelephoneNumber, u"555\" -body \"pwned"}});
    StartContacts();
    OpenPage(oid);
    Tap(Row(1));  // SMS
    // The page stays and nothing started; Back still works.
    Settled();
    EXPECT_TRUE(PageOpen());
    EXPECT_FALSE(Exists(log));
    ASSERT_TRUE(plat::InjectKeyPress(VK_F1));
    ExpectPageClosed();
    EXPECT_FALSE(Exists(log));
}

// ---- pictures -----------------------------------------------------------------------------------

TEST_F(ContactPageScenario, APictureFromThePickerShowsOnThePageAndIsStored)
{
    StartPhone();
    const LONG bob = AddBob();
    const std::vector<uint8_t> photo = PhotoPng(200, 150, 30);
    const std::string dir = device_.fs("My Documents/My Pictures");
    ASSERT_EQ(0, system(("mkdir -p '" + dir + "'").c_str()));
    {
        std::ofstream out(dir + "/beach.png", std::ios::binary);
        out.write(reinterpret_cast<const char*>(photo.data()), std::streamsize(photo.size()));
    }
    StartContacts();
    OpenPage(bob);
    const std::vector<uint8_t> before = PictureArea();
    MenuEntry(1);  // Set contact picture
    ASSERT_TRUE(WaitFor([] { return InFront(u"PicturePickerWindow"); })) << "no picker";
    Settled();
    ASSERT_TRUE(plat::InjectKeyPress(VK_RETURN));  // the first (only) picture
    ASSERT_TRUE(WaitFor([this] { return PageOpen(); }));
    EXPECT_EQ(std::string(photo.begin(), photo.end()), StoredPicture(bob));
    EXPECT_NE(before, PictureArea()) << "the page still shows the default picture";
    EXPECT_TRUE(ScreenMatches("qvga_contact_page_picked"));
}

TEST_F(ContactPageScenario, AFileThatIsNoPictureIsRefusedWithAMessageAndTheOldPictureStays)
{
    StartPhone();
    const LONG ada = AddAda();
    const std::string old = StoredPicture(ada);
    ASSERT_FALSE(old.empty());
    const std::string dir = device_.fs("My Documents/My Pictures");
    ASSERT_EQ(0, system(("mkdir -p '" + dir + "'").c_str()));
    std::ofstream(dir + "/notes.png") << "these are notes, not a picture";
    StartContacts();
    OpenPage(ada);
    const std::vector<uint8_t> before = PictureArea();
    MenuEntry(1);  // Set contact picture
    ASSERT_TRUE(WaitFor([] { return InFront(u"PicturePickerWindow"); })) << "no picker";
    Settled();
    ASSERT_TRUE(plat::InjectKeyPress(VK_RETURN));
    ASSERT_TRUE(WaitFor([this] { return plat::testing::ShownWindowsOf(main_, u"Dialog").size() == 2; }))
        << "no message";
    EXPECT_TRUE(ScreenMatches("qvga_contact_page_not_a_picture"));
    ASSERT_TRUE(plat::InjectKeyPress(VK_F1));  // Ok
    ASSERT_TRUE(WaitFor([this] { return PageOpen(); }));
    EXPECT_EQ(old, StoredPicture(ada));
    EXPECT_EQ(before, PictureArea());
}

TEST_F(ContactPageScenario, APhotoFromTheCameraShowsOnThePageIsStoredAndItsFileGoes)
{
    StartPhone();
    const LONG bob = AddBob();
    StartContacts();
    OpenPage(bob);
    const std::vector<uint8_t> before = PictureArea();
    MenuEntry(3);  // Take picture of contact
    ASSERT_TRUE(WaitFor([] { return InFront(u"CameraWindow"); })) << "no camera";
    Settled();
    ASSERT_TRUE(plat::InjectKeyPress(VK_RETURN));  // Capture
    ASSERT_TRUE(WaitFor([this] { return PageOpen(); }));
    // The camera keeps its own copy; the one it handed over went once the contact had it.
    const std::string kept = device_.fs("My Documents/My Pictures/IMG_0001.png");
    ASSERT_TRUE(WaitFor([&] { return StoredPicture(bob).size() > 0; }));
    EXPECT_EQ(ReadFile(kept), StoredPicture(bob));
    EXPECT_TRUE(WaitFor([&] { return !Exists(device_.fs("Temp/IMG_0001.png")); }));
    EXPECT_NE(before, PictureArea()) << "the page still shows the default picture";
}

TEST_F(ContactPageScenario, APhotoThatCannotBeStoredIsKeptAndTheUserIsTold)
{
    StartPhone();
    const LONG bob = AddBob();
    StartContacts();
    OpenPage(bob);
    MenuEntry(3);  // Take picture of contact
    ASSERT_TRUE(WaitFor([] { return InFront(u"CameraWindow"); })) << "no camera";
    // Meanwhile another program deletes the contact.
    IContact* c = Store()->GetItemByOid(bob);
    ASSERT_NE(nullptr, c);
    ASSERT_EQ(S_OK, c->Delete());
    c->Release();
    ASSERT_TRUE(plat::InjectKeyPress(VK_RETURN));  // Capture
    // A message says so, and the photo stays where the camera put it.
    ASSERT_TRUE(WaitFor([] {
        int dialogs = 0;
        for (const plat::WindowInfo& w : plat::ListWindows()) dialogs += w.class_name == u"Dialog" && w.visible;
        return dialogs == 2;
    })) << "no message";
    EXPECT_TRUE(Exists(device_.fs("Temp/IMG_0001.png")));
    ASSERT_TRUE(plat::InjectKeyPress(VK_F1));  // Ok
    ASSERT_TRUE(WaitFor([this] { return PageOpen(); }));
    EXPECT_TRUE(Exists(device_.fs("Temp/IMG_0001.png")));
}

// ---- the menu -----------------------------------------------------------------------------------

TEST_F(ContactPageScenario, TheMenuOffersTheConversationOnlyWhereTheOpenerAllowsIt)
{
    StartPhone();
    const LONG ada = AddAda();
    StartContacts();
    for (bool conversation : {true, false}) {
        SCOPED_TRACE(conversation);
        OpenPage(ada, conversation);
        ASSERT_TRUE(plat::InjectKeyPress(VK_F2));
        ASSERT_TRUE(WaitFor([] { return InFront(u"ClassMenu"); })) << "no menu";
        EXPECT_TRUE(ScreenMatches(conversation ? "qvga_contact_page_menu" : "qvga_contact_page_menu_no_conversation"));
        ASSERT_TRUE(plat::InjectKeyPress(VK_F2));  // closes the menu
        ASSERT_TRUE(WaitFor([this] { return PageOpen(); }));
        ASSERT_TRUE(plat::InjectKeyPress(VK_F1));  // Back
        ExpectPageClosed();
    }
    // The next opening allows it again.
    OpenPage(ada);
    ASSERT_TRUE(plat::InjectKeyPress(VK_F2));
    ASSERT_TRUE(WaitFor([] { return InFront(u"ClassMenu"); })) << "no menu";
    EXPECT_TRUE(ScreenMatches("qvga_contact_page_menu"));
}

// The ringtone page and More Info open over the page; leaving either shows the page as it was.
TEST_F(ContactPageScenario, RingtoneAndMoreInfoOpenOverThePageAndLeaveItAsItWas)
{
    StartPhone();
    const LONG ada = AddAda();
    StartContacts();
    OpenPage(ada);
    const std::vector<uint8_t> page = Settled();
    auto screens = [this] { return int(plat::testing::ShownWindowsOf(main_, u"Dialog").size()); };
    MenuEntry(2);  // Set contact ringtone
    ASSERT_TRUE(WaitFor([&] { return screens() == 2; })) << "no ringtone page";
    Settled();
    ASSERT_TRUE(plat::InjectKeyPress(VK_F2));  // Cancel
    ASSERT_TRUE(WaitFor([&] { return screens() == 1 && PageOpen(); }));
    EXPECT_TRUE(Settled() == page) << "the page changed under the ringtone page";

    for (int i = 0; i < 5; ++i) ASSERT_TRUE(plat::InjectKeyPress(VK_DOWN));  // to More Info
    const std::vector<uint8_t> onMoreInfo = Settled();
    ASSERT_TRUE(plat::InjectKeyPress(VK_RETURN));
    ASSERT_TRUE(WaitFor([&] { return screens() == 2; })) << "no More Info";
    Settled();
    ASSERT_TRUE(plat::InjectKeyPress(VK_F1));  // Back
    ASSERT_TRUE(WaitFor([&] { return screens() == 1 && PageOpen(); }));
    EXPECT_TRUE(Settled() == onMoreInfo) << "the page changed under More Info";
}

TEST_F(ContactPageScenario, HelpOpensTheHelpViewerOnTheContactsPage)
{
    StartPhone();
    const LONG ada = AddAda();
    StartContacts();
    OpenPage(ada);
    MenuEntry(5);  // Help, below the separator
    ASSERT_TRUE(WaitFor([] { return FindWindowInfo(u"HelpViewerWindow").has_value(); })) << "no help viewer";
    // The page is back at once, under or over the viewer.
    EXPECT_TRUE(WaitFor([this] { return PageShown(); }));
    if (HWND help = FindWindowW(u"HelpViewerWindow", nullptr)) PostMessageW(help, WM_QUIT, 0, 0);
    EXPECT_TRUE(WaitFor([] { return !FindWindowInfo(u"HelpViewerWindow").has_value(); }));
}

// ---- editing ------------------------------------------------------------------------------------

TEST_F(ContactPageScenario, EditContactOpensTheEditorAndThePageShowsWhatWasSaved)
{
    StartPhone();
    const LONG ada = AddAda();
    StartContacts();
    OpenPage(ada);
    MenuEntry(0);  // Edit contact: the card, and from there the editor
    ASSERT_TRUE(WaitFor([] { return InFront(u"ContactCardWindow"); })) << "no contact card";
    ASSERT_TRUE(plat::InjectKeyPress(VK_F1));  // Edit
    ASSERT_TRUE(WaitFor([] { return InFront(u"ContactEditorWindow"); })) << "no editor";
    // The work number, the fifth field, becomes another.
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(plat::InjectKeyPress(VK_DOWN));
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(plat::InjectKeyPress(VK_BACK));
    for (char16_t c : std::u16string(u"+1 617 555 0199")) ASSERT_TRUE(plat::InjectChar(c));
    ASSERT_TRUE(plat::InjectKeyPress(VK_F1));  // Save
    ASSERT_TRUE(WaitFor([this] { return PageOpen(); }));
    EXPECT_TRUE(ScreenMatches("qvga_contact_page_edited"));
    WCHAR* work = Store()->GetPropertyByOid(POOM_BUSINESS, ada);
    ASSERT_NE(nullptr, work);
    EXPECT_EQ(std::u16string(u"+1 617 555 0199"), work);
    CQorStrings::Instance()->Free(&work);
}

TEST_F(ContactPageScenario, AfterTheContactCardThePageShowsTheContactAsItIsNow)
{
    StartPhone();
    const LONG ada = AddAda();
    StartContacts();
    OpenPage(ada);
    const std::vector<uint8_t> before = Settled();
    // A tap on the picture opens the contact's card.
    const int S = GetSystemMetrics(SM_CXSMICON);
    Tap(POINT{6 + 3 * S, 23 + 4 * S});
    ASSERT_TRUE(WaitFor([] { return InFront(u"ContactCardWindow"); })) << "no contact card";
    EXPECT_FALSE(PageShown()) << "the page stays on the screen under the card";
    // While it shows, the contact changes: a new name, no work number.
    IContact* c = Store()->GetItemByOid(ada);
    ASSERT_NE(nullptr, c);
    BSTR name = SysAllocString(u"Augusta");
    c->put_FirstName(name);
    SysFreeString(name);
    BSTR none = SysAllocString(u"");
    c->put_BusinessTelephoneNumber(none);
    SysFreeString(none);
    ASSERT_EQ(S_OK, c->Save());
    c->Release();
    ASSERT_TRUE(plat::InjectKeyPress(VK_RETURN));  // Done
    ASSERT_TRUE(WaitFor([this] { return PageOpen(); }));
    EXPECT_TRUE(ScreenMatches("qvga_contact_page_after_card"));
}

}  // namespace
