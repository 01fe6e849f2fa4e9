// The finger-scrolled list of every screen: a windowless list of items drawn into its owner's
// back buffer, with an icon strip, a selection bar, scroll arrows and bar, headings and
// separators. The owner forwards pen, key and timer messages; a chosen item is posted to the
// owner as WM_COMMAND with the item's command id.
#pragma once

#include <windows.h>

#include "QorBitmap.h"
#include "QorFrameImage.h"
#include "QorPtrArray.h"

class CQorStrings;

enum QorListItemType {
    QOR_ITEM_OWNERDRAW = 0,
    QOR_ITEM_TEXT = 1,
    QOR_ITEM_SEPARATOR = 2,
    QOR_ITEM_HEADING = 3,
};

enum QorListItemFlags {
    QOR_ITEM_ICON1 = 1,     // icon from strip cell 1
    QOR_ITEM_ICON0 = 2,     // icon from strip cell 0 and the third text colour
    QOR_ITEM_DISABLED = 4,  // grey text, not selectable
};

enum QorListState {
    QOR_LIST_DRAGGING = 0,
    QOR_LIST_INERTIA = 1,
    QOR_LIST_IDLE = 2,
    QOR_LIST_ANIMATING = 3,
};

enum QorListStyle {
    QOR_LIST_ARROWS = 1,
    QOR_LIST_SCROLLBAR = 2,
    QOR_LIST_WRAP = 4,
    QOR_LIST_SHOWSELECTION = 8,
};

enum QorListPenZone {
    QOR_PEN_NONE = 0,
    QOR_PEN_ITEMS = 1,
    QOR_PEN_UP = 2,
    QOR_PEN_DOWN = 3,
    QOR_PEN_BAR = 4,
};

// Timers on the host window.
#define IDT_QORLIST_SCROLL 3100  // every 22 ms: inertia and animated scrolling
#define IDT_QORLIST_HOLD 3101    // once, 600 ms after a press

struct QorListItem {
    void* userData;  // owned by the list
    WCHAR* text;     // null for separators and owner-drawn items
    QorListItemType type;
    int height;
    int selectedHeight;
    UINT commandId;
    UINT flags;
    UINT32 userValue;
};

// Draws an owner-drawn row into the list's buffer.
typedef void (*QorDrawItemProc)(CQorBitmap* buffer, const RECT& rect, QorListItem* item, int selected, void* userData);
// Frees an item's user data.
typedef void (*QorDeleteItemProc)(void* userData);

class CQorScrollList {
public:
    CQorScrollList();
    virtual ~CQorScrollList();
    CQorScrollList(const CQorScrollList&) = delete;
    CQorScrollList& operator=(const CQorScrollList&) = delete;

    // Overridable operations.
    virtual HRESULT LoadImages(HWND window, HINSTANCE module);
    // Posts the item's command to the owner; false when the item is not selectable.
    virtual bool ChooseItem(int index);
    virtual void Reset();
    virtual void DrawSelection(CQorBitmap* buffer, const RECT& rect);
    virtual void DrawItemSelection(CQorBitmap* buffer, const RECT& rect, QorListItem* item);
    virtual int NeighbourSelectable(int index, BOOL backwards);
    virtual int PageTarget(BOOL up);
    virtual void OnItemTouched(POINT pen, QorListItem* item);

    // Set-up.
    HRESULT SetColors(COLORREF normal, COLORREF selected, COLORREF flag2);
    HRESULT SetDrawCallback(QorDrawItemProc callback, void* userData);
    HRESULT SetDeleteCallback(QorDeleteItemProc callback);
    HRESULT SetSelectionImage(UINT id);
    HRESULT SetIconStripImage(UINT id);
    HRESULT Initialize(HWND owner, HWND host, HINSTANCE module, UINT style, BOOL keepItems);
    bool SetRect(int left, int top, int width, int height);  // true

    // Items.
    HRESULT AddItem(const WCHAR* text, UINT commandId, UINT flags, UINT32 userValue, BOOL sorted);
    // AddItem with the text of string resource `stringId` (at most 255 characters);
    // E_INVALIDARG when the module has no such string or it is empty.
    HRESULT AddItemFromResource(UINT stringId, HINSTANCE module, UINT commandId, UINT flags, UINT32 userValue,
                                BOOL sorted);
    HRESULT AddCustomItem(void* userData, UINT commandId, UINT flags, UINT32 userValue);
    HRESULT AddHeading(const WCHAR* text);
    HRESULT AddSeparator();
    HRESULT SetItemHeights(int height, int selectedHeight);
    HRESULT FreeItem(int index);
    HRESULT DeleteAllItems();
    HRESULT DeleteItem(int index);
    HRESULT SortByText();
    HRESULT SortWith(CQorPtrArray::Compare compare);
    HRESULT Destroy();
    HRESULT SetSelection(int index, BOOL show);

    // Drawing and queries.
    // True: a screen's paint goes on.
    bool Draw(CQorBitmap* target, const RECT& client, const RECT& dirty);
    int GetTotalHeight();
    int GetItemTop(QorListItem* item);
    // The content offset of the item at `index`; -1 outside the list.
    int GetItemTopAt(int index);
    // Repaints the list's rectangle of the host window at once.
    void Invalidate();
    int ItemHeight(int index, QorListItem* item);
    int HitTest(int y);
    bool IsSelectable(int index) const;
    int GetCount() const { return m_items.GetCount(); }
    QorListItem* GetItem(int index) const { return static_cast<QorListItem*>(m_items.GetAt(index)); }
    int GetSelection() const { return m_selected; }
    int GetOffset() const { return m_offset; }
    int GetState() const { return m_state; }
    double GetSpeed() const { return m_speed; }
    int MaxOffset();

    // Input (forwarded by the owner), in the owner's client coordinates. Pen: 0 when the press
    // is not the list's (outside it, or a release that did nothing), else 1.
    LRESULT OnLButtonDown(POINT pt);
    LRESULT OnMouseMove(POINT pt);
    LRESULT OnLButtonUp(POINT pt);
    // 0 for IDT_QORLIST_SCROLL; -1 for IDT_QORLIST_HOLD and other ids (the owner goes on).
    LRESULT OnTimer(UINT_PTR id);
    // 1 for Return and the arrow keys, -1 for other keys, 0 while no selection is shown (the
    // selection is then left as it is).
    LRESULT OnKeyDown(UINT key);

    // Scrolling.
    void ScrollTo(int offset, BOOL immediate);
    void ScrollBy(int delta);
    void EnsureSelectionVisible(BOOL animate);
    int NextSelectable(int index, BOOL backwards);
    void StartInertia(POINT pt);
    void StopInertia();

    // Fields (in the order the list keeps them).
    CQorPtrArray m_items;
    int m_offset;
    int m_lastStep;
    double m_speed;
    double m_friction;
    int m_state;
    int m_direction;
    int m_anchorY;
    int m_prevY;
    int m_animStart;
    int m_animTarget;
    DWORD m_anchorTick;
    DWORD m_penUpTick;
    RECT m_rcList;
    RECT m_rcItems;
    RECT m_rcUp;
    RECT m_rcDown;
    CQorBitmap m_strip;
    CQorFrameImage m_headingFrame;
    CQorFrameImage m_selectionFrame;
    UINT m_selectionId;
    UINT m_stripId;
    COLORREF m_colorNormal;
    COLORREF m_colorSelected;
    COLORREF m_colorFlag2;
    int m_totalHeight;  // -1 while stale
    HFONT m_font;
    int m_showSelection;
    int m_pressedInFastInertia;
    int m_selected;
    UINT m_style;
    RECT m_rcThumb;
    RECT m_rcTrack;
    int m_penZone;
    int m_penDownX;
    int m_penDownY;
    DWORD m_penDownTick;
    DWORD m_lastKeyTick;
    QorDrawItemProc m_drawCallback;
    QorDeleteItemProc m_deleteCallback;
    void* m_drawUserData;
    HWND m_owner;
    HWND m_host;
    HINSTANCE m_module;
    int m_hasIcons;

protected:
    int CellSize() const;
    void InvalidateHost(BOOL update);
    void AnimationStep();
    void Drag(POINT pt);
    void DrawItems(CQorBitmap* target);
    void DrawArrows(CQorBitmap* target);
    void DrawScrollBar(CQorBitmap* target, const RECT& dirty);
    int AreaHeight() const { return m_rcItems.bottom - m_rcItems.top; }
    QorListItem* NewItem(QorListItemType type, int height);

    CQorStrings* m_strings;
    bool m_selectionLoaded = false;
    bool m_headingLoaded = false;
};

// The item-area buffer and the separator image that every list of the program shares. Programs
// release them at exit (and tests between devices).
void QorScrollListReleaseShared();
