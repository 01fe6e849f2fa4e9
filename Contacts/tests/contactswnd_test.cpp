// The main window in the test process: layout, the tab bar by pen and keys, the soft-key menu
// and its guard, the second start's text, the state messages and the TALK hot key.
#include <gtest/gtest.h>
#include <windows.h>

#include <regext.h>
#include <snapi.h>

#include <string>
#include <vector>

#include "ContactsState.h"
#include "ContactsWindowTest.h"
#include "DlgSelectContact.h"
#include "QorSlide.h"
#include "geometry.h"
#include "plat/server.h"
#include "test_contacts.h"
#include "wait.h"

namespace {

using contactstest::ContactsWindowTest;

using plat::testing::WaitFor;

// An animation clock that moves on by 10 ms each time it is read, so that slides end after a
// known number of frames and a pause is exactly as long as the test makes it.
DWORD g_now = 100000;
DWORD SteppingClock() { return g_now += 10; }

struct LayoutCase {
    const char* screen;
    const char* orientation;
    RECT bar, views, firstTab;
    int raise;
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.screen << " " << c.orientation; }

class ContactsLayout : public ContactsWindowTest, public ::testing::WithParamInterface<LayoutCase> {};

// The screen is read once per process: one case per test.
TEST_P(ContactsLayout, TheTabBarLiesAtTheBottomOrTheLeftAndTheViewsShareTheRest)
{
    const LayoutCase& c = GetParam();
    Start(c.screen, c.orientation);
    CTabBar& bar = window_->TabBar();
    EXPECT_EQ(c.bar, bar.BarRect());
    EXPECT_EQ(c.firstTab, bar.TabRect(0));
    EXPECT_EQ(c.raise, CTabBar::Raise());
    for (int v : {VIEW_FAVORITES, VIEW_CONTACTS, VIEW_HISTORY}) {
        ShowView(v);
        EXPECT_EQ(c.views, window_->CurrentView()->ViewRect());
    }
    EXPECT_EQ(std::u16string(u"Exit"), std::u16string(bar.Label(3)));
}

INSTANTIATE_TEST_SUITE_P(
    Screens, ContactsLayout,
    ::testing::Values(LayoutCase{"qvga", "portrait", {0, 280, 240, 320}, {0, 0, 240, 280}, {0, 280, 60, 320}, 11},
                      LayoutCase{"vga", "portrait", {0, 560, 480, 640}, {0, 0, 480, 560}, {0, 560, 120, 640}, 18},
                      LayoutCase{"qvga", "landscape", {0, 0, 52, 240}, {52, 0, 320, 240}, {0, 0, 52, 60}, 11},
                      LayoutCase{"vga", "landscape", {0, 0, 104, 480}, {104, 0, 640, 480}, {0, 0, 104, 120}, 18}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) {
        return std::string(info.param.screen) + "_" + info.param.orientation;
    });

TEST_F(ContactsWindowTest, TappingAnotherTabSlidesThereAndPostsTheView)
{
    Start("qvga", "portrait", VIEW_CONTACTS);
    QorSetAnimationClock(SteppingClock);
    EXPECT_EQ(VIEW_CONTACTS, window_->GetCurrentViewIndex());
    Tap(TabCentre(VIEW_HISTORY));
    EXPECT_EQ(std::vector<WPARAM>{VIEW_HISTORY}, TakeShowViews());
    EXPECT_EQ(VIEW_HISTORY, window_->TabBar().Highlighted());
    EXPECT_EQ(0, window_->TabBar().HasFocus());  // a tap leaves the focus with the view
    ShowView(VIEW_HISTORY);
    EXPECT_EQ(VIEW_HISTORY, window_->GetCurrentViewIndex());
    // Within 300 ms of the slide a pen-up only repaints; after them it chooses again.
    Tap(TabCentre(VIEW_FAVORITES));
    EXPECT_TRUE(TakeShowViews().empty());
    EXPECT_EQ(VIEW_HISTORY, window_->GetCurrentViewIndex());
    g_now += 300;
    Tap(TabCentre(VIEW_FAVORITES));
    QorSetAnimationClock(nullptr);
    EXPECT_EQ(std::vector<WPARAM>{VIEW_FAVORITES}, TakeShowViews());
}

TEST_F(ContactsWindowTest, TappingTheCurrentTabOpensTheSoftKeyMenu)
{
    Start("qvga", "portrait", VIEW_FAVORITES);
    Tap(TabCentre(VIEW_FAVORITES));
    Pump();
    CQorPopupMenu& menu = window_->Menu();
    ASSERT_EQ(1, menu.IsOpen(FALSE));
    // The view's own items first, a separator, then the window's three.
    const int n = menu.GetCount();
    ASSERT_GT(n, 4);
    EXPECT_EQ(std::u16string(u"Remove contact"), std::u16string(menu.GetItem(0)->text));
    EXPECT_EQ(QOR_ITEM_SEPARATOR, menu.GetItem(n - 4)->type);
    const char16_t* texts[] = {u"Options", u"Help", u"About"};
    const UINT ids[] = {32778, 32779, 32782};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(std::u16string(texts[i]), std::u16string(menu.GetItem(n - 3 + i)->text));
        EXPECT_EQ(ids[i], menu.GetItem(n - 3 + i)->commandId);
    }
    EXPECT_TRUE(TakeShowViews().empty());
    // While it is open, and for a second after it closed, taps reach neither view nor bar.
    Tap(TabCentre(VIEW_HISTORY));
    menu.Close();
    Tap(TabCentre(VIEW_HISTORY));
    EXPECT_TRUE(TakeShowViews().empty());
    EXPECT_EQ(VIEW_FAVORITES, window_->TabBar().Highlighted());
}

TEST_F(ContactsWindowTest, PenMovesShorterThanTheThresholdChangeNothing)
{
    Start("qvga", "portrait", VIEW_CONTACTS);
    CTabBar& bar = window_->TabBar();
    // A press on another tab: the highlight follows the pen from 16 pixels on.
    const POINT h = TabCentre(VIEW_HISTORY);
    Pen(WM_LBUTTONDOWN, h.x, h.y);
    EXPECT_EQ(VIEW_HISTORY, bar.Highlighted());
    Pen(WM_MOUSEMOVE, h.x - 15, h.y - 15);
    EXPECT_EQ(VIEW_HISTORY, bar.Highlighted());
    Pen(WM_MOUSEMOVE, h.x - 61, h.y);  // over Contacts
    EXPECT_EQ(VIEW_CONTACTS, bar.Highlighted());
    EXPECT_EQ(0, bar.IsDragging());  // it was not the current view's tab that was pressed
    Pen(WM_LBUTTONUP, h.x - 61, h.y);
    EXPECT_TRUE(TakeShowViews().empty());
    Pump();

    // A press on the current view's tab drags its highlight once the pen moved 16 pixels.
    const POINT c = TabCentre(VIEW_CONTACTS);
    Pen(WM_LBUTTONDOWN, c.x, c.y);
    Pen(WM_MOUSEMOVE, c.x + 15, c.y);
    EXPECT_EQ(0, bar.IsDragging());
    Pen(WM_MOUSEMOVE, c.x + 16, c.y);
    EXPECT_EQ(1, bar.IsDragging());
    EXPECT_EQ(1, bar.HasFocus());
    Pen(WM_LBUTTONUP, c.x + 16, c.y);  // released still over Contacts
    EXPECT_EQ(0, bar.IsDragging());
    EXPECT_TRUE(TakeShowViews().empty());
}

TEST_F(ContactsWindowTest, DraggingTheHighlightToExitHidesTheWindow)
{
    Start("qvga", "portrait", VIEW_CONTACTS);
    ASSERT_TRUE(IsWindowVisible(hwnd_));
    const POINT c = TabCentre(VIEW_CONTACTS);
    Pen(WM_LBUTTONDOWN, c.x, c.y);
    for (int x = c.x + 20; x <= c.x + 120; x += 20) Pen(WM_MOUSEMOVE, x, c.y);
    EXPECT_EQ(3, window_->TabBar().Highlighted());
    Pen(WM_LBUTTONUP, c.x + 120, c.y);
    EXPECT_EQ(std::vector<WPARAM>{VIEW_HIDE}, TakeShowViews());
    ShowView(VIEW_HIDE);
    EXPECT_FALSE(IsWindowVisible(hwnd_));
    EXPECT_EQ(VIEW_CONTACTS, window_->GetCurrentViewIndex());  // hiding keeps the view
}

TEST_F(ContactsWindowTest, DraggingPastTheBarsEndStaysOnTheLastTab)
{
    Start("qvga", "portrait", VIEW_HISTORY);
    const POINT h = TabCentre(VIEW_HISTORY);
    Pen(WM_LBUTTONDOWN, h.x, h.y);
    Pen(WM_MOUSEMOVE, h.x + 40, h.y);
    Pen(WM_MOUSEMOVE, 300, h.y);  // beyond the screen's edge
    EXPECT_EQ(3, window_->TabBar().Highlighted());
    // Released over the view: the drag still ends, and painting goes on.
    Pen(WM_LBUTTONUP, 230, 100);
    EXPECT_EQ(0, window_->TabBar().IsDragging());
    EXPECT_EQ(std::vector<WPARAM>{VIEW_HIDE}, TakeShowViews());
}

TEST_F(ContactsWindowTest, APenThatWentDownInTheViewChoosesNoTab)
{
    Start("qvga", "portrait", VIEW_FAVORITES);
    Pen(WM_LBUTTONDOWN, 120, 100);
    const POINT h = TabCentre(VIEW_HISTORY);
    Pen(WM_MOUSEMOVE, h.x, h.y);
    Pen(WM_LBUTTONUP, h.x, h.y);
    EXPECT_TRUE(TakeShowViews().empty());
    EXPECT_EQ(VIEW_FAVORITES, window_->TabBar().Highlighted());
}

TEST_F(ContactsWindowTest, ArrowKeysMoveAlongTheBarAndEnterChooses)
{
    Start("qvga", "portrait", VIEW_FAVORITES);
    CTabBar& bar = window_->TabBar();
    Key(VK_RIGHT);
    EXPECT_EQ(1, bar.Highlighted());
    EXPECT_EQ(1, bar.HasFocus());
    for (int i = 0; i < 4; ++i) Key(VK_RIGHT);
    EXPECT_EQ(3, bar.Highlighted());  // no wrap
    Key(VK_LEFT);
    EXPECT_EQ(2, bar.Highlighted());
    EXPECT_TRUE(TakeShowViews().empty());
    Key(VK_RETURN);
    EXPECT_EQ(std::vector<WPARAM>{VIEW_HISTORY}, TakeShowViews());
    EXPECT_EQ(0, bar.HasFocus());  // not tab 0: the focus goes to the view
    Key(VK_RIGHT);
    EXPECT_EQ(1, bar.HasFocus());
    Key(VK_UP);  // across the bar: the focus goes back to the view, which takes its cursor
    EXPECT_EQ(0, bar.HasFocus());
    EXPECT_TRUE(TakeShowViews().empty());
}

TEST_F(ContactsWindowTest, InLandscapeUpAndDownMoveAndTheSideKeysLeave)
{
    Start("qvga", "landscape", VIEW_CONTACTS);
    CTabBar& bar = window_->TabBar();
    Key(VK_DOWN);
    EXPECT_EQ(2, bar.Highlighted());
    Key(VK_UP);
    Key(VK_UP);
    EXPECT_EQ(0, bar.Highlighted());
    Key(VK_RIGHT);
    EXPECT_EQ(0, bar.HasFocus());
    EXPECT_EQ(0, bar.Highlighted());
}

TEST_F(ContactsWindowTest, SoftKeysGiveTheBarTheFocusAndOpenTheMenu)
{
    Start("qvga", "portrait", VIEW_HISTORY);
    Key(VK_UP);  // the focus to the view first
    ASSERT_EQ(0, window_->TabBar().HasFocus());
    SendMessageW(hwnd_, WM_KEYUP, VK_F2, 0);
    Pump();
    EXPECT_EQ(1, window_->TabBar().HasFocus());
    EXPECT_EQ(1, window_->Menu().IsOpen(FALSE));
    window_->Menu().Close();
}

TEST_F(ContactsWindowTest, CloseAndMessage3FFAreAnsweredAndTheWindowStays)
{
    Start();
    EXPECT_EQ(1, SendMessageW(hwnd_, WM_CLOSE, 0, 0));
    EXPECT_EQ(1, SendMessageW(hwnd_, 0x03FF, 0, 0));
    Pump();
    EXPECT_TRUE(IsWindow(hwnd_));
    EXPECT_TRUE(IsWindowVisible(hwnd_));
}

TEST_F(ContactsWindowTest, TheSecondStartsTextChoosesTheViewOrQuits)
{
    Start("qvga", "portrait", VIEW_CONTACTS);
    std::u16string longText = u"-h" + std::u16string(38, u' ');
    struct Case {
        std::u16string text;
        DWORD bytes;  // of the text sent
        WPARAM view;
    } cases[] = {
        {u"-h", 4, VIEW_HISTORY},       {u"-c", 4, VIEW_CONTACTS},
        {u"-f", 4, VIEW_FAVORITES},     {u"-H", 4, VIEW_FAVORITES},  // the switches are compared exactly
        {u"", 0, VIEW_FAVORITES},       {longText, DWORD(longText.size() * 2), VIEW_FAVORITES},  // cut to 31: no switch
        {u"-hx", 3, VIEW_FAVORITES},  // an odd byte count: one whole character
        {u"\"-h\"", 8, VIEW_FAVORITES},
    };
    for (const Case& c : cases) {
        COPYDATASTRUCT data{0, c.bytes, const_cast<char16_t*>(c.text.c_str())};
        // The answer is the default processing's: the window does not claim the message.
        EXPECT_EQ(0, SendMessageW(hwnd_, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data)));
        EXPECT_EQ(std::vector<WPARAM>{c.view}, TakeShowViews());
    }
    // A payload that claims bytes it does not carry is read as empty.
    COPYDATASTRUCT missing{0, 64, nullptr};
    SendMessageW(hwnd_, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&missing));
    EXPECT_EQ(std::vector<WPARAM>{VIEW_FAVORITES}, TakeShowViews());

    COPYDATASTRUCT quit{0, 4, const_cast<char16_t*>(u"-q")};
    SendMessageW(hwnd_, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&quit));
    EXPECT_TRUE(TakeShowViews().empty());
    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(0u, msg.wParam);
}

TEST(ContactsCommandLine, ViewsAndTheHandedOverText)
{
    EXPECT_EQ(VIEW_CONTACTS, ViewFromCommandLine(u"-c"));
    EXPECT_EQ(VIEW_HISTORY, ViewFromCommandLine(u"-h"));
    EXPECT_EQ(VIEW_FAVORITES, ViewFromCommandLine(u"-f"));
    EXPECT_EQ(VIEW_FAVORITES, ViewFromCommandLine(u"-q"));  // a first start shows the favourites
    EXPECT_EQ(VIEW_FAVORITES, ViewFromCommandLine(u" -h"));
    EXPECT_EQ(VIEW_FAVORITES, ViewFromCommandLine(nullptr));

    // Ten thousand characters are cut to the 31 the window reads, always terminated.
    std::u16string huge(10000, u'x');
    COPYDATASTRUCT data{0, DWORD(huge.size() * 2), huge.data()};
    WCHAR text[COPYDATA_CHARS + 1];
    for (WCHAR& c : text) c = u'?';
    CopyDataText(&data, text);
    EXPECT_EQ(std::u16string(31, u'x'), std::u16string(text));
    CopyDataText(nullptr, text);
    EXPECT_EQ(u"", std::u16string(text));
}

TEST_F(ContactsWindowTest, FirstStartOnHistoryClearsTheMissedCalls)
{
    plat::SetDeviceSetting("screen", "qvga");
    ASSERT_EQ(S_OK, RegistrySetDWORD(HKEY_CURRENT_USER, SN_PHONEMISSEDCALLS_PATH, SN_PHONEMISSEDCALLS_VALUE, 2));
    Start("qvga", "portrait", VIEW_FAVORITES);
    DWORD missed = 0;
    ASSERT_EQ(S_OK, RegistryGetDWORD(HKEY_CURRENT_USER, SN_PHONEMISSEDCALLS_PATH, SN_PHONEMISSEDCALLS_VALUE, &missed));
    EXPECT_EQ(2u, missed);  // the favourites leave them
    ShowView(VIEW_HISTORY);
    ASSERT_EQ(S_OK, RegistryGetDWORD(HKEY_CURRENT_USER, SN_PHONEMISSEDCALLS_PATH, SN_PHONEMISSEDCALLS_VALUE, &missed));
    EXPECT_EQ(0u, missed);

    RegistrySetDWORD(HKEY_CURRENT_USER, SN_PHONEMISSEDCALLS_PATH, SN_PHONEMISSEDCALLS_VALUE, 3);
    Start("qvga", "portrait", VIEW_HISTORY);
    ASSERT_EQ(S_OK, RegistryGetDWORD(HKEY_CURRENT_USER, SN_PHONEMISSEDCALLS_PATH, SN_PHONEMISSEDCALLS_VALUE, &missed));
    EXPECT_EQ(0u, missed);
}

TEST_F(ContactsWindowTest, WatchedStateValuesArriveAsTheirMessages)
{
    Start();
    EXPECT_EQ(4u, StateNotificationCount());
    struct Case {
        HKEY root;
        const WCHAR* key;
        const WCHAR* value;
        DWORD data;
        UINT message;
    } cases[] = {
        {HKEY_CURRENT_USER, SN_MESSAGINGSMSUNREAD_PATH, SN_MESSAGINGSMSUNREAD_VALUE, 3, UWM_STATE_UNREADSMS},
        {HKEY_CURRENT_USER, SN_PHONEMISSEDCALLS_PATH, SN_PHONEMISSEDCALLS_VALUE, 5, UWM_STATE_MISSEDCALLS},
        {HKEY_LOCAL_MACHINE, u"System\\State\\Phone", u"Status", 0x20000000, UWM_STATE_PHONESTATUS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        ASSERT_EQ(S_OK, RegistrySetDWORD(c.root, c.key, c.value, c.data));
        MSG msg{};
        ASSERT_TRUE(WaitFor([&] { return PeekMessageW(&msg, hwnd_, c.message, c.message, PM_REMOVE) != 0; }));
        EXPECT_EQ(c.data, DWORD(msg.wParam));
    }
    EXPECT_EQ(3u, GetUnreadSmsCount());
    EXPECT_EQ(1, ResetMissedCallCount());
    DWORD missed = 7;
    RegistryGetDWORD(HKEY_CURRENT_USER, SN_PHONEMISSEDCALLS_PATH, SN_PHONEMISSEDCALLS_VALUE, &missed);
    EXPECT_EQ(0u, missed);
}

TEST_F(ContactsWindowTest, TheStateTableHoldsTwentyAndCountsOnlyWhatRegistered)
{
    Start();
    ASSERT_EQ(4u, StateNotificationCount());
    EXPECT_EQ(1, RegisterStateMessage(hwnd_, 1532));  // not in the table: nothing registered
    EXPECT_EQ(1, RegisterStateMessage(hwnd_, UWM_STATE_PHONESTATUS_UNUSED - 100));
    EXPECT_EQ(4u, StateNotificationCount());
    // A registration the broker refuses takes no slot.
    EXPECT_EQ(0, RegisterStateMessage(nullptr, UWM_STATE_DATE));
    EXPECT_EQ(4u, StateNotificationCount());
    for (int i = 0; i < 16; ++i) EXPECT_EQ(1, RegisterStateMessage(hwnd_, UWM_STATE_UNREADEMAIL));
    EXPECT_EQ(20u, StateNotificationCount());
    EXPECT_EQ(0, RegisterStateMessage(hwnd_, UWM_STATE_UNREADEMAIL));
    CloseStateNotifications();
    EXPECT_EQ(0u, StateNotificationCount());
    // Without the value the unread count is 0.
    HKEY key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, SN_MESSAGINGSMSUNREAD_PATH, 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
        RegDeleteValueW(key, SN_MESSAGINGSMSUNREAD_VALUE);
        RegCloseKey(key);
    }
    EXPECT_EQ(0u, GetUnreadSmsCount());
}

TEST_F(ContactsWindowTest, AChangedContactDropsTheKeptPickerListAndTheClockKeepsAFreshOne)
{
    Start();
    plat::testing::ContactMaker maker;
    const LONG oid = maker.Add(u"Ada", u"Lovelace", u"");
    ASSERT_GT(oid, 0);
    CDlgSelectContact::SetKeepList(TRUE);
    {
        CDlgSelectContact picker(nullptr, CPoomContacts::Instance(), nullptr, nullptr, TRUE);
        picker.Fill();
    }
    ASSERT_EQ(1, CDlgSelectContact::List().GetCount());
    // The clock's minute drops only a list filled ten minutes ago.
    SendMessageW(hwnd_, UWM_STATE_TIME, 0, 0);
    EXPECT_EQ(1, CDlgSelectContact::List().GetCount());
    // A contact that changed: the kept list would offer it as it was.
    SendMessageW(hwnd_, PIM_ITEM_CHANGED_LOCAL, WPARAM(oid), 0);
    EXPECT_EQ(0, CDlgSelectContact::List().GetCount());
    CDlgSelectContact::SetKeepList(FALSE);
    CDlgSelectContact::ReleaseShared();
}

TEST_F(ContactsWindowTest, TalkIsTheOneHotKeyAndItStaysRegistered)
{
    Start();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(plat::InjectKey(VK_F3, false));
        ASSERT_TRUE(plat::InjectKey(VK_F3, true));
        MSG msg{};
        ASSERT_TRUE(WaitFor([&] { return PeekMessageW(&msg, hwnd_, WM_HOTKEY, WM_HOTKEY, PM_REMOVE) != 0; }));
        EXPECT_EQ(WPARAM(7), msg.wParam);
        EXPECT_EQ(UINT(VK_F3), UINT(HIWORD(msg.lParam)));
        DispatchMessageW(&msg);  // registers TALK again
    }
    // END, and the soft keys, stay with the system: they come as keys.
    ASSERT_TRUE(plat::InjectKeyPress(VK_F4));
    MSG msg{};
    EXPECT_TRUE(WaitFor([&] { return PeekMessageW(&msg, hwnd_, WM_KEYUP, WM_KEYUP, PM_REMOVE) != 0; }));
    EXPECT_FALSE(PeekMessageW(&msg, hwnd_, WM_HOTKEY, WM_HOTKEY, PM_NOREMOVE));
}

TEST(HardwareKeys, HotKeyMessagesOfOtherKeysOrModesAreNotTaken)
{
    CHardwareKeys keys;
    keys.m_mode = HWKEYS_HOTKEYS;
    EXPECT_EQ(-1, keys.OnHotKey(nullptr, 7, MAKELPARAM(0x2001, VK_RETURN)));
    keys.m_mode = HWKEYS_NONE;
    EXPECT_EQ(-1, keys.OnHotKey(nullptr, 7, MAKELPARAM(0x2001, VK_F3)));
    EXPECT_EQ(7, CHardwareKeys::HotKeyId(VK_F3));
    EXPECT_EQ(8, CHardwareKeys::HotKeyId(VK_F4));
    EXPECT_EQ(9, CHardwareKeys::HotKeyId(VK_F1));
    EXPECT_EQ(10, CHardwareKeys::HotKeyId(VK_F2));
    EXPECT_EQ(0, CHardwareKeys::HotKeyId(VK_RETURN));
    // The device has no keyboard hooks: that mode answers 0, the others 1.
    EXPECT_EQ(0, keys.Install(nullptr, nullptr, HWKEY_TALK, HWKEYS_HOOK));
    EXPECT_EQ(1, keys.Install(nullptr, nullptr, HWKEY_TALK, HWKEYS_NONE));
}

}  // namespace
