// The pop-up menu over a list screen: how it opens and looks, choosing by pen and by keys, the
// keys and events that close it, the reopen guard, fitting, and the screen below afterwards.
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "ListTest.h"
#include "QorPopupMenu.h"
#include "QorUtils.h"
#include "SkinTestIds.h"
#include "plat/server.h"

namespace {

using listtest::AddRows;

enum : UINT {
    kCall = 601,
    kText = 602,
    kBlock = 603,
    kDelete = 605
};

class PopupMenuTest : public listtest::ListTest {
protected:
    void TearDown() override
    {
        belowScreen_.reset();
        ListTest::TearDown();
    }
    // The screen below and its picture before any menu opened.
    void OpenBelow(const char* screen = "qvga")
    {
        Start(screen);
        // Made on the device: a list takes its font and row heights from the screen it starts on.
        belowScreen_ = std::make_unique<CListDemoWnd>();
        AddRows(belowScreen_->list, 20);
        Open(*belowScreen_);
        owner_ = belowScreen_->GetHwnd();
        int w = 0, h = 0;
        before_ = Screen(&w, &h);
    }
    // The entries, as an opener fills the menu before showing it.
    void Fill(CQorPopupMenu& menu)
    {
        menu.Initialize(owner_, nullptr, module_, 0, FALSE);
        menu.SetColors(RGB(255, 255, 255), RGB(255, 255, 255), GetSchemeColor());
        menu.SetIconStripImage(GetSchemeImageId(144));
        menu.SetSelectionImage(GetSchemeImageId(146));
        menu.SetFrameImage(IsHighRes() ? IDG_MENU_FRAME_HI : IDG_MENU_FRAME);
        menu.AddItem(u"Call", kCall, 0, 0, FALSE);
        menu.AddItem(u"Send text", kText, QOR_ITEM_ICON1, 0, FALSE);
        menu.AddItem(u"Block caller", kBlock, QOR_ITEM_DISABLED, 0, FALSE);
        menu.AddSeparator();
        menu.AddItem(u"Delete", kDelete, 0, 0, FALSE);
        ASSERT_EQ(S_OK, menu.LoadImages(owner_, module_));
    }
    // Opens the menu at the lower part of the screen, fitted to its entries, keeping its bottom.
    HRESULT ShowMenu(CQorPopupMenu& menu)
    {
        const int W = GetSystemMetrics(SM_CXSCREEN), H = GetSystemMetrics(SM_CYSCREEN);
        return menu.Show(owner_, module_, QOR_LIST_SHOWSELECTION, W / 12, H / 4, W * 5 / 6, H * 2 / 3, W / 2,
                         H * 11 / 12, W / 2, H / 12, QOR_MENU_FIT_BOTTOM);
    }
    // The centre of entry `index` on the screen.
    POINT EntryPoint(CQorPopupMenu& menu, int index)
    {
        RECT wr;
        GetWindowRect(menu.GetHwnd(), &wr);
        int y = menu.m_rcItems.top;
        for (int i = 0; i < index; ++i) y += menu.GetItem(i)->height;
        return POINT{wr.left + menu.m_rcItems.left + 30, wr.top + y + menu.GetItem(index)->height / 2};
    }
    bool ScreenIsAsBefore()
    {
        int w = 0, h = 0;
        return Screen(&w, &h) == before_;
    }
    static bool IsMenuWindow(const plat::WindowInfo& w) { return w.class_name == u"ClassMenu" && w.title == u"Menu"; }

    std::unique_ptr<CListDemoWnd> belowScreen_;
    HWND owner_ = nullptr;
    std::vector<uint8_t> before_;
};

TEST_F(PopupMenuTest, OpensOverItsOwnerAndChoosesByPen)
{
    for (const char* screen : {"qvga", "vga"}) {
        SCOPED_TRACE(screen);
        OpenBelow(screen);
        CQorPopupMenu menu;
        Fill(menu);
        ASSERT_EQ(S_OK, ShowMenu(menu));
        Pump();
        ASSERT_EQ(1, menu.IsOpen(FALSE));
        HWND hwnd = menu.GetHwnd();
        EXPECT_EQ(hwnd, GetForegroundWindow());
        EXPECT_EQ(hwnd, GetCapture());
        EXPECT_EQ(owner_, GetParent(hwnd));
        int found = 0;
        for (const plat::WindowInfo& w : plat::ListWindows())
            if (w.hwnd == hwnd) {
                ++found;
                EXPECT_TRUE(IsMenuWindow(w));
                EXPECT_TRUE(w.topmost);
                EXPECT_TRUE(w.visible);
            }
        EXPECT_EQ(1, found);
        EXPECT_TRUE(ScreenMatchesGolden(std::string("framework/tests/golden/popupmenu_open_") + screen + ".png"));

        const POINT p = EntryPoint(menu, 1);
        ASSERT_TRUE(plat::InjectTap(p.x, p.y));
        Pump();
        EXPECT_EQ(std::vector<UINT>{kText}, belowScreen_->commands);
        EXPECT_EQ(1, menu.GetSelection());  // the opener may read the chosen index
        EXPECT_EQ(0, menu.IsOpen(FALSE));
        EXPECT_EQ(1, menu.IsOpen(TRUE));  // recently open: the closing tap is not the screen's
        EXPECT_FALSE(IsWindow(hwnd));
        EXPECT_EQ(owner_, GetForegroundWindow());
        EXPECT_TRUE(ScreenIsAsBefore());
        belowScreen_->Destroy();
        Pump();
    }
}

TEST_F(PopupMenuTest, ChoosesByKeysSkippingWhatCannotBeChosen)
{
    OpenBelow();
    CQorPopupMenu menu;
    Fill(menu);
    ASSERT_EQ(S_OK, ShowMenu(menu));
    Pump();
    for (UINT vk : {VK_DOWN, VK_DOWN}) ASSERT_TRUE(plat::InjectKeyPress(vk));
    Pump();
    EXPECT_EQ(4, menu.GetSelection());  // past the disabled entry and the separator
    EXPECT_EQ(1, menu.IsOpen(FALSE));
    EXPECT_TRUE(belowScreen_->commands.empty());
    ASSERT_TRUE(plat::InjectKeyPress(VK_RETURN));
    Pump();
    EXPECT_EQ(std::vector<UINT>{kDelete}, belowScreen_->commands);
    EXPECT_EQ(0, menu.IsOpen(FALSE));
    EXPECT_TRUE(ScreenIsAsBefore());
}

TEST_F(PopupMenuTest, SoftKeysTalkAndEndCloseItWithoutAChoice)
{
    OpenBelow();
    struct Case {
        const char* name;
        UINT vk;
    } cases[] = {{"left soft key", VK_F1}, {"right soft key", VK_F2}, {"TALK", VK_F3}, {"END", VK_F4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CQorPopupMenu menu;
        Fill(menu);
        ASSERT_EQ(S_OK, ShowMenu(menu));
        Pump();
        ASSERT_EQ(1, menu.IsOpen(FALSE));
        SendMessageW(menu.GetHwnd(), WM_KEYDOWN, c.vk, 0);
        EXPECT_EQ(1, menu.IsOpen(FALSE));  // the key-up closes
        SendMessageW(menu.GetHwnd(), WM_KEYUP, c.vk, 0);
        EXPECT_EQ(0, menu.IsOpen(FALSE));
        Pump();
        EXPECT_TRUE(belowScreen_->commands.empty());
        EXPECT_EQ(0, belowScreen_->leftKeys + belowScreen_->rightKeys);
        EXPECT_TRUE(ScreenIsAsBefore());
    }
    // Other keys leave it open.
    CQorPopupMenu menu;
    Fill(menu);
    ASSERT_EQ(S_OK, ShowMenu(menu));
    Pump();
    ASSERT_TRUE(plat::InjectKeyPress('5'));
    Pump();
    EXPECT_EQ(1, menu.IsOpen(FALSE));
    // END from the device's keys.
    ASSERT_TRUE(plat::InjectKeyPress(VK_F4));
    Pump();
    EXPECT_EQ(0, menu.IsOpen(FALSE));
}

TEST_F(PopupMenuTest, ASecondShowClosesAndTheClosingTapDoesNotReopen)
{
    OpenBelow();
    CQorPopupMenu menu;
    Fill(menu);
    ASSERT_EQ(S_OK, ShowMenu(menu));
    Pump();
    EXPECT_EQ(S_OK, ShowMenu(menu));  // the menu key again: closes
    EXPECT_EQ(0, menu.IsOpen(FALSE));
    // Within 500 ms of the close it stays shut. A machine that stalled past that before the look
    // makes the look meaningless: the close is stamped again and the look repeated.
    HRESULT within = S_OK;
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (attempt) menu.m_closeTick = GetTickCount();
        within = ShowMenu(menu);
        if (GetTickCount() - menu.m_closeTick < 500) break;
        if (menu.IsOpen(FALSE)) menu.Close();
    }
    EXPECT_EQ(E_FAIL, within);
    EXPECT_EQ(0, menu.IsOpen(FALSE));
    menu.m_closeTick -= 520;          // closed that long ago
    EXPECT_EQ(S_OK, ShowMenu(menu));  // the entries were kept
    EXPECT_EQ(1, menu.IsOpen(FALSE));
    EXPECT_EQ(5, menu.GetCount());
    Pump();
    menu.Close();
    Pump();
    EXPECT_TRUE(ScreenIsAsBefore());
}

TEST_F(PopupMenuTest, ReopeningWithOtherEntriesGivesAWindowOfTheirSize)
{
    OpenBelow();
    CQorPopupMenu menu;
    Fill(menu);
    ASSERT_EQ(S_OK, ShowMenu(menu));
    Pump();
    RECT first;
    GetWindowRect(menu.GetHwnd(), &first);
    menu.Close();
    Pump();
    // The next opening has two more entries, as a value list of another row has.
    menu.AddItem(u"Block caller", kBlock, 0, 0, FALSE);
    menu.AddItem(u"Call back", kCall, 0, 0, FALSE);
    menu.m_closeTick -= 520;  // closed past the reopen guard
    ASSERT_EQ(S_OK, ShowMenu(menu));
    Pump();
    ASSERT_EQ(1, menu.IsOpen(FALSE));
    RECT second;
    GetWindowRect(menu.GetHwnd(), &second);
    EXPECT_EQ(first.bottom, second.bottom);  // fitted, keeping the bottom
    EXPECT_EQ(second.bottom - second.top, first.bottom - first.top + 2 * menu.GetItem(0)->height);
    menu.Close();
    Pump();
}

// Value choosers of one screen, one after another: each is filled anew, opens, and its entry
// chosen by pen closes it; the next opens as the first did.
TEST_F(PopupMenuTest, ChoosersOneAfterAnotherOnOneScreenEachOpen)
{
    OpenBelow();
    CQorPopupMenu menu;
    Fill(menu);
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        menu.DeleteAllItems();
        menu.AddHeading(u"Ring type:");
        for (int i = 0; i <= round + 1; ++i) menu.AddItem(u"Value", UINT(700 + i), 0, UINT32(i), FALSE);
        menu.SetSelection(1, TRUE);
        if (round) menu.m_closeTick -= 520;  // the last one closed past the reopen guard
        ASSERT_EQ(S_OK, ShowMenu(menu));
        Pump();
        ASSERT_EQ(1, menu.IsOpen(FALSE));
        // Closed by a pen choice, by Enter, or by a soft key.
        if (round == 0) {
            const POINT p = EntryPoint(menu, 1);
            ASSERT_TRUE(plat::InjectTap(p.x, p.y));
        } else {
            ASSERT_TRUE(plat::InjectKeyPress(round == 1 ? VK_RETURN : round == 2 ? VK_F2 : VK_F1));
        }
        Pump();
        EXPECT_EQ(round >= 2 ? std::vector<UINT>{} : std::vector<UINT>{700}, belowScreen_->commands);
        belowScreen_->commands.clear();
        ASSERT_EQ(0, menu.IsOpen(FALSE));
    }
}

TEST_F(PopupMenuTest, TapsOnDisabledEntriesAndOutsideLeaveItOpen)
{
    OpenBelow();
    CQorPopupMenu menu;
    Fill(menu);
    ASSERT_EQ(S_OK, ShowMenu(menu));
    Pump();
    const POINT p = EntryPoint(menu, 2);
    ASSERT_TRUE(plat::InjectTap(p.x, p.y));
    Pump();
    EXPECT_EQ(1, menu.IsOpen(FALSE));
    EXPECT_EQ(0, menu.GetSelection());
    ASSERT_TRUE(plat::InjectTap(3, 30));  // on the screen below, outside the menu
    Pump();
    EXPECT_EQ(1, menu.IsOpen(FALSE));
    EXPECT_TRUE(belowScreen_->commands.empty());
    EXPECT_EQ(0, belowScreen_->list.GetSelection());
    EXPECT_EQ(menu.GetHwnd(), GetCapture());
}

TEST_F(PopupMenuTest, LosingCaptureActivationOrSizeClosesIt)
{
    OpenBelow();
    struct Case {
        const char* name;
        void (*lose)(HWND menu, HWND owner);
    } cases[] = {
        {"capture", [](HWND, HWND) { ReleaseCapture(); }},
        {"activation", [](HWND, HWND owner) { SetForegroundWindow(owner); }},
        {"focus", [](HWND, HWND owner) { SetFocus(owner); }},
        {"size", [](HWND menu, HWND) { SetWindowPos(menu, nullptr, 0, 0, 50, 50, SWP_NOMOVE | SWP_NOZORDER); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CQorPopupMenu menu;
        Fill(menu);
        ASSERT_EQ(S_OK, ShowMenu(menu));
        Pump();
        ASSERT_EQ(1, menu.IsOpen(FALSE));
        c.lose(menu.GetHwnd(), owner_);
        Pump();
        EXPECT_EQ(0, menu.IsOpen(FALSE));
        EXPECT_TRUE(belowScreen_->commands.empty());
        EXPECT_TRUE(ScreenIsAsBefore());
    }
}

TEST_F(PopupMenuTest, TheFirstPaintScrollsTheSelectedEntryIntoView)
{
    OpenBelow();
    CQorPopupMenu menu;
    menu.Initialize(owner_, nullptr, module_, 0, FALSE);
    AddRows(menu, 30);
    ASSERT_EQ(S_OK, menu.SetSelection(24, TRUE));
    ASSERT_EQ(S_OK, menu.Show(owner_, module_, QOR_LIST_SHOWSELECTION | QOR_LIST_ARROWS, 20, 40, 200, 200, 0, 0, 0, 0,
                              QOR_MENU_FIT_TOP));
    RECT wr;
    GetWindowRect(menu.GetHwnd(), &wr);
    EXPECT_EQ(200, wr.bottom - wr.top);  // the entries need more: no fitting
    // The animated scroll runs on the menu's own timer.
    const int top = 24 * 24, area = menu.m_rcItems.bottom - menu.m_rcItems.top;
    ASSERT_TRUE(plat::testing::PumpUntil([&] {
        return menu.GetState() == QOR_LIST_IDLE && menu.GetOffset() + area >= top + 24;
    })) << "the selected entry never came into view";
    EXPECT_EQ(QOR_LIST_IDLE, menu.GetState());
    EXPECT_LE(menu.GetOffset(), top);
    EXPECT_GE(menu.GetOffset() + area, top + 24);
    // Down keys move on from there and Return chooses it.
    ASSERT_TRUE(plat::InjectKeyPress(VK_DOWN));
    ASSERT_TRUE(plat::InjectKeyPress(VK_RETURN));
    Pump();
    EXPECT_EQ(std::vector<UINT>{126}, belowScreen_->commands);
    EXPECT_EQ(0, menu.IsOpen(FALSE));
    EXPECT_TRUE(ScreenIsAsBefore());
}

TEST_F(PopupMenuTest, FittingKeepsTheTopOrTheBottom)
{
    Start("qvga");
    struct Case {
        int mode, y, height;
    } cases[] = {
        {QOR_MENU_FIT_TOP, 300, 100},
        {QOR_MENU_FIT_BOTTOM, 400, 100},
        {QOR_MENU_FIT_NONE, 300, 200},
        {7, 300, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        CQorPopupMenu menu;
        menu.AddItem(u"One", 1, 0, 0, FALSE);
        menu.AddItem(u"Two", 2, 0, 0, FALSE);
        menu.SetItemHeights(42, 42);  // 84 + 2 x 8 = 100 pixels needed
        int y = 300, height = 200;
        menu.FitHeight(c.mode, &y, &height);
        EXPECT_EQ(c.y, y);
        EXPECT_EQ(c.height, height);
    }
    // Entries taller than the rectangle keep it.
    CQorPopupMenu tall;
    AddRows(tall, 20);
    int y = 10, height = 100;
    tall.FitHeight(QOR_MENU_FIT_BOTTOM, &y, &height);
    EXPECT_EQ(10, y);
    EXPECT_EQ(100, height);
}

// A menu window that already stands (another menu) makes Show fail instead of answering success
// with nothing shown.
TEST_F(PopupMenuTest, AnotherMenuWindowMakesShowFail)
{
    OpenBelow();
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"ClassMenu";
    ASSERT_NE(0, RegisterClassW(&wc));
    HWND other = CreateWindowExW(0, u"ClassMenu", u"Menu", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, other);
    CQorPopupMenu menu;
    Fill(menu);
    EXPECT_TRUE(FAILED(ShowMenu(menu)));
    EXPECT_EQ(0, menu.IsOpen(FALSE));
    DestroyWindow(other);
    UnregisterClassW(u"ClassMenu", nullptr);
    EXPECT_EQ(S_OK, ShowMenu(menu));
    EXPECT_EQ(1, menu.IsOpen(FALSE));
}

}  // namespace
