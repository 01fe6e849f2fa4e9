// The scroll list's items from string resources, item offsets and immediate repaints.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "ListTest.h"

namespace {

class ScrollListExtrasTest : public listtest::ListTest {};

// Counts the WM_PAINT messages that CountingProc handles; the test sets it to 0 just before the
// call it measures.
int g_paints = 0;
LRESULT CALLBACK CountingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // BeginPaint validates the update region. Without it Windows would keep sending WM_PAINT and
    // the count would mean nothing.
    if (msg == WM_PAINT) {
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        ++g_paints;
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

TEST_F(ScrollListExtrasTest, AddItemFromResourceTakesTheStringOrRefuses)
{
    Start("qvga");
    CQorScrollList list;
    // The first number is the string's id and the one after the module is the command id; flags
    // and user value follow.
    ASSERT_EQ(S_OK, list.AddItemFromResource(191, module_, 32778, 0, 7, FALSE));
    ASSERT_EQ(S_OK, list.AddItemFromResource(193, module_, 32779, QOR_ITEM_ICON0, 0, FALSE));
    ASSERT_EQ(2, list.GetCount());
    EXPECT_EQ(u"Options", std::u16string(list.GetItem(0)->text));
    EXPECT_EQ(32778u, list.GetItem(0)->commandId);
    EXPECT_EQ(7u, list.GetItem(0)->userValue);
    EXPECT_EQ(u"Help", std::u16string(list.GetItem(1)->text));
    EXPECT_EQ(UINT(QOR_ITEM_ICON0), list.GetItem(1)->flags);

    EXPECT_EQ(E_INVALIDARG, list.AddItemFromResource(999, module_, 1, 0, 0, FALSE));  // no such string
    EXPECT_EQ(E_INVALIDARG, list.AddItemFromResource(120, module_, 1, 0, 0, FALSE));  // an empty one
    EXPECT_EQ(E_INVALIDARG, list.AddItemFromResource(191, nullptr, 1, 0, 0, FALSE));
    // None of the refused calls left a row behind, so the next item lands at index 2.
    EXPECT_EQ(2, list.GetCount());

    // The text is cut to 255 characters, as the resource buffer holds.
    ASSERT_EQ(S_OK, list.AddItemFromResource(300, module_, 1, 0, 0, FALSE));
    EXPECT_EQ(255u, std::u16string(list.GetItem(2)->text).size());
}

TEST_F(ScrollListExtrasTest, GetItemTopAtCountsTheRowsAbove)
{
    Start("qvga");
    CQorScrollList list;
    listtest::AddRows(list, 3);
    list.AddSeparator();
    // The row after the separator has index 4: 3 * 24 + 1 = 73. Index 5 equals the count and is
    // refused.
    listtest::AddRows(list, 1, 4);
    EXPECT_EQ(0, list.GetItemTopAt(0));
    EXPECT_EQ(48, list.GetItemTopAt(2));  // rows of I*3/4 = 24
    EXPECT_EQ(73, list.GetItemTopAt(4));  // after a 1-pixel separator
    EXPECT_EQ(-1, list.GetItemTopAt(5));
    EXPECT_EQ(-1, list.GetItemTopAt(-1));
}

TEST_F(ScrollListExtrasTest, InvalidatePaintsTheHostAtOnce)
{
    Start("qvga");
    WNDCLASSW wc{};
    wc.lpfnWndProc = CountingProc;
    wc.lpszClassName = u"CountingHost";
    ASSERT_NE(0, RegisterClassW(&wc));
    HWND host =
        CreateWindowExW(0, u"CountingHost", u"Host", WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, host);
    // Handles the paint that creating a visible window causes, so that it is not counted below.
    Pump();
    CQorScrollList list;
    list.Initialize(host, host, module_, 0, FALSE);
    list.SetRect(10, 10, 100, 100);
    // Reset after the setup calls, so only Invalidate can raise it. No messages are pumped before
    // the check: a paint left in the queue would give 0.
    g_paints = 0;
    list.Invalidate();
    EXPECT_EQ(1, g_paints);  // painted before Invalidate returned
    // The window goes first, because a class cannot be unregistered while a window of it exists.
    DestroyWindow(host);
    UnregisterClassW(u"CountingHost", nullptr);
}

}  // namespace
