// Layout and painting of the favourites view: the title strip, the grid of cells with the tiles,
// the dragged tile with its shadow, drop highlight and name bubble, and the two animations.
#include <algorithm>

#include "ContactsAccess.h"
#include "FavoriteTile.h"
#include "FavoritesView.h"
#include "QorBox.h"
#include "QorColorScheme.h"
#include "QorDraw.h"
#include "QorPaintExtras.h"
#include "QorSlide.h"
#include "QorUtils.h"
#include "resource.h"

namespace {

// Painted under the grid before the slots, both in Draw and on the off-screen pages of
// AnimatePageSwitch. The two must use the same colour, or the page would change its ground when an
// animation ends.
const COLORREF kBackground = RGB(0x34, 0x34, 0x34);
// The strip is painted in two bands, one from the light pair and one from the dark pair, each
// fading from its top colour to its bottom colour. In landscape "top" means the left edge of the
// band.
const COLORREF kStripLightTop = RGB(0xED, 0xF5, 0xF8);
const COLORREF kStripLightBottom = RGB(0xC1, 0xC5, 0xC7);
const COLORREF kStripDarkTop = RGB(0xB5, 0xB7, 0xB9);
const COLORREF kStripDarkBottom = RGB(0x90, 0x90, 0x90);
const COLORREF kEngraveDark = RGB(0x00, 0x00, 0x00);
const COLORREF kEngraveLight = RGB(0xA4, 0xA3, 0x9F);
const COLORREF kTabTitle = RGB(0x5A, 0x5A, 0x5A);

}  // namespace

bool CFavoritesView::IsHi() const { return IsHighRes() != 0; }

// The strip's height in portrait and its width in landscape, in pixels.
int CFavoritesView::StripThickness() const { return IsHi() ? 76 : 38; }

// ---- geometry -------------------------------------------------------------------------------

SIZE CFavoritesView::CellSize() const
{
    // No columns or rows is a real state: SetRect sets both to zero when the area is too small.
    // The test keeps the divisions below from dividing by zero, and the zero size makes SizedFrame
    // return null.
    if (m_columns <= 0 || m_rows <= 0) return SIZE{0, 0};
    // The grid has a margin of 4 pixels and each cell gives up 4 more as the gap to its neighbour.
    // A grid 240 wide with 4 columns gives (240 - 4) / 4 - 4 = 55.
    return SIZE{(m_rcGrid.right - m_rcGrid.left - 4) / m_columns - 4,
                (m_rcGrid.bottom - m_rcGrid.top - 4) / m_rows - 4};
}

RECT CFavoritesView::CellRect(int column, int row) const
{
    RECT r{0, 0, 0, 0};
    // A negative cell, such as the (-1, -1) that stands for no cursor, gives an empty rectangle.
    // InvalidateCells and DrawDraggedTile test for that and leave the cell out.
    if (column < 0 || row < 0 || column > m_columns || row > m_rows) return r;
    const SIZE s = CellSize();
    // Cells are stepped by the pitch, not by their own size, after the 4 pixel margin. With the
    // grid at 0 and a pitch of 59, column 2 starts at 4 + 2 * 59 = 122. The drawing methods repeat
    // this sum with the grid they are given, so a change here has to be made there too.
    r.left = m_rcGrid.left + 4 + column * m_pitch[0];
    r.top = m_rcGrid.top + 4 + row * m_pitch[1];
    r.right = r.left + s.cx;
    r.bottom = r.top + s.cy;
    return r;
}

POINT CFavoritesView::HitTest(int x, int y) const
{
    POINT p{0, 0};
    // The pitch is zero when the area is too small for a grid. The answer is then no cell, which
    // CellRect turns into an empty rectangle.
    if (m_pitch[0] <= 0 || m_pitch[1] <= 0) return POINT{-1, -1};
    // The gap before a cell counts as part of that cell. The upper limit is needed because the
    // division leaves pixels over at the far edge: with 4 columns of pitch 59 in a width of 240, x
    // = 239 gives 4 and is brought back to column 3.
    p.x = std::min<int>((x - m_rcGrid.left) / m_pitch[0], m_columns - 1);
    p.y = std::min<int>((y - m_rcGrid.top) / m_pitch[1], m_rows - 1);
    return p;
}

void CFavoritesView::InvalidateCells(int c1, int r1, int c2, int r2)
{
    // Marks two single cells, not the block between them, which suits a cursor that leaves one
    // cell for another. Either may be (-1, -1).
    const RECT a = CellRect(c1, r1), b = CellRect(c2, r2);
    if (!IsRectEmpty(&a)) AddDirtyRect(a);
    if (!IsRectEmpty(&b)) AddDirtyRect(b);
}

void CFavoritesView::AddStripToDirty() { AddDirtyRect(m_rcStrip); }

// ---- images ---------------------------------------------------------------------------------

void CFavoritesView::LoadImages(HWND window, HINSTANCE module)
{
    const bool hi = IsHi() != 0;
    // Slot, cell frame and bubble are loaded on each call, and a failure ends the method there. A
    // frame left unloaded is tried again by SizedFrame when it is first asked for.
    if (FAILED(m_slotFrame.LoadGif(window, module, hi ? IDG_FAV_SLOT_HI : IDG_FAV_SLOT, FALSE))) return;
    if (FAILED(m_cellFrame.LoadGif(window, module, hi ? IDG_PICTURE_MASK_HI : IDG_PICTURE_MASK, FALSE))) return;
    // The cursor's resource depends on the colour scheme, so a change of scheme has to go through
    // ReloadSchemeImages: this test keeps a cursor that is already loaded.
    if (m_cursorFrame.Image()->IsEmpty() && m_cursorFrame.m_center.IsEmpty())
        m_cursorFrame.LoadGif(window, module, GetSchemeImageId(IDG_FAV_CURSOR), FALSE);
    if (m_tileOverlay.m_center.IsEmpty())
        m_tileOverlay.LoadGif(window, module, hi ? IDG_PICTURE_FRAME_HI : IDG_PICTURE_FRAME, FALSE);
    if (FAILED(m_bubbleFrame.LoadGif(window, module, hi ? IDG_FAV_BUBBLE_HI : IDG_FAV_BUBBLE, FALSE))) return;
    // This picture and the arrows are plain bitmaps, which SizedFrame does not load later. While
    // they are empty, DrawPage paints no empty-cell picture and DrawStripArrow no arrow.
    if (m_cellImage.IsEmpty() &&
        FAILED(m_cellImage.LoadGif(hi ? IDG_FAV_EMPTY_CELL_HI : IDG_FAV_EMPTY_CELL, window, module, TRUE)))
        return;
    if (m_arrowStrip.IsEmpty()) m_arrowStrip.LoadGif(hi ? IDG_FAV_ARROWS_HI : IDG_FAV_ARROWS, window, module, TRUE);
}

void CFavoritesView::ReloadSchemeImages()
{
    // The cursor frame is the one image here tied to the scheme by its resource. The drop
    // highlight follows by itself, since DrawDraggedTile compares its colour with the scheme's.
    // The new frame gets its tile size from the next GetCursorFrame.
    m_cursorFrame.Clear();
    m_cursorFrame.LoadGif(m_parent, m_module, GetSchemeImageId(IDG_FAV_CURSOR), FALSE);
    InvalidateAll();
}

CQorFrameImage* CFavoritesView::SizedFrame(CQorFrameImage& frame, UINT id, UINT hiId, int width, int height)
{
    // Null means that there is nothing to draw, and callers skip that part of the picture. The
    // result is the member itself and not a copy, so a frame asked for in a second size changes
    // under anyone still holding the pointer.
    if (width <= 0 || height <= 0) return nullptr;
    // An empty centre piece marks a frame that has not been loaded. This makes loading lazy: the
    // drag shadow, which LoadImages leaves out, is read at the first drag.
    if (frame.m_center.IsEmpty() && FAILED(frame.LoadGif(m_parent, m_module, IsHi() ? hiId : id, FALSE)))
        return nullptr;
    if (FAILED(frame.SetSize(width, height))) return nullptr;
    return &frame;
}

CQorFrameImage* CFavoritesView::GetSlotFrame()
{
    const SIZE s = CellSize();
    return SizedFrame(m_slotFrame, IDG_FAV_SLOT, IDG_FAV_SLOT_HI, s.cx, s.cy);
}

CQorFrameImage* CFavoritesView::GetCellFrame()
{
    const SIZE s = CellSize();
    return SizedFrame(m_cellFrame, IDG_PICTURE_MASK, IDG_PICTURE_MASK_HI, s.cx, s.cy);
}

CQorFrameImage* CFavoritesView::GetCursorFrame()
{
    const SIZE s = CellSize();
    // The scheme already decides the resource, so the same id is passed for both resolutions.
    const UINT id = GetSchemeImageId(IDG_FAV_CURSOR);
    return SizedFrame(m_cursorFrame, id, id, s.cx, s.cy);
}

CQorFrameImage* CFavoritesView::GetTileOverlay()
{
    const SIZE s = CellSize();
    return SizedFrame(m_tileOverlay, IDG_PICTURE_FRAME, IDG_PICTURE_FRAME_HI, s.cx, s.cy);
}

CQorFrameImage* CFavoritesView::GetShadowFrame()
{
    const SIZE s = CellSize();
    return SizedFrame(m_dragShadow, IDG_FAV_DRAG_SHADOW, IDG_FAV_DRAG_SHADOW_HI, s.cx, s.cy);
}

CQorFrameImage* CFavoritesView::GetTabFrame(int landscape)
{
    const int t = IsHi() ? 56 : 28;
    if (landscape) {
        // A tab takes two fifths of the strip. DrawTitleStrip sets the exact size from TabRect
        // before it draws, so this length is a first value: a strip 240 wide gives 226 * 2 / 5 =
        // 90 here and 92 there.
        const int length = (m_rcView.bottom - m_rcView.top - 14) * 2 / 5;
        return SizedFrame(m_tabLandscape, IDG_FAV_TAB_LANDSCAPE, IDG_FAV_TAB_LANDSCAPE_HI, t, length);
    }
    const int length = (m_rcStrip.right - m_rcStrip.left - 14) * 2 / 5;
    return SizedFrame(m_tabPortrait, IDG_FAV_TAB_PORTRAIT, IDG_FAV_TAB_PORTRAIT_HI, length, t);
}

CQorFrameImage* CFavoritesView::GetGrooveFrame(int landscape)
{
    // The inset is the total for both ends. GetStripImage centres the groove, which leaves 4
    // pixels at each end, or 8 in high resolution.
    const int t = IsHi() ? 62 : 31, inset = IsHi() ? 16 : 8;
    if (landscape)
        return SizedFrame(m_grooveLandscape, IDG_FAV_GROOVE_LANDSCAPE, IDG_FAV_GROOVE_LANDSCAPE_HI, t,
                          m_rcView.bottom - m_rcView.top - inset);
    return SizedFrame(m_groovePortrait, IDG_FAV_GROOVE_PORTRAIT, IDG_FAV_GROOVE_PORTRAIT_HI,
                      m_rcView.right - m_rcView.left - inset, t);
}

CQorBitmap* CFavoritesView::GetCellImage()
{
    const SIZE s = CellSize();
    // What is returned is m_cellMask, the shape that tiles, drag image and highlight take their
    // alpha from, and not the m_cellImage shown in empty cells. It is made again when the cell
    // size differs.
    if (!m_cellMask.IsEmpty() && m_cellMask.Width() == s.cx && m_cellMask.Height() == s.cy) return &m_cellMask;
    CQorFrameImage* frame = GetCellFrame();
    if (!frame || !m_backBuffer || m_backBuffer->IsEmpty()) return nullptr;
    m_cellMask.Destroy();
    if (FAILED(m_cellMask.CreateSized(m_backBuffer->m_hDC, s.cx, s.cy, FALSE, TRUE, FALSE, 0))) return nullptr;
    // The frame is drawn over black, so whatever the frame does not cover stays black in the mask.
    m_cellMask.FillRect(RECT{0, 0, s.cx, s.cy}, RGB(0, 0, 0));
    frame->Draw(&m_cellMask, 0, 0, 0);
    return &m_cellMask;
}

CQorBitmap* CFavoritesView::GetDefaultPicture()
{
    if (!m_defaultPicture.IsEmpty()) return &m_defaultPicture;
    const SIZE s = CellSize();
    CQorBitmap loaded;
    if (FAILED(loaded.LoadGif(IsHi() ? IDG_FAV_DEFAULT_PICTURE_HI : IDG_FAV_DEFAULT_PICTURE, m_parent, m_module, TRUE)))
        return nullptr;
    // A picture up to a quarter larger than the cell in both directions is kept unscaled. For a
    // cell 55 wide the limit is 275 / 4, so 68 pixels pass and 69 lead to scaling.
    if (loaded.Width() * 4 <= s.cx * 5 && loaded.Height() * 4 <= s.cy * 5) {
        loaded.MoveTo(m_defaultPicture);
        return &m_defaultPicture;
    }
    int w, h;
    // The picture is fitted to the cell's longer side and keeps its proportions. In a cell of 55 x
    // 73 a square picture of 100 x 100 becomes 73 x 73 and still covers the full width. The lower
    // limits of 1 keep out a division by zero and an empty bitmap.
    if (s.cy > s.cx) {
        h = s.cy;
        w = loaded.Width() * s.cy / std::max(1, loaded.Height());
    } else {
        w = s.cx;
        h = loaded.Height() * s.cx / std::max(1, loaded.Width());
    }
    // If scaling fails, the picture is used in its own size rather than not at all.
    if (FAILED(loaded.Scale(m_defaultPicture, std::max(1, w), std::max(1, h), FALSE, 0)))
        loaded.MoveTo(m_defaultPicture);
    return &m_defaultPicture;
}

CQorBitmap* CFavoritesView::GetBubbleMask(SIZE size)
{
    if (!m_bubbleMask.IsEmpty() && m_bubbleMask.Width() == size.cx && m_bubbleMask.Height() == size.cy)
        return &m_bubbleMask;
    if (!m_backBuffer || m_backBuffer->IsEmpty() || size.cx <= 0 || size.cy <= 0) return nullptr;
    // The bubble borrows the cell's mask frame in another size. The cached mask is tested first,
    // so the frame is resized only when the bubble's size has changed.
    CQorFrameImage* frame = SizedFrame(m_cellFrame, IDG_PICTURE_MASK, IDG_PICTURE_MASK_HI, size.cx, size.cy);
    if (!frame) return nullptr;
    m_bubbleMask.Destroy();
    if (FAILED(m_bubbleMask.CreateSized(m_backBuffer->m_hDC, size.cx, size.cy, FALSE, TRUE, FALSE, 0))) return nullptr;
    m_bubbleMask.FillRect(RECT{0, 0, size.cx, size.cy}, RGB(0, 0, 0));
    frame->Draw(&m_bubbleMask, 0, 0, 0);
    // The cell frame goes back to the tile size for the tiles.
    GetCellFrame();
    return &m_bubbleMask;
}

CQorBitmap* CFavoritesView::GetTileBitmap()
{
    const SIZE s = CellSize();
    if (!m_tileBitmap.IsEmpty() && m_tileBitmap.Width() == s.cx && m_tileBitmap.Height() == s.cy) return &m_tileBitmap;
    m_tileBitmap.Destroy();
    // The bitmap's address is returned even when no mask could be made, so the result is never
    // null but can be an empty bitmap. DrawPage tests for that before it draws a tile.
    CQorBitmap* mask = GetCellImage();
    if (mask && SUCCEEDED(m_tileBitmap.CreateSized(mask->m_hDC, s.cx, s.cy, FALSE, TRUE, FALSE, 0)))
        m_tileBitmap.SetAlphaFromMask(*mask);
    return &m_tileBitmap;
}

void CFavoritesView::ReleaseSizedImages()
{
    // The frames are not dropped, because SizedFrame sets their size whenever they are asked for.
    // The drag image has no such test: once destroyed here it stays empty, and DrawDraggedTile
    // paints nothing until MakeDragImage runs again.
    m_tileBitmap.Destroy();
    m_highlight.Destroy();
    m_dragImage.Destroy();
    m_cellMask.Destroy();
    m_bubbleMask.Destroy();
    m_stripImage.Destroy();
}

void CFavoritesView::PrepareFrames()
{
    // Called for the side effect of composing the images in the new size before the next paint. A
    // null result can be ignored here, since the drawing methods ask again and check for
    // themselves.
    GetSlotFrame();
    GetStripImage();
    GetTabFrame(IsLandscape());
    GetTileOverlay();
    GetCellFrame();
    GetCursorFrame();
}

void CFavoritesView::MakeTileFont()
{
    if (!m_options) return;
    // The height follows the system's icon width, so it grows with the display. An icon of 32
    // gives 32 * 3 / 7 = 13, and the three sizes below become 16, 13 and 11: more tiles across,
    // smaller names.
    const int base = GetSystemMetrics(SM_CXICON) * 3 / 7;
    const bool hi = IsHi() != 0;
    int height, weight;
    switch (m_options->pictureSize) {
    case 3:
        height = base + (hi ? 6 : 3);
        weight = FW_BOLD;
        break;
    case 4:
        height = base;
        weight = FW_BOLD;
        break;
    case 5:
        height = base - (hi ? 4 : 2);
        weight = FW_NORMAL;
        break;
    // Any other picture size keeps the font as it is, although SetRect lays out such a value as 4.
    default: return;
    }
    HFONT font = QorCreateFont(height, weight, TRUE, TEXT("Tahoma"), 0, 0, FALSE);
    // The old font is deleted only once the new one exists, so a failure leaves the tiles with a
    // usable font.
    if (!font) return;
    QorDeleteObject(&m_tileFont);
    m_tileFont = font;
}

// ---- layout ---------------------------------------------------------------------------------

int CFavoritesView::SetRect(int left, int top, int right, int bottom)
{
    const RECT wanted{left, top, right, bottom};
    // An unchanged rectangle skips the whole layout, including the reading of the registry. A
    // changed picture size therefore has no effect here until the rectangle differs from m_rcView.
    if (EqualRect(&wanted, &m_rcView)) return 1;
    CTabView::SetRect(left, top, right, bottom);
    ReleaseSizedImages();

    const int s = StripThickness();
    const bool landscape = IsLandscape() != 0;
    // The strip lies along the right edge in landscape and along the top in portrait, and the grid
    // gets the rest. A view of 240 x 268 at the origin leaves a grid of 240 x 230 below a strip of
    // 38.
    if (landscape) {
        m_rcStrip = RECT{right - s, 0, right, bottom - top};
        m_rcGrid = RECT{left, top, right - s, bottom};
    } else {
        m_rcStrip = RECT{0, 0, right - left, s};
        m_rcGrid = RECT{left, s, right, bottom};
    }

    // The picture size is the number of columns in portrait and of rows in landscape. Without
    // options, or outside 3 to 5, it counts as 4.
    int P = m_options ? m_options->pictureSize : 4;
    if (P < 3 || P > 5) P = 4;
    const int W = m_rcGrid.right - m_rcGrid.left, H = m_rcGrid.bottom - m_rcGrid.top;
    if (W > 4 && H > 4) {
        // The pitch that fits the chosen number of cells along the shorter side of the grid.
        const int m = (std::min(W, H) - 4) / P;
        // The grids hold 9 x 9 cells: a screen far wider or taller than usual gets no more.
        if (landscape) {
            m_rows = P;
            // The other count is chosen to make the cells nearly square. A grid of 282 x 188 with
            // 4 rows gives 282 * 4 / 188 = 6 columns, and the pitches come out as 278 / 6 = 46
            // across and 184 / 4 = 46 down.
            m_columns = std::clamp(int(float(W) * float(P) / float(H) + 0.5f), 1, FAV_GRID_CELLS);
            if (W < H) {
                m_pitch[0] = m;
                m_pitch[1] = (H - 4) / P;
            } else {
                m_pitch[1] = m;
                m_pitch[0] = (W - 4) / m_columns;
            }
        } else {
            m_columns = P;
            // The same rule with the sides exchanged: a grid of 240 x 230 with 4 columns gives
            // 3.83, rounded to 4 rows.
            m_rows = std::clamp(int(float(H) * float(P) / float(W) + 0.5f), 1, FAV_GRID_CELLS);
            if (W < H) {
                m_pitch[0] = m;
                m_pitch[1] = (H - 4) / m_rows;
            } else {
                m_pitch[0] = (W - 4) / P;
                m_pitch[1] = (m * P) / m_rows;
            }
        }
    } else {
        // An area too small for a grid is marked by zeros, which CellSize, HitTest and DrawPage
        // each test before they divide or draw.
        m_columns = m_rows = 0;
        m_pitch[0] = m_pitch[1] = 0;
    }
    // The arrays have a fixed size whatever the layout, so they are made at the first layout and
    // kept for later ones.
    if (!m_personalGrid) m_personalGrid = NewGrid();
    if (!m_businessGrid) m_businessGrid = NewGrid();
    // A cursor outside the new grid is dropped rather than moved to the edge.
    if (m_cursor.x >= m_columns || m_cursor.y >= m_rows) m_cursor = POINT{-1, -1};
    // Both sets are read from the registry again for each new rectangle, and the loop below then
    // has each tile load its picture.
    LoadFavorites();
    for (int set : {FAVSET_PERSONAL, FAVSET_BUSINESS}) {
        CQorPtrArray& tiles = Tiles(set);
        for (int i = 0; i < tiles.GetCount(); ++i)
            if (CFavoriteTile* tile = TileAt(tiles, i)) tile->LoadPicture();
    }
    PrepareFrames();
    // The whole view is marked, so the next Draw replaces everything that was painted in the old
    // layout.
    m_rcDirty = m_rcView;
    MakeTileFont();
    return 1;
}

// ---- painting -------------------------------------------------------------------------------

int CFavoritesView::OnDraw(HDC dc, const RECT& view, const RECT& clip)
{
    if (!QorRectsIntersect(view, clip) || !m_tabBarBuffer) return 1;
    // The buffer is made at the first paint with the size of the whole window. Positions in it are
    // therefore window positions, and the copies to the screen use the same coordinates for source
    // and target.
    if (m_tabBarBuffer->IsEmpty()) {
        RECT wr{0, 0, 0, 0};
        GetWindowRect(m_parent, &wr);
        if (FAILED(m_tabBarBuffer->Create(dc, wr, FALSE, TRUE, FALSE, 0))) return 1;
    }
    // Draw brings the buffer up to date where it is dirty. The copy below then covers the clip,
    // which may be larger than what was just drawn.
    Draw();
    const int x0 = std::max(view.left, clip.left), y1 = std::min(clip.bottom, view.bottom);
    BitBlt(dc, x0, clip.top, clip.right - x0, y1 - clip.top, m_tabBarBuffer->m_hDC, x0, clip.top, SRCCOPY);
    // The dragged tile goes into m_backBuffer and never into the tab-bar buffer. The page kept
    // there stays whole, and a moved tile leaves no trace in it.
    if (m_penState == FAVPEN_DRAGGING) DrawDraggedTile();
    return 1;
}

int CFavoritesView::Draw()
{
    // With nothing dirty the buffer is still valid and is left as it is.
    if (IsRectEmpty(&m_rcDirty) || !m_tabBarBuffer || m_tabBarBuffer->IsEmpty()) return 0;
    RECT d = m_rcDirty;
    if (d.left < m_rcView.left) d.left = m_rcView.left;
    // From here on the order is back to front: ground, slots, tiles, cursor and then the strip.
    // Each step tests the dirty rectangle itself.
    QorFillRect(m_tabBarBuffer->m_hDC, d, kBackground);
    DrawCellSlots(m_tabBarBuffer, m_rcGrid, d);
    DrawPage(m_tabBarBuffer, m_rcGrid, d, m_selected, m_currentSet);
    // During a drag the cursor frame belongs to the moving tile and is drawn by DrawDraggedTile.
    if (m_penState != FAVPEN_DRAGGING) DrawCursor(m_tabBarBuffer, m_rcGrid, d);
    DrawTitleStripArea(m_tabBarBuffer, m_rcView, d);
    SetRectEmpty(&m_rcDirty);
    return 0;
}

void CFavoritesView::DrawCellSlots(CQorBitmap* target, const RECT& grid, const RECT& dirty)
{
    // The place of the grid comes as a parameter so that AnimatePageSwitch can draw into an
    // off-screen page. The pitches and the cell size still come from the view's own layout.
    if (!QorRectsIntersect(dirty, grid)) return;
    CQorFrameImage* slot = GetSlotFrame();
    if (!slot) return;
    const SIZE s = CellSize();
    for (int r = 0; r < m_rows; ++r)
        for (int c = 0; c < m_columns; ++c) {
            const int x = grid.left + 4 + c * m_pitch[0], y = grid.top + 4 + r * m_pitch[1];
            if (QorRectsIntersect(RECT{x, y, x + s.cx, y + s.cy}, dirty)) slot->Draw(target, x, y, 1);
        }
}

void CFavoritesView::DrawTile(CFavoriteTile* tile, CQorBitmap* target, int left, int top)
{
    const SIZE s = CellSize();
    tile->Draw(target->m_hDC, left, top, left + s.cx, top + s.cy, GetDefaultPicture(), m_tileFont, 1, nullptr,
               m_options ? m_options->alwaysShowName : 0);
}

void CFavoritesView::DrawPage(CQorBitmap* target, const RECT& grid, const RECT& dirty, int skipped, int set)
{
    if (!QorRectsIntersect(dirty, grid)) return;
    int** cells = Grid(set);
    if (!cells || m_columns <= 0 || m_rows <= 0) return;
    const SIZE s = CellSize();
    CQorBitmap& tileBitmap = *GetTileBitmap();
    CQorFrameImage* overlay = GetTileOverlay();
    CQorPtrArray& tiles = Tiles(set);
    bool moved = false;
    for (int i = 0; i < tiles.GetCount(); ++i) {
        // The tile being dragged is left out of its own page, so its slot shows bare while
        // DrawDraggedTile paints it at the pen. The test on the set keeps the tile with the same
        // index in the other set visible.
        if (i == skipped && m_penState == FAVPEN_DRAGGING && set == m_currentSet) continue;
        CFavoriteTile* tile = TileAt(tiles, i);
        if (!tile) continue;
        if (tile->Column() >= m_columns || tile->Row() >= m_rows) {
            // A cell outside the grid (a smaller grid than when it was stored): the tile moves
            // to the first free cell, and the set is stored so once the page is drawn.
            const int c = tile->Column(), r = tile->Row();
            // A grid entry is the index of a tile, or -1 for a free cell. It is cleared only if it
            // still names this tile, since another tile may hold the cell by now. The bounds are
            // those of the array and not of the current layout, which is smaller.
            if (c >= 0 && r >= 0 && c < FAV_GRID_CELLS && r < FAV_GRID_CELLS && cells[r][c] == i) cells[r][c] = -1;
            // A cell of (-1, -1) marks the tile as unplaced, which is what PlaceUnplaced looks
            // for.
            tile->SetCell(-1, -1);
            PlaceUnplaced(cells, tiles);
            moved = true;
        }
        // A tile for which no free cell was found stays in the list but is not painted.
        if (tile->Column() < 0 || tile->Row() < 0) continue;
        const int x = grid.left + 4 + tile->Column() * m_pitch[0], y = grid.top + 4 + tile->Row() * m_pitch[1];
        if (!QorRectsIntersect(RECT{x, y, x + s.cx, y + s.cy}, dirty) || tileBitmap.IsEmpty()) continue;
        // Tiles share one bitmap. Each is drawn at its origin and then blended into the page,
        // where the bitmap's alpha cuts it to the tile shape. The overlay goes on last so that it
        // frames the picture.
        DrawTile(tile, &tileBitmap, 0, 0);
        QorDrawImageRect(target, x, y, x + s.cx, y + s.cy, &tileBitmap, 0, 0, 1, 255);
        if (overlay) overlay->Draw(target, x, y, 1);
    }
    // SaveFavorites writes the current set, so a page of the other set is not saved here.
    // AnimatePageSwitch makes each set current while it draws it, so both can be stored from
    // there.
    if (moved && set == m_currentSet) SaveFavorites();
    if (m_cellImage.IsEmpty()) return;
    const int iw = m_cellImage.Width(), ih = m_cellImage.Height();
    // The free cells are drawn in a second pass, because the first one may still have put tiles
    // into them.
    for (int r = 0; r < m_rows; ++r)
        for (int c = 0; c < m_columns; ++c) {
            if (cells[r][c] != -1) continue;
            // Centres the picture in the cell rather than in the pitch: the 4 pixel margin moves
            // the middle by 2. With a pitch of 59 and a picture 20 wide, x is 29 - 10 + 2 = 21, so
            // its middle is at 31, that of a cell from 4 to 59.
            const int x = grid.left + c * m_pitch[0] + m_pitch[0] / 2 - iw / 2 + 2;
            const int y = grid.top + r * m_pitch[1] + m_pitch[1] / 2 - ih / 2 + 2;
            if (!QorRectsIntersect(RECT{x, y, x + iw, y + ih}, dirty)) continue;
            // An empty cell held down with the pen gets the glow behind its picture. The glow may
            // be larger, and half the difference is added on each side: 40 over 20 reaches out by
            // 10.
            if (m_penDown && set == m_currentSet && m_cursor.x == c && m_cursor.y == r && m_glow &&
                !m_glow->IsEmpty()) {
                const int gx = (m_glow->Width() - iw) / 2, gy = (m_glow->Height() - ih) / 2;
                QorDrawImageRect(target, x - gx, y - gy, x + iw + gx, y + ih + gy, m_glow, 0, 0, 1, 255);
            }
            QorDrawImage(target, x, y, iw, ih, &m_cellImage, 0, 0, 1, 255);
        }
}

void CFavoritesView::DrawCursor(CQorBitmap* target, const RECT& grid, const RECT& dirty)
{
    if (!QorRectsIntersect(dirty, grid) || !HasCursor()) return;
    const SIZE s = CellSize();
    const int x = grid.left + 4 + m_cursor.x * m_pitch[0], y = grid.top + 4 + m_cursor.y * m_pitch[1];
    if (!QorRectsIntersect(RECT{x, y, x + s.cx, y + s.cy}, dirty)) return;
    if (CQorFrameImage* cursor = GetCursorFrame()) cursor->Draw(target, x, y, 1);
}

// ---- the dragged tile -------------------------------------------------------------------------

void CFavoritesView::MakeDragImage(CFavoriteTile* tile)
{
    const SIZE s = CellSize();
    // The old image goes first, so a failure below leaves an empty one and DrawDraggedTile paints
    // nothing instead of the tile dragged before.
    m_dragImage.Destroy();
    if (!m_backBuffer || m_backBuffer->IsEmpty() || s.cx <= 0 || s.cy <= 0) return;
    if (FAILED(m_dragImage.CreateSized(m_backBuffer->m_hDC, s.cx, s.cy, FALSE, TRUE, FALSE, 0))) return;
    if (CQorBitmap* mask = GetCellImage()) m_dragImage.SetAlphaFromMask(*mask);
    // The tile is drawn once here, and moving it then costs a single blend per paint.
    DrawTile(tile, &m_dragImage, 0, 0);
}

void CFavoritesView::DrawDraggedTile()
{
    if (!m_backBuffer || m_backBuffer->IsEmpty() || m_dragImage.IsEmpty()) return;
    const SIZE s = CellSize();
    const int shadow = IsHi() ? 12 : 6;
    // The grab point is the pen's place inside the tile, so the tile keeps its position under the
    // pen. With the pen at (100, 120) and a grab of (20, 30), its corner is at (80, 90).
    const RECT tile{m_lastDrag.x - m_grab.x, m_lastDrag.y - m_grab.y, m_lastDrag.x - m_grab.x + s.cx,
                    m_lastDrag.y - m_grab.y + s.cy};
    // The cell under the pen is the one highlighted, even where the tile's picture lies mostly
    // over another.
    const POINT cell = HitTest(m_lastDrag.x, m_lastDrag.y);
    const RECT target = CellRect(cell.x, cell.y);
    CQorBitmap* mask = GetCellImage();
    if (!IsRectEmpty(&target) && mask) {
        // The highlight is made once per tile size and colour scheme.
        const COLORREF color = GetSchemeColor();
        if (m_highlight.IsEmpty() || m_highlight.Width() != s.cx || m_highlight.Height() != s.cy ||
            m_highlightColor != color) {
            m_highlight.Destroy();
            if (SUCCEEDED(m_highlight.CreateSized(m_backBuffer->m_hDC, s.cx, s.cy, FALSE, TRUE, FALSE, 0))) {
                m_highlight.FillRect(RECT{0, 0, s.cx, s.cy}, color);
                m_highlight.SetAlphaFromMask(*mask);
                m_highlightColor = color;
            }
        }
        if (!m_highlight.IsEmpty())
            QorDrawImage(m_backBuffer, target.left, target.top, s.cx, s.cy, &m_highlight, 0, 0, 1, 100);
    }
    // The shadow is painted after the highlight and before the tile, so it darkens the target cell
    // but not the tile itself.
    if (CQorFrameImage* frame = GetShadowFrame()) frame->Draw(m_backBuffer, tile.left + shadow, tile.top + shadow, 1);
    QorDrawImage(m_backBuffer, tile.left, tile.top, s.cx, s.cy, &m_dragImage, 0, 0, 1, 255);
    if (CQorFrameImage* cursor = GetCursorFrame()) cursor->Draw(m_backBuffer, tile.left, tile.top, 1);
    if (!m_nameBubble.IsEmpty()) {
        const RECT b = BubbleRectForTile(tile.left, tile.top, tile.right);
        QorDrawImage(m_backBuffer, b.left, b.top, b.right - b.left, b.bottom - b.top, &m_nameBubble, 0, 0, 1, 255);
    }
}

void CFavoritesView::DrawNameBubble()
{
    m_nameBubble.Destroy();
    if (!m_backBuffer || m_backBuffer->IsEmpty()) return;
    // Room for two names of 256 characters, the space between them and the terminating zero. The
    // first name may take 514 / 2 - 1 = 256; with the space that makes 257, which leaves 514 - 257
    // - 1 = 256 for the last name.
    const size_t kChars = 2 * 256 + 2;
    WCHAR text[kChars] = {};
    if (CFavoriteTile* tile = TileAt(CurrentTiles(), m_selected)) {
        const ContactSummary& summary = tile->Summary();
        if (summary.pFirstName) wcsncat(text, summary.pFirstName, kChars / 2 - 1);
        wcscat(text, TEXT(" "));
        if (summary.pLastName) wcsncat(text, summary.pLastName, kChars - wcslen(text) - 1);
    }
    HDC dc = m_backBuffer->m_hDC;
    SIZE extent{0, 0};
    int fit = 0;
    SIZE size;
    // The text is measured in the font now selected in the back buffer, and the same font is
    // passed to QorDrawText below, so the two agree. The bubble adds 8 pixels on the left and
    // right and 4 above and below.
    if (GetTextExtentExPointW(dc, text, int(wcslen(text)), 0, &fit, nullptr, &extent))
        size = SIZE{extent.cx + 16, extent.cy + 8};
    else
        size = SIZE{m_rcGrid.right, 20};
    if (FAILED(m_nameBubble.CreateSized(dc, size.cx, size.cy, FALSE, TRUE, FALSE, 0))) return;
    const RECT all{0, 0, size.cx, size.cy};
    QorOutlineRect(m_nameBubble.m_hDC, all, RGB(0, 0, 0), RGB(0, 0, 0));
    if (CQorFrameImage* frame = SizedFrame(m_bubbleFrame, IDG_FAV_BUBBLE, IDG_FAV_BUBBLE_HI, size.cx, size.cy))
        frame->Draw(&m_nameBubble, 0, 0, 1);
    if (CQorBitmap* mask = GetBubbleMask(size)) m_nameBubble.SetAlphaFromMask(*mask);
    RECT r = all;
    QorDrawText(m_nameBubble.m_hDC, text, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE,
                HFONT(GetCurrentObject(dc, OBJ_FONT)), GetTextColor(dc), TRANSPARENT);
    // Only the size matters here. BubbleRectForTile takes width and height from it and works out
    // the place anew for each position of the tile.
    m_rcBubble = all;
}

RECT CFavoritesView::BubbleRectForTile(int left, int top, int right) const
{
    const int bw = m_rcBubble.right - m_rcBubble.left, bh = m_rcBubble.bottom - m_rcBubble.top;
    // The bubble is centred over the tile and then pushed back into the grid. The left edge is
    // tested last, so a bubble wider than the grid starts at its left side and runs out on the
    // right. A tile from 4 to 59 with a bubble of 80 gives 4 + 27 - 40 = -9, raised to 0.
    int x = std::max(0, left + (right - left) / 2 - bw / 2);
    if (x + bw > m_rcGrid.right) x = m_rcGrid.right - bw;
    if (x < m_rcGrid.left) x = m_rcGrid.left;
    // The bubble sits 4 pixels above the tile. Near the top of the window it stops at 0 and then
    // covers part of the tile.
    const int y = std::max(0, top - bh - 4);
    return RECT{x, y, x + bw, y + bh};
}

// ---- the title strip --------------------------------------------------------------------------

SIZE CFavoritesView::TurnedExtent(HDC dc, const WCHAR* text) const
{
    SIZE extent{0, 0};
    // Measured in the upright font: the width becomes the length of the text down the strip, and
    // the height becomes the width of its column.
    HGDIOBJ old = SelectObject(dc, m_stripFont);
    GetTextExtentPoint32W(dc, text, int(wcslen(text)), &extent);
    SelectObject(dc, old);
    return extent;
}

void CFavoritesView::DrawTurnedText(HDC dc, const WCHAR* text, int right, int top, COLORREF color) const
{
    // The turned font runs the text downwards with the glyphs' tops to the right: the cell's
    // top-left corner, the reference point, is the text column's top-right corner.
    HGDIOBJ old = SelectObject(dc, m_stripFontTurned);
    // Font, background mode and text colour are all put back, because the same DC is used by the
    // drawing that follows.
    const int mode = SetBkMode(dc, TRANSPARENT);
    const COLORREF previous = SetTextColor(dc, color);
    ExtTextOutW(dc, right, top, 0, nullptr, text, UINT(wcslen(text)), nullptr);
    SetTextColor(dc, previous);
    SetBkMode(dc, mode);
    SelectObject(dc, old);
}

void CFavoritesView::DrawStripBackground(CQorBitmap* strip)
{
    const int s = StripThickness();
    const int w = strip->Width(), h = strip->Height();
    if (IsLandscape()) {
        // The light band is three fifths of the strip, 22 of 38 pixels. It lies on the right,
        // where portrait has it at the top, just as the turned text has its tops to the right.
        const int band = 3 * s / 5;
        QorGradientFillH(strip, RECT{w - band, 0, w, h}, kStripLightTop, kStripLightBottom, FALSE);
        QorGradientFillH(strip, RECT{0, 0, w - band, h}, kStripDarkTop, kStripDarkBottom, FALSE);
    } else {
        QorGradientFillV(strip, RECT{0, 0, w, 22}, kStripLightTop, kStripLightBottom, FALSE);
        QorGradientFillV(strip, RECT{0, 22, w, s}, kStripDarkTop, kStripDarkBottom, FALSE);
    }
}

CQorBitmap* CFavoritesView::GetStripImage()
{
    const int sw = m_rcStrip.right - m_rcStrip.left, sh = m_rcStrip.bottom - m_rcStrip.top;
    // The strip without the tab is kept as a finished picture, so moving the tab needs one copy
    // and no new gradients or text. A changed title or strip font shows only after this bitmap has
    // been destroyed.
    if (!m_stripImage.IsEmpty() && m_stripImage.Width() == sw && m_stripImage.Height() == sh) return &m_stripImage;
    if (!m_backBuffer || m_backBuffer->IsEmpty() || sw <= 0 || sh <= 0) return nullptr;
    m_stripImage.Destroy();
    if (FAILED(m_stripImage.CreateSized(m_backBuffer->m_hDC, sw, sh, FALSE, TRUE, FALSE, 0))) return nullptr;
    DrawStripBackground(&m_stripImage);
    const bool landscape = IsLandscape() != 0, hi = IsHi() != 0;
    if (CQorFrameImage* groove = GetGrooveFrame(landscape)) {
        const int gw = groove->Image()->Width(), gh = groove->Image()->Height();
        const int x = landscape ? (sw - gw + 1) / 2 : (sw - gw) / 2;
        groove->Draw(&m_stripImage, x, (sh - gh) / 2, 1);
    }
    HDC dc = m_stripImage.m_hDC;
    if (!landscape) {
        RECT r{sw / 16, 0, sw - sw / 16, sh};
        // The engraving is the text drawn twice: dark, one pixel down and to the right, then light
        // at its own place. The light copy covers most of the dark one and leaves a dark edge at
        // the lower right.
        OffsetRect(&r, 1, 1);
        for (COLORREF color : {kEngraveDark, kEngraveLight}) {
            RECT a = r, b = r;
            QorDrawText(dc, m_personalTitle, &a, DT_LEFT | DT_VCENTER | DT_SINGLELINE, m_stripFont, color, TRANSPARENT);
            QorDrawText(dc, m_businessTitle, &b, DT_RIGHT | DT_VCENTER | DT_SINGLELINE, m_stripFont, color,
                        TRANSPARENT);
            OffsetRect(&r, -1, -1);
        }
    } else {
        // Turned text: each title runs down the strip, "Personal" in its upper part, "Business"
        // ending near its bottom, engraved as in portrait.
        const SIZE personal = TurnedExtent(dc, m_personalTitle), business = TurnedExtent(dc, m_businessTitle);
        const int margin = sh / 16 + (hi ? 8 : 4);
        // The right edge of a text column that is centred in the strip. With a strip of 38 and a
        // text height of 14 it is 26, so the column runs from 12 to 26.
        const int x = (sw + personal.cy) / 2;
        DrawTurnedText(dc, m_personalTitle, x, margin, kEngraveDark);
        // One pixel right and one up is the turned form of portrait's step to the upper left,
        // since the glyphs' tops face right here.
        DrawTurnedText(dc, m_personalTitle, x + 1, margin - 1, kEngraveLight);
        // The text starts its own length above the margin and so ends exactly at it.
        DrawTurnedText(dc, m_businessTitle, x, sh - margin - business.cx, kEngraveDark);
        DrawTurnedText(dc, m_businessTitle, x + 1, sh - margin - business.cx - 1, kEngraveLight);
    }
    return &m_stripImage;
}

RECT CFavoritesView::TabRect(int set, int withDragOffset) const
{
    const bool hi = IsHi() != 0;
    RECT r = m_rcStrip;
    const int sw = r.right - r.left, sh = r.bottom - r.top;
    const int t = hi ? 56 : 28;
    // An offset is applied only on request: callers ask for the resting place with 0 and for the
    // place under the pen with 1.
    int offset = withDragOffset ? m_stripDragOffset : 0;
    if (const_cast<CFavoritesView*>(this)->IsLandscape()) {
        const int e = (sw - t) / 2;
        const int L = sh - 2 * e - (hi ? 5 : 1);
        // The travel is the distance between the two resting places. With a strip 268 high and 38
        // wide, Personal starts at 6, Business at 162, and the travel is 156.
        const int l = 2 * L / 5, travel = L - l + 1;
        InflateRect(&r, -e, -e);
        r.top += 1;
        if (hi) r.bottom -= 4;
        if (set == FAVSET_PERSONAL) {
            r.bottom = r.top + l;
            offset = std::clamp(offset, 0, travel);
        } else {
            r.top = r.bottom - l + 1;
            offset = std::clamp(offset, -travel, 0);
        }
        OffsetRect(&r, 0, offset);
    } else {
        const int e = (sh - t) / 2;
        const int L = sw - 2 * e + (hi ? -4 : 1);
        // In a strip of 240 x 38 the tab is 92 long and the travel 139: Personal rests from 6 to
        // 98, Business from 145 to 237, and 6 + 139 = 145.
        const int l = 2 * L / 5, travel = L - l;
        InflateRect(&r, -e, -e);
        r.left += 1;
        r.right += hi ? -3 : 2;
        if (set == FAVSET_PERSONAL) {
            r.right = r.left + l;
            // Personal moves only towards Business and Business only back towards Personal, by no
            // more than the travel. DragTitleStrip can therefore store the pen's distance without
            // limits.
            offset = std::clamp(offset, 0, travel);
        } else {
            r.left = r.right - l;
            offset = std::clamp(offset, -travel, 0);
        }
        OffsetRect(&r, offset, 0);
    }
    return r;
}

void CFavoritesView::DrawTitleStripArea(CQorBitmap* target, const RECT& view, const RECT& dirty)
{
    if (!QorRectsIntersect(dirty, m_rcStrip)) return;
    CQorBitmap* strip = GetStripImage();
    if (!strip) return;
    // The whole strip is copied, which wipes out the tab at its previous place, and the tab is
    // then drawn on top.
    BitBlt(target->m_hDC, m_rcStrip.left, view.top + m_rcStrip.top, strip->Width(), strip->Height(), strip->m_hDC, 0, 0,
           SRCCOPY);
    DrawTitleStrip(target);
}

void CFavoritesView::DrawTitleStrip(CQorBitmap* target)
{
    const bool landscape = IsLandscape() != 0;
    // The pen's offset counts only while the tab is being dragged or slid; otherwise it is drawn
    // at rest.
    const RECT tab = TabRect(m_currentSet, m_stripDrag);
    if (CQorFrameImage* frame = GetTabFrame(landscape)) {
        // The frame keeps the tab's length along the strip whatever the strip's length.
        frame->SetSize(tab.right - tab.left, tab.bottom - tab.top);
        frame->Draw(target, tab.left, tab.top, 1);
    }
    const WCHAR* title = Title(m_currentSet);
    HDC dc = target->m_hDC;
    if (!landscape) {
        RECT r = tab;
        UINT format = DT_VCENTER | DT_SINGLELINE;
        // The title is set 12 pixels in from the tab's outer end. The inner end is left for the
        // arrow.
        if (m_currentSet == FAVSET_PERSONAL) {
            r.left += 12;
        } else {
            r.right -= 12;
            format |= DT_RIGHT;
        }
        QorDrawText(dc, title, &r, format, m_stripFont, kTabTitle, TRANSPARENT);
    } else {
        const SIZE extent = TurnedExtent(dc, title);
        // Centres the turned title in the tab: the reference point is half the text height right
        // of the middle and half the text length above it.
        DrawTurnedText(dc, title, (tab.left + tab.right + extent.cy) / 2, (tab.top + tab.bottom - extent.cx) / 2,
                       kTabTitle);
    }
    DrawStripArrow(target, tab);
}

void CFavoritesView::DrawStripArrow(CQorBitmap* target, const RECT& tab)
{
    if (m_arrowStrip.IsEmpty()) return;
    // The arrows lie side by side in one bitmap as squares, so its height is also the width of one
    // frame. With a height of 16, frame 2 starts at 32.
    const int A = m_arrowStrip.Height();
    RECT square;
    int frame;
    if (IsLandscape()) {
        const int t = tab.right - tab.left;
        // The arrow takes a square at the end of the tab that faces the other set's place.
        square = m_currentSet == FAVSET_PERSONAL ? RECT{tab.left, tab.bottom - t, tab.right, tab.bottom}
                                                 : RECT{tab.left, tab.top, tab.right, tab.top + t};
        frame = m_currentSet == FAVSET_PERSONAL ? 0 : 1;
        OffsetRect(&square, 1, -1);
    } else {
        const int t = tab.bottom - tab.top;
        square = m_currentSet == FAVSET_PERSONAL ? RECT{tab.right - t, tab.top, tab.right, tab.bottom}
                                                 : RECT{tab.left, tab.top, tab.left + t, tab.bottom};
        frame = m_currentSet == FAVSET_PERSONAL ? 2 : 3;
        OffsetRect(&square, -1, -1);
    }
    const int x = (square.left + square.right - A) / 2, y = (square.top + square.bottom - A) / 2;
    QorDrawImage(target, x, y, A, A, &m_arrowStrip, frame * A, 0, 1, 255);
}

// ---- animations -------------------------------------------------------------------------------

void CFavoritesView::BlitToWindow(const RECT& rect)
{
    if (!m_tabBarBuffer || m_tabBarBuffer->IsEmpty()) return;
    // Painting goes straight to the window because the animation loops do not return to the
    // message loop between frames, so an invalidated area would not be painted until they end.
    HDC dc = GetDC(m_parent);
    if (!dc) return;
    BitBlt(dc, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, m_tabBarBuffer->m_hDC, rect.left,
           rect.top, SRCCOPY);
    ReleaseDC(m_parent, dc);
}

void CFavoritesView::AnimatePageSwitch()
{
    if (!m_tabBarBuffer || m_tabBarBuffer->IsEmpty()) return;
    const int W = m_rcGrid.right - m_rcGrid.left, H = m_rcGrid.bottom - m_rcGrid.top;
    if (W <= 0 || H <= 0) return;
    CQorBitmap pages;
    if (FAILED(pages.CreateSized(m_tabBarBuffer->m_hDC, 2 * W, H, FALSE, TRUE, FALSE, 0))) return;
    // Left half Business, right half Personal, each drawn as the grid at the origin of its half.
    const RECT saved = m_rcGrid;
    for (int set : {FAVSET_BUSINESS, FAVSET_PERSONAL}) {
        const int x = set == FAVSET_BUSINESS ? 0 : W;
        const RECT half{x, 0, x + W, H};
        QorFillRect(pages.m_hDC, half, kBackground);
        // The drawing methods read m_rcGrid and m_currentSet as well as their parameters, so both
        // are exchanged for each half and put back at the end of the pass. An early exit in
        // between would leave the view with the wrong layout or set.
        m_rcGrid = half;
        DrawCellSlots(&pages, half, half);
        const int current = m_currentSet;
        m_currentSet = set;
        DrawPage(&pages, half, half, -1, set);
        // The cursor cell is shared by the two sets, so it is painted on both pages and seems to
        // travel with them.
        DrawCursor(&pages, half, half);
        m_currentSet = current;
        m_rcGrid = saved;
    }
    const DWORD t0 = QorAnimationNow();
    for (;;) {
        const int p = QorAnimationProgress(&t0, W, 400.0);
        // The current set must already be the new one when this is called. Towards Business the
        // window onto the two pages moves left, from W to 0; towards Personal it moves right. With
        // W = 240 and p = 60, Business has come to 180.
        const int sx = m_currentSet == FAVSET_BUSINESS ? W - p : p;
        BitBlt(m_tabBarBuffer->m_hDC, m_rcGrid.left, m_rcGrid.top, W, H, pages.m_hDC, sx, 0, SRCCOPY);
        // Called again for each frame, because the copy above has just overwritten the grid's area
        // of the buffer.
        DrawTabOverView(m_tabBarBuffer, m_rcGrid, 1);
        BlitToWindow(m_rcGrid);
        // The test comes after the drawing, so the last frame shows the new page in its exact
        // place and that page stays in the buffer.
        if (p >= W) break;
    }
}

void CFavoritesView::SlideTitleStrip(int x, int y, int newSet)
{
    const bool landscape = IsLandscape() != 0;
    // The slide starts where the pen left the tab, not at its resting place.
    m_stripDragOffset = landscape ? y - m_penDownPoint.y : x - m_penDownPoint.x;
    const RECT fromRect = TabRect(m_currentSet, 1), toRect = TabRect(newSet, 0);
    const int from = landscape ? fromRect.top : fromRect.left, to = landscape ? toRect.top : toRect.left;
    // The offset from here on is measured from the new set's own place.
    const RECT base = TabRect(newSet, 0);
    // In a strip 240 wide, Personal dragged by 50 stands at 56. Business rests at 145, so the
    // start is -89 and runs up to 0. If the tab goes back to Personal instead, the start is 50 and
    // runs down to 0.
    const int start = from - (landscape ? base.top : base.left);
    const int d = std::abs(to - from);
    const int half = (landscape ? m_rcStrip.bottom - m_rcStrip.top : m_rcStrip.right - m_rcStrip.left) / 2;
    const int previousSet = m_currentSet;
    // The new set is current only during the slide, which gives the tab its title and arrow. The
    // old value is put back below, so the switch itself is left to the caller.
    m_currentSet = newSet;
    m_stripDragOffset = start;
    m_stripDrag = 1;
    if (d > 0 && half > 0) {
        // The time grows with the distance, from a base of 100 ms: 89 pixels in a strip with a
        // half length of 120 take 89 * 400 / 120 + 100, about 397 ms.
        const double duration = double(float(d) * 400.0f / float(half) + 100.0f);
        const DWORD t0 = QorAnimationNow();
        for (;;) {
            const int p = QorAnimationProgress(&t0, d, duration);
            m_stripDragOffset = start + (start < 0 ? p : -p);
            DrawTitleStripArea(m_tabBarBuffer, m_rcView, m_rcStrip);
            BlitToWindow(m_rcStrip);
            if (p >= d) break;
        }
    }
    m_currentSet = previousSet;
    m_stripDragOffset = 0;
    m_stripDrag = 0;
}

int CFavoritesView::DragTitleStrip(int x, int y)
{
    // Only the movement along the strip counts, measured from where the pen went down. It is
    // stored even when no drag is on, but then nothing is painted.
    m_stripDragOffset = IsLandscape() ? y - m_penDownPoint.y : x - m_penDownPoint.x;
    if (m_stripDrag && m_tabBarBuffer && !m_tabBarBuffer->IsEmpty()) {
        // The strip is drawn and shown at once without marking it dirty, so the tab follows the
        // pen without waiting for a paint.
        DrawTitleStripArea(m_tabBarBuffer, m_rcView, m_rcStrip);
        BlitToWindow(m_rcStrip);
    }
    return -1;
}
