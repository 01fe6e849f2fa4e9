/*
 * Supplies the shared base behaviour of the views: input handlers that answer 0 until a derived
 * view overrides them, dirty-area bookkeeping, and the handling of scrolling lists in hidden
 * views. Init lends the window, buffers and painter, and SetRect gives the bounds that dirty areas
 * and skin painting are cut to. SetCurrent decides whether list changes run with the window's
 * timers or detached from them.
 */
#include "TabView.h"

#include "QorScrollList.h"
#include "QorSkinPainter.h"
#include "QorStrings.h"

CTabView::CTabView() : m_strings(CQorStrings::Instance()) {}

CTabView::~CTabView() = default;

int CTabView::Init(HWND parent, HINSTANCE module, CQorBitmap* backBuffer, CQorBitmap* tabBarBuffer,
                   CQorSkinPainter* painter, ContactOptions* options)
{
    m_parent = parent;
    m_module = module;
    m_backBuffer = backBuffer;
    m_tabBarBuffer = tabBarBuffer;
    m_painter = painter;
    m_options = options;
    return 1;
}

// The dirty rectangle is left as it was, so a move or resize alone marks nothing for painting.
int CTabView::SetRect(int left, int top, int right, int bottom)
{
    ::SetRect(&m_rcView, left, top, right, bottom);
    return 1;
}

int CTabView::OnDraw(HDC, const RECT&, const RECT&) { return 0; }
LRESULT CTabView::OnLButtonDown(int, int) { return 0; }
LRESULT CTabView::OnLButtonUp(int, int) { return 0; }
LRESULT CTabView::OnMouseMove(int, int) { return 0; }
LRESULT CTabView::OnTimer(UINT_PTR, LPARAM) { return 0; }
LRESULT CTabView::OnChar(WPARAM, LPARAM) { return 0; }
LRESULT CTabView::OnKeyDown(HWND, UINT, LPARAM) { return 0; }
LRESULT CTabView::OnKeyUp(HWND, UINT, LPARAM) { return 0; }
LRESULT CTabView::OnActivate(HWND, WPARAM, LPARAM) { return 0; }
LRESULT CTabView::OnUserMessage(HWND, UINT, WPARAM, LPARAM) { return 0; }
LRESULT CTabView::OnCommand(UINT, LPARAM) { return 0; }
int CTabView::BuildMenu() { return 0; }

UINT CTabView::DirectionToKey(int direction)
{
    switch (direction) {
    case 0:
    case 4: return VK_UP;
    case 1:
    case 5: return VK_DOWN;
    case 2: return VK_LEFT;
    case 3: return VK_RIGHT;
    default: return 0;
    }
}

int CTabView::IsLandscape() { return GetSystemMetrics(SM_CYSCREEN) < GetSystemMetrics(SM_CXSCREEN) ? 1 : 0; }

LRESULT CTabView::OnPoomNotify(UINT, WPARAM, LPARAM) { return 0; }
void CTabView::InvalidateAll() { m_rcDirty = m_rcView; }
void CTabView::OnShow() {}
void CTabView::OnHide() {}
int CTabView::HasFocus() { return 0; }
void CTabView::KillFocus(int) {}

void CTabView::SetCurrent(bool current)
{
    // The flag changes before OnHide runs, so IsCurrent is already false inside it. Repeating the
    // same value calls nothing.
    const bool was = m_current;
    m_current = current;
    if (was && !current) OnHide();
}

CTabView::HiddenListChange::HiddenListChange(const CTabView& view, CQorScrollList& list)
    : m_list(list), m_host(list.m_host), m_hidden(!view.IsCurrent())
{
    // The hidden state is taken once, so the destructor undoes exactly what was done here even if
    // the view is shown in between.
    if (m_hidden) m_list.m_host = nullptr;
}

CTabView::HiddenListChange::~HiddenListChange()
{
    if (!m_hidden) return;
    m_list.m_host = m_host;
    StopListMotion(m_list);
}

void CTabView::StopListMotion(CQorScrollList& list)
{
    if (list.m_state == QOR_LIST_ANIMATING) {
        int target = list.m_animTarget;
        const int max = list.MaxOffset();
        // With a maximum of 320, a target of 500 ends at 320 and one of -40 at 0; a negative
        // maximum also gives 0.
        if (target > max) target = max;
        list.m_offset = target < 0 ? 0 : target;
    }
    list.m_speed = 0.0;
    list.m_state = QOR_LIST_IDLE;
    list.m_penZone = QOR_PEN_NONE;
    list.m_pressedInFastInertia = 0;
}

void CTabView::KillListTimers()
{
    if (!m_parent) return;
    KillTimer(m_parent, IDT_QORLIST_SCROLL);
    KillTimer(m_parent, IDT_QORLIST_HOLD);
}

void CTabView::AddDirtyRect(const RECT& rect)
{
    if (IsRectEmpty(&m_rcDirty))
        m_rcDirty = rect;
    else
        UnionRect(&m_rcDirty, &m_rcDirty, &rect);
    // A rectangle wholly outside the view ends up inverted: 120 to 150 in a view ending at 100
    // becomes 120 to 100. It counts as empty, and the next call starts afresh.
    if (m_rcDirty.left < m_rcView.left) m_rcDirty.left = m_rcView.left;
    if (m_rcDirty.top < m_rcView.top) m_rcDirty.top = m_rcView.top;
    if (m_rcDirty.right > m_rcView.right) m_rcDirty.right = m_rcView.right;
    if (m_rcDirty.bottom > m_rcView.bottom) m_rcDirty.bottom = m_rcView.bottom;
}

void CTabView::PaintSkinBackground(CQorBitmap* target, const RECT& clip)
{
    RECT area;
    if (!m_painter || !target || target->IsEmpty() || !IntersectRect(&area, &clip, &m_rcView)) return;
    // The client rectangle spans the whole bitmap; only the area is limited to the view.
    const RECT client{0, 0, target->Width(), target->Height()};
    m_painter->DrawBackground(target, area, client, 0);
}
