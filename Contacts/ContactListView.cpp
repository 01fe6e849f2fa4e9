#include "ContactListView.h"

int CContactListView::Create(HWND parent, HINSTANCE module, CQorBitmap* backBuffer, CQorBitmap* tabBarBuffer,
                             CQorSkinPainter* painter, ContactOptions* options)
{
    return Init(parent, module, backBuffer, tabBarBuffer, painter, options);
}

int CContactListView::OnDraw(HDC, const RECT&, const RECT& clip)
{
    PaintSkinBackground(m_backBuffer, clip);
    return 1;
}

void CContactListView::ApplySkin() {}

void CContactListView::Reload() { InvalidateAll(); }
