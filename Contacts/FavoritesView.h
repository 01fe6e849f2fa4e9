// The Favorites tab: favourite contacts as tiles on a grid of cells, in two sets (Personal and
// Business) stored in the registry, a title strip that switches between them, tiles moved by
// dragging and opened by tapping. The model and the commands are in FavoritesView.cpp, layout
// and drawing in FavoritesViewDraw.cpp, pen and keys in FavoritesViewPen.cpp.
#pragma once

#include "FavoriteRecord.h"
#include "QorFrameImage.h"
#include "QorPtrArray.h"
#include "TabView.h"

class CDlgContactDetails;
class CFavoriteTile;

// Commands of the view.
#define IDM_FAV_SMART_ARRANGE 32763
#define IDM_FAV_LOCK 32764
#define IDM_FAV_ADD 32765
#define IDM_FAV_REMOVE 32766
#define IDM_FAV_NEW_CONTACT 32767
#define IDM_FAV_CALL_HOME 32768
#define IDM_FAV_CALL_MOBILE 32769
#define IDM_FAV_CALL_WORK 32770
#define IDM_FAV_SET_PICTURE 32771
#define IDM_FAV_TAKE_PICTURE 32773
#define IDM_FAV_RINGTONE 32775
#define IDM_FAV_EDIT 32780

// The grids hold at most this many columns and rows.
#define FAV_GRID_CELLS 9

enum FavoritesPenState {
    FAVPEN_IDLE = 0,
    FAVPEN_DOWN = 1,
    FAVPEN_MOVED = 2,
    FAVPEN_DRAGGING = 3,
};

class CFavoritesView : public CTabView {
public:
    CFavoritesView();
    ~CFavoritesView() override;

    int Create(HWND parent, HINSTANCE module, CQorBitmap* backBuffer, CQorBitmap* tabBarBuffer,
               CQorSkinPainter* painter, ContactOptions* options, CDlgContactDetails* details = nullptr);
    void SetDetailsScreen(CDlgContactDetails* details) { m_details = details; }

    // ---- model and persistence (FavoritesView.cpp) ----
    // Both sets from the registry; tiles whose contact cannot be read now are kept.
    void LoadFavorites();
    // The current set into the registry; the registry's answer (0 on success).
    LONG SaveFavorites();
    int PlaceUnplaced(int** grid, CQorPtrArray& tiles);
    int SmartArrange();
    int DropOnCell(int x, int y);
    int RemoveTileAt(int index);
    void AddFavorite();
    int TileAtCursor() const;
    // The tile the menu and the commands act on: the one at the cursor, or, once the soft keys
    // took the focus away from the grid, the one the cursor was on then; -1 when none.
    int CommandTile() const;
    CFavoriteTile* FindTileByOid(LONG oid, int set, int* index = nullptr) const;
    void RemoveContactTiles(LONG oid);
    void UpdateContactTiles(LONG oid);
    void Relayout();
    int HasCursor() const;
    void SetCursor(int column, int row);
    int** NewGrid();
    void ClearGrid(int** grid);
    int SetGridCell(CFavoriteTile* tile, int index, int personal);
    int IsCellFree(int** grid, POINT cell) const;
    int FillCells(int** grid, POINT cell, int value);
    void ClearTiles(CQorPtrArray& tiles);

    // ---- layout and drawing (FavoritesViewDraw.cpp) ----
    int SetRect(int left, int top, int right, int bottom) override;
    int OnDraw(HDC dc, const RECT& view, const RECT& clip) override;
    int Draw();
    void DrawCellSlots(CQorBitmap* target, const RECT& grid, const RECT& dirty);
    void DrawPage(CQorBitmap* target, const RECT& grid, const RECT& dirty, int skipped, int set);
    void DrawCursor(CQorBitmap* target, const RECT& grid, const RECT& dirty);
    void DrawDraggedTile();
    void DrawNameBubble();
    RECT BubbleRectForTile(int left, int top, int right) const;
    void DrawTitleStripArea(CQorBitmap* target, const RECT& view, const RECT& dirty);
    void DrawTitleStrip(CQorBitmap* target);
    void DrawStripArrow(CQorBitmap* target, const RECT& tab);
    RECT TabRect(int set, int withDragOffset) const;
    CQorBitmap* GetStripImage();
    void AnimatePageSwitch();
    void SlideTitleStrip(int x, int y, int newSet);
    int DragTitleStrip(int x, int y);
    void LoadImages(HWND window, HINSTANCE module);
    void ReloadSchemeImages();
    SIZE CellSize() const;
    RECT CellRect(int column, int row) const;
    POINT HitTest(int x, int y) const;
    void InvalidateCells(int c1, int r1, int c2, int r2);
    void AddStripToDirty();

    // ---- pen, keys and commands (FavoritesViewPen.cpp, FavoritesView.cpp) ----
    LRESULT OnLButtonDown(int x, int y) override;
    LRESULT OnLButtonUp(int x, int y) override;
    LRESULT OnMouseMove(int x, int y) override;
    LRESULT OnKeyDown(HWND window, UINT key, LPARAM lParam) override;
    LRESULT OnActivate(HWND window, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnUserMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnCommand(UINT id, LPARAM lParam) override;
    int BuildMenu() override;
    LRESULT OnPoomNotify(UINT message, WPARAM wParam, LPARAM lParam) override;
    // A press or drag under way ends, nothing dropped.
    void OnHide() override;
    int HasFocus() override;
    void KillFocus(int flag) override;
    int OnTitleStripDown(int x, int y);
    int OnTitleStripUp(int x, int y);
    void ClampDragPoint(POINT* point) const;
    void OpenTile();
    void TakeContactPicture();
    void SetTileRingtone();
    void MakeCall(const WCHAR* number);

    // Read access for the main window and the tests.
    int CurrentSet() const { return m_currentSet; }
    int Columns() const { return m_columns; }
    int Rows() const { return m_rows; }
    POINT Pitch() const { return POINT{m_pitch[0], m_pitch[1]}; }
    POINT Cursor() const { return m_cursor; }
    int PenState() const { return m_penState; }
    bool IsLocked() const { return m_locked != 0; }
    const RECT& StripRect() const { return m_rcStrip; }
    const RECT& GridRect() const { return m_rcGrid; }
    CQorPtrArray& Tiles(int set) { return set == FAVSET_BUSINESS ? m_businessTiles : m_personalTiles; }
    int** Grid(int set) const { return set == FAVSET_BUSINESS ? m_businessGrid : m_personalGrid; }
    const WCHAR* Title(int set) const { return set == FAVSET_BUSINESS ? m_businessTitle : m_personalTitle; }

private:
    bool IsHi() const;
    int StripThickness() const;
    CQorPtrArray& CurrentTiles() { return Tiles(m_currentSet); }
    int** CurrentGrid() const { return Grid(m_currentSet); }
    CFavoriteTile* TileAt(CQorPtrArray& tiles, int index) const;
    void LoadSet(int set);
    // The tiles of a grid's list whose cell lies inside the grid, entered in it again.
    void RebuildGrid(int set);
    void RemoveFromSet(int set, int index);
    void ReleaseSizedImages();
    void MakeTileFont();
    void PrepareFrames();
    // Frames recomposed when their size differs.
    CQorFrameImage* SizedFrame(CQorFrameImage& frame, UINT id, UINT hiId, int width, int height);
    CQorFrameImage* GetSlotFrame();
    CQorFrameImage* GetCellFrame();
    CQorFrameImage* GetCursorFrame();
    CQorFrameImage* GetTileOverlay();
    CQorFrameImage* GetShadowFrame();
    CQorFrameImage* GetTabFrame(int landscape);
    CQorFrameImage* GetGrooveFrame(int landscape);
    CQorBitmap* GetCellImage();
    CQorBitmap* GetDefaultPicture();
    CQorBitmap* GetBubbleMask(SIZE size);
    // The tile-sized bitmap with the tile shape's alpha that every tile is drawn through.
    CQorBitmap* GetTileBitmap();
    void DrawStripBackground(CQorBitmap* strip);
    // Width (along the text) and height of a title in the upright strip font.
    SIZE TurnedExtent(HDC dc, const WCHAR* text) const;
    // A title in the turned strip font, its column's top-right corner at (right, top).
    void DrawTurnedText(HDC dc, const WCHAR* text, int right, int top, COLORREF color) const;
    void DrawTile(CFavoriteTile* tile, CQorBitmap* target, int left, int top);
    void MakeDragImage(CFavoriteTile* tile);
    int MoveThreshold() const;
    // Ends a press or drag without dropping (pen lost outside the view).
    void CancelPen();
    // The view painted straight to the window's DC from the tab-bar buffer.
    void BlitToWindow(const RECT& rect);

    CDlgContactDetails* m_details = nullptr;
    HFONT m_tileFont = nullptr;
    HFONT m_stripFont = nullptr;
    HFONT m_stripFontTurned = nullptr;
    CQorBitmap m_dragImage;
    CQorBitmap m_cellMask;
    CQorBitmap m_defaultPicture;
    CQorBitmap m_cellImage;  // the empty-cell picture
    CQorBitmap m_nameBubble;
    CQorBitmap m_bubbleMask;
    CQorBitmap m_stripImage;
    CQorBitmap m_arrowStrip;
    CQorBitmap m_tileBitmap;  // made once per tile size
    CQorBitmap m_highlight;   // the drop highlight, once per tile size and scheme
    COLORREF m_highlightColor = 0;
    CQorFrameImage m_slotFrame;
    CQorFrameImage m_cursorFrame;
    CQorFrameImage m_cellFrame;
    CQorFrameImage m_tileOverlay;
    CQorFrameImage m_dragShadow;
    CQorFrameImage m_bubbleFrame;
    CQorFrameImage m_tabPortrait;
    CQorFrameImage m_tabLandscape;
    CQorFrameImage m_groovePortrait;
    CQorFrameImage m_grooveLandscape;
    int** m_personalGrid = nullptr;
    int** m_businessGrid = nullptr;
    CQorPtrArray m_personalTiles;
    CQorPtrArray m_businessTiles;
    int m_columns = 0;
    int m_rows = 0;
    int m_pitch[2] = {0, 0};
    POINT m_grab{0, 0};
    POINT m_lastDrag{0, 0};
    POINT m_penPoint{0, 0};
    POINT m_penDownPoint{0, 0};
    POINT m_cursor{-1, -1};
    POINT m_menuCell{-1, -1};  // the cursor cell when the focus last left the grid
    int m_penState = FAVPEN_IDLE;
    int m_locked = 0;
    int m_penDown = 0;
    int m_downOnCursor = 0;
    int m_stripDrag = 0;
    int m_currentSet = FAVSET_PERSONAL;
    int m_selected = -1;
    int m_stripDragOffset = 0;
    DWORD m_penDownTick = 0;
    RECT m_rcStrip{0, 0, 0, 0};
    RECT m_rcGrid{0, 0, 0, 0};
    RECT m_rcBubble{0, 0, 0, 0};
    WCHAR m_personalTitle[32] = {};
    WCHAR m_businessTitle[32] = {};
    // Records of the values whose contact could not be read at the last load, per set: they
    // are written back with the set so that a contact unreadable for a while is not lost.
    std::vector<FavoriteRecord> m_unreadable[2];
};
