/*
 * Keeps two sets of contact tiles, personal and business, and carries out the commands and store
 * notifications that change them. Each set pairs a tile array with a grid whose cells hold an
 * index into that array, or -1 when free; a tile's own column and row say the same from the other
 * side, so code that moves, adds or removes a tile has to update both. LoadSet fills a set from
 * its stored records and puts aside those it cannot read now, and SaveFavorites merges these back
 * in. Menu commands find their tile through CommandTile, notifications through FindTileByOid.
 */
#include "FavoritesView.h"

#include <aygshell.h>
#include <pimstore.h>

#include <new>

#include "ContactCamera.h"
#include "ContactsAccess.h"
#include "DlgContactDetails.h"
#include "DlgSelectContact.h"
#include "FavoriteTile.h"
#include "PhoneCall.h"
#include "PoomContacts.h"
#include "QorDraw.h"
#include "QorPopupMenu.h"
#include "QorStrings.h"
#include "QorUtils.h"
#include "resource.h"

namespace {

LONG TileOidOf(const void* record) { return static_cast<const CFavoriteTile*>(record)->Oid(); }

// Valid contact object ids: -1, 0 and 1 never are.
bool ValidOid(LONG oid) { return oid != -1 && oid != 0 && oid != 1; }

}  // namespace

CFavoritesView::CFavoritesView() : m_personalTiles(0, 8), m_businessTiles(0, 8)
{
    // For an icon width of 32 this is 13, as the division drops the fraction of 96 / 7.
    const int height = GetSystemMetrics(SM_CXICON) * 3 / 7;
    m_stripFont = QorCreateFont(height, FW_BOLD, TRUE, TEXT("Tahoma"), 0, 0, FALSE);
    m_stripFontTurned = QorCreateFont(height, FW_BOLD, TRUE, TEXT("Tahoma"), 270, 0, FALSE);
}

CFavoritesView::~CFavoritesView()
{
    CDlgSelectContact::ReleaseShared();
    // The save has to come before the tiles are cleared: it builds its records from the tile
    // array, and an array already emptied would be stored as a set without tiles. It writes the
    // set that is current at this moment.
    if (m_personalGrid) SaveFavorites();
    ClearTiles(m_personalTiles);
    ClearTiles(m_businessTiles);
    for (int** grid : {m_personalGrid, m_businessGrid}) {
        if (!grid) continue;
        for (int r = 0; r < FAV_GRID_CELLS; ++r) delete[] grid[r];
        delete[] grid;
    }
    m_personalGrid = m_businessGrid = nullptr;
    QorDeleteObject(&m_tileFont);
    QorDeleteObject(&m_stripFont);
    QorDeleteObject(&m_stripFontTurned);
}

int CFavoritesView::Create(HWND parent, HINSTANCE module, CQorBitmap* backBuffer, CQorBitmap* tabBarBuffer,
                           CQorSkinPainter* painter, ContactOptions* options, CDlgContactDetails* details)
{
    Init(parent, module, backBuffer, tabBarBuffer, painter, options);
    m_details = details;
    LoadImages(parent, module);
    if (m_strings) {
        m_strings->LoadString(m_personalTitle, IDS_FAV_PERSONAL, 32, module);
        m_strings->LoadString(m_businessTitle, IDS_FAV_BUSINESS, 32, module);
    }
    return 1;
}

CFavoriteTile* CFavoritesView::TileAt(CQorPtrArray& tiles, int index) const
{
    return static_cast<CFavoriteTile*>(tiles.GetAt(index));
}

// ---- grids ----------------------------------------------------------------------------------

int** CFavoritesView::NewGrid()
{
    int** grid = new (std::nothrow) int*[FAV_GRID_CELLS];
    if (!grid) return nullptr;
    for (int r = 0; r < FAV_GRID_CELLS; ++r) {
        grid[r] = new (std::nothrow) int[FAV_GRID_CELLS];
        if (!grid[r]) {
            // Rows 0 to r - 1 were allocated before this one failed; they are freed so that the
            // caller gets a whole grid or null and nothing leaks.
            for (int k = 0; k < r; ++k) delete[] grid[k];
            delete[] grid;
            return nullptr;
        }
        for (int c = 0; c < FAV_GRID_CELLS; ++c) grid[r][c] = -1;
    }
    return grid;
}

// Frees the cells within the present m_rows and m_columns, not the full FAV_GRID_CELLS square that
// NewGrid allocates.
void CFavoritesView::ClearGrid(int** grid)
{
    if (!grid) return;
    for (int r = 0; r < m_rows; ++r)
        for (int c = 0; c < m_columns; ++c) grid[r][c] = -1;
}

// Enters a tile under its own column and row. A tile without a cell, or with one beyond the
// present columns and rows, is left out of the grid and keeps its coordinates.
int CFavoritesView::SetGridCell(CFavoriteTile* tile, int index, int personal)
{
    int** grid = personal ? m_personalGrid : m_businessGrid;
    if (!grid || !tile) return 0;
    const int c = tile->Column(), r = tile->Row();
    if (c < 0 || r < 0 || c >= m_columns || r >= m_rows) return 0;
    grid[r][c] = index;
    return 1;
}

// A cell outside the present columns and rows, or a missing grid, counts as not free, so callers
// need no range check of their own. The grid is indexed row first, hence y before x.
int CFavoritesView::IsCellFree(int** grid, POINT cell) const
{
    if (!grid || cell.x < 0 || cell.y < 0 || cell.x >= m_columns || cell.y >= m_rows) return 0;
    return grid[cell.y][cell.x] == -1;
}

// Answers 1 only when the cell changed. Clearing with -1 is allowed anywhere in the allocated
// square, while an index is accepted just within the present columns and rows.
int CFavoritesView::FillCells(int** grid, POINT cell, int value)
{
    if (!grid || cell.x < 0 || cell.y < 0 || cell.x >= FAV_GRID_CELLS || cell.y >= FAV_GRID_CELLS) return 0;
    if (value != -1 && (cell.x >= m_columns || cell.y >= m_rows)) return 0;
    if (grid[cell.y][cell.x] == value) return 0;
    grid[cell.y][cell.x] = value;
    return 1;
}

void CFavoritesView::ClearTiles(CQorPtrArray& tiles)
{
    for (int i = 0; i < tiles.GetCount(); ++i) {
        CFavoriteTile* tile = TileAt(tiles, i);
        if (!tile) continue;
        tile->Clear();
        delete tile;
    }
    tiles.RemoveAll();
}

int CFavoritesView::HasCursor() const
{
    return m_cursor.x >= 0 && m_cursor.x < m_columns && m_cursor.y >= 0 && m_cursor.y < m_rows;
}

// A coordinate of -1 is accepted and means no cursor, as HasCursor then answers 0. Other values
// outside the grid are ignored and the old cursor stays.
void CFavoritesView::SetCursor(int column, int row)
{
    if (column < -1 || column >= m_columns || row < -1 || row >= m_rows) return;
    m_cursor = POINT{column, row};
}

// Searches the tiles' own coordinates rather than the grid, so it does not depend on a grid having
// been allocated.
int CFavoritesView::TileAtCursor() const
{
    if (!HasCursor()) return -1;
    CQorPtrArray& tiles = const_cast<CFavoritesView*>(this)->Tiles(m_currentSet);
    for (int i = 0; i < tiles.GetCount(); ++i) {
        CFavoriteTile* tile = TileAt(tiles, i);
        if (tile && tile->Column() == m_cursor.x && tile->Row() == m_cursor.y) return i;
    }
    return -1;
}

// A cursor takes precedence over m_menuCell: with the cursor on an empty cell the answer is -1,
// even when m_menuCell holds a tile.
int CFavoritesView::CommandTile() const
{
    if (HasCursor()) return TileAtCursor();
    if (m_menuCell.x < 0 || m_menuCell.y < 0) return -1;
    CQorPtrArray& tiles = const_cast<CFavoritesView*>(this)->Tiles(m_currentSet);
    for (int i = 0; i < tiles.GetCount(); ++i) {
        CFavoriteTile* tile = TileAt(tiles, i);
        if (tile && tile->Column() == m_menuCell.x && tile->Row() == m_menuCell.y) return i;
    }
    return -1;
}

// `index` is written only on a match, so a caller that wants to tell the cases apart by it has to
// preset it.
CFavoriteTile* CFavoritesView::FindTileByOid(LONG oid, int set, int* index) const
{
    if (set != FAVSET_PERSONAL && set != FAVSET_BUSINESS) return nullptr;
    CQorPtrArray& tiles = const_cast<CFavoritesView*>(this)->Tiles(set);
    for (int i = 0; i < tiles.GetCount(); ++i) {
        CFavoriteTile* tile = TileAt(tiles, i);
        if (tile && tile->Oid() == oid) {
            if (index) *index = i;
            return tile;
        }
    }
    return nullptr;
}

// ---- placement ------------------------------------------------------------------------------

int CFavoritesView::PlaceUnplaced(int** grid, CQorPtrArray& tiles)
{
    if (!grid) return 0;
    for (int i = 0; i < tiles.GetCount(); ++i) {
        CFavoriteTile* tile = TileAt(tiles, i);
        // Tiles with both coordinates at -1 are the ones placed; a tile whose cell lies outside
        // the present grid keeps it.
        if (!tile || tile->Column() != -1 || tile->Row() != -1) continue;
        // With three columns and columns 0 and 1 of row 0 taken, the next two tiles get column 2
        // of row 0 and column 0 of row 1.
        bool placed = false;
        for (int r = 0; r < m_rows && !placed; ++r)
            for (int c = 0; c < m_columns && !placed; ++c)
                if (IsCellFree(grid, POINT{c, r})) {
                    grid[r][c] = i;
                    tile->SetCell(c, r);
                    placed = true;
                }
        // A tile that finds no cell means the grid is full, so the unplaced ones after it would
        // fail too and stay at -1, -1.
        if (!placed) return 0;
    }
    return 1;
}

// Packs the current set in array order: resetting both the grid and the coordinates makes
// PlaceUnplaced treat every tile as new. Tiles beyond the number of cells end without one.
int CFavoritesView::SmartArrange()
{
    int** grid = CurrentGrid();
    CQorPtrArray& tiles = CurrentTiles();
    ClearGrid(grid);
    for (int i = 0; i < tiles.GetCount(); ++i)
        if (CFavoriteTile* tile = TileAt(tiles, i)) tile->SetCell(-1, -1);
    PlaceUnplaced(grid, tiles);
    return 1;
}

// Moves the selected tile to the cell under the point, or swaps it with the tile there. Tile 2 at
// column 0, row 0 dropped on tile 5 at column 1, row 0 gives tile 5 the old cell, so grid[0][0]
// becomes 5 and grid[0][1] becomes 2. A drop on the tile's own cell changes nothing and still
// answers 1.
int CFavoritesView::DropOnCell(int x, int y)
{
    CQorPtrArray& tiles = CurrentTiles();
    CFavoriteTile* tile = m_selected >= 0 ? TileAt(tiles, m_selected) : nullptr;
    int** grid = CurrentGrid();
    if (!tile || !grid) return 0;
    const POINT target = HitTest(x, y);
    if (target.x < 0 || target.y < 0) return 0;
    const int oldC = tile->Column(), oldR = tile->Row();
    if (target.x == oldC && target.y == oldR) return 1;
    const int other = grid[target.y][target.x];
    // A tile without a cell, or with one outside the present grid, has no grid entry to give up; a
    // tile it displaces takes over those coordinates all the same.
    const bool oldInside = oldC >= 0 && oldR >= 0 && oldC < m_columns && oldR < m_rows;
    if (other != -1 && other != m_selected) {
        if (CFavoriteTile* moved = TileAt(tiles, other)) {
            moved->SetCell(oldC, oldR);
            if (oldInside) grid[oldR][oldC] = other;
        }
    } else if (oldInside) {
        grid[oldR][oldC] = -1;
    }
    tile->SetCell(target.x, target.y);
    grid[target.y][target.x] = m_selected;
    return 1;
}

void CFavoritesView::RemoveFromSet(int set, int index)
{
    CQorPtrArray& tiles = Tiles(set);
    CFavoriteTile* tile = TileAt(tiles, index);
    if (!tile) return;
    tile->Clear();
    delete tile;
    tiles.RemoveAt(index);
    // Removing an entry moves the later ones down by one, so the grid has to follow: after tile 2
    // is removed, a cell that held 2 is free and one that held 3 holds 2. Without this the cells
    // would point at the wrong tiles.
    if (int** grid = Grid(set))
        for (int r = 0; r < m_rows; ++r)
            for (int c = 0; c < m_columns; ++c) {
                if (grid[r][c] == index)
                    grid[r][c] = -1;
                else if (grid[r][c] > index)
                    --grid[r][c];
            }
    if (m_currentSet == set && m_selected == index) m_selected = -1;
}

int CFavoritesView::RemoveTileAt(int index)
{
    if (index < 0 || !TileAt(CurrentTiles(), index)) return 0;
    RemoveFromSet(m_currentSet, index);
    // The picker's kept list left this contact out; it is offered again from now on.
    CDlgSelectContact::DropKeptList(0);
    return 1;
}

// ---- persistence ----------------------------------------------------------------------------

void CFavoritesView::LoadSet(int set)
{
    CQorPtrArray& tiles = Tiles(set);
    ClearTiles(tiles);
    ClearGrid(Grid(set));
    // The read below brings the records again; left over from an earlier load they would be set
    // aside a second time.
    m_unreadable[set].clear();
    std::vector<FavoriteRecord> records;
    ReadFavoriteSet(FavoriteSetKey(set), &records);
    CPoomContacts* store = CPoomContacts::Instance();
    std::vector<int> displaced;
    for (const FavoriteRecord& record : records) {
        CFavoriteTile* tile = new (std::nothrow) CFavoriteTile();
        if (!tile) {
            // Running out of memory does not cost the favourite: its record is set aside and goes
            // back to the registry with the next save of this set.
            m_unreadable[set].push_back(record);
            continue;
        }
        if (!tile->Init(LONG(record.oid), record.column, record.row, m_pitch)) {
            delete tile;
            // A contact the store says is gone is dropped; one that cannot be read now (no
            // store, a failed read) is kept and written back with the set.
            IContact* item = store ? store->GetItemByOid(LONG(record.oid)) : nullptr;
            const bool gone = store && store->Logon(nullptr) && !item;
            if (item) item->Release();
            if (!gone) m_unreadable[set].push_back(record);
            continue;
        }
        if (FAILED(tiles.Add(tile))) {
            tile->Clear();
            delete tile;
            m_unreadable[set].push_back(record);
            continue;
        }
        const int index = tiles.GetCount() - 1;
        // A cell already taken by an earlier tile is not shared: this one is placed afresh
        // once all stored cells are known, so that every tile is drawn and the drawn one is
        // the one the pen picks up.
        const POINT cell{tile->Column(), tile->Row()};
        const bool inside = cell.x >= 0 && cell.y >= 0 && cell.x < m_columns && cell.y < m_rows;
        if (Grid(set) && inside && !IsCellFree(Grid(set), cell)) {
            tile->SetCell(-1, -1);
            displaced.push_back(index);
            continue;
        }
        // A tile stored at -1, -1 or outside the present grid gets no entry here. It is in the
        // array nevertheless, and one at -1, -1 is given a cell by a later PlaceUnplaced, as in
        // Relayout.
        SetGridCell(tile, index, set == FAVSET_PERSONAL);
    }
    // Row by row, as first-free placement; without a free cell the tile stays without one.
    int** grid = Grid(set);
    // Tiles are displaced only when the set has a grid, so `grid` is not null in this loop. A
    // column of 0 or more ends both inner loops.
    for (int index : displaced) {
        CFavoriteTile* tile = TileAt(tiles, index);
        for (int r = 0; r < m_rows && tile->Column() < 0; ++r)
            for (int c = 0; c < m_columns && tile->Column() < 0; ++c)
                if (IsCellFree(grid, POINT{c, r})) {
                    grid[r][c] = index;
                    tile->SetCell(c, r);
                }
    }
}

void CFavoritesView::LoadFavorites()
{
    LoadSet(FAVSET_PERSONAL);
    LoadSet(FAVSET_BUSINESS);
}

// Stores the current set alone; the other set's key is not touched. The tiles go in first, so a
// tile wins over a set-aside record with the same oid or the same cell.
LONG CFavoritesView::SaveFavorites()
{
    CQorPtrArray& tiles = CurrentTiles();
    std::vector<FavoriteRecord> records;
    records.reserve(size_t(tiles.GetCount()) + m_unreadable[m_currentSet].size());
    for (int i = 0; i < tiles.GetCount(); ++i)
        if (CFavoriteTile* tile = TileAt(tiles, i))
            records.push_back(FavoriteRecord{DWORD(tile->Oid()), tile->Column(), tile->Row()});
    // `kept` is a copy, so giving up its cell changes what is written and not m_unreadable. A
    // record for column 2, row 1 is written with -1, -1 when a tile now sits there; the test for a
    // column of 0 or more keeps records without a cell from clashing with each other.
    for (FavoriteRecord kept : m_unreadable[m_currentSet]) {
        bool present = false, cellTaken = false;
        for (const FavoriteRecord& r : records) {
            present = present || r.oid == kept.oid;
            cellTaken = cellTaken || (r.column == kept.column && r.row == kept.row && r.column >= 0);
        }
        if (present) continue;
        // Its cell went to another tile meanwhile: it is placed afresh once it can be read.
        if (cellTaken) kept.column = kept.row = -1;
        records.push_back(kept);
    }
    return WriteFavoriteSet(FavoriteSetKey(m_currentSet), records.data(), int(records.size()));
}

void CFavoritesView::RebuildGrid(int set)
{
    int** grid = Grid(set);
    ClearGrid(grid);
    CQorPtrArray& tiles = Tiles(set);
    // The tiles' coordinates are the source here and the grid is derived from them; if two tiles
    // claimed one cell, the later index would stay in the grid.
    for (int i = 0; i < tiles.GetCount(); ++i) SetGridCell(TileAt(tiles, i), i, set == FAVSET_PERSONAL);
}

void CFavoritesView::Relayout()
{
    // Copied before m_rcView is emptied, because SetRect is called with the old edges.
    const RECT previous = m_rcView;
    SetRectEmpty(&m_rcView);
    SetRect(previous.left, previous.top, previous.right, previous.bottom);
    // Both sets are handled, not just the current one. Tiles left without a cell get another
    // chance here, as the new layout may have room for them.
    PlaceUnplaced(m_personalGrid, m_personalTiles);
    PlaceUnplaced(m_businessGrid, m_businessTiles);
}

// ---- adding and contact changes --------------------------------------------------------------

void CFavoritesView::AddFavorite()
{
    CPoomContacts* store = CPoomContacts::Instance();
    if (!store || !CurrentGrid()) return;
    const BOOL lastFirst = !m_options || m_options->sortOrder != 0;
    CDlgSelectContact::SetListImages(IDG_LIST_ICONS, IDG_MENU_SELECTION);
    CDlgSelectContact::SetKeepList(TRUE);
    // The picker is given the current tiles, and TileOidOf to read their oids, so that contacts
    // already in this set can be left out of its list.
    CDlgSelectContact picker(m_parent, store, &CurrentTiles(), &TileOidOf, lastFirst);
    picker.SetSkin(m_backBuffer, m_painter, 1, 1);
    const INT_PTR answer = picker.ShowModal(m_parent, m_module, 0);
    // This runs before the answer is looked at, so that the area the picker covered is repainted
    // after a cancel too.
    InvalidateAll();
    InvalidateRect(m_parent, nullptr, FALSE);
    const LONG oid = picker.ChosenOid();
    if (answer != 1 || oid == -1) return;

    // A cell that already holds a tile is not taken over: the new tile gets the first free one.
    POINT cell = m_cursor;
    if (!HasCursor() || !IsCellFree(CurrentGrid(), cell)) cell = POINT{-1, -1};
    CFavoriteTile* tile = new (std::nothrow) CFavoriteTile();
    if (!tile) return;
    if (!tile->Init(oid, cell.x, cell.y, m_pitch)) {
        // The contact went away while the picker was open.
        delete tile;
        MessageBeep(MB_ICONHAND);
        return;
    }
    tile->LoadPicture();
    CQorPtrArray& tiles = CurrentTiles();
    if (FAILED(tiles.Add(tile))) {
        tile->Clear();
        delete tile;
        return;
    }
    // With the cell at -1, -1 FillCells changes nothing and PlaceUnplaced finds the tile its cell;
    // with a free cursor cell the tile is entered there. In a full grid the new tile stays without
    // a cell and is saved all the same.
    FillCells(CurrentGrid(), cell, tiles.GetCount() - 1);
    PlaceUnplaced(CurrentGrid(), tiles);
    SaveFavorites();
    InvalidateAll();
    InvalidateRect(m_parent, nullptr, FALSE);
}

void CFavoritesView::UpdateContactTiles(LONG oid)
{
    CPoomContacts* store = CPoomContacts::Instance();
    IContact* item = store ? store->GetItemByOid(oid) : nullptr;
    // The item is fetched just to see that the contact can be read; without it the tiles keep what
    // they show.
    if (!item) return;
    for (int set : {FAVSET_PERSONAL, FAVSET_BUSINESS}) {
        CFavoriteTile* tile = FindTileByOid(oid, set);
        if (!tile) continue;
        // The coordinates are passed by value, so they survive Init resetting the tile's own
        // fields. Init reads no picture, hence the call after it.
        tile->Init(oid, tile->Column(), tile->Row(), m_pitch);
        tile->LoadPicture();
        if (set == m_currentSet) {
            AddDirtyRect(CellRect(tile->Column(), tile->Row()));
            InvalidateRect(m_parent, &m_rcDirty, FALSE);
        }
    }
    item->Release();
}

void CFavoritesView::RemoveContactTiles(LONG oid)
{
    for (int set : {FAVSET_PERSONAL, FAVSET_BUSINESS}) {
        int index = -1;
        if (CFavoriteTile* tile = FindTileByOid(oid, set, &index)) {
            const bool shown = set == m_currentSet;
            // The tile under the pen goes: the press or drag ends with it.
            if (shown && m_penState != FAVPEN_IDLE && index == m_selected) CancelPen();
            // Taken before the removal, which deletes the tile.
            const RECT cell = CellRect(tile->Column(), tile->Row());
            RemoveFromSet(set, index);
            if (shown) {
                AddDirtyRect(cell);
                if (m_parent) InvalidateRect(m_parent, &m_rcDirty, FALSE);
            }
        }
        // A set-aside record of the deleted contact goes too, as SaveFavorites would otherwise
        // write it back. One match is enough, since ReadFavoriteSet drops repeated oids.
        auto& kept = m_unreadable[set];
        for (size_t i = 0; i < kept.size(); ++i)
            if (LONG(kept[i].oid) == oid) {
                kept.erase(kept.begin() + long(i));
                break;
            }
    }
}

// ---- commands -------------------------------------------------------------------------------

LRESULT CFavoritesView::OnCommand(UINT id, LPARAM)
{
    CQorPtrArray& tiles = CurrentTiles();
    CFavoriteTile* tile = TileAt(tiles, CommandTile());
    CPoomContacts* store = CPoomContacts::Instance();
    switch (id) {
    case IDM_FAV_SMART_ARRANGE:
        SmartArrange();
        InvalidateAll();
        InvalidateRect(m_parent, nullptr, FALSE);
        break;
    case IDM_FAV_LOCK: m_locked = !m_locked; break;
    case IDM_FAV_ADD: AddFavorite(); break;
    case IDM_FAV_REMOVE:
        // This deletes the object `tile` points to, so that pointer must not be used after it in
        // this case. The set is saved only when a tile was really removed.
        if (RemoveTileAt(CommandTile())) {
            SaveFavorites();
            InvalidateAll();
            InvalidateRect(m_parent, nullptr, FALSE);
        }
        break;
    case IDM_FAV_NEW_CONTACT:
        // Brings up the taskbar and the input panel button before the store's contact form takes
        // over; the set-picture and edit cases do the same.
        SHFullScreen(m_parent, SHFS_SHOWTASKBAR | SHFS_SHOWSIPBUTTON);
        if (store) store->NewContact(m_parent, nullptr);
        break;
    case IDM_FAV_CALL_HOME:
        if (tile) MakeCall(tile->Summary().pHomeTelephone);
        break;
    case IDM_FAV_CALL_MOBILE:
        if (tile) MakeCall(tile->Summary().pMobileTelephone);
        break;
    case IDM_FAV_CALL_WORK:
        if (tile) MakeCall(tile->Summary().pBusinessTelephone);
        break;
    case IDM_FAV_SET_PICTURE:
        if (tile && store) {
            SHFullScreen(m_parent, SHFS_SHOWTASKBAR | SHFS_SHOWSIPBUTTON);
            store->PickAndSetPicture(tile->Oid());
        }
        break;
    case IDM_FAV_TAKE_PICTURE: TakeContactPicture(); break;
    case IDM_FAV_RINGTONE: SetTileRingtone(); break;
    case IDM_FAV_EDIT:
        if (tile && store) {
            SHFullScreen(m_parent, SHFS_SHOWTASKBAR | SHFS_SHOWSIPBUTTON);
            store->EditContactByOid(tile->Oid());
        }
        break;
    default: break;
    }
    return 1;
}

int CFavoritesView::BuildMenu()
{
    if (!m_menu) return 1;
    // CommandTile decides here as it does in OnCommand, so the contact items carry 4 when their
    // commands would find no tile. The lock item takes its flag from m_locked alone and does not
    // depend on a tile.
    const UINT flags = (CurrentTiles().GetCount() == 0 || CommandTile() < 0) ? 4 : 0;
    m_menu->AddItemFromResource(IDS_FAV_REMOVE, m_module, IDM_FAV_REMOVE, flags, 0, FALSE);
    m_menu->AddItemFromResource(IDS_SET_CONTACT_PICTURE, m_module, IDM_FAV_SET_PICTURE, flags, 0, FALSE);
    m_menu->AddItemFromResource(IDS_SET_CONTACT_RINGTONE, m_module, IDM_FAV_RINGTONE, flags, 0, FALSE);
    m_menu->AddItemFromResource(IDS_TAKE_CONTACT_PICTURE, m_module, IDM_FAV_TAKE_PICTURE, flags, 0, FALSE);
    m_menu->AddSeparator();
    m_menu->AddItemFromResource(IDS_FAV_LOCK, m_module, IDM_FAV_LOCK, m_locked ? 1 : 0, 0, FALSE);
    return 1;
}

LRESULT CFavoritesView::OnPoomNotify(UINT message, WPARAM wParam, LPARAM)
{
    // wParam carries the object id of the contact concerned. Local and remote changes are handled
    // alike, and other messages are ignored with the same answer of 1.
    const LONG oid = LONG(wParam);
    switch (message) {
    case PIM_ITEM_DELETED_LOCAL:
    case PIM_ITEM_DELETED_REMOTE: RemoveContactTiles(oid); break;
    case PIM_ITEM_CHANGED_LOCAL:
    case PIM_ITEM_CHANGED_REMOTE: UpdateContactTiles(oid); break;
    default: break;
    }
    return 1;
}

void CFavoritesView::OnHide()
{
    // A press or drag still under way is ended here, so that it does not carry on when the view is
    // shown again.
    if (m_penState != FAVPEN_IDLE || m_penDown || m_stripDrag) CancelPen();
}

void CFavoritesView::MakeCall(const WCHAR* number)
{
    // A tile without that number calls nothing.
    if (!number || !*number) return;
    PlaceCall(number);
}

void CFavoritesView::OpenTile()
{
    CPoomContacts* store = CPoomContacts::Instance();
    // Opens the tile under the cursor; unlike the menu commands it does not fall back on
    // m_menuCell.
    CFavoriteTile* tile = TileAt(CurrentTiles(), TileAtCursor());
    if (!store || !tile || !GetContactDetails()) return;
    const int index = store->IndexOfOid(tile->Oid());
    // An index below 1 is taken as a contact the store does not list, and nothing is opened.
    if (index < 1) return;
    // The name order is set before the details are shown, by the same rule AddFavorite uses for
    // its picker: a missing options object counts as a nonzero sortOrder.
    if (m_details) m_details->SetNameOrder(!m_options || m_options->sortOrder != 0);
    ShowContactDetails(index, 1);
}

void CFavoritesView::TakeContactPicture()
{
    // The tile is looked up first, so that the camera does not start without a contact to receive
    // the photo.
    CFavoriteTile* tile = TileAt(CurrentTiles(), CommandTile());
    if (!CPoomContacts::Instance() || !tile) return;
    // A photo that could not be stored stays where the camera put it; the tile is refreshed
    // when the store reports the change.
    CaptureContactPicture(m_parent, tile->Oid(), nullptr);
}

void CFavoritesView::SetTileRingtone()
{
    CPoomContacts* store = CPoomContacts::Instance();
    CFavoriteTile* tile = TileAt(CurrentTiles(), CommandTile());
    // The oids -1, 0 and 1 are turned away before the store is asked for an index.
    if (!store || !tile || !ValidOid(tile->Oid())) return;
    const int index = store->IndexOfOid(tile->Oid());
    if (index >= 1) ShowContactRingtone(m_parent, index);
}
