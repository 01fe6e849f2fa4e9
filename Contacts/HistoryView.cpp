#include "HistoryView.h"

#include "ContactsState.h"
#include "ContactsWnd.h"
#include "QorUtils.h"
#include "TabBar.h"

int CHistoryView::Create(HWND parent, HINSTANCE module, CQorBitmap* backBuffer, CQorBitmap* tabBarBuffer,
                         CQorSkinPainter* painter, ContactOptions* options)
{
    Init(parent, module, backBuffer, tabBarBuffer, painter, options);
    ReloadAll();
    return 1;
}

int CHistoryView::OnDraw(HDC, const RECT&, const RECT& clip)
{
    PaintSkinBackground(m_backBuffer, clip);
    return 1;
}

LRESULT CHistoryView::OnUserMessage(HWND, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case UWM_STATE_TIME:
    case UWM_STATE_MISSEDCALLS:
    case UWM_STATE_UNREADSMS:
    case UWM_STATE_PHONESTATUS: Trace(TEXT("History: state message %u, value %u"), message, DWORD(wParam)); return 1;
    default: return 0;
    }
}

void CHistoryView::OnShow()
{
    if (m_options && m_options->callHistory != CALL_HISTORY_OFF) ResetMissedCallCount();
}

void CHistoryView::ApplySkin() {}

void CHistoryView::ReloadAll()
{
    // Shown calls are seen calls: the missed-call count goes when the history is on screen.
    CTabBar* bar = CTabBar::Instance();
    if (bar && bar->GetCurrentView() == VIEW_HISTORY && m_options && m_options->callHistory != CALL_HISTORY_OFF)
        ResetMissedCallCount();
    InvalidateAll();
}
