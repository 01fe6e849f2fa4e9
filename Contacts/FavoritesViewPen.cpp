// The favourites view towards the pen and the keys: select, tap to open or add, hold, drag a
// tile and drop it, drag or tap the title strip to switch sets, move a cursor cell with the
// arrow keys.
#include <algorithm>
#include <cstdlib>

#include "DlgSelectContact.h"
#include "FavoriteTile.h"
#include "FavoritesView.h"
#include "QorBox.h"
#include "QorUtils.h"

namespace {

const DWORD kHoldMs = 700;

bool Inside(const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

}  // namespace

int CFavoritesView::MoveThreshold() const { return IsHi() ? 32 : 16; }

// Records where and when the press began; OnMouseMove and OnLButtonUp measure against it. Returns
// 0 for a press outside the view, the strip's own result for one on the title strip, otherwise 1.
LRESULT CFavoritesView::OnLButtonDown(int x, int y)
{
    if (!Inside(m_rcView, x, y)) {
        InvalidateCells(m_cursor.x, m_cursor.y, m_cursor.x, m_cursor.y);
        InvalidateRect(m_parent, &m_rcDirty, FALSE);
        return 0;
    }
    m_penDown = 1;
    m_penDownPoint = POINT{x, y};
    m_penPoint = m_penDownPoint;
    m_lastDrag = m_penDownPoint;
    m_penDownTick = GetTickCount();
    m_penState = FAVPEN_DOWN;
    if (Inside(m_rcStrip, x, y)) return OnTitleStripDown(x, y);

    const POINT cell = HitTest(x, y);
    const POINT old = m_cursor;
    // Compared before SetCursor moves the cursor here; afterwards every press would look like one
    // on the cursor cell.
    m_downOnCursor = cell.x == m_cursor.x && cell.y == m_cursor.y;
    SetCursor(cell.x, cell.y);
    m_selected = TileAtCursor();
    InvalidateCells(m_cursor.x, m_cursor.y, old.x, old.y);
    InvalidateRect(m_parent, &m_rcDirty, FALSE);
    if (CFavoriteTile* tile = TileAt(CurrentTiles(), m_selected)) {
        const RECT r = CellRect(tile->Column(), tile->Row());
        // Offset of the pen within the tile: a press at x 130 on a tile whose left edge is 100
        // gives 30, and the drag code subtracts it from the pen to get the tile's corner.
        m_grab = POINT{x - r.left, y - r.top};
        MakeDragImage(tile);
        DrawNameBubble();
    }
    return 1;
}

// Only a press on the current set's tab starts a strip drag; a press elsewhere on the strip does
// nothing yet, and OnTitleStripUp decides by its position.
int CFavoritesView::OnTitleStripDown(int x, int y)
{
    if (m_penState == FAVPEN_IDLE || m_penState == FAVPEN_DOWN) {
        const RECT tab = TabRect(m_currentSet, m_stripDrag);
        if (Inside(tab, x, y)) {
            m_stripDrag = 1;
            m_stripDragOffset = 0;
        }
    }
    return -1;
}

LRESULT CFavoritesView::OnMouseMove(int x, int y)
{
    if (!Inside(m_rcView, x, y)) return 0;
    if (m_stripDrag) return DragTitleStrip(x, y);
    if (m_penState == FAVPEN_IDLE) return 1;
    if (m_penState == FAVPEN_DOWN) {
        const int t = MoveThreshold();
        // Either axis alone is enough: at a threshold of 16, a move by (15, 15) is still a press,
        // (16, 0) is a move.
        const bool far = std::abs(x - m_penDownPoint.x) >= t || std::abs(y - m_penDownPoint.y) >= t;
        if (!far && DWORD(GetTickCount() - m_penDownTick) <= kHoldMs) return 1;
        m_penState = FAVPEN_MOVED;
    }
    // With the view locked the state stops at FAVPEN_MOVED, so the release can still open the tile
    // if it counts as a tap.
    if (m_selected < 0 || m_locked || !TileAt(CurrentTiles(), m_selected)) return 1;

    const SIZE s = CellSize();
    const int shadow = IsHi() ? 12 : 6;
    const bool first = m_penState != FAVPEN_DRAGGING;
    m_penState = FAVPEN_DRAGGING;
    CQorBox box;
    // Adds what a tile drawn at this pen position touches: the tile, its shadow, the grid cell
    // under the pen and the name bubble.
    auto addTile = [&](POINT p) {
        const int l = p.x - m_grab.x, t = p.y - m_grab.y;
        box.Union(l, t, l + s.cx, t + s.cy);
        box.Union(l + shadow, t + shadow, l + shadow + s.cx, t + shadow + s.cy);
        const POINT c = HitTest(p.x, p.y);
        const RECT cr = CellRect(c.x, c.y);
        if (!IsRectEmpty(&cr)) box.Union(cr.left, cr.top, cr.right, cr.bottom);
        const RECT b = BubbleRectForTile(l, t, l + s.cx);
        box.Union(b.left, b.top, b.right, b.bottom);
    };
    // The old and the new position go into one box, so the tile is wiped from where it was and
    // painted where it goes in a single update.
    const POINT previous = m_lastDrag;
    const int l0 = previous.x - m_grab.x, t0 = previous.y - m_grab.y;
    box.Set(l0, t0, l0 + s.cx, t0 + s.cy);
    addTile(previous);
    POINT p{x, y};
    // Clamped before it is stored, because m_penPoint is what the drop uses and m_lastDrag is what
    // the next step has to repaint.
    ClampDragPoint(&p);
    m_penPoint = p;
    m_lastDrag = p;
    addTile(p);
    if (first) {
        const RECT c = CellRect(m_cursor.x, m_cursor.y);
        if (!IsRectEmpty(&c)) box.Union(c.left, c.top, c.right, c.bottom);
    }
    RECT area;
    box.ToRect(&area);
    AddDirtyRect(area);
    InvalidateRect(m_parent, &area, FALSE);
    UpdateWindow(m_parent);
    return 1;
}

// Moves the pen point so that the whole tile stays inside the grid. With a grid from 0 to 240, a
// tile 80 wide and a grab offset of 30, x 10 becomes 30 (tile at 0 to 80) and x 200 becomes 190
// (tile at 160 to 240).
void CFavoritesView::ClampDragPoint(POINT* point) const
{
    const SIZE s = CellSize();
    if (point->x - m_grab.x < m_rcGrid.left)
        point->x = m_rcGrid.left + m_grab.x;
    else if (point->x + s.cx - m_grab.x > m_rcGrid.right)
        point->x = m_rcGrid.right + m_grab.x - s.cx;
    if (point->y - m_grab.y < m_rcGrid.top)
        point->y = m_rcGrid.top + m_grab.y;
    else if (point->y + s.cy - m_grab.y > m_rcGrid.bottom)
        point->y = m_rcGrid.bottom + m_grab.y - s.cy;
}

void CFavoritesView::CancelPen()
{
    m_penDown = 0;
    m_penState = FAVPEN_IDLE;
    m_selected = -1;
    m_stripDrag = 0;
    m_stripDragOffset = 0;
    ReleaseCapture();
    m_dragImage.Destroy();
    InvalidateAll();
    InvalidateRect(m_parent, nullptr, FALSE);
}

LRESULT CFavoritesView::OnLButtonUp(int x, int y)
{
    if (!Inside(m_rcView, x, y)) {
        // A press, drag or strip drag that ends outside the view ends there: nothing is dropped.
        if (m_penState >= FAVPEN_DOWN || m_stripDrag) {
            CancelPen();
            return 1;
        }
        return 0;
    }
    m_penDown = 0;
    if (m_stripDrag || Inside(m_rcStrip, x, y)) return OnTitleStripUp(x, y);
    if (m_penState == FAVPEN_IDLE) return 1;

    const POINT cell = HitTest(x, y);
    const POINT old = m_cursor;
    // A press that began on the cursor cell counts as a tap however long it lasted; elsewhere it
    // must be released within kHoldMs.
    const bool tap = DWORD(GetTickCount() - m_penDownTick) < kHoldMs || m_downOnCursor;
    SetCursor(cell.x, cell.y);
    if (m_selected < 0) {
        if (tap && m_penState < FAVPEN_DRAGGING) AddFavorite();
    } else {
        if (m_penState == FAVPEN_DRAGGING) {
            if (!m_locked) {
                // Takes the last dragged position, not the release point, so the tile lands where
                // it was last shown.
                POINT p = m_penPoint;
                ClampDragPoint(&p);
                if (DropOnCell(p.x, p.y)) SaveFavorites();
            }
        } else if (tap) {
            // The cursor is the tile's cell again for opening it.
            if (CFavoriteTile* tile = TileAt(CurrentTiles(), m_selected)) SetCursor(tile->Column(), tile->Row());
            OpenTile();
        }
        ReleaseCapture();
        m_dragImage.Destroy();
    }
    m_selected = -1;
    m_penState = FAVPEN_IDLE;
    InvalidateCells(m_cursor.x, m_cursor.y, old.x, old.y);
    InvalidateAll();
    InvalidateRect(m_parent, nullptr, FALSE);
    return 1;
}

// Ends a strip press by one of three routes: a tile drag that strayed here is abandoned, a dragged
// tab snaps to the nearer end, and a plain tap picks the set by the half it hit.
int CFavoritesView::OnTitleStripUp(int x, int y)
{
    const bool landscape = IsLandscape() != 0;
    if (m_penState != FAVPEN_IDLE && m_penState != FAVPEN_DOWN) {
        // A move or a tile drag that ended on the strip: the tile stays where it was.
        m_penState = FAVPEN_IDLE;
        m_selected = -1;
        m_stripDrag = 0;
        m_dragImage.Destroy();
        InvalidateAll();
        InvalidateRect(m_parent, nullptr, FALSE);
        return -1;
    }
    const int before = m_currentSet;
    int newSet = m_currentSet;
    if (m_stripDrag) {
        const RECT tab = TabRect(m_currentSet, 1);
        // Gaps before and after the dragged tab. On a strip from 0 to 240, a tab at 100 to 200
        // leaves 100 and 40, so it is nearer the end and FAVSET_BUSINESS is chosen; equal gaps
        // choose it too.
        const int start = landscape ? tab.top - m_rcStrip.top : tab.left - m_rcStrip.left;
        const int end = landscape ? m_rcStrip.bottom - tab.bottom : m_rcStrip.right - tab.right;
        newSet = start >= end ? FAVSET_BUSINESS : FAVSET_PERSONAL;
        SlideTitleStrip(x, y, newSet);
        CDlgSelectContact::DropKeptList(0);
        m_stripDrag = 0;
        m_currentSet = newSet;
    } else {
        const bool firstHalf =
            landscape ? y < (m_rcStrip.top + m_rcStrip.bottom) / 2 : x < (m_rcStrip.left + m_rcStrip.right) / 2;
        newSet = firstHalf ? FAVSET_PERSONAL : FAVSET_BUSINESS;
        if (newSet != m_currentSet) {
            m_penDownPoint = POINT{x, y};
            SlideTitleStrip(x, y, newSet);
            CDlgSelectContact::DropKeptList(0);
            m_currentSet = newSet;
        }
    }
    m_penState = FAVPEN_IDLE;
    m_selected = -1;
    // The remembered menu cell belongs to the set just left, so it must not point at a tile of the
    // new one.
    if (m_currentSet != before) m_menuCell = POINT{-1, -1};
    AddStripToDirty();
    InvalidateRect(m_parent, &m_rcStrip, FALSE);
    if (m_currentSet != before) {
        Draw();
        AnimatePageSwitch();
        InvalidateAll();
        InvalidateRect(m_parent, &m_rcView, FALSE);
    }
    return -1;
}

// Without a cursor, only the key that DirectionToKey(4) names enters the grid: at the top left in
// landscape, at the left of the bottom row otherwise. Other keys then return 0.
LRESULT CFavoritesView::OnKeyDown(HWND, UINT key, LPARAM)
{
    const POINT old = m_cursor;
    if (!HasCursor()) {
        if (key != DirectionToKey(4)) return 0;
        if (IsLandscape())
            SetCursor(0, 0);
        else
            SetCursor(0, m_rows - 1);
    } else {
        switch (key) {
        case VK_LEFT:
            if (m_cursor.x > 0) --m_cursor.x;
            break;
        case VK_RIGHT:
            if (m_cursor.x < m_columns - 1) ++m_cursor.x;
            break;
        case VK_UP:
            if (m_cursor.y > 0) --m_cursor.y;
            break;
        case VK_DOWN:
            // Down on the last row is reported as not handled (0), unlike the other arrows, which
            // return 1 at their edge.
            if (m_cursor.y >= m_rows - 1) return 0;
            ++m_cursor.y;
            break;
        case VK_RETURN:
            if (TileAtCursor() < 0)
                AddFavorite();
            else
                OpenTile();
            break;
        default: break;
        }
    }
    if (old.x != m_cursor.x || old.y != m_cursor.y) {
        InvalidateCells(old.x, old.y, m_cursor.x, m_cursor.y);
        InvalidateRect(m_parent, &m_rcDirty, FALSE);
    }
    return 1;
}

LRESULT CFavoritesView::OnActivate(HWND, WPARAM wParam, LPARAM)
{
    if (LOWORD(wParam) == WA_ACTIVE) InvalidateAll();
    return -1;
}

LRESULT CFavoritesView::OnUserMessage(HWND, UINT, WPARAM, LPARAM) { return 1; }

// Having a cursor cell is what counts as having the focus, so KillFocus gives it up by clearing
// the cursor.
int CFavoritesView::HasFocus() { return HasCursor(); }

void CFavoritesView::KillFocus(int)
{
    if (m_penState != FAVPEN_MOVED) InvalidateAll();
    InvalidateCells(m_cursor.x, m_cursor.y, m_cursor.x, m_cursor.y);
    // The soft keys take the focus before the menu is built: its tile commands act on the tile
    // the cursor was on.
    m_menuCell = HasCursor() ? m_cursor : POINT{-1, -1};
    if (m_columns > 0 && m_rows > 0) m_cursor = POINT{-1, -1};
    InvalidateRect(m_parent, &m_rcDirty, FALSE);
    m_penState = FAVPEN_IDLE;
}
