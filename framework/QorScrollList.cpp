/*
 * Lays out rows of different heights below one another, scrolls them by pen, key and timer, and
 * paints them into a bitmap handed in by the host. Positions come from adding up ItemHeight from
 * the top; m_offset is the number of pixels scrolled away above the area. A press records its
 * zone, moves drag, the release throws the list or chooses a row, and OnTimer carries a throw or
 * an animation on. The list repaints and sets timers through m_host and posts choices to m_owner,
 * which Initialize sets. Item texts and accepted custom data belong to the list.
 */
#include "QorScrollList.h"

#include <cmath>
#include <new>

#include "QorBitmapLoad.h"
#include "QorDraw.h"
#include "QorStrings.h"

namespace {

// The item-area buffer and separator image shared by every list of the program.
CQorBitmap* g_itemBuffer = nullptr;
CQorBitmap* g_separator = nullptr;
// The step of the one animated scroll that runs at a time.
float g_animStep = 0.0f;

CQorBitmap* SharedBuffer()
{
    if (!g_itemBuffer) g_itemBuffer = new (std::nothrow) CQorBitmap();
    return g_itemBuffer;
}

CQorBitmap* SharedSeparator()
{
    if (!g_separator) g_separator = new (std::nothrow) CQorBitmap();
    return g_separator;
}

int Icon() { return GetSystemMetrics(SM_CXICON); }

// For InsertSorted, which passes the items themselves. Items without text, such as owner-drawn
// ones, count as empty text; without the string helper all compare as equal.
int CompareItemsNoCase(const void* a, const void* b)
{
    const auto* x = static_cast<const QorListItem*>(a);
    const auto* y = static_cast<const QorListItem*>(b);
    CQorStrings* s = CQorStrings::Instance();
    if (!s || !x || !y) return 0;
    return s->CompareNoCase(x->text ? x->text : u"", y->text ? y->text : u"");
}

// For Sort, which passes slot addresses: one more dereference leads to the item. The two
// comparisons must not be swapped.
int CompareSlotsNoCase(const void* a, const void* b)
{
    return CompareItemsNoCase(*static_cast<void* const*>(a), *static_cast<void* const*>(b));
}

// The fading grey line of separator rows, made again when the width or height changes.
CQorBitmap* SeparatorImage(HDC ref, int width, int height)
{
    CQorBitmap* sep = SharedSeparator();
    if (!sep || width <= 0 || height <= 0) return nullptr;
    if (!sep->IsEmpty() && sep->Width() == width && sep->Height() == height) return sep;
    sep->Destroy();
    if (FAILED(sep->CreateSized(ref, width, height, FALSE, TRUE, FALSE, 0))) return nullptr;
    RECT all{0, 0, width, height};
    sep->FillRect(all, RGB(0x80, 0x80, 0x80));
    if (FAILED(sep->CreateAlpha(FALSE))) {
        sep->Destroy();
        return nullptr;
    }
    // The line fades in over the first quarter and out over the last. At width 100 the quarter is
    // 25: x 5 gets 5*255/25 = 51, x 50 gets 255, x 94 gets 51 again. The minimum of 1 avoids a
    // division by zero below width 4.
    const int quarter = width / 4 > 0 ? width / 4 : 1;
    for (int x = 0; x < width; ++x) {
        int a = 255;
        if (x < quarter)
            a = x * 255 / quarter;
        else if (x >= width - quarter)
            a = (width - 1 - x) * 255 / quarter;
        BYTE* mask = sep->AlphaRow(0);
        mask[x] = BYTE(a < 0 ? 0 : a > 255 ? 255 : a);
    }
    for (int y = 1; y < height; ++y)
        for (int x = 0; x < width; ++x) sep->AlphaRow(y)[x] = sep->AlphaRow(0)[x];
    return sep;
}

}  // namespace

// For the end of the program, or a time when no list is painting. The pointers go back to null, so
// a list that paints later creates both bitmaps again.
void QorScrollListReleaseShared()
{
    delete g_itemBuffer;
    g_itemBuffer = nullptr;
    delete g_separator;
    g_separator = nullptr;
}

CQorScrollList::CQorScrollList()
    : m_items(0, 8), m_offset(0), m_lastStep(0), m_speed(0.0), m_friction(30.0), m_state(QOR_LIST_IDLE), m_direction(0),
      m_anchorY(0), m_prevY(0), m_animStart(0), m_animTarget(0), m_anchorTick(0),
      m_penUpTick(0), m_rcList{0, 0, 0, 0}, m_rcItems{0, 0, 0, 0}, m_rcUp{0, 0, 0, 0}, m_rcDown{0, 0, 0, 0},
      m_selectionId(0), m_stripId(0), m_colorNormal(RGB(255, 255, 255)), m_colorSelected(RGB(255, 255, 255)),
      m_colorFlag2(RGB(255, 255, 255)), m_totalHeight(-1), m_font(nullptr), m_showSelection(1),
      m_pressedInFastInertia(0), m_selected(0), m_style(0), m_rcThumb{0, 0, 0, 0}, m_rcTrack{0, 0, 0, 0},
      m_penZone(QOR_PEN_NONE), m_penDownX(0), m_penDownY(0), m_penDownTick(0), m_lastKeyTick(0),
      m_drawCallback(nullptr), m_deleteCallback(nullptr), m_drawUserData(nullptr), m_owner(nullptr), m_host(nullptr),
      m_module(nullptr), m_hasIcons(0), m_strings(CQorStrings::Instance())
{
    m_font = QorCreateFont(Icon() * 4 / 9, FW_BOLD, TRUE, u"Tahoma", 0, 0, FALSE);
}

// Freeing the items calls the delete callback for custom data, so what the callback needs must
// still exist when the list is destroyed.
CQorScrollList::~CQorScrollList()
{
    DeleteAllItems();
    m_strip.Destroy();
    m_headingFrame.Clear();
    m_selectionFrame.Clear();
    QorDeleteObject(&m_font);
    m_items.Free();
}

// ---- set-up ---------------------------------------------------------------------------------

HRESULT CQorScrollList::SetColors(COLORREF normal, COLORREF selected, COLORREF flag2)
{
    m_colorNormal = normal;
    m_colorSelected = selected;
    m_colorFlag2 = flag2;
    return S_OK;
}

HRESULT CQorScrollList::SetDrawCallback(QorDrawItemProc callback, void* userData)
{
    m_drawCallback = callback;
    m_drawUserData = userData;
    return S_OK;
}

HRESULT CQorScrollList::SetDeleteCallback(QorDeleteItemProc callback)
{
    m_deleteCallback = callback;
    return S_OK;
}

HRESULT CQorScrollList::SetSelectionImage(UINT id)
{
    m_selectionId = id;
    m_selectionFrame.Clear();
    m_selectionLoaded = false;
    return S_OK;
}

HRESULT CQorScrollList::SetIconStripImage(UINT id)
{
    m_stripId = id;
    m_strip.Destroy();
    // The heading frame is cut from the strip, so it is dropped with it.
    m_headingFrame.Clear();
    m_headingLoaded = false;
    return S_OK;
}

HRESULT CQorScrollList::LoadImages(HWND window, HINSTANCE module)
{
    if (m_stripId && m_strip.IsEmpty()) {
        HRESULT hr = QorBitmapLoadGif(&m_strip, m_stripId, window, module, TRUE);
        if (FAILED(hr)) return hr;
    }
    if (m_selectionId && !m_selectionLoaded) {
        HRESULT hr = m_selectionFrame.LoadGif(window, module, m_selectionId, FALSE);
        if (FAILED(hr)) return hr;
        m_selectionLoaded = true;
    }
    return S_OK;
}

// With keepItems a list can be filled before its window exists: items, callbacks, selection and
// offset stay. The total height is measured again in both cases.
HRESULT CQorScrollList::Initialize(HWND owner, HWND host, HINSTANCE module, UINT style, BOOL keepItems)
{
    if (!keepItems) {
        DeleteAllItems();
        m_state = QOR_LIST_IDLE;
        m_drawCallback = nullptr;
        m_drawUserData = nullptr;
        m_deleteCallback = nullptr;
        m_selected = 0;
        m_offset = 0;
        m_speed = 0.0;
        m_direction = 0;
    }
    m_totalHeight = -1;
    m_style = style;
    m_owner = owner;
    m_host = host;
    m_module = module;
    m_lastKeyTick = GetTickCount();
    if (style & QOR_LIST_SHOWSELECTION) m_showSelection = 1;
    // The rectangle is laid out again because the style just set decides whether a column for
    // arrows is taken off the items.
    if (m_rcList.right - m_rcList.left != 0 && m_rcList.bottom - m_rcList.top != 0)
        SetRect(m_rcList.left, m_rcList.top, m_rcList.right - m_rcList.left, m_rcList.bottom - m_rcList.top);
    return S_OK;
}

// The strip is a row of square cells, so its height gives the cell side. Cells 0 and 1 are row
// icons, 2 and 3 the down arrow, 4 and 5 the up arrow, 6 the track, 7 the thumb and the source of
// the heading frame.
int CQorScrollList::CellSize() const { return m_strip.IsEmpty() ? Icon() / 4 : m_strip.Height(); }

bool CQorScrollList::SetRect(int left, int top, int width, int height)
{
    m_rcList = RECT{left, top, left + width, top + height};
    m_rcItems = m_rcList;
    const RECT empty{0, 0, 0, 0};
    m_rcUp = m_rcDown = m_rcTrack = empty;
    // Either style takes the same column at the right. A list at 0, 0 of 200 by 150 with 16-pixel
    // cells has items 184 wide, an up arrow from 0 to 16, a track from 16 to 134 and a down arrow
    // from 134 to 150.
    if (m_style & (QOR_LIST_ARROWS | QOR_LIST_SCROLLBAR)) {
        const int c = CellSize();
        const RECT& L = m_rcList;
        m_rcUp = RECT{L.right - c, L.top, L.right, L.top + c};
        m_rcDown = RECT{L.right - c, L.bottom - c, L.right, L.bottom};
        m_rcTrack = RECT{L.right - c, L.top + c, L.right, L.bottom - c};
        m_rcItems.right -= c;
    }
    return true;
}

// ---- items ----------------------------------------------------------------------------------

QorListItem* CQorScrollList::NewItem(QorListItemType type, int height)
{
    auto* item = new (std::nothrow) QorListItem{};
    if (!item) return nullptr;
    item->type = type;
    item->height = height;
    item->selectedHeight = height;
    return item;
}

// The list works on its own copy of the text; when the insert fails, copy and item are released
// again, so nothing half added remains.
HRESULT CQorScrollList::AddItem(const WCHAR* text, UINT commandId, UINT flags, UINT32 userValue, BOOL sorted)
{
    if (!text || !text[0] || !m_strings) return E_INVALIDARG;
    WCHAR* copy = m_strings->Duplicate(text);
    if (!copy || !copy[0]) {
        m_strings->Free(&copy);
        return E_INVALIDARG;
    }
    QorListItem* item = NewItem(QOR_ITEM_TEXT, Icon() * 3 / 4);
    if (!item) {
        m_strings->Free(&copy);
        return E_OUTOFMEMORY;
    }
    item->text = copy;
    item->commandId = commandId;
    item->flags = flags;
    item->userValue = userValue;
    HRESULT hr = sorted ? m_items.InsertSorted(item, CompareItemsNoCase) : m_items.Add(item);
    if (FAILED(hr)) {
        m_strings->Free(&item->text);
        delete item;
        return hr;
    }
    // Once one item has an icon, text and custom rows are all indented by a cell. Deleting that
    // single item does not take the flag back; DeleteAllItems does.
    if (flags & (QOR_ITEM_ICON1 | QOR_ITEM_ICON0)) m_hasIcons = 1;
    m_totalHeight = -1;
    return S_OK;
}

HRESULT CQorScrollList::AddItemFromResource(UINT stringId, HINSTANCE module, UINT commandId, UINT flags,
                                            UINT32 userValue, BOOL sorted)
{
    WCHAR text[256] = {};
    if (!module || LoadStringW(module, stringId, text, ARRAYSIZE(text)) <= 0 || !text[0]) return E_INVALIDARG;
    return AddItem(text, commandId, flags, userValue, sorted);
}

HRESULT CQorScrollList::AddCustomItem(void* userData, UINT commandId, UINT flags, UINT32 userValue)
{
    // Custom data is taken only when there is a callback that can free it, so SetDeleteCallback
    // must come first.
    if (!userData || !m_deleteCallback) return E_INVALIDARG;
    QorListItem* item = NewItem(QOR_ITEM_OWNERDRAW, Icon() * 3 / 4);
    if (!item) return E_OUTOFMEMORY;
    item->commandId = commandId;
    item->flags = flags;
    item->userValue = userValue;
    HRESULT hr = m_items.Add(item);
    if (FAILED(hr)) {
        delete item;  // the caller keeps its data
        return hr;
    }
    // Stored only after the add succeeded: from here on the list owns the data.
    item->userData = userData;
    if (flags & (QOR_ITEM_ICON1 | QOR_ITEM_ICON0)) m_hasIcons = 1;
    m_totalHeight = -1;
    return S_OK;
}

HRESULT CQorScrollList::AddHeading(const WCHAR* text)
{
    if (!text || !text[0] || !m_strings) return E_INVALIDARG;
    WCHAR* copy = m_strings->Duplicate(text);
    if (!copy) return E_OUTOFMEMORY;
    QorListItem* item = NewItem(QOR_ITEM_HEADING, Icon() * 3 / 4);
    if (!item) {
        m_strings->Free(&copy);
        return E_OUTOFMEMORY;
    }
    item->text = copy;
    HRESULT hr = m_items.Add(item);
    if (FAILED(hr)) {
        m_strings->Free(&item->text);
        delete item;
        return hr;
    }
    m_totalHeight = -1;
    return S_OK;
}

HRESULT CQorScrollList::AddSeparator()
{
    QorListItem* item = NewItem(QOR_ITEM_SEPARATOR, Icon() > 44 ? 2 : 1);
    if (!item) return E_OUTOFMEMORY;
    HRESULT hr = m_items.Add(item);
    if (FAILED(hr)) {
        delete item;
        return hr;
    }
    m_totalHeight = -1;
    return S_OK;
}

HRESULT CQorScrollList::SetItemHeights(int height, int selectedHeight)
{
    for (int i = 0; i < m_items.GetCount(); ++i) {
        QorListItem* item = GetItem(i);
        if (item && (item->type == QOR_ITEM_OWNERDRAW || item->type == QOR_ITEM_TEXT)) {
            item->height = height;
            item->selectedHeight = selectedHeight;
        }
    }
    return S_OK;
}

// Frees the item but leaves its slot holding the old pointer; the callers must remove the slot
// next.
HRESULT CQorScrollList::FreeItem(int index)
{
    QorListItem* item = GetItem(index);
    if (!item) return E_OUTOFMEMORY;
    if (item->userData && m_deleteCallback) {
        m_deleteCallback(item->userData);
        item->userData = nullptr;
    }
    if (m_strings) m_strings->Free(&item->text);
    // Reached when data is left and no callback is set: the memory must then come from operator
    // new, and no destructor runs.
    if (item->userData) ::operator delete(item->userData);
    delete item;
    return S_OK;
}

HRESULT CQorScrollList::DeleteAllItems()
{
    m_hasIcons = 0;
    HRESULT hr = S_OK;
    for (int i = 0; i < m_items.GetCount(); ++i) {
        hr = FreeItem(i);
        if (FAILED(hr)) break;
    }
    m_items.RemoveAll();
    m_state = QOR_LIST_IDLE;
    m_totalHeight = -1;
    m_selected = 0;
    m_offset = 0;
    m_speed = 0.0;
    m_direction = 0;
    return hr;
}

HRESULT CQorScrollList::DeleteItem(int index)
{
    HRESULT hr = FreeItem(index);
    if (FAILED(hr)) return hr;
    hr = m_items.RemoveAt(index);
    if (FAILED(hr)) return hr;
    const int count = m_items.GetCount();
    int from = index < count ? index : count - 1;
    // The selection goes to the next selectable row at or after the gap, or to the new last row
    // when the last was deleted; with none it falls back to 0, which need not be selectable.
    int next = -1;
    for (int i = from; i >= 0 && i < count; ++i)
        if (IsSelectable(i)) {
            next = i;
            break;
        }
    m_selected = next >= 0 ? next : 0;
    m_totalHeight = -1;
    EnsureSelectionVisible(TRUE);
    return hr;
}

HRESULT CQorScrollList::SortByText() { return m_items.Sort(CompareSlotsNoCase); }

HRESULT CQorScrollList::SortWith(CQorPtrArray::Compare compare) { return m_items.Sort(compare); }

HRESULT CQorScrollList::Destroy()
{
    HRESULT hr = DeleteAllItems();
    m_strip.Destroy();
    m_headingFrame.Clear();
    m_headingLoaded = false;
    m_selectionFrame.Clear();
    m_selectionLoaded = false;
    return hr;
}

bool CQorScrollList::IsSelectable(int index) const
{
    const QorListItem* item = GetItem(index);
    return item && item->type != QOR_ITEM_SEPARATOR && item->type != QOR_ITEM_HEADING &&
           !(item->flags & QOR_ITEM_DISABLED);
}

HRESULT CQorScrollList::SetSelection(int index, BOOL show)
{
    const int count = m_items.GetCount();
    if (count == 0) return E_FAIL;
    int found = -1;
    if (index < 0) index = 0;
    // Looks forward from index for a selectable row. With 5 rows, index 3 and the wrap style, the
    // order is 3, 4, 0, 1, 2; without wrapping it ends after 4. A failure leaves the old
    // selection.
    for (int n = 0; n < count; ++n) {
        int i = index + n;
        if (i >= count) {
            if (!(m_style & QOR_LIST_WRAP)) break;
            i -= count;
        }
        if (IsSelectable(i)) {
            found = i;
            break;
        }
    }
    if (found < 0) return E_INVALIDARG;
    m_selected = found;
    m_showSelection = show ? 1 : 0;
    return S_OK;
}

bool CQorScrollList::ChooseItem(int index)
{
    if (!IsSelectable(index)) return false;
    // The command is posted, not sent: the owner handles it later from its message queue, so its
    // code does not run in the middle of the list's own work.
    PostMessageW(m_owner, WM_COMMAND, GetItem(index)->commandId, 0);
    return true;
}

// Puts the scroll state back but keeps items, selection and a running timer; the next scroll tick
// finds the idle state and kills the timer.
void CQorScrollList::Reset()
{
    m_offset = 0;
    m_speed = 0.0;
    m_lastStep = 0;
    m_direction = 0;
    m_friction = 30.0;
    m_state = QOR_LIST_IDLE;
    m_totalHeight = -1;
}

// ---- queries --------------------------------------------------------------------------------

int CQorScrollList::ItemHeight(int index, QorListItem* item)
{
    // A selected row may have another height than an unselected one, so moving the selection can
    // shift the rows below it.
    if (!item) return 0;
    if (index == m_selected && m_showSelection && IsSelectable(index)) return item->selectedHeight;
    return item->height;
}

int CQorScrollList::GetTotalHeight()
{
    if (m_totalHeight < 0) {
        int total = 0;
        for (int i = 0; i < m_items.GetCount(); ++i) total += ItemHeight(i, GetItem(i));
        m_totalHeight = total;
    }
    return m_totalHeight;
}

int CQorScrollList::GetItemTop(QorListItem* item)
{
    if (!item) return -1;
    int top = 0;
    for (int i = 0; i < m_items.GetCount(); ++i) {
        QorListItem* it = GetItem(i);
        if (it == item) return top;
        top += ItemHeight(i, it);
    }
    return 0;
}

int CQorScrollList::GetItemTopAt(int index)
{
    QorListItem* item = GetItem(index);
    return item ? GetItemTop(item) : -1;
}

// y counts from the top of the item area. A border belongs to the upper row: with rows of 24 and
// offset 0, y 24 hits row 0 and y 25 hits row 1. Space below the last row gives -1.
int CQorScrollList::HitTest(int y)
{
    if (y < 0 || y > AreaHeight()) return -1;
    int p = 0;
    for (int i = 0; i < m_items.GetCount(); ++i) {
        const int h = ItemHeight(i, GetItem(i));
        const int top = p - m_offset;
        if (y >= top && y <= top + h) return i;
        p += h;
    }
    return -1;
}

int CQorScrollList::MaxOffset()
{
    const int m = GetTotalHeight() - AreaHeight();
    return m > 0 ? m : 0;
}

// ---- drawing --------------------------------------------------------------------------------

void CQorScrollList::DrawSelection(CQorBitmap* buffer, const RECT& rect)
{
    if (!m_selectionId) return;
    if (!m_selectionLoaded) {
        if (FAILED(m_selectionFrame.LoadGif(m_host, m_module, m_selectionId, FALSE))) return;
        m_selectionLoaded = true;
    }
    const int w = rect.right - rect.left, h = rect.bottom - rect.top;
    if (FAILED(m_selectionFrame.SetSize(w, h))) return;
    m_selectionFrame.Draw(buffer, rect.left, rect.top, 1);
}

void CQorScrollList::DrawItemSelection(CQorBitmap* buffer, const RECT& rect, QorListItem* item)
{
    DrawSelection(buffer, rect);
}

bool CQorScrollList::Draw(CQorBitmap* target, const RECT& client, const RECT& dirty)
{
    if (!target || target->IsEmpty() || !QorRectsIntersect(dirty, m_rcList)) return true;
    DrawItems(target);
    DrawArrows(target);
    DrawScrollBar(target, dirty);
    return true;
}

void CQorScrollList::DrawItems(CQorBitmap* target)
{
    const int areaW = m_rcItems.right - m_rcItems.left, areaH = AreaHeight();
    if (areaW <= 0 || areaH <= 0) return;
    CQorBitmap* buffer = SharedBuffer();
    if (!buffer) return;
    if (buffer->IsEmpty() || buffer->Width() != areaW || buffer->Height() != areaH) {
        buffer->Destroy();
        if (FAILED(buffer->CreateSized(target->m_hDC, areaW, areaH, FALSE, TRUE, FALSE, target->Depth()))) return;
    }
    // The target's pixels are copied in as background, so rows are drawn over the host's picture
    // and reach it only when finished. Rows that stick out of the area are clipped by the buffer's
    // size.
    BitBlt(buffer->m_hDC, 0, 0, areaW, areaH, target->m_hDC, m_rcItems.left, m_rcItems.top, SRCCOPY);

    const int I = Icon();
    const int c = CellSize();
    int p = 0;
    for (int i = 0; i < m_items.GetCount(); ++i) {
        QorListItem* item = GetItem(i);
        const int h = ItemHeight(i, item);
        // Rows past the lower edge end the loop, rows above the area only add their height. With
        // offset 50, area 100 and rows of 24, rows 0 and 1 are skipped, row 2 is drawn from y -2,
        // row 6 is the last, and row 7 at 168 ends it.
        if (p > m_offset + areaH) break;
        if (p + h < m_offset || !item) {
            p += h;
            continue;
        }
        const int y = p - m_offset;
        const RECT row{0, y, areaW, y + h};
        const bool selected = i == m_selected && m_showSelection;
        if (selected && item->type != QOR_ITEM_SEPARATOR && item->type != QOR_ITEM_HEADING) {
            RECT sel = row;
            if (m_style & (QOR_LIST_ARROWS | QOR_LIST_SCROLLBAR)) sel.right -= I / 8;
            DrawItemSelection(buffer, sel, item);
        }
        switch (item->type) {
        case QOR_ITEM_OWNERDRAW:
        case QOR_ITEM_TEXT: {
            if (!m_strip.IsEmpty()) {
                int cell = (item->flags & QOR_ITEM_ICON1) ? 1 : (item->flags & QOR_ITEM_ICON0) ? 0 : -1;
                if (cell >= 0) QorDrawImage(buffer, 0, y + (h - c) / 2, c, c, &m_strip, cell * c, 0, 1, 255);
            }
            RECT content = row;
            if (item->type == QOR_ITEM_OWNERDRAW) {
                if (m_hasIcons) content.left += c;
                if (m_drawCallback && m_drawUserData)
                    m_drawCallback(buffer, content, item, selected ? 1 : 0, m_drawUserData);
            } else {
                content.left += m_hasIcons ? c : I / 8;
                // The accent of a flag-2 row would vanish into a selection bar of the same
                // colour: on the bar the row takes the bar's text colour and keeps its icon.
                const bool onBar = selected && m_selectionId != 0;
                // The first match wins: a disabled row is grey even when selected, and off the bar
                // the flag colour comes before the selected one.
                COLORREF colour = (item->flags & QOR_ITEM_DISABLED)          ? RGB(0x7D, 0x7D, 0x7D)
                                  : (item->flags & QOR_ITEM_ICON0) && !onBar ? m_colorFlag2
                                  : selected                                 ? m_colorSelected
                                                                             : m_colorNormal;
                QorDrawText(buffer->m_hDC, item->text, &content, DT_NOPREFIX | DT_VCENTER, m_font, colour, TRANSPARENT);
            }
            break;
        }
        case QOR_ITEM_SEPARATOR:
            if (CQorBitmap* sep = SeparatorImage(buffer->m_hDC, areaW, h))
                QorDrawImage(buffer, 0, y, areaW, h, sep, 0, 0, 1, 255);
            break;
        case QOR_ITEM_HEADING: {
            if (m_strip.IsEmpty()) break;
            // The frame is cut once from cell 7 and then sized to each heading, so without a strip
            // headings are not drawn at all.
            if (!m_headingLoaded) {
                CQorBitmap cell;
                if (SUCCEEDED(cell.CreateSized(m_strip.m_hDC, c, c, FALSE, TRUE, FALSE, m_strip.Depth()))) {
                    QorDrawImage(&cell, 0, 0, c, c, &m_strip, 7 * c, 0, 2, 255);
                    if (SUCCEEDED(m_headingFrame.Cut(&cell, FALSE))) m_headingLoaded = true;
                }
            }
            if (m_headingLoaded && SUCCEEDED(m_headingFrame.SetSize(areaW, h))) m_headingFrame.Draw(buffer, 0, y, 1);
            RECT text = row;
            text.left += I / 4;
            QorDrawText(buffer->m_hDC, item->text, &text, QOR_DT_SHORTEN | DT_NOPREFIX | DT_VCENTER, m_font,
                        RGB(0, 0, 0), TRANSPARENT);
            break;
        }
        }
        p += h;
    }
    BitBlt(target->m_hDC, m_rcItems.left, m_rcItems.top, areaW, areaH, buffer->m_hDC, 0, 0, SRCCOPY);
}

void CQorScrollList::DrawArrows(CQorBitmap* target)
{
    if (!(m_style & QOR_LIST_ARROWS) || m_strip.IsEmpty()) return;
    const int c = CellSize();
    // Cell 5 is used at the top end and cell 3 at the bottom end, where that arrow has nothing
    // left to scroll; otherwise 4 and 2 are drawn.
    const int up = m_offset <= 0 ? 5 : 4;
    const int down = m_offset + AreaHeight() < GetTotalHeight() ? 2 : 3;
    QorDrawImage(target, m_rcUp.left, m_rcUp.top, c, c, &m_strip, up * c, 0, 1, 255);
    QorDrawImage(target, m_rcDown.left, m_rcDown.top, c, c, &m_strip, down * c, 0, 1, 255);
}

void CQorScrollList::DrawScrollBar(CQorBitmap* target, const RECT& dirty)
{
    if (!(m_style & QOR_LIST_SCROLLBAR)) return;
    const int total = GetTotalHeight(), area = AreaHeight();
    if (total <= 0 || total < area) return;
    const int c = CellSize();
    const int trackTop = m_rcUp.bottom, trackBottom = m_rcDown.top;
    const int track = trackBottom - trackTop;
    // Content exactly as tall as the area cannot scroll: the thumb stays at the top.
    const int range = total - area;
    // The thumb travels the track less its own height: with a track of 100, cells of 20, range 200
    // and offset 50 it sits 80*50/200 = 20 below the track top.
    const int thumbTop = trackTop + (range > 0 ? (track - c) * m_offset / range : 0);
    // OnLButtonDown tests this rectangle, so the thumb can be grabbed only where the last paint
    // put it.
    m_rcThumb = RECT{m_rcTrack.left, thumbTop, m_rcTrack.left + c, thumbTop + c};
    if (!m_strip.IsEmpty()) {
        for (int y = trackTop; y < trackBottom; y += c) {
            if (y > dirty.bottom) break;
            const int h = y + c > trackBottom ? trackBottom - y : c;
            const RECT piece{m_rcTrack.left, y, m_rcTrack.left + c, y + h};
            if (QorRectsIntersect(piece, dirty)) QorDrawImage(target, piece.left, y, c, h, &m_strip, 6 * c, 0, 1, 255);
        }
        QorDrawImage(target, m_rcThumb.left, m_rcThumb.top, c, c, &m_strip, 7 * c, 0, 1, 255);
    }
}

// ---- input ----------------------------------------------------------------------------------

void CQorScrollList::InvalidateHost(BOOL update)
{
    if (!m_host) return;
    InvalidateRect(m_host, &m_rcList, FALSE);
    if (update) UpdateWindow(m_host);
}

void CQorScrollList::Invalidate() { InvalidateHost(TRUE); }

void CQorScrollList::StopInertia()
{
    m_speed = 0.0;
    if (m_host) KillTimer(m_host, IDT_QORLIST_SCROLL);
    m_state = QOR_LIST_IDLE;
}

LRESULT CQorScrollList::OnLButtonDown(POINT pt)
{
    if (!PtInRect(&m_rcList, pt)) {
        StopInertia();
        m_penZone = QOR_PEN_NONE;
        return 0;
    }
    m_penDownX = pt.x;
    m_penDownY = pt.y;
    m_penDownTick = GetTickCount();
    m_penZone = QOR_PEN_NONE;
    if (PtInRect(&m_rcItems, pt)) {
        // A press on a list that is still running fast only stops it: the row under the pen is
        // marked if selectable, and the flag keeps OnLButtonUp from choosing it. At a whole speed
        // of 3 or less the press counts as a normal tap.
        if (m_state == QOR_LIST_INERTIA && std::abs(int(m_speed)) > 3) {
            StopInertia();
            const int hit = HitTest(pt.y - m_rcItems.top);
            if (IsSelectable(hit)) m_selected = hit;
            InvalidateHost(TRUE);
            m_pressedInFastInertia = 1;
        } else {
            m_pressedInFastInertia = 0;
        }
        m_penZone = QOR_PEN_ITEMS;
        m_anchorY = m_prevY = pt.y;
        m_speed = 0.0;
        m_anchorTick = GetTickCount();
        if (m_host) {
            KillTimer(m_host, IDT_QORLIST_SCROLL);
            KillTimer(m_host, IDT_QORLIST_HOLD);
            // If the pen stays down for 600 ms, OnTimer takes the press as a hold; Drag cancels
            // the timer once the pen has moved away.
            SetTimer(m_host, IDT_QORLIST_HOLD, 600, nullptr);
        }
    } else if (PtInRect(&m_rcDown, pt)) {
        m_penZone = QOR_PEN_DOWN;
    } else if (PtInRect(&m_rcUp, pt)) {
        m_penZone = QOR_PEN_UP;
    } else if (PtInRect(&m_rcThumb, pt)) {
        m_penZone = QOR_PEN_BAR;
    } else if (PtInRect(&m_rcTrack, pt)) {
        const int span = m_rcDown.top - m_rcUp.bottom;
        // A press on the track jumps: 30 pixels down a span of 120 with a total of 800 gives
        // offset 200, which ScrollTo cuts to the largest offset. The product is formed in 64 bits
        // so that it cannot overflow.
        if (span > 0) ScrollTo(int((long long)(pt.y - m_rcUp.bottom) * GetTotalHeight() / span), TRUE);
        InvalidateHost(TRUE);
        m_penZone = QOR_PEN_BAR;
    }
    return 1;
}

void CQorScrollList::Drag(POINT pt)
{
    // Within 5 pixels of the anchor no drag begins, so a shaky tap starts no throw and the hold
    // timer runs on, although the list already follows the pen.
    if (m_state != QOR_LIST_DRAGGING && std::abs(pt.y - m_anchorY) > 5) {
        m_state = QOR_LIST_DRAGGING;
        if (m_host) KillTimer(m_host, IDT_QORLIST_HOLD);
    }
    ScrollBy(pt.y - m_prevY);
    // At each turn of the pen the anchor moves here, so StartInertia measures only the last stroke
    // in one direction. Direction 1 means the pen moves down and the offset falls.
    if (pt.y < m_prevY && m_direction == 1) {
        m_anchorTick = GetTickCount();
        m_anchorY = pt.y;
        m_direction = 0;
    } else if (pt.y > m_prevY && m_direction != 1) {
        m_anchorTick = GetTickCount();
        m_anchorY = pt.y;
        m_direction = 1;
    }
    m_prevY = pt.y;
}

LRESULT CQorScrollList::OnMouseMove(POINT pt)
{
    switch (m_penZone) {
    case QOR_PEN_NONE: return 0;
    case QOR_PEN_ITEMS:
        if (pt.x != m_penDownX || pt.y != m_penDownY) Drag(pt);
        return 1;
    case QOR_PEN_BAR: {
        int offset;
        const int span = m_rcDown.top - m_rcUp.bottom;
        if (pt.y < m_rcUp.bottom)
            offset = 0;
        else if (pt.y > m_rcDown.top || span <= 0)
            offset = GetTotalHeight();
        else
            offset = int((long long)(pt.y - m_rcUp.bottom) * GetTotalHeight() / span);
        ScrollTo(offset, TRUE);
        InvalidateHost(TRUE);
        return 1;
    }
    default: return 1;
    }
}

void CQorScrollList::StartInertia(POINT pt)
{
    if (!PtInRect(&m_rcItems, pt)) return;
    switch (m_state) {
    case QOR_LIST_DRAGGING: {
        const DWORD now = GetTickCount();
        m_penUpTick = now;
        const DWORD elapsed = now - m_anchorTick;
        // The speed is the distance from the anchor over the time, times 50: 60 pixels upwards in
        // 120 ms give -25. It is held within 1000 either way, and the elapsed time counts as at
        // least 1 to avoid dividing by zero.
        m_speed = double(pt.y - m_anchorY) / double(elapsed > 1 ? elapsed : 1) * 50.0;
        if (std::fabs(m_speed) > 0.1) {
            if (m_speed > 1000.0) m_speed = 1000.0;
            if (m_speed < -1000.0) m_speed = -1000.0;
            m_state = QOR_LIST_INERTIA;
            if (m_host) SetTimer(m_host, IDT_QORLIST_SCROLL, 22, nullptr);
        } else {
            m_state = QOR_LIST_IDLE;
            m_speed = 0.0;
        }
        break;
    }
    case QOR_LIST_INERTIA:
        m_state = QOR_LIST_IDLE;
        m_speed = 0.0;
        break;
    case QOR_LIST_ANIMATING: m_state = QOR_LIST_IDLE; break;
    default: break;
    }
}

LRESULT CQorScrollList::OnLButtonUp(POINT pt)
{
    // After a hold, or after a press outside the list, the zone is none and the release does
    // nothing.
    if (m_penZone == QOR_PEN_NONE) return 0;
    if (m_host) KillTimer(m_host, IDT_QORLIST_HOLD);
    const int zone = m_penZone;
    bool acted = true;
    if (zone == QOR_PEN_ITEMS) {
        StartInertia(pt);
        const DWORD elapsed = GetTickCount() - m_penDownTick;
        const int slop = Icon() / 4;
        // A tap needs less than 700 ms and, on each axis, less than a quarter icon of movement,
        // which is 8 pixels for 32-pixel icons.
        if (elapsed < 700 && std::abs(pt.y - m_penDownY) < slop && std::abs(pt.x - m_penDownX) < slop &&
            !m_pressedInFastInertia) {
            // Only the tapped item is chosen: a tap on a heading, separator or disabled row
            // chooses nothing (the selection stays where it was).
            const int hit = HitTest(pt.y - m_rcItems.top);
            const bool selectable = IsSelectable(hit);
            if (selectable) m_selected = hit;
            // OnItemTouched is called for rows that cannot be selected as well; it comes before
            // ChooseItem, which may close the menu that holds the list.
            if (QorListItem* item = GetItem(hit)) OnItemTouched(POINT{m_penDownX, m_penDownY}, item);
            InvalidateHost(TRUE);
            if (selectable) ChooseItem(m_selected);
        }
    } else if (zone == QOR_PEN_UP && PtInRect(&m_rcUp, pt)) {
        if (m_offset != 0) {
            const int target = m_offset - AreaHeight() / 2;
            ScrollTo(target > 0 ? target : 0, FALSE);
        }
    } else if (zone == QOR_PEN_DOWN && PtInRect(&m_rcDown, pt)) {
        const int total = GetTotalHeight(), target = m_offset + AreaHeight() / 2;
        ScrollTo(target < total ? target : total, FALSE);
    } else {
        acted = false;
    }
    m_pressedInFastInertia = 0;
    return acted ? 1 : 0;
}

void CQorScrollList::AnimationStep()
{
    const int S = m_animStart, T = m_animTarget;
    if (m_offset == S) g_animStep = m_direction == 1 ? -4.0f : 4.0f;
    const int P = std::abs(m_offset - S), D = std::abs(T - S);
    // The step starts at 4 pixels, grows by a fifth per tick in the first third of the way and
    // shrinks by a sixth in the last. For a way of 90 the first steps are 4.8 and 5.76, which move
    // the list by 4 and 5 pixels.
    if (P < D / 3)
        g_animStep *= 1.2f;
    else if (P > (2 * D) / 3)
        g_animStep *= 0.8333333f;
    // Below 1 the cut to whole pixels would give 0 and the animation would never arrive.
    if (std::fabs(g_animStep) < 1.0f) g_animStep = m_direction == 1 ? -1.0f : 1.0f;
    m_offset += int(g_animStep);
    if ((m_direction == 0 && m_offset >= T) || (m_direction == 1 && m_offset <= T)) {
        if (m_host) KillTimer(m_host, IDT_QORLIST_SCROLL);
        m_state = QOR_LIST_IDLE;
        m_offset = T;
    }
    InvalidateHost(TRUE);
}

LRESULT CQorScrollList::OnTimer(UINT_PTR id)
{
    if (id == IDT_QORLIST_SCROLL) {
        if (m_state == QOR_LIST_INERTIA) {
            if (std::fabs(m_speed) < 0.01) {
                StopInertia();
            } else {
                // Each tick takes a thirtieth off at the friction of 30 set by the constructor and
                // Reset: 300 becomes 290, then about 280. Below 0.01 the throw ends.
                m_speed -= m_speed / m_friction;
                const int step = int(m_speed);
                if (step != m_lastStep) {
                    m_lastStep = step;
                    ScrollBy(step);
                }
            }
        } else if (m_state == QOR_LIST_ANIMATING) {
            AnimationStep();
        } else if (m_host) {
            // No scroll is under way: a timer left over from before an immediate ScrollTo or a
            // Reset ends here.
            KillTimer(m_host, IDT_QORLIST_SCROLL);
        }
        return 0;
    }
    if (id == IDT_QORLIST_HOLD) {
        if (m_host) KillTimer(m_host, IDT_QORLIST_HOLD);
        if (m_penZone == QOR_PEN_ITEMS) {
            const int hit = HitTest(m_penDownY - m_rcItems.top);
            if (IsSelectable(hit)) m_selected = hit;
            // With the zone cleared, the release that follows is ignored, so a held row is marked
            // but not chosen.
            m_penZone = QOR_PEN_NONE;
            if (QorListItem* item = GetItem(hit)) OnItemTouched(POINT{m_penDownX, m_penDownY}, item);
            InvalidateHost(TRUE);
        }
    }
    return -1;
}

// Answers 0 without a shown selection, 1 for a key it handled, even if nothing moved, and -1 for a
// key the list does not use.
LRESULT CQorScrollList::OnKeyDown(UINT key)
{
    if (!m_showSelection || !GetItem(m_selected)) return 0;
    int target;
    switch (key) {
    case VK_RETURN: ChooseItem(m_selected); return 1;
    case VK_DOWN: target = NeighbourSelectable(m_selected, FALSE); break;
    case VK_UP: target = NeighbourSelectable(m_selected, TRUE); break;
    case VK_RIGHT: target = PageTarget(FALSE); break;
    case VK_LEFT: target = PageTarget(TRUE); break;
    default: return -1;
    }
    if (target < 0 || target == m_selected) return 1;
    m_selected = target;
    const DWORD now = GetTickCount();
    // Keys within 300 ms of each other, as when a key repeats, jump without animation, so the view
    // keeps up with the selection.
    EnsureSelectionVisible(now - m_lastKeyTick > 300 ? TRUE : FALSE);
    m_lastKeyTick = now;
    InvalidateHost(TRUE);
    return 1;
}

// ---- scrolling ------------------------------------------------------------------------------

void CQorScrollList::ScrollTo(int offset, BOOL immediate)
{
    const int max = MaxOffset();
    // Only the upper end is checked here; callers pass offsets of 0 or more.
    if (offset > max) offset = max;
    if (immediate) {
        m_state = QOR_LIST_IDLE;
        m_offset = offset;
        return;
    }
    m_animStart = m_offset;
    m_animTarget = offset;
    m_direction = offset < m_offset ? 1 : 0;
    m_state = QOR_LIST_ANIMATING;
    if (m_host) SetTimer(m_host, IDT_QORLIST_SCROLL, 22, nullptr);
}

// A positive delta moves the content down with the pen and so lowers the offset. Reaching either
// end clears the speed, so a throw does not push on against it.
void CQorScrollList::ScrollBy(int delta)
{
    const int old = m_offset;
    const int max = MaxOffset();
    int offset = m_offset - delta;
    if (offset < 0) {
        offset = 0;
        m_speed = 0.0;
        if (m_host) KillTimer(m_host, IDT_QORLIST_SCROLL);
    } else if (offset >= max) {
        offset = max;
        m_speed = 0.0;
    }
    m_offset = offset;
    if (m_offset != old) InvalidateHost(TRUE);
}

void CQorScrollList::EnsureSelectionVisible(BOOL animate)
{
    if (m_selected < 0 || !m_showSelection) return;
    QorListItem* item = GetItem(m_selected);
    if (!item) return;
    const int t = GetItemTop(item), h = ItemHeight(m_selected, item), O = m_offset, A = AreaHeight();
    // A row out of view is brought to about the middle, not just to the edge: with area 200,
    // offset 0, total 1000 and a row at 500 the target is 400. A row that starts in the last half
    // area of the content gets its own top as target, and ScrollTo limits that to the end.
    int target;
    if (t < O) {
        target = t - A / 2 > 0 ? t - A / 2 : 0;
    } else if (O + A >= t + h) {
        return;
    } else {
        target = GetTotalHeight() - A / 2 < t ? t : t - A / 2;
    }
    ScrollTo(target, animate ? FALSE : TRUE);
    InvalidateHost(FALSE);
}

// Returns index itself when it can be selected, otherwise the nearest selectable row in the given
// direction, or -1.
int CQorScrollList::NextSelectable(int index, BOOL backwards)
{
    const int count = m_items.GetCount();
    if (count == 0) return -1;
    if (IsSelectable(index)) return index;
    if (count == 1) return -1;
    const bool wrap = (m_style & QOR_LIST_WRAP) != 0;
    if (index < 0 || index >= count) {
        if (!wrap) return -1;
        // An index outside the list is folded in only with the wrap style: with 5 rows, -1 becomes
        // 4 and 5 becomes 0.
        index = (index % count + count) % count;
        if (IsSelectable(index)) return index;
    }
    int i = index;
    for (;;) {
        i += backwards ? -1 : 1;
        if (i < 0 || i >= count) {
            if (!wrap) return -1;
            i = i < 0 ? count - 1 : 0;
        }
        if (i == index) return -1;
        if (IsSelectable(i)) return i;
    }
}

int CQorScrollList::NeighbourSelectable(int index, BOOL backwards)
{
    return NextSelectable(backwards ? index - 1 : index + 1, backwards);
}

int CQorScrollList::PageTarget(BOOL up)
{
    // Paging goes to the row at the edge of the view: up takes the one just above the visible
    // part, down the one at the lower edge, and OnKeyDown then scrolls it into view. At offset 0
    // or 1, or at the end of the content, it goes to the first or last selectable row.
    const int count = m_items.GetCount();
    if (count == 0) return -1;
    int p;
    if (up) {
        if (m_offset < 2) return NextSelectable(0, FALSE);
        p = m_offset - 1;
    } else {
        p = m_offset + AreaHeight();
        if (p >= GetTotalHeight()) return NextSelectable(count - 1, TRUE);
    }
    int top = 0;
    for (int i = 0; i < count; ++i) {
        const int h = ItemHeight(i, GetItem(i));
        if (p >= top && p <= top + h) return NextSelectable(i, up);
        top += h;
    }
    return -1;
}

// Does nothing here. It is called for taps and holds alike, with the point where the pen went
// down, in the coordinates of the host and not of the row.
void CQorScrollList::OnItemTouched(POINT pen, QorListItem* item) {}
