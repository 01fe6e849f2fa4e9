// The favourites view inside the main window: the grid's geometry, the sets read from and saved
// to the registry, placement, smart arrange, drops, removal, the pen, the keys and the menu, and
// the screens it draws.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ContactsWindowTest.h"
#include "DlgSelectContact.h"
#include "FavoriteRecord.h"
#include "FavoriteValues.h"
#include "FavoriteTile.h"
#include "FavoritesView.h"
#include "golden.h"
#include "registry_values.h"
#include "test_contacts.h"

namespace {

using contactstest::FavoriteBytes;
using contactstest::FavoriteName;

using contactstest::ContactsWindowTest;
using plat::testing::RegistryData;

// Shared fixture of the view's tests. A test makes contacts and stores records first and calls
// Start after that, because the sets are read from the registry when the window starts. From then
// on it drives the view with messages or direct calls, and checks the tiles, the grid and the
// registry.
class FavoritesViewTest : public ContactsWindowTest {
protected:
    // The cast is unchecked, so this holds only after Start and while the favourites view is the
    // window's current view.
    CFavoritesView& View() { return *static_cast<CFavoritesView*>(window_->CurrentView()); }

    // Sample contacts made before the window starts.
    LONG Contact(const std::u16string& first, const std::u16string& last)
    {
        const LONG oid = maker_.Add(first, last, u"");
        // EXPECT rather than ASSERT, since ASSERT needs a function returning void. A failed add is
        // reported and the test goes on with the bad oid.
        EXPECT_GT(oid, 0);
        return oid;
    }
    // Stores a favourite by hand, as the registry holds it.
    void Store(int set, LONG oid, int column, int row)
    {
        // A failed ASSERT leaves only this helper, not the calling test, which runs on without the
        // record.
        ASSERT_TRUE(plat::testing::SetRegistryData(FavoriteSetKey(set), FavoriteName(oid).c_str(),
                                                   FavoriteBytes(oid, column, row)));
    }
    // The oid at a cell of a set's grid, -1 when empty.
    LONG OidAt(int set, int column, int row)
    {
        // The grid is indexed by row first and holds positions in the set's tile list, with a
        // negative number for an empty cell. An index that leads to no tile gives -2, so a grid
        // out of step with its list is not mistaken for an empty cell.
        const int index = View().Grid(set)[row][column];
        if (index < 0) return -1;
        auto* tile = static_cast<CFavoriteTile*>(View().Tiles(set).GetAt(index));
        return tile ? tile->Oid() : -2;
    }
    POINT CellCentre(int column, int row)
    {
        // The midpoint in whole pixels. The first cell {4, 42, 59, 97} gives (31, 69), well inside
        // the tile, so a small rounding does not matter.
        const RECT r = View().CellRect(column, row);
        return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    void Drag(POINT from, POINT to)
    {
        Pen(WM_LBUTTONDOWN, from.x, from.y);
        const int steps = 6;
        // Several moves, so that the view sees a pen travelling and not a jump. From (31, 69) to
        // (90, 128) the x offsets are 9, 19, 29, 39, 49 and 59; the division comes last, so the
        // sixth move lands exactly on the target.
        for (int i = 1; i <= steps; ++i)
            Pen(WM_MOUSEMOVE, from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps);
        Pen(WM_LBUTTONUP, to.x, to.y);
        Pump();
    }
    ::testing::AssertionResult Matches(const std::string& name)
    {
        // Pending messages are handled before the comparison, which reads the window's back buffer
        // and not the screen. Without the pump the buffer could still hold the picture from before
        // the test's last step.
        Pump();
        return plat::testing::MatchesGolden(window_->BackBuffer().m_hDC, "Contacts/tests/golden/" + name + ".png");
    }

    plat::testing::ContactMaker maker_;
};

// One layout to expect: the screen and picture size going in, then the grid's size, the distance
// between the left (pitchX) and top (pitchY) edges of neighbouring cells, and the rectangle of
// cell (0, 0).
struct GeometryCase {
    const char* screen;
    const char* orientation;
    DWORD pictureSize;
    int columns, rows, pitchX, pitchY;
    RECT first;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// GeometryCase. Without it a failing case would be shown as raw bytes instead of, say, "qvga
// portrait 4".
void PrintTo(const GeometryCase& c, std::ostream* os)
{
    *os << c.screen << " " << c.orientation << " " << c.pictureSize;
}

class FavoritesGeometry : public FavoritesViewTest, public ::testing::WithParamInterface<GeometryCase> {};

TEST_P(FavoritesGeometry, GridFollowsTheScreenAndThePictureSize)
{
    const GeometryCase& c = GetParam();
    Start(c.screen, c.orientation);
    // The size is changed after the start, so the view has to lay itself out again before its
    // geometry is read.
    window_->Options()->pictureSize = c.pictureSize;
    View().Relayout();
    EXPECT_EQ(c.columns, View().Columns());
    EXPECT_EQ(c.rows, View().Rows());
    EXPECT_EQ(c.pitchX, View().Pitch().x);
    EXPECT_EQ(c.pitchY, View().Pitch().y);
    const RECT r = View().CellRect(0, 0);
    EXPECT_TRUE(EqualRect(&r, &c.first)) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    // The hit test clamps to the last cell.
    const POINT last = View().HitTest(10000, 10000);
    // Cells count from 0, so a point far outside a 3 x 3 grid gives (2, 2) and callers can index
    // the grid with the result.
    EXPECT_EQ(c.columns - 1, last.x);
    EXPECT_EQ(c.rows - 1, last.y);
}

// In each case the pitch is the tile plus a gap of 4 pixels. At qvga portrait size 4 a tile is 59
// - 4 = 55 wide, the pitch is 59, and the last column runs from 4 + 3 * 59 = 181 to 236 on a
// screen 240 wide.
INSTANTIATE_TEST_SUITE_P(Cases, FavoritesGeometry,
                         ::testing::Values(GeometryCase{"qvga", "portrait", 4, 4, 4, 59, 59, {4, 42, 59, 97}},
                                           GeometryCase{"qvga", "portrait", 3, 3, 3, 78, 79, {4, 42, 78, 117}},
                                           GeometryCase{"qvga", "portrait", 5, 5, 5, 47, 47, {4, 42, 47, 85}},
                                           GeometryCase{"qvga", "landscape", 4, 4, 4, 56, 59, {56, 4, 108, 59}},
                                           GeometryCase{"vga", "portrait", 4, 4, 4, 119, 120, {4, 80, 119, 196}}));

// Ada is stored first but sits to the right of Bob, so the order stored and the order on the grid
// differ. Arranging by cell would change nothing; arranging by the order stored makes them change
// places.
TEST_F(FavoritesViewTest, SetsAreReadInRegistryOrderAndSmartArrangePacksThem)
{
    const LONG a = Contact(u"Ada", u"Lovelace"), b = Contact(u"Bob", u"Builder");
    Store(FAVSET_PERSONAL, a, 1, 0);
    Store(FAVSET_PERSONAL, b, 0, 0);
    Start();
    EXPECT_EQ(b, OidAt(FAVSET_PERSONAL, 0, 0));
    EXPECT_EQ(a, OidAt(FAVSET_PERSONAL, 1, 0));
    EXPECT_EQ(0, View().Tiles(FAVSET_BUSINESS).GetCount());
    // Reading a set that was never stored must not create its key.
    EXPECT_FALSE(plat::testing::RegistryKeyExists(FAVORITES_BUSINESS_KEY));
    SendMessageW(hwnd_, WM_COMMAND, IDM_FAV_SMART_ARRANGE, 0);
    EXPECT_EQ(a, OidAt(FAVSET_PERSONAL, 0, 0));
    EXPECT_EQ(b, OidAt(FAVSET_PERSONAL, 1, 0));
    // Smart arrange saves nothing.
    EXPECT_EQ(FavoriteBytes(a, 1, 0), *plat::testing::RegistryValue(FAVORITES_PERSONAL_KEY, FavoriteName(a).c_str()));
}

TEST_F(FavoritesViewTest, ATileOutsideTheGridMovesToTheFirstFreeCellAtThePaintAndIsSaved)
{
    const LONG a = Contact(u"Ada", u"Lovelace"), b = Contact(u"Bob", u"Builder");
    Store(FAVSET_PERSONAL, a, 0, 0);
    Store(FAVSET_PERSONAL, b, 7, 0);  // a grid of 4 columns
    Start();
    // The paint is what places the tile, so the checks have to come after the pump. Cell (0, 0) is
    // taken by Ada, which makes (1, 0) the first free one.
    Pump();
    EXPECT_EQ(b, OidAt(FAVSET_PERSONAL, 1, 0));
    EXPECT_EQ(FavoriteBytes(b, 1, 0), *plat::testing::RegistryValue(FAVORITES_PERSONAL_KEY, FavoriteName(b).c_str()));
}

TEST_F(FavoritesViewTest, DeletedContactsAreDroppedAndOddValuesDoNotCutTheSetShort)
{
    const LONG a = Contact(u"Ada", u"Lovelace"), c = Contact(u"Cy", u"Young");
    Store(FAVSET_PERSONAL, a, 0, 0);
    // A value stretched to 64 bytes, the added ones set to 1. It and the unknown oid stand between
    // the two good records, so finding Cy at (3, 0) shows that reading goes on past both.
    RegistryData big = FavoriteBytes(0x4242, 1, 0);
    big.bytes.resize(64, 1);
    ASSERT_TRUE(plat::testing::SetRegistryData(FAVORITES_PERSONAL_KEY, u"c4242", big));
    Store(FAVSET_PERSONAL, 0x777777, 2, 0);  // no such contact
    Store(FAVSET_PERSONAL, c, 3, 0);
    Start();
    ASSERT_EQ(2, View().Tiles(FAVSET_PERSONAL).GetCount());
    // Cy keeps the stored column; the dropped values before it do not pull it to the left.
    EXPECT_EQ(c, OidAt(FAVSET_PERSONAL, 3, 0));
}

// Ada is stored at (1, 0) to keep the first cell free. If a missing column and row were read as
// zeros, a tile made from a short value would show up at (0, 0).
TEST_F(FavoritesViewTest, ValuesThatAreNotRecordsMakeNoTileAndAreNotSavedAsOne)
{
    const LONG a = Contact(u"Ada", u"Lovelace"), b = Contact(u"Bob", u"Builder"), c = Contact(u"Cy", u"Young");
    Store(FAVSET_PERSONAL, a, 1, 0);
    // The oid alone, as binary and as a number: neither is a favourite at the first cell.
    RegistryData shortValue;
    shortValue.type = REG_BINARY;
    // Low byte first, the order in which a DWORD is stored: an oid of 0x80000012 becomes 12 00 00
    // 80.
    for (int i = 0; i < 4; ++i) shortValue.bytes.push_back(BYTE(DWORD(b) >> (8 * i)));
    ASSERT_TRUE(plat::testing::SetRegistryData(FAVORITES_PERSONAL_KEY, FavoriteName(b).c_str(), shortValue));
    // The same four-byte layout under another type, so this value differs from a record in its
    // type as well as its length.
    RegistryData number = shortValue;
    number.type = REG_DWORD;
    for (int i = 0; i < 4; ++i) number.bytes[size_t(i)] = BYTE(DWORD(c) >> (8 * i));
    ASSERT_TRUE(plat::testing::SetRegistryData(FAVORITES_PERSONAL_KEY, FavoriteName(c).c_str(), number));
    Start();
    Pump();
    ASSERT_EQ(1, View().Tiles(FAVSET_PERSONAL).GetCount());
    EXPECT_EQ(-1, OidAt(FAVSET_PERSONAL, 0, 0));
    EXPECT_EQ(a, OidAt(FAVSET_PERSONAL, 1, 0));
    ASSERT_EQ(ERROR_SUCCESS, View().SaveFavorites());
    plat::testing::RegistrySnapshot expected;
    expected[FavoriteName(a)] = {REG_BINARY, FavoriteBytes(a, 1, 0).bytes};
    // The whole key is compared, so after the save the two odd values must be gone and not merely
    // left without a tile.
    EXPECT_EQ(expected, plat::testing::RegistryValues(FAVORITES_PERSONAL_KEY));
}

TEST_F(FavoritesViewTest, RecordsOnATakenCellAreMovedToFreeCellsAndTheDrawnTileIsTheOneDragged)
{
    // Three records claim (0, 0) and the first one read keeps it. The other two may be placed only
    // after all records have had their own cells: if Bob moved on as soon as he was read, he would
    // take (1, 0) from Dee. So Bob gets (2, 0) and Cy (3, 0).
    const LONG a = Contact(u"Ada", u"Lovelace"), b = Contact(u"Bob", u"Builder"), c = Contact(u"Cy", u"Young"),
               d = Contact(u"Dee", u"Dee");
    Store(FAVSET_PERSONAL, a, 0, 0);
    Store(FAVSET_PERSONAL, b, 0, 0);
    Store(FAVSET_PERSONAL, c, 0, 0);
    Store(FAVSET_PERSONAL, d, 1, 0);  // read after them, still on its own cell
    Start();
    Pump();
    ASSERT_EQ(4, View().Tiles(FAVSET_PERSONAL).GetCount());
    EXPECT_EQ(a, OidAt(FAVSET_PERSONAL, 0, 0));
    EXPECT_EQ(d, OidAt(FAVSET_PERSONAL, 1, 0));
    EXPECT_EQ(b, OidAt(FAVSET_PERSONAL, 2, 0));
    EXPECT_EQ(c, OidAt(FAVSET_PERSONAL, 3, 0));
    // Every tile's cell holds that tile.
    for (int i = 0; i < 4; ++i) {
        auto* tile = static_cast<CFavoriteTile*>(View().Tiles(FAVSET_PERSONAL).GetAt(i));
        ASSERT_NE(nullptr, tile);
        ASSERT_GE(tile->Column(), 0);
        // The link has to hold both ways: the tile names a cell, and that cell holds the tile's
        // index. Two tiles naming one cell would fail here, though each lookup by cell might look
        // right.
        EXPECT_EQ(i, View().Grid(FAVSET_PERSONAL)[tile->Row()][tile->Column()]) << i;
    }
    // The tile drawn on the first cell is the one the pen moves, and the save keeps four cells.
    Drag(CellCentre(0, 0), CellCentre(2, 2));
    EXPECT_EQ(a, OidAt(FAVSET_PERSONAL, 2, 2));
    EXPECT_EQ(-1, OidAt(FAVSET_PERSONAL, 0, 0));
    // The drop saves the whole set, so the cells given to Bob and Cy are stored too, not only the
    // dragged tile's.
    plat::testing::RegistrySnapshot expected;
    expected[FavoriteName(a)] = {REG_BINARY, FavoriteBytes(a, 2, 2).bytes};
    expected[FavoriteName(b)] = {REG_BINARY, FavoriteBytes(b, 2, 0).bytes};
    expected[FavoriteName(c)] = {REG_BINARY, FavoriteBytes(c, 3, 0).bytes};
    expected[FavoriteName(d)] = {REG_BINARY, FavoriteBytes(d, 1, 0).bytes};
    EXPECT_EQ(expected, plat::testing::RegistryValues(FAVORITES_PERSONAL_KEY));
}

TEST_F(FavoritesViewTest, AContactStoredTwiceInASetIsOneTile)
{
    const LONG a = Contact(u"Ada", u"Lovelace"), b = Contact(u"Bob", u"Builder");
    Store(FAVSET_PERSONAL, a, 0, 0);
    // A second record of the same contact under another value name. The one at (0, 0) wins and (1,
    // 0) stays empty. Duplicates are looked for within a set, so the Business record below keeps
    // its tile.
    ASSERT_TRUE(plat::testing::SetRegistryData(FAVORITES_PERSONAL_KEY, u"copy", FavoriteBytes(DWORD(a), 1, 0)));
    Store(FAVSET_PERSONAL, b, 2, 0);
    Store(FAVSET_BUSINESS, a, 0, 0);
    Start();
    Pump();
    EXPECT_EQ(2, View().Tiles(FAVSET_PERSONAL).GetCount());
    EXPECT_EQ(a, OidAt(FAVSET_PERSONAL, 0, 0));
    EXPECT_EQ(-1, OidAt(FAVSET_PERSONAL, 1, 0));
    EXPECT_EQ(b, OidAt(FAVSET_PERSONAL, 2, 0));
    // The other set has its own favourite of the same contact.
    EXPECT_EQ(a, OidAt(FAVSET_BUSINESS, 0, 0));
}

TEST_F(FavoritesViewTest, RemovingRenumbersTheGridAndSavesExactlyTheRest)
{
    const LONG a = Contact(u"Ada", u"Lovelace"), b = Contact(u"Bob", u"Builder"), c = Contact(u"Cy", u"Young");
    Store(FAVSET_PERSONAL, a, 0, 0);
    Store(FAVSET_PERSONAL, b, 1, 0);
    Store(FAVSET_PERSONAL, c, 2, 0);
    Start();
    // The cursor on an empty cell: the command does nothing.
    Key(VK_UP);
    // Makes sure that the cursor really is on an empty cell of the bottom row; otherwise the
    // unchanged count below would prove nothing.
    ASSERT_EQ(0, View().Cursor().x);
    ASSERT_EQ(View().Rows() - 1, View().Cursor().y);
    SendMessageW(hwnd_, WM_COMMAND, IDM_FAV_REMOVE, 0);
    EXPECT_EQ(3, View().Tiles(FAVSET_PERSONAL).GetCount());

    View().SetCursor(1, 0);
    SendMessageW(hwnd_, WM_COMMAND, IDM_FAV_REMOVE, 0);
    EXPECT_EQ(-1, View().Grid(FAVSET_PERSONAL)[0][1]);
    // With Bob's tile, index 1, gone from the list, Cy's index falls from 2 to 1 and the grid must
    // follow. Only the number changes: Cy stays in column 2 and the gap is not closed.
    EXPECT_EQ(1, View().Grid(FAVSET_PERSONAL)[0][2]);
    EXPECT_EQ(c, OidAt(FAVSET_PERSONAL, 2, 0));
    plat::testing::RegistrySnapshot expected;
    expected[FavoriteName(a)] = {REG_BINARY, FavoriteBytes(a, 0, 0).bytes};
    expected[FavoriteName(c)] = {REG_BINARY, FavoriteBytes(c, 2, 0).bytes};
    EXPECT_EQ(expected, plat::testing::RegistryValues(FAVORITES_PERSONAL_KEY));
}

TEST_F(FavoritesViewTest, AFullGridLeavesTheLastTileWithoutACellAndStillStoresIt)
{
    std::vector<LONG> oids;
    // One tile more than the 4 x 4 grid has cells, each stored without a cell as (-1, -1).
    for (int i = 0; i < 17; ++i) {
        oids.push_back(Contact(u"P" + std::u16string(1, char16_t(u'a' + i)), u"Person"));
        Store(FAVSET_PERSONAL, oids.back(), -1, -1);
    }
    Start();
    SendMessageW(hwnd_, WM_COMMAND, IDM_FAV_SMART_ARRANGE, 0);
    auto* last = static_cast<CFavoriteTile*>(View().Tiles(FAVSET_PERSONAL).GetAt(16));
    ASSERT_NE(nullptr, last);
    EXPECT_EQ(-1, last->Column());
    // Index 15 is the last that fits: row 15 / 4 = 3, column 15 % 4 = 3. Index 16 keeps -1.
    EXPECT_EQ(oids[15], OidAt(FAVSET_PERSONAL, 3, 3));
    // Saved by hand because smart arrange does not save. The tile without a cell is written as
    // (-1, -1), so the favourite is not lost when the grid is full.
    EXPECT_EQ(ERROR_SUCCESS, View().SaveFavorites());
    EXPECT_EQ(17u, plat::testing::RegistryValues(FAVORITES_PERSONAL_KEY).size());
    EXPECT_EQ(FavoriteBytes(oids[16], -1, -1),
              *plat::testing::RegistryValue(FAVORITES_PERSONAL_KEY, FavoriteName(oids[16]).c_str()));
}

TEST_F(FavoritesViewTest, DraggingATileSwapsOrMovesItAndSavesTheSet)
{
    const LONG a = Contact(u"Ada", u"Lovelace"), b = Contact(u"Bob", u"Builder");
    Store(FAVSET_PERSONAL, a, 0, 0);
    Store(FAVSET_PERSONAL, b, 1, 1);
    Start();
    // The target is taken, so the two tiles change places, and both records must be rewritten:
    // saving only the dragged one would leave two records on (1, 1).
    Drag(CellCentre(0, 0), CellCentre(1, 1));
    EXPECT_EQ(FAVPEN_IDLE, View().PenState());
    EXPECT_EQ(a, OidAt(FAVSET_PERSONAL, 1, 1));
    EXPECT_EQ(b, OidAt(FAVSET_PERSONAL, 0, 0));
    EXPECT_EQ(FavoriteBytes(a, 1, 1), *plat::testing::RegistryValue(FAVORITES_PERSONAL_KEY, FavoriteName(a).c_str()));
    EXPECT_EQ(FavoriteBytes(b, 0, 0), *plat::testing::RegistryValue(FAVORITES_PERSONAL_KEY, FavoriteName(b).c_str()));
    // Onto an empty cell: the old cell is freed.
    Drag(CellCentre(0, 0), CellCentre(3, 2));
    EXPECT_EQ(-1, OidAt(FAVSET_PERSONAL, 0, 0));
    EXPECT_EQ(b, OidAt(FAVSET_PERSONAL, 3, 2));
    EXPECT_EQ(FavoriteBytes(b, 3, 2), *plat::testing::RegistryValue(FAVORITES_PERSONAL_KEY, FavoriteName(b).c_str()));
}

TEST_F(FavoritesViewTest, DragsThatEndOffTheGridOrLockedItemsDropNothing)
{
    const LONG a = Contact(u"Ada", u"Lovelace");
    Store(FAVSET_PERSONAL, a, 0, 0);
    Start();
    // Released over the tab bar: the drag ends, nothing moves and no tab is chosen.
    const POINT bar = TabCentre(3);  // "Exit"
    Drag(CellCentre(0, 0), bar);
    EXPECT_EQ(FAVPEN_IDLE, View().PenState());
    EXPECT_EQ(a, OidAt(FAVSET_PERSONAL, 0, 0));
    // The release was over "Exit", so a window still visible, with no view change recorded, shows
    // that the tab bar did not take the end of the drag as a tap.
    EXPECT_TRUE(IsWindowVisible(hwnd_));
    EXPECT_TRUE(TakeShowViews().empty());
    // Released on the title strip: nothing moves.
    const RECT strip = View().StripRect();
    Drag(CellCentre(0, 0), POINT{(strip.left + strip.right) / 2, (strip.top + strip.bottom) / 2});
    EXPECT_EQ(a, OidAt(FAVSET_PERSONAL, 0, 0));
    EXPECT_EQ(FAVSET_PERSONAL, View().CurrentSet());
    // Locked: the pen does not pick the tile up (released over the tab bar, so that the press
    // is not a tap that opens the contact).
    SendMessageW(hwnd_, WM_COMMAND, IDM_FAV_LOCK, 0);
    ASSERT_TRUE(View().IsLocked());
    const POINT from = CellCentre(0, 0), over = CellCentre(2, 2);
    Pen(WM_LBUTTONDOWN, from.x, from.y);
    // Two moves, first to the midpoint (90, 128) and then to (149, 187). The view notes that the
    // pen has moved but stays out of FAVPEN_DRAGGING, so the release has no tile to drop.
    Pen(WM_MOUSEMOVE, (from.x + over.x) / 2, (from.y + over.y) / 2);
    Pen(WM_MOUSEMOVE, over.x, over.y);
    EXPECT_EQ(FAVPEN_MOVED, View().PenState());
    Pen(WM_LBUTTONUP, bar.x, bar.y);
    Pump();
    EXPECT_EQ(FAVPEN_IDLE, View().PenState());
    EXPECT_EQ(a, OidAt(FAVSET_PERSONAL, 0, 0));
    EXPECT_EQ(FavoriteBytes(a, 0, 0), *plat::testing::RegistryValue(FAVORITES_PERSONAL_KEY, FavoriteName(a).c_str()));
}

TEST_F(FavoritesViewTest, TheStripSwitchesSetsByTapAndByDraggingPastTheMiddle)
{
    const LONG a = Contact(u"Ada", u"Lovelace"), b = Contact(u"Bob", u"Builder");
    Store(FAVSET_PERSONAL, a, 0, 0);
    Store(FAVSET_BUSINESS, b, 0, 0);
    Start();
    const RECT strip = View().StripRect();
    const int y = (strip.top + strip.bottom) / 2;
    Tap(POINT{strip.right - 10, y});
    Pump();
    EXPECT_EQ(FAVSET_BUSINESS, View().CurrentSet());
    Tap(POINT{strip.left + 10, y});
    Pump();
    EXPECT_EQ(FAVSET_PERSONAL, View().CurrentSet());
    // The tab dragged a little: it slides back.
    const RECT tab = View().TabRect(FAVSET_PERSONAL, 0);
    // The grip is worked out once and used for both drags. That works because the short drag of 20
    // pixels lets the tab slide back to where it was.
    const POINT grip{(tab.left + tab.right) / 2, y};
    Drag(grip, POINT{grip.x + 20, y});
    EXPECT_EQ(FAVSET_PERSONAL, View().CurrentSet());
    // Past the middle: the set changes.
    Drag(grip, POINT{strip.right - 20, y});
    EXPECT_EQ(FAVSET_BUSINESS, View().CurrentSet());
    EXPECT_EQ(b, OidAt(FAVSET_BUSINESS, 0, 0));
}

TEST_F(FavoritesViewTest, ArrowKeysMoveTheCursorAndTheLastRowHandsDownOn)
{
    Start();
    CFavoritesView& v = View();
    // Without a cursor only "up" is taken; it starts next to the tab bar.
    EXPECT_EQ(0, v.OnKeyDown(hwnd_, VK_LEFT, 0));
    // The result tells whether the view took the key: 1 if so, 0 if it is left to the caller. That
    // is why the keys go straight to the view here and not through the window.
    EXPECT_EQ(1, v.OnKeyDown(hwnd_, VK_UP, 0));
    EXPECT_EQ(0, v.Cursor().x);
    EXPECT_EQ(v.Rows() - 1, v.Cursor().y);
    EXPECT_EQ(0, v.OnKeyDown(hwnd_, VK_DOWN, 0));
    // The "down" refused on the last row left the cursor there, so this "up" climbs to Rows() - 2.
    // Had the cursor been dropped, it would start again on the last row.
    EXPECT_EQ(1, v.OnKeyDown(hwnd_, VK_UP, 0));
    EXPECT_EQ(1, v.OnKeyDown(hwnd_, VK_RIGHT, 0));
    EXPECT_EQ(1, v.Cursor().x);
    EXPECT_EQ(v.Rows() - 2, v.Cursor().y);
    for (int i = 0; i < 10; ++i) v.OnKeyDown(hwnd_, VK_RIGHT, 0);
    EXPECT_EQ(v.Columns() - 1, v.Cursor().x);
    v.KillFocus(1);
    EXPECT_FALSE(v.HasFocus());
}

TEST_F(FavoritesViewTest, TheMenuOffersTileCommandsOnlyOnATile)
{
    const LONG a = Contact(u"Ada", u"Lovelace");
    Store(FAVSET_PERSONAL, a, 0, 0);
    Start();
    CQorPopupMenu& menu = window_->Menu();
    // Gives the flags of the first item with the command, or -1 when the menu has none, so a
    // missing item is told apart from an enabled one, whose flags are 0.
    auto flagsOf = [&](UINT command) -> int {
        for (int i = 0; i < menu.GetCount(); ++i)
            if (QorListItem* item = menu.GetItem(i); item && item->commandId == command) return int(item->flags);
        return -1;
    };
    for (bool onTile : {false, true}) {
        SCOPED_TRACE(onTile ? "on the tile" : "on an empty cell");
        View().SetCursor(onTile ? 0 : 1, 0);
        // Emptied before each build: the lookup stops at the first match, so an item left from the
        // round before could answer for the new one.
        menu.DeleteAllItems();
        View().BuildMenu();
        for (UINT command : {IDM_FAV_REMOVE, IDM_FAV_SET_PICTURE, IDM_FAV_RINGTONE, IDM_FAV_TAKE_PICTURE})
            EXPECT_EQ(onTile ? 0 : QOR_ITEM_DISABLED, flagsOf(command)) << command;
        EXPECT_EQ(0, flagsOf(IDM_FAV_LOCK));
    }
    SendMessageW(hwnd_, WM_COMMAND, IDM_FAV_LOCK, 0);
    menu.DeleteAllItems();
    View().BuildMenu();
    // While the items are locked the lock command carries flag 1, where it had 0 before.
    EXPECT_EQ(1, flagsOf(IDM_FAV_LOCK));
    menu.DeleteAllItems();
}

TEST_F(FavoritesViewTest, DeletedAndChangedContactsReachTheirTilesWithoutASave)
{
    const LONG a = Contact(u"Ada", u"Lovelace"), b = Contact(u"Bob", u"Builder");
    Store(FAVSET_PERSONAL, a, 0, 0);
    Store(FAVSET_BUSINESS, a, 1, 0);
    Store(FAVSET_BUSINESS, b, 0, 0);
    Start();
    SendMessageW(hwnd_, PIM_ITEM_DELETED_LOCAL, WPARAM(a), 0);
    EXPECT_EQ(0, View().Tiles(FAVSET_PERSONAL).GetCount());
    EXPECT_EQ(1, View().Tiles(FAVSET_BUSINESS).GetCount());
    // Ada was stored first in Business, so her removal moves Bob from index 1 to 0. His cell (0,
    // 0) must now hold 0, and her old cell must be empty.
    EXPECT_EQ(0, View().Grid(FAVSET_BUSINESS)[0][0]);
    EXPECT_EQ(-1, View().Grid(FAVSET_BUSINESS)[0][1]);
    // The record outlives the tile: the notice changes the sets in memory only, and the registry
    // keeps the old value until a save.
    EXPECT_TRUE(plat::testing::RegistryValue(FAVORITES_PERSONAL_KEY, FavoriteName(a).c_str()).has_value());
}

// ---- screens ------------------------------------------------------------------------------------

struct ScreenCase {
    const char* screen;
    const char* orientation;
};

class FavoritesScreens : public FavoritesViewTest, public ::testing::WithParamInterface<ScreenCase> {
protected:
    // The start of the golden names, for example "fav_qvga_portrait", so each screen and
    // orientation has pictures of its own.
    std::string Prefix() const { return std::string("fav_") + GetParam().screen + "_" + GetParam().orientation; }
    void StartWithTiles()
    {
        const LONG oids[] = {Contact(u"Ada", u"Lovelace"), Contact(u"Bob", u"Builder"), Contact(u"Cy", u"Young"),
                             Contact(u"Dee", u"Dee")};
        // Three to a row, giving (0, 0), (1, 0), (2, 0) and (0, 1). The grid at picture size 3 has
        // only three columns on qvga portrait, so a fourth tile in the first row would be moved
        // there.
        for (int i = 0; i < 4; ++i) Store(FAVSET_PERSONAL, oids[i], i % 3, i / 3);
        Store(FAVSET_BUSINESS, oids[1], 1, 1);
        Start(GetParam().screen, GetParam().orientation);
    }
};

TEST_P(FavoritesScreens, GridAtEachPictureSize)
{
    StartWithTiles();
    for (DWORD size : {3u, 4u, 5u}) {
        SCOPED_TRACE(size);
        window_->Options()->pictureSize = size;
        View().Relayout();
        // The new layout has to be painted before the comparison. This marks the whole window, and
        // the pump in Matches does the painting.
        InvalidateRect(hwnd_, nullptr, FALSE);
        EXPECT_TRUE(Matches(Prefix() + "_size" + std::to_string(size)));
    }
}

TEST_P(FavoritesScreens, DragInProgressWithItsBubbleAndTheBusinessStrip)
{
    StartWithTiles();
    const POINT from = CellCentre(0, 0), to = CellCentre(1, 1);
    Pen(WM_LBUTTONDOWN, from.x, from.y);
    // Stops at four fifths of the way with the pen still down, so that the picture shows the drag
    // itself. On qvga portrait the last point is (31 + 47, 69 + 47) = (78, 116).
    for (int i = 1; i <= 4; ++i) Pen(WM_MOUSEMOVE, from.x + (to.x - from.x) * i / 5, from.y + (to.y - from.y) * i / 5);
    ASSERT_EQ(FAVPEN_DRAGGING, View().PenState());
    EXPECT_TRUE(Matches(Prefix() + "_drag"));
    // The drag has to end before the strip is tapped, or the tap would arrive in the middle of it.
    Pen(WM_LBUTTONUP, to.x, to.y);
    Pump();
    const RECT strip = View().StripRect();
    Tap(POINT{strip.right - 12, strip.bottom - 12});
    Pump();
    ASSERT_EQ(FAVSET_BUSINESS, View().CurrentSet());
    InvalidateRect(hwnd_, nullptr, FALSE);
    EXPECT_TRUE(Matches(Prefix() + "_business"));
}

INSTANTIATE_TEST_SUITE_P(Screens, FavoritesScreens,
                         ::testing::Values(ScreenCase{"qvga", "portrait"}, ScreenCase{"qvga", "landscape"},
                                           ScreenCase{"vga", "portrait"}, ScreenCase{"vga", "landscape"}),
                         [](const ::testing::TestParamInfo<ScreenCase>& info) {
                             // Gives names such as "vga_landscape" in place of a bare index. They
                             // must differ from case to case and hold no character other than
                             // letters, digits and underscores.
                             return std::string(info.param.screen) + "_" + info.param.orientation;
                         });

}  // namespace
