// The scroll list's items, layout, choices and drawing: the model on its own, and list screens
// at both resolutions against golden images.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "ListTest.h"
#include "QorDraw.h"
#include "geometry.h"

namespace {

using listtest::AddRows;
using skinscreen::As565;

class ScrollListTest : public listtest::ListTest {};

// Counts the calls of CountDelete across lists, so a test that checks it sets it to 0 first.
int g_deleted = 0;
// Frees the data as an int, so custom rows that use this callback must be given a pointer from new
// int.
void CountDelete(void* data)
{
    ++g_deleted;
    delete static_cast<int*>(data);
}

// What the list passed to the draw callback for one row: its rectangle, before RecordDraw shifts
// its own copy, and the selected flag.
struct DrawnRow {
    RECT rect;
    int selected;
};
// Grows with each callback; tests clear it before a Draw whose rows they check.
std::vector<DrawnRow> g_drawn;
// Stands in for a screen's own row drawing. The user pointer given to SetDrawCallback comes back
// here and is read as the text, so it must point to a terminated string that outlives the list.
void RecordDraw(CQorBitmap* buffer, const RECT& rect, QorListItem* item, int selected, void* user)
{
    g_drawn.push_back({rect, selected});
    RECT r = rect;
    r.left += 2;
    QorDrawText(buffer->m_hDC, static_cast<const WCHAR*>(user), &r, DT_NOPREFIX | DT_VCENTER, nullptr,
                RGB(0xFF, 0xE0, 0x40), TRANSPARENT);
}

TEST_F(ScrollListTest, AddingItemsRefusesEmptyTextsAndKeepsSortOrder)
{
    Start("qvga");
    CQorScrollList list;
    EXPECT_EQ(E_INVALIDARG, list.AddItem(nullptr, 1, 0, 0, FALSE));
    EXPECT_EQ(E_INVALIDARG, list.AddItem(u"", 1, 0, 0, FALSE));
    EXPECT_EQ(E_INVALIDARG, list.AddHeading(u""));
    EXPECT_EQ(0, list.GetCount());

    // The last argument TRUE asks for the sorted place; the names are added out of order so that
    // plain appending would fail the check.
    for (const char16_t* name : {u"delta", u"Alpha", u"charlie", u"Bravo"})
        ASSERT_EQ(S_OK, list.AddItem(name, 1, 0, 0, TRUE));
    const char16_t* sorted[] = {u"Alpha", u"Bravo", u"charlie", u"delta"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(std::u16string(sorted[i]), std::u16string(list.GetItem(i)->text));

    // Rows are I*3/4 high, separators 1 pixel on a low-resolution screen.
    ASSERT_EQ(S_OK, list.AddSeparator());
    ASSERT_EQ(S_OK, list.AddHeading(u"More"));
    EXPECT_EQ(24, list.GetItem(0)->height);
    EXPECT_EQ(1, list.GetItem(4)->height);
    EXPECT_EQ(QOR_ITEM_HEADING, list.GetItem(5)->type);
    // 96 for the items, 1 for the separator and 24 for the heading: 121.
    EXPECT_EQ(4 * 24 + 1 + 24, list.GetTotalHeight());

    // Custom rows need user data and a delete callback, which frees the data with the list.
    int kept = 1;  // refused: the caller keeps its data
    EXPECT_EQ(E_INVALIDARG, list.AddCustomItem(&kept, 7, 0, 0));
    g_deleted = 0;
    list.SetDeleteCallback(CountDelete);
    EXPECT_EQ(E_INVALIDARG, list.AddCustomItem(nullptr, 7, 0, 0));
    ASSERT_EQ(S_OK, list.AddCustomItem(new int(2), 7, 0, 0));
    ASSERT_EQ(S_OK, list.AddCustomItem(new int(3), 8, 0, 0));
    EXPECT_EQ(S_OK, list.DeleteAllItems());
    // Eight rows were deleted but only the two custom ones reached the callback; text rows, the
    // heading and the separator do not call it.
    EXPECT_EQ(2, g_deleted);
    EXPECT_EQ(0, list.GetCount());
    EXPECT_EQ(0, list.GetTotalHeight());
}

TEST_F(ScrollListTest, SelectionSkipsWhatCannotBeChosen)
{
    Start("qvga");
    // SetSelection looks forward from the row asked for until it finds one that can be chosen. The
    // rows below are 0 heading, 1 One, 2 heading, 3 disabled, 4 Two and 5 separator.
    struct Case {
        const char* name;
        UINT style;
        int from;
        HRESULT result;
        int selected;
    } cases[] = {
        {"at a selectable row", 0, 1, S_OK, 1},
        {"past a heading", 0, 2, S_OK, 4},  // 2 heading, 3 disabled
        {"past the end without wrapping", 0, 5, E_INVALIDARG, 0},
        {"past the end with wrapping", QOR_LIST_WRAP, 5, S_OK, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CQorScrollList list;
        list.Initialize(window_, window_, module_, c.style, FALSE);
        list.AddHeading(u"Top");
        list.AddItem(u"One", 11, 0, 0, FALSE);
        list.AddHeading(u"Middle");
        list.AddItem(u"Off", 13, QOR_ITEM_DISABLED, 0, FALSE);
        list.AddItem(u"Two", 14, 0, 0, FALSE);
        list.AddSeparator();
        EXPECT_EQ(c.result, list.SetSelection(c.from, TRUE));
        EXPECT_EQ(c.selected, list.GetSelection());
    }
    // An empty list and a list with no row to choose fail with different codes.
    CQorScrollList empty;
    EXPECT_EQ(E_FAIL, empty.SetSelection(0, TRUE));
    CQorScrollList none;
    none.AddHeading(u"Only headings");
    none.AddSeparator();
    EXPECT_EQ(E_INVALIDARG, none.SetSelection(0, TRUE));
    EXPECT_EQ(0, none.ChooseItem(0));
}

TEST_F(ScrollListTest, ChoosingPostsTheCommandOfSelectableItemsOnly)
{
    Start("qvga");
    CQorScrollList list;
    list.Initialize(window_, window_, module_, 0, FALSE);
    list.AddItem(u"Call", 5001, 0, 0, FALSE);
    list.AddItem(u"Blocked", 5002, QOR_ITEM_DISABLED, 0, FALSE);
    list.AddHeading(u"Heading");
    // Drops any command already waiting, so that the emptiness checked below is due to the refused
    // choices alone.
    TakeCommands(window_);
    // In turn a disabled row, a heading, an index equal to the count and a negative one: each
    // answers 0 and posts nothing.
    EXPECT_EQ(0, list.ChooseItem(1));
    EXPECT_EQ(0, list.ChooseItem(2));
    EXPECT_EQ(0, list.ChooseItem(3));
    EXPECT_EQ(0, list.ChooseItem(-1));
    EXPECT_TRUE(TakeCommands(window_).empty());
    EXPECT_EQ(1, list.ChooseItem(0));
    EXPECT_EQ(std::vector<UINT>{5001}, TakeCommands(window_));
}

TEST_F(ScrollListTest, HitTestAndDeletingKeepTheSelectionOnARealRow)
{
    Start("qvga");
    CQorScrollList list;
    list.Initialize(window_, window_, module_, 0, FALSE);
    // The area is 100 high but the rows fill only 72. So 73 is inside the list yet below the rows,
    // and 101 is outside it.
    list.SetRect(0, 0, 200, 100);
    AddRows(list, 3);
    // Rows span 0-24, 24-48, 48-72: a boundary belongs to the upper row.
    EXPECT_EQ(0, list.HitTest(0));
    EXPECT_EQ(0, list.HitTest(24));
    EXPECT_EQ(1, list.HitTest(25));
    EXPECT_EQ(2, list.HitTest(72));
    EXPECT_EQ(-1, list.HitTest(73));
    EXPECT_EQ(-1, list.HitTest(-1));
    EXPECT_EQ(-1, list.HitTest(101));

    ASSERT_EQ(S_OK, list.SetSelection(2, TRUE));
    // The selected last row goes, so the selection moves to the row before it.
    EXPECT_EQ(S_OK, list.DeleteItem(2));
    EXPECT_EQ(1, list.GetSelection());
    // A row above the selected one goes. The index drops from 1 to 0 so that the selection stays
    // on the same row, which the text check confirms.
    EXPECT_EQ(S_OK, list.DeleteItem(0));
    EXPECT_EQ(0, list.GetSelection());
    EXPECT_EQ(std::u16string(u"Row 2"), std::u16string(list.GetItem(0)->text));
    EXPECT_EQ(S_OK, list.DeleteItem(0));
    // With no rows left the selection rests at 0, which is then no valid row; callers must look at
    // the count as well.
    EXPECT_EQ(0, list.GetSelection());
    EXPECT_EQ(0, list.GetCount());
    EXPECT_EQ(E_OUTOFMEMORY, list.DeleteItem(0));
}

TEST_F(ScrollListTest, LayoutGivesTheScrollColumnTheStripCell)
{
    Start("qvga");
    // The column is as wide as one strip cell, 23 pixels, or 8 when no strip is set: 210 - 23 =
    // 187 and 210 - 8 = 202. The arrow cells are squares of that size at the top and bottom of the
    // column.
    struct Case {
        UINT style;
        bool strip;
        RECT items, up, down;
    } cases[] = {
        {0, true, {10, 20, 210, 220}, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {QOR_LIST_ARROWS, true, {10, 20, 187, 220}, {187, 20, 210, 43}, {187, 197, 210, 220}},
        {QOR_LIST_SCROLLBAR, false, {10, 20, 202, 220}, {202, 20, 210, 28}, {202, 212, 210, 220}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        CQorScrollList list;
        // The strip's id is set before LoadImages, which loads it, and the rectangle is set after
        // that, when the cell size is known.
        if (c.strip) list.SetIconStripImage(144);
        list.Initialize(window_, window_, module_, c.style, FALSE);
        ASSERT_EQ(S_OK, list.LoadImages(window_, module_));
        // The arguments are left, top, width and height, so the right edge is 10 + 200 = 210 and
        // the bottom 20 + 200 = 220.
        EXPECT_EQ(1, list.SetRect(10, 20, 200, 200));
        EXPECT_EQ(c.items, list.m_rcItems);
        EXPECT_EQ(c.up, list.m_rcUp);
        EXPECT_EQ(c.down, list.m_rcDown);
    }
    // A missing picture is reported.
    CQorScrollList broken;
    broken.SetIconStripImage(9999);
    EXPECT_TRUE(FAILED(broken.LoadImages(window_, module_)));
}

// Drawing into a plain bitmap: what a row shows and where its content starts.
TEST_F(ScrollListTest, RowsDrawTheirColoursAndShiftForIcons)
{
    Start("qvga");
    // The scheme is a global that GetSchemeColor and GetSchemeImageId depend on, so it is set
    // before the lists below ask for their colours and pictures.
    QorColorScheme = 4;  // Purple
    CQorBitmap target;
    HDC screen = GetDC(nullptr);
    ASSERT_EQ(S_OK, target.CreateSized(screen, 200, 120, FALSE, TRUE, FALSE, 0));
    ReleaseDC(nullptr, screen);
    const RECT all{0, 0, 200, 120};
    // Counts the pixels of exactly this colour. The colour goes through As565 first, because the
    // bitmap gives back reduced colours and an unreduced one might match nothing. Right and bottom
    // edges are excluded, so the whole bitmap has 200 * 120 = 24000 pixels.
    auto count = [&](const RECT& r, COLORREF c) {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) n += target.GetPixel(x, y) == As565(c);
        return n;
    };

    // A heading without a strip draws nothing.
    {
        CQorScrollList list;
        list.Initialize(window_, window_, module_, 0, FALSE);
        list.SetRect(0, 0, 200, 120);
        list.AddHeading(u"Nothing to see");
        // Blue is not used by the list, so a single drawn pixel would lower the count.
        target.FillRect(all, RGB(0, 0, 255));
        list.Draw(&target, all, all);
        EXPECT_EQ(200 * 120, count(all, RGB(0, 0, 255)));
    }
    // A flag-2 row keeps the accent even while selected; a disabled row is grey.
    {
        CQorScrollList list;
        // Normal, selected and accent colour, in this order. The normal white and the selected
        // yellow are far apart, so the counts below can tell which one a row used.
        list.SetColors(RGB(255, 255, 255), RGB(255, 255, 0), GetSchemeColor());
        list.Initialize(window_, window_, module_, QOR_LIST_SHOWSELECTION, FALSE);
        list.SetRect(0, 0, 200, 120);
        list.AddItem(u"Mobile", 1, QOR_ITEM_ICON0, 0, FALSE);
        list.AddItem(u"Office", 2, QOR_ITEM_DISABLED, 0, FALSE);
        list.AddItem(u"Home", 3, 0, 0, FALSE);
        list.SetSelection(0, TRUE);
        target.FillRect(all, RGB(0, 0, 0));
        list.Draw(&target, all, all);
        const RECT row0{0, 0, 200, 24}, row1{0, 24, 200, 48}, row2{0, 48, 200, 72};
        // The accent of scheme 4, written out here so that the check does not rest on
        // GetSchemeColor itself.
        EXPECT_GT(count(row0, RGB(106, 34, 139)), 0);
        EXPECT_EQ(0, count(row0, RGB(255, 255, 0)));
        EXPECT_GT(count(row1, RGB(0x7D, 0x7D, 0x7D)), 0);
        EXPECT_GT(count(row2, RGB(255, 255, 255)), 0);
        // Row 2 is not selected: no selected colour anywhere.
        EXPECT_EQ(0, count(all, RGB(255, 255, 0)));
    }
    // Under a selection bar the current value (flag 2) takes the bar's text colour, which the bar
    // is made for, and keeps its mark; off the bar it keeps the accent.
    {
        const RECT row0{0, 0, 200, 24}, row1{0, 24, 200, 48}, cell{0, 0, 23, 24};
        // Draws a fresh list whose first row has the given flags and returns the pixels of that
        // row's icon cell. The drawing stays in target, so count reads the latest call's result.
        auto draw = [&](UINT firstFlags) {
            CQorScrollList list;
            list.SetColors(RGB(255, 255, 255), RGB(255, 255, 0), GetSchemeColor());
            list.SetIconStripImage(GetSchemeImageId(144));
            list.SetSelectionImage(GetSchemeImageId(146));
            list.Initialize(window_, window_, module_, QOR_LIST_SHOWSELECTION, FALSE);
            EXPECT_EQ(S_OK, list.LoadImages(window_, module_));
            list.SetRect(0, 0, 200, 120);
            list.AddItem(u"Normal", 1, firstFlags, 0, FALSE);
            // This row and the next have icons in every call, so the icon column exists even when
            // the first row has no flag. The text then starts at the same place and the two
            // drawings can be compared.
            list.AddItem(u"Silent", 2, QOR_ITEM_ICON0, 0, FALSE);
            list.AddItem(u"Loud", 3, QOR_ITEM_ICON1, 0, FALSE);
            list.SetSelection(0, TRUE);
            target.FillRect(all, RGB(0, 0, 0));
            list.Draw(&target, all, all);
            std::vector<COLORREF> mark;
            for (int y = cell.top; y < cell.bottom; ++y)
                for (int x = cell.left; x < cell.right; ++x) mark.push_back(target.GetPixel(x, y));
            return mark;
        };
        const std::vector<COLORREF> marked = draw(QOR_ITEM_ICON0);
        // These counts belong to the drawing with the flag and must come before the next call of
        // draw, which paints over target.
        EXPECT_GT(count(row0, RGB(255, 255, 0)), 0);
        EXPECT_GT(count(row1, GetSchemeColor()), 0);
        EXPECT_EQ(0, count(row1, RGB(255, 255, 0)));
        // Both cells have the bar behind them, so a difference can only come from the mark.
        EXPECT_NE(marked, draw(0)) << "the current value lost its mark on the bar";
    }
    // Owner-drawn rows start one icon cell in once any row has an icon.
    {
        CQorScrollList list;
        list.SetIconStripImage(144);
        list.Initialize(window_, window_, module_, 0, FALSE);
        ASSERT_EQ(S_OK, list.LoadImages(window_, module_));
        list.SetRect(0, 0, 200, 120);
        // The delete callback has to be set before AddCustomItem, which refuses the row without
        // one.
        list.SetDeleteCallback(CountDelete);
        list.SetDrawCallback(RecordDraw, (void*)u"Custom");
        list.AddCustomItem(new int(0), 1, 0, 0);
        g_drawn.clear();
        list.Draw(&target, all, all);
        ASSERT_EQ(1u, g_drawn.size());
        EXPECT_EQ(0, g_drawn[0].rect.left);
        // Row 0 is reported as selected although nothing selected it, since the selection starts
        // at 0.
        EXPECT_EQ(1, g_drawn[0].selected);
        list.AddItem(u"Starred", 2, QOR_ITEM_ICON1, 0, FALSE);
        g_drawn.clear();
        list.Draw(&target, all, all);
        // Still one record: the text row is drawn by the list itself and does not reach the
        // callback.
        ASSERT_EQ(1u, g_drawn.size());
        // The width of one strip cell, although the custom row has no icon of its own.
        EXPECT_EQ(23, g_drawn[0].rect.left);
        // Nothing is drawn for a dirty rectangle outside the list.
        g_drawn.clear();
        // The last argument is the dirty rectangle; this one lies wholly outside the bitmap.
        list.Draw(&target, all, RECT{300, 300, 310, 310});
        EXPECT_TRUE(g_drawn.empty());
    }
}

// Content exactly as tall as the area, and a list only two cells high: the thumb and a press in
// the (empty) track stay safe.
TEST_F(ScrollListTest, ScrollBarOfContentThatCannotScroll)
{
    Start("qvga");
    CQorBitmap target;
    HDC screen = GetDC(nullptr);
    ASSERT_EQ(S_OK, target.CreateSized(screen, 200, 100, FALSE, TRUE, FALSE, 0));
    ReleaseDC(nullptr, screen);
    const RECT all{0, 0, 200, 100};
    {
        CQorScrollList list;
        list.SetIconStripImage(144);
        list.Initialize(window_, window_, module_, QOR_LIST_ARROWS | QOR_LIST_SCROLLBAR, FALSE);
        ASSERT_EQ(S_OK, list.LoadImages(window_, module_));
        // Four rows of 24 fill the 96 pixels exactly, so the scroll range is 0.
        list.SetRect(0, 0, 200, 96);
        AddRows(list, 4);  // 96 pixels
        list.Draw(&target, all, all);
        // The thumb starts right below the upper arrow cell, which is 23 high.
        EXPECT_EQ(23, list.m_rcThumb.top);
        // x = 190 is inside the column, which runs from 177 to 200, and y = 60 is in the track
        // between 23 and 73. The list takes the press but has nowhere to scroll.
        EXPECT_EQ(1, list.OnLButtonDown(POINT{190, 60}));
        EXPECT_EQ(0, list.GetOffset());
    }
    {
        CQorScrollList list;
        list.SetIconStripImage(144);
        list.Initialize(window_, window_, module_, QOR_LIST_SCROLLBAR, FALSE);
        ASSERT_EQ(S_OK, list.LoadImages(window_, module_));
        // The two arrow cells of 23 use up all 46 pixels, so the track has no height and a share
        // of it cannot be worked out by dividing. The ten rows are 240 high, so unlike above the
        // content does exceed the area.
        list.SetRect(0, 0, 200, 46);
        AddRows(list, 10);
        list.Draw(&target, all, all);
        // y = 23 is where the two arrow cells meet. The press and the move must both be taken, and
        // the offset must stay within its limit.
        EXPECT_EQ(1, list.OnLButtonDown(POINT{190, 23}));
        EXPECT_EQ(1, list.OnMouseMove(POINT{190, 30}));
        EXPECT_LE(list.GetOffset(), list.MaxOffset());
    }
}

// The rows of the golden screens: headings, icons of both kinds, a disabled row, separators, an
// owner-drawn row and enough plain rows to scroll.
void FillGoldenList(CQorScrollList& list)
{
    // Both callbacks come before the rows, because AddCustomItem needs the delete callback. The
    // texts are literals, so the pointer passed for drawing stays valid as long as any list.
    list.SetDeleteCallback(CountDelete);
    list.SetDrawCallback(RecordDraw, (void*)u"Owner-drawn row");
    list.AddHeading(u"Favourites");
    list.AddItem(u"Voicemail", 1, QOR_ITEM_ICON1, 0, FALSE);
    list.AddItem(u"Mobile (current)", 2, QOR_ITEM_ICON0, 0, FALSE);
    list.AddItem(u"Office", 3, 0, 0, FALSE);
    list.AddSeparator();
    list.AddItem(u"Unavailable", 4, QOR_ITEM_DISABLED, 0, FALSE);
    list.AddCustomItem(new int(0), 5, 0, 0);
    list.AddHeading(u"A heading long enough to be shortened with dots");
    AddRows(list, 10);
    // Row 3 is "Office", a plain row that can be chosen, so the selection stays exactly there.
    list.SetSelection(3, TRUE);
}

TEST_F(ScrollListTest, ListScreensAtBothResolutions)
{
    for (const char* screen : {"qvga", "vga"}) {
        SCOPED_TRACE(screen);
        Start(screen);
        // Set here because the scheme is a global and another test uses a different one; the
        // golden images depend on it.
        QorColorScheme = 1;  // Blue
        CListDemoWnd demo;
        // The rows are added before the window opens, so the first picture already shows them.
        FillGoldenList(demo.list);
        Open(demo);
        EXPECT_TRUE(ScreenMatchesGolden(std::string("framework/tests/golden/scrolllist_top_") + screen + ".png"));
        // Scrolled to the end: the arrows and thumb change, the last row is at the bottom.
        demo.list.ScrollTo(demo.list.GetTotalHeight(), TRUE);
        EXPECT_EQ(demo.list.MaxOffset(), demo.list.GetOffset());
        // Makes sure that the rows overflow the area at this resolution; otherwise the second
        // image would show the same position as the first.
        EXPECT_GT(demo.list.GetOffset(), 0);
        // Requests a full repaint and lets Pump carry it out before the screen is compared.
        InvalidateRect(demo.GetHwnd(), nullptr, FALSE);
        Pump();
        EXPECT_TRUE(ScreenMatchesGolden(std::string("framework/tests/golden/scrolllist_end_") + screen + ".png"));
        // The window is destroyed and its last messages handled while demo still exists, before
        // the next round starts another screen.
        demo.Destroy();
        Pump();
    }
}

}  // namespace
