// The contact card and editor as screens on the device: what they show, what the editor saves,
// and the change message another process's window receives.
#include <gtest/gtest.h>

#include <thread>

#include <windows.h>

#include "pim_device.h"
#include "pim_store.h"
#include "pimstore.h"
#include "desktop_server.h"
#include "plat/device.h"
#include "plat/server.h"
#include "program_scenario.h"
#include "run_program.h"
#include "device_test.h"

namespace {

using plat::pim::ContactRecord;
using plat::testing::WaitFor;

// True when a window of this class, whatever its title, exists and is also the foreground window.
// Mere existence is not enough here: the tests inject keys right after this answers true, and
// those keys are meant for that screen.
bool Shown(const char16_t* cls)
{
    HWND w = FindWindowW(cls, nullptr);
    return w && GetForegroundWindow() == w;
}

// Each byte is widened to one UTF-16 unit by itself, so text must be ASCII: a UTF-8 letter of two
// bytes would arrive as two wrong characters.
void Type(const char* text)
{
    for (const char* p = text; *p; ++p) plat::InjectChar(char16_t(*p));
}

// The test parameter is the screen's name. It sets the device's screen and also ends the name of
// the golden picture, so both resolutions run the same steps against their own pictures.
class ContactScreens : public plat::testing::DeviceTest, public ::testing::WithParamInterface<const char*> {
protected:
    ContactScreens() : DeviceTest({.screen = GetParam(), .settings = {{"contact_card", "screen"}}}) {}
    void SetUp() override
    {
        // A fatal failure inside the base SetUp returns from that function alone. This wrapper
        // ends this SetUp too, so no COM work starts on a device that did not come up.
        ASSERT_NO_FATAL_FAILURE(DeviceTest::SetUp());
        ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_Application, nullptr, CLSCTX_INPROC_SERVER, IID_IPOutlookApp2,
                                         reinterpret_cast<void**>(&app)));
        ASSERT_EQ(S_OK, app->Logon(0));
    }
    void TearDown() override
    {
        // TearDown also runs after a SetUp that failed halfway, when app may still be null. The
        // object is released before CoUninitialize, and the device goes last.
        if (app) {
            app->Logoff();
            app->Release();
        }
        CoUninitialize();
        DeviceTest::TearDown();
    }
    // A contact with a picture, numbers, e-mail, company and birthday.
    uint32_t AddContact()
    {
        ContactRecord r;
        r.text[plat::pim::kFirstName] = u"Ava";
        r.text[plat::pim::kLastName] = u"Brown";
        r.text[plat::pim::kCompanyName] = u"Northwind Traders";
        r.text[plat::pim::kJobTitle] = u"Buyer";
        r.text[plat::pim::kMobile] = u"+1 (617) 555-0155";
        r.text[plat::pim::kBusiness] = u"+1 (617) 555-0100";
        r.text[plat::pim::kEmail1] = u"ava.brown@example.com";
        r.text[plat::pim::kHomeCity] = u"Boston";
        r.birthday = 31000.0;  // 1984-11-14
        std::vector<uint8_t> picture = plat::pim::SampleAvatarPng(96, 96, 3);
        // Save takes the record by pointer because it fills in the new object id, which is read
        // from r on the next line.
        EXPECT_EQ(S_OK, plat::pim::Store::Current()->Save(&r, &picture));
        return r.oid;
    }
    // Returns a reference that the caller must release, or null when the lookup fails.
    IItem* Item(uint32_t oid)
    {
        IItem* item = nullptr;
        EXPECT_EQ(S_OK, app->GetItemFromOidEx(LONG(oid), 0, &item));
        return item;
    }
    ::testing::AssertionResult Matches(const std::string& name)
    {
        // With the name "contact_card" on the qvga screen this compares with
        // golden/contact_card_qvga.png.
        return plat::testing::SettledScreenMatches("platform/pim/tests/golden/" + name + "_" + GetParam() + ".png");
    }

    IPOutlookApp2* app = nullptr;
};

INSTANTIATE_TEST_SUITE_P(Resolutions, ContactScreens, ::testing::Values("qvga", "vga"));

TEST_P(ContactScreens, TheCardShowsTheContactAndItsEditorSavesTheChange)
{
    uint32_t oid = AddContact();
    IItem* item = Item(oid);
    ASSERT_NE(nullptr, item);
    bool card = false, editor = false;
    // Display comes back after the person has finished with the screens, so the key presses have
    // to come from a second thread that is started before the call.
    std::thread user([&] {
        if (!WaitFor([] { return Shown(u"ContactCardWindow"); })) return;
        card = Matches("contact_card");
        plat::InjectKeyPress(VK_F1);  // Edit
        if (!WaitFor([] { return Shown(u"ContactEditorWindow"); })) return;
        editor = Matches("contact_editor");
        // The editor opens on the first name. One step down is the last name, two the company,
        // three the mobile number and four the work number; the other tests here count on the same
        // order.
        for (int i = 0; i < 4; ++i) plat::InjectKeyPress(VK_DOWN);  // Work
        // The caret stands at the end of the field, so four backspaces take "0100" off "+1 (617)
        // 555-0100", and typing "0199" completes the new number.
        for (int i = 0; i < 4; ++i) plat::InjectKeyPress(VK_BACK);
        Type("0199");
        plat::InjectKeyPress(VK_F1);  // Save
    });
    EXPECT_EQ(S_OK, item->Display(nullptr));
    // card and editor are plain bools written by the other thread, so they may be read after the
    // join and not before.
    user.join();
    EXPECT_TRUE(card);
    EXPECT_TRUE(editor);
    ContactRecord r;
    // Read from the store and not from the item, so this checks what was really saved. The mobile
    // number and the picture were not touched in the editor and must come through its save
    // unchanged.
    ASSERT_EQ(S_OK, plat::pim::Store::Current()->Load(oid, &r));
    EXPECT_EQ(u"+1 (617) 555-0199", r.text[plat::pim::kBusiness]);
    EXPECT_EQ(u"+1 (617) 555-0155", r.text[plat::pim::kMobile]);
    EXPECT_TRUE(r.has_picture) << "the picture stays";
    // The item shows what was saved.
    IContact* contact = nullptr;
    // This is the item fetched before the edit, not a new one, so the new number here shows that
    // the edit reached the object the caller already holds.
    ASSERT_EQ(S_OK, item->QueryInterface(IID_IContact, reinterpret_cast<void**>(&contact)));
    BSTR work = nullptr;
    contact->get_BusinessTelephoneNumber(&work);
    EXPECT_EQ(u"+1 (617) 555-0199", std::u16string(work));
    SysFreeString(work);
    contact->Release();
    item->Release();
}

TEST_P(ContactScreens, TheEditorOfANewContactCancelsAndRefusesAnEmptyContact)
{
    IContact* c = nullptr;
    ASSERT_EQ(S_OK, app->CreateItem(olContactItem, reinterpret_cast<IUnknown**>(&c)));
    BSTR number = SysAllocString(u"+44 20 7946 0958");
    c->put_MobileTelephoneNumber(number);
    SysFreeString(number);
    // The contact is saved with a number and no name, so clearing that one field later leaves
    // nothing in it.
    ASSERT_EQ(S_OK, c->Save());
    LONG oid = 0;
    c->get_Oid(&oid);
    IItem* item = nullptr;
    // item and c are two references to the same contact, and each is released at the end.
    ASSERT_EQ(S_OK, c->QueryInterface(IID_IItem, reinterpret_cast<void**>(&item)));

    // Cancel: nothing is saved.
    std::thread cancel([] {
        if (WaitFor([] { return Shown(u"ContactEditorWindow"); })) plat::InjectKeyPress(VK_F2);
    });
    // S_FALSE is a success code, so a SUCCEEDED test could not tell a cancelled edit from a saved
    // one. The exact value is compared.
    EXPECT_EQ(S_FALSE, item->Edit(nullptr));
    cancel.join();

    // Every field cleared: Save is refused and the editor stays until cancelled.
    bool refused = false;
    std::thread empty([&] {
        if (!WaitFor([] { return Shown(u"ContactEditorWindow"); })) return;
        for (int i = 0; i < 3; ++i) plat::InjectKeyPress(VK_DOWN);  // Mobile
        // "+44 20 7946 0958" has 16 characters, so 20 backspaces empty the field and the last four
        // fall on an empty one.
        for (int i = 0; i < 20; ++i) plat::InjectKeyPress(VK_BACK);
        plat::InjectKeyPress(VK_F1);
        // The editor was in front already, so the wait alone proves little; the picture shows that
        // the refusal is on the screen. The F2 that follows is what lets Edit return.
        refused = WaitFor([] { return Shown(u"ContactEditorWindow"); }) && Matches("contact_editor_refused");
        plat::InjectKeyPress(VK_F2);
    });
    EXPECT_EQ(S_FALSE, item->Edit(nullptr));
    empty.join();
    EXPECT_TRUE(refused);
    ContactRecord r;
    // Neither the cancelled edit nor the refused one may have changed the stored number.
    ASSERT_EQ(S_OK, plat::pim::Store::Current()->Load(uint32_t(oid), &r));
    EXPECT_EQ(u"+44 20 7946 0958", r.text[plat::pim::kMobile]);
    item->Release();
    c->Release();
}

// With a desktop window and nothing scripted, the person at the window answers: the card and
// the editor show themselves (as "Add to Contacts" after a call opens the editor).
TEST(ContactScreensAtTheDesktop, ShowThemselvesWhenNothingIsScripted)
{
    plat::testing::TempDevice device;
    // An answer left in the environment would script the editor, and it would then return without
    // showing itself.
    unsetenv("DORVANE_CONTACT_CARD_ANSWER");
    plat::testing::DesktopServer desktop;
    ASSERT_TRUE(desktop.ok()) << desktop.error();
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    IPOutlookApp2* app = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_Application, nullptr, CLSCTX_INPROC_SERVER, IID_IPOutlookApp2,
                                     reinterpret_cast<void**>(&app)));
    ASSERT_EQ(S_OK, app->Logon(0));
    ContactRecord r;
    r.text[plat::pim::kFirstName] = u"Ava";
    r.text[plat::pim::kMobile] = u"+1 (617) 555-0155";
    ASSERT_EQ(S_OK, plat::pim::Store::Current()->Save(&r, nullptr));
    IItem* item = nullptr;
    ASSERT_EQ(S_OK, app->GetItemFromOidEx(LONG(r.oid), 0, &item));

    bool editor = false, card = false;
    std::thread cancel([&] {
        editor = WaitFor([] { return Shown(u"ContactEditorWindow"); });
        // Sent even if the wait above ran out; the missing window is reported by the check of
        // editor after the join.
        plat::InjectKeyPress(VK_F2);  // Cancel
    });
    EXPECT_EQ(S_FALSE, item->Edit(nullptr)) << "the editor answered without the user";
    cancel.join();
    EXPECT_TRUE(editor);
    std::thread done([&] {
        card = WaitFor([] { return Shown(u"ContactCardWindow"); });
        plat::InjectKeyPress(VK_F2);  // Done
    });
    EXPECT_EQ(S_OK, item->Display(nullptr));
    done.join();
    EXPECT_TRUE(card);
    // Screens that really showed are logged too, in the order of the calls: first the edit, then
    // the display.
    EXPECT_EQ((std::vector<std::string>{"edit " + std::to_string(r.oid), "display " + std::to_string(r.oid)}),
              plat::pim::ContactCardLog());

    item->Release();
    app->Logoff();
    app->Release();
    CoUninitialize();
}

class ContactEditorAcrossProcesses : public plat::testing::DeviceTest {
protected:
    ContactEditorAcrossProcesses() : DeviceTest({.settings = {{"contact_card", "screen"}}}) {}
};

// The editor runs in another process; this process's window is told of the change.
TEST_F(ContactEditorAcrossProcesses, TheSaveReachesAnotherProcesssWindow)
{
    WNDCLASSW wc = {};
    // The default procedure is enough, because the test takes the messages from the queue with
    // PeekMessageW and does not handle them in the window.
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"ContactWatcher";
    ASSERT_NE(0, RegisterClassW(&wc));
    HWND hwnd = CreateWindowExW(0, u"ContactWatcher", u"watcher", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    IPOutlookApp2* app = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_Application, nullptr, CLSCTX_INPROC_SERVER, IID_IPOutlookApp2,
                                     reinterpret_cast<void**>(&app)));
    // Notifications asked for first, then a second logon binds the window: they go there.
    ASSERT_EQ(S_OK, app->Logon(0));
    IFolder* folder = nullptr;
    ASSERT_EQ(S_OK, app->GetDefaultFolder(olFolderContacts, &folder));
    IItem* folder_item = nullptr;
    ASSERT_EQ(S_OK, folder->QueryInterface(IID_IItem, reinterpret_cast<void**>(&folder_item)));
    CEPROPVAL v = {};
    v.propid = PIMPR_FOLDERNOTIFICATIONS;
    v.val.ulVal = PIMFOLDERNOTIFICATION_ALL;
    ASSERT_EQ(S_OK, folder_item->SetProps(0, 1, &v));
    folder_item->Release();
    folder->Release();
    ASSERT_EQ(S_OK, app->Logon(reinterpret_cast<LONG_PTR>(hwnd)));
    ContactRecord r;
    r.text[plat::pim::kFirstName] = u"Ann";
    r.text[plat::pim::kLastName] = u"Lee";
    ASSERT_EQ(S_OK, plat::pim::Store::Current()->Save(&r, nullptr));

    // RunProgram waits for the program to end, and the peer ends when its editor is closed, so it
    // runs on its own thread while this one presses the keys.
    std::thread peer([&] { plat::testing::RunProgram({PIM_TEST_PEER, "edit", std::to_string(r.oid)}, false); });
    ASSERT_TRUE(WaitFor([] { return Shown(u"ContactEditorWindow"); })) << "the other process shows no editor";
    for (int i = 0; i < 2; ++i) plat::InjectKeyPress(VK_DOWN);  // Company
    Type("Contoso");
    plat::InjectKeyPress(VK_F1);
    MSG msg{};
    // The Save above was made in this process after the window was bound, so a created message may
    // come first. The loop throws away what is not a change of this contact and keeps polling.
    bool changed = WaitFor([&] {
        while (PeekMessageW(&msg, hwnd, PIM_ITEM_CREATED_LOCAL, PIM_ITEM_CHANGED_REMOTE, PM_REMOVE))
            if (msg.message == PIM_ITEM_CHANGED_LOCAL && msg.wParam == WPARAM(r.oid)) return true;
        return false;
    });
    peer.join();
    EXPECT_TRUE(changed) << "no change message";
    ContactRecord now;
    ASSERT_EQ(S_OK, plat::pim::Store::Current()->Load(r.oid, &now));
    EXPECT_EQ(u"Contoso", now.text[plat::pim::kCompanyName]);
    app->Logoff();
    app->Release();
    CoUninitialize();
    // Destroyed after the logoff, so the window outlives the logon that sends messages to it.
    DestroyWindow(hwnd);
}

}  // namespace
