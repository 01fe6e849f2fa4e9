// The scroll list's input on a list screen: drags, flings with inertia, taps, press and hold,
// arrows, keys and animated scrolling. Pen messages are sent to the screen and the list's timer
// ticks are sent by the test, so every step is deterministic; one case goes through the device's
// real pen input.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "ListTest.h"
#include "plat/server.h"

namespace {

using listtest::AddRows;

// QVGA: the list covers the content area (5, 22)-(235, 295); rows are 24 pixels, the scroll
// column 23 pixels wide at the right, so the item area ends at x = 212 and is 273 pixels high.
constexpr int kX = 100;
constexpr int kTop = 22;
constexpr int kArea = 273;

class ScrollListTouchTest : public listtest::ListTest {
protected:
    void OpenRows(CListDemoWnd& demo, int rows)
    {
        Start("qvga");
        AddRows(demo.list, rows);
        Open(demo);
        hwnd_ = demo.GetHwnd();
        list_ = &demo.list;
        ASSERT_EQ(kArea, list_->m_rcItems.bottom - list_->m_rcItems.top);
    }
    void Down(int x, int y) { Pen(hwnd_, WM_LBUTTONDOWN, x, y); }
    void Move(int x, int y) { Pen(hwnd_, WM_MOUSEMOVE, x, y); }
    void Up(int x, int y) { Pen(hwnd_, WM_LBUTTONUP, x, y); }
    void Tick(UINT id = IDT_QORLIST_SCROLL) { SendMessageW(hwnd_, WM_TIMER, id, 0); }
    // Ticks until the list rests; answers the number of ticks (at most `limit`).
    int TickUntilIdle(int limit = 2000)
    {
        int n = 0;
        while (list_->GetState() != QOR_LIST_IDLE && n < limit) {
            Tick();
            ++n;
        }
        return n;
    }
    // The y of the middle of row `index` while the list is at offset 0.
    static int RowY(int index) { return kTop + index * 24 + 12; }

    HWND hwnd_ = nullptr;
    CQorScrollList* list_ = nullptr;
};

TEST_F(ScrollListTouchTest, DraggingMovesTheContentWithThePenAndStopsAtBothEnds)
{
    CListDemoWnd demo;
    OpenRows(demo, 40);  // 960 pixels: the largest offset is 687
    Down(kX, 200);
    Move(kX, 197);  // within the drag threshold the content already follows
    EXPECT_EQ(3, list_->GetOffset());
    EXPECT_NE(QOR_LIST_DRAGGING, list_->GetState());
    Move(kX, 150);
    EXPECT_EQ(50, list_->GetOffset());
    EXPECT_EQ(QOR_LIST_DRAGGING, list_->GetState());
    Move(kX, 290);  // far down: stops at the top
    EXPECT_EQ(0, list_->GetOffset());
    Up(kX, 290);
    TickUntilIdle();
    // Strokes upwards (each one flings on after its release) end at the largest offset.
    for (int stroke = 0; stroke < 3; ++stroke) {
        Down(kX, 290);
        for (int y = 280; y >= 30; y -= 10) Move(kX, y);
        Up(kX, 30);
        TickUntilIdle();
        EXPECT_LE(list_->GetOffset(), 687);
    }
    EXPECT_EQ(687, list_->GetOffset());
    Down(kX, 200);
    Move(kX, 100);
    EXPECT_EQ(687, list_->GetOffset());
    Up(kX, 100);
    TickUntilIdle();
    EXPECT_EQ(687, list_->GetOffset());
    EXPECT_TRUE(demo.commands.empty());
    demo.Destroy();

    // Content shorter than the area does not move at all.
    CListDemoWnd small;
    AddRows(small.list, 3);
    Open(small);
    hwnd_ = small.GetHwnd();
    list_ = &small.list;
    Down(kX, 100);
    Move(kX, 40);
    EXPECT_EQ(0, list_->GetOffset());
    Up(kX, 40);
    small.Destroy();
}

TEST_F(ScrollListTouchTest, AFlickScrollsOnWithInertiaAndStops)
{
    CListDemoWnd demo;
    OpenRows(demo, 40);
    Down(kX, 250);
    Move(kX, 230);
    Move(kX, 190);
    const int dragged = list_->GetOffset();
    EXPECT_EQ(60, dragged);
    Up(kX, 190);
    ASSERT_EQ(QOR_LIST_INERTIA, list_->GetState());
    EXPECT_LT(list_->GetSpeed(), -0.1);
    EXPECT_GE(list_->GetSpeed(), -1000.0);
    Tick();
    EXPECT_GT(list_->GetOffset(), dragged);  // moves on after the pen left
    const int ticks = TickUntilIdle();
    EXPECT_LT(ticks, 2000);
    EXPECT_EQ(QOR_LIST_IDLE, list_->GetState());
    EXPECT_EQ(0.0, list_->GetSpeed());
    const int rest = list_->GetOffset();
    Tick();
    EXPECT_EQ(rest, list_->GetOffset());
    EXPECT_TRUE(demo.commands.empty());  // a fling chooses nothing
}

// Inertia moves once per change of the integer speed: from 20 pixels per tick that is
// 19 + 18 + ... + 1 pixels, and then it stops.
TEST_F(ScrollListTouchTest, InertiaMovesByTheIntegerSpeedAndDecays)
{
    CListDemoWnd demo;
    OpenRows(demo, 40);
    list_->ScrollTo(400, TRUE);
    struct Case {
        double speed;
        int moved;
    } cases[] = {{-20.0, 190}, {15.0, -105}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        const int start = list_->GetOffset();
        list_->m_lastStep = 0;
        list_->m_speed = c.speed;
        list_->m_state = QOR_LIST_INERTIA;
        const int ticks = TickUntilIdle();
        EXPECT_EQ(start + c.moved, list_->GetOffset());
        EXPECT_GT(ticks, 50);  // friction 1/30 per tick
        EXPECT_LT(ticks, 600);
    }
    // At the top the speed is gone at once.
    list_->ScrollTo(10, TRUE);
    list_->m_lastStep = 0;
    list_->m_speed = 30.0;
    list_->m_state = QOR_LIST_INERTIA;
    Tick();
    EXPECT_EQ(0, list_->GetOffset());
    EXPECT_EQ(0.0, list_->GetSpeed());
    Tick();
    EXPECT_EQ(QOR_LIST_IDLE, list_->GetState());
}

TEST_F(ScrollListTouchTest, TapsChooseTheTappedRow)
{
    CListDemoWnd demo;
    Start("qvga");
    demo.list.AddItem(u"Call", 201, 0, 0, FALSE);
    demo.list.AddHeading(u"Heading");
    demo.list.AddItem(u"Off", 203, QOR_ITEM_DISABLED, 0, FALSE);
    AddRows(demo.list, 5);
    Open(demo);
    hwnd_ = demo.GetHwnd();
    list_ = &demo.list;
    struct Case {
        const char* name;
        int row;
        int wobble;  // pixels the pen moves away and back before the release
        std::vector<UINT> chosen;
        int selected;
    } cases[] = {
        {"a row", 3, 0, {101}, 3},       {"a wobbling tap", 4, 4, {102}, 4}, {"a heading", 1, 0, {}, 4},
        {"a disabled row", 2, 0, {}, 4}, {"below the rows", 10, 0, {}, 4},   {"a row again", 0, 0, {201}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        demo.commands.clear();
        Down(kX, RowY(c.row));
        if (c.wobble) {
            Move(kX, RowY(c.row) + c.wobble);
            Move(kX, RowY(c.row));
        }
        Up(kX, RowY(c.row));
        Pump();
        EXPECT_EQ(c.chosen, demo.commands);
        EXPECT_EQ(c.selected, list_->GetSelection());
        EXPECT_EQ(0, list_->GetOffset());
    }
}

TEST_F(ScrollListTouchTest, ALongPressSelectsWithoutChoosing)
{
    CListDemoWnd demo;
    OpenRows(demo, 10);
    // Held: the hold timer selects the row, and the release then does nothing.
    Down(kX, RowY(2));
    Tick(IDT_QORLIST_HOLD);
    EXPECT_EQ(2, list_->GetSelection());
    EXPECT_EQ(0, list_->OnLButtonUp(POINT{kX, RowY(2)}));
    Pump();
    EXPECT_TRUE(demo.commands.empty());

    // Released after 700 ms without the hold timer's tick: no tap either.
    Down(kX, RowY(4));
    list_->m_penDownTick -= 720;  // held that long
    Up(kX, RowY(4));
    Pump();
    EXPECT_TRUE(demo.commands.empty());
    EXPECT_EQ(2, list_->GetSelection());
}

// A list that hears about touched rows, as screens open context actions from a hold.
class TouchedList : public CQorScrollList {
public:
    std::vector<QorListItem*> touched;
    void OnItemTouched(POINT, QorListItem* item) override { touched.push_back(item); }
};

TEST_F(ScrollListTouchTest, TapsAndHoldsTellTheListWhichRowWasTouched)
{
    Start("qvga");
    TouchedList list;
    list.Initialize(window_, window_, module_, 0, FALSE);
    list.SetRect(0, 0, 200, 200);
    list.AddHeading(u"Heading");
    AddRows(list, 5);
    TakeCommands(window_);
    // Tap on row 2, hold on row 4, tap on the heading.
    list.OnLButtonDown(POINT{50, 2 * 24 + 10});
    list.OnLButtonUp(POINT{50, 2 * 24 + 10});
    list.OnLButtonDown(POINT{50, 4 * 24 + 10});
    EXPECT_EQ(-1, list.OnTimer(IDT_QORLIST_HOLD));
    EXPECT_EQ(0, list.OnLButtonUp(POINT{50, 4 * 24 + 10}));
    list.OnLButtonDown(POINT{50, 10});
    list.OnLButtonUp(POINT{50, 10});
    ASSERT_EQ(3u, list.touched.size());
    EXPECT_EQ(list.GetItem(2), list.touched[0]);
    EXPECT_EQ(list.GetItem(4), list.touched[1]);
    EXPECT_EQ(list.GetItem(0), list.touched[2]);
    EXPECT_EQ(4, list.GetSelection());
    EXPECT_EQ(std::vector<UINT>{102}, TakeCommands(window_));  // only the tap on a row chose
}

TEST_F(ScrollListTouchTest, APressDuringFastInertiaOnlyStopsAndSelects)
{
    CListDemoWnd demo;
    OpenRows(demo, 40);
    struct Case {
        double speed;
        std::vector<UINT> chosen;
    } cases[] = {{3.9, {104}}, {-3.9, {104}}, {4.2, {}}, {-4.2, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        list_->ScrollTo(0, TRUE);
        list_->SetSelection(0, TRUE);
        demo.commands.clear();
        list_->m_speed = c.speed;
        list_->m_state = QOR_LIST_INERTIA;
        const bool fast = std::abs(c.speed) > 4.0;
        Down(kX, RowY(3));
        EXPECT_EQ(0.0, list_->GetSpeed());
        EXPECT_EQ(fast ? 3 : 0, list_->GetSelection());  // a fast list selects at once
        Up(kX, RowY(3));
        EXPECT_EQ(3, list_->GetSelection());
        Pump();
        EXPECT_EQ(c.chosen, demo.commands);
        EXPECT_EQ(QOR_LIST_IDLE, list_->GetState());
    }
}

TEST_F(ScrollListTouchTest, AnimatedScrollingEndsExactlyOnTheTarget)
{
    CListDemoWnd demo;
    OpenRows(demo, 40);
    struct Case {
        int from, to;
    } cases[] = {{0, 300}, {300, 7}, {100, 101}, {687, 687}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        list_->ScrollTo(c.from, TRUE);
        list_->ScrollTo(c.to, FALSE);
        ASSERT_EQ(QOR_LIST_ANIMATING, list_->GetState());
        std::vector<int> steps;
        int last = list_->GetOffset();
        while (list_->GetState() == QOR_LIST_ANIMATING && steps.size() < 500) {
            Tick();
            steps.push_back(std::abs(list_->GetOffset() - last));
            last = list_->GetOffset();
        }
        EXPECT_EQ(c.to, list_->GetOffset());
        ASSERT_FALSE(steps.empty());
        if (c.from == 0 && c.to == 300) {
            EXPECT_EQ(4, steps[0]);
            // Growing in the first third, never shrinking below a pixel at the end.
            int done = 0;
            for (size_t i = 1; i < steps.size(); ++i) {
                done += steps[i - 1];
                if (done < 100) {
                    EXPECT_GE(steps[i], steps[i - 1]);
                }
                EXPECT_GE(steps[i], 1);
            }
            EXPECT_GT(*std::max_element(steps.begin(), steps.end()), 4);
        }
        if (c.from == c.to) {
            EXPECT_EQ(1u, steps.size());  // at the target already: one tick
        }
    }
    // A target beyond the end is limited to the end.
    list_->ScrollTo(0, TRUE);
    list_->ScrollTo(5000, FALSE);
    TickUntilIdle();
    EXPECT_EQ(687, list_->GetOffset());
}

TEST_F(ScrollListTouchTest, ArrowsPageByHalfTheArea)
{
    CListDemoWnd demo;
    OpenRows(demo, 40);
    const int arrowX = 223, upY = kTop + 10, downY = kTop + kArea - 10;
    Down(arrowX, upY);  // at the top: nothing
    Up(arrowX, upY);
    EXPECT_EQ(QOR_LIST_IDLE, list_->GetState());
    Down(arrowX, downY);
    EXPECT_EQ(1, list_->OnLButtonUp(POINT{arrowX, downY}));
    TickUntilIdle();
    EXPECT_EQ(kArea / 2, list_->GetOffset());
    Down(arrowX, upY);
    Up(arrowX, upY);
    TickUntilIdle();
    EXPECT_EQ(0, list_->GetOffset());
    // A press on an arrow released elsewhere does nothing.
    Down(arrowX, downY);
    EXPECT_EQ(0, list_->OnLButtonUp(POINT{kX, downY}));
    EXPECT_EQ(QOR_LIST_IDLE, list_->GetState());
    // Outside the list the press is not the list's.
    EXPECT_EQ(0, list_->OnLButtonDown(POINT{2, 2}));
    EXPECT_EQ(0, list_->OnMouseMove(POINT{3, 3}));
    EXPECT_EQ(0, list_->OnLButtonUp(POINT{3, 3}));
}

TEST_F(ScrollListTouchTest, TheScrollBarJumpsAndFollowsThePen)
{
    CListDemoWnd demo;
    OpenRows(demo, 40);  // 960 pixels; the track runs from y = 45 to y = 272
    const int barX = 223, upBottom = kTop + 23, downTop = kTop + kArea - 23;
    // A press in the track jumps to the same share of the content.
    const int y = upBottom + (downTop - upBottom) / 4;
    Down(barX, y);
    EXPECT_EQ((y - upBottom) * 960 / (downTop - upBottom), list_->GetOffset());
    // Dragging follows the pen, and past either end of the track stops at an end of the content.
    Move(barX, downTop + 5);
    EXPECT_EQ(687, list_->GetOffset());
    const int half = (downTop - upBottom) / 2;
    Move(barX, upBottom + half);
    EXPECT_EQ(half * 960 / (downTop - upBottom), list_->GetOffset());
    Move(barX, kTop + 2);
    EXPECT_EQ(0, list_->GetOffset());
    EXPECT_EQ(0, list_->OnLButtonUp(POINT{barX, kTop + 2}));
    EXPECT_EQ(QOR_LIST_IDLE, list_->GetState());
    EXPECT_TRUE(demo.commands.empty());
}

TEST_F(ScrollListTouchTest, KeysMoveTheSelectionAndScrollItIntoView)
{
    CListDemoWnd demo;
    OpenRows(demo, 40);
    auto key = [&](UINT vk) { return SendMessageW(hwnd_, WM_KEYDOWN, vk, 0); };
    list_->SetSelection(0, TRUE);
    EXPECT_EQ(1, key(VK_UP));  // first row, no wrap: stays
    EXPECT_EQ(0, list_->GetSelection());
    // Moving down past the visible rows scrolls: a key after a pause animates...
    for (int i = 0; i < 11; ++i) key(VK_DOWN);
    EXPECT_EQ(11, list_->GetSelection());
    list_->ScrollTo(0, TRUE);
    list_->m_lastKeyTick = GetTickCount() - 1000;
    EXPECT_EQ(1, key(VK_DOWN));
    EXPECT_EQ(12, list_->GetSelection());
    EXPECT_EQ(QOR_LIST_ANIMATING, list_->GetState());
    TickUntilIdle();
    const int top = 12 * 24;
    EXPECT_LE(list_->GetOffset(), top);
    EXPECT_GE(list_->GetOffset() + kArea, top + 24);
    // ...while held keys (less than 300 ms apart) scroll at once.
    list_->m_lastKeyTick = GetTickCount();
    for (int i = 0; i < 15; ++i) key(VK_DOWN);
    EXPECT_EQ(27, list_->GetSelection());
    EXPECT_NE(QOR_LIST_ANIMATING, list_->GetState());
    EXPECT_LE(list_->GetOffset(), 27 * 24);
    EXPECT_GE(list_->GetOffset() + kArea, 28 * 24);
    // Paging: right goes to the row at the bottom edge, left to the one above the top.
    const int offset = list_->GetOffset();
    key(VK_RIGHT);
    EXPECT_EQ((offset + kArea) / 24, list_->GetSelection());
    // Return chooses; other keys are not the list's; a hidden selection takes no keys.
    EXPECT_EQ(1, key(VK_RETURN));
    Pump();
    EXPECT_EQ(std::vector<UINT>{UINT(101 + list_->GetSelection())}, demo.commands);
    EXPECT_EQ(-1, list_->OnKeyDown('A'));
    list_->SetSelection(list_->GetSelection(), FALSE);
    EXPECT_EQ(0, list_->OnKeyDown(VK_DOWN));
}

TEST_F(ScrollListTouchTest, WrappingKeysGoRoundTheEnds)
{
    Start("qvga");
    struct Case {
        UINT style;
        UINT key;
        int from, to;
    } cases[] = {
        {0, VK_UP, 1, 1},    {QOR_LIST_WRAP, VK_UP, 1, 4}, {0, VK_DOWN, 4, 4}, {QOR_LIST_WRAP, VK_DOWN, 4, 1},
        {0, VK_LEFT, 3, 1},   // the offset is 0: the first selectable row
        {0, VK_RIGHT, 1, 4},  // everything fits: the last selectable row
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.style << " " << c.key << " " << c.from);
        CQorScrollList list;
        list.Initialize(window_, window_, module_, c.style, FALSE);
        list.SetRect(0, 0, 200, 200);
        list.AddHeading(u"Top");
        AddRows(list, 3);
        list.AddItem(u"Last", 9, 0, 0, FALSE);
        list.AddSeparator();
        ASSERT_EQ(S_OK, list.SetSelection(c.from, TRUE));
        EXPECT_EQ(1, list.OnKeyDown(c.key));
        EXPECT_EQ(c.to, list.GetSelection());
    }
}

// Real pen input from the device: a tap chooses, a drag scrolls.
TEST_F(ScrollListTouchTest, ThroughTheDevicePen)
{
    CListDemoWnd demo;
    OpenRows(demo, 40);
    ASSERT_TRUE(plat::InjectTap(kX, RowY(5)));
    Pump();
    EXPECT_EQ(std::vector<UINT>{106}, demo.commands);
    EXPECT_EQ(5, list_->GetSelection());
    ASSERT_TRUE(plat::InjectPen(plat::PenAction::Down, kX, 250));
    for (int y = 240; y >= 100; y -= 20) ASSERT_TRUE(plat::InjectPen(plat::PenAction::Move, kX, y));
    Pump();
    EXPECT_GE(list_->GetOffset(), 150);
    ASSERT_TRUE(plat::InjectPen(plat::PenAction::Up, kX, 100));
    ASSERT_TRUE(plat::testing::PumpUntil([&] { return list_->GetState() == QOR_LIST_IDLE; }));  // the fling ran out
    EXPECT_EQ(std::vector<UINT>{106}, demo.commands);
}

}  // namespace
