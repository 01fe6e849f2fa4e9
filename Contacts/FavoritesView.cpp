#include "FavoritesView.h"

int CFavoritesView::Create(HWND parent, HINSTANCE module, CQorBitmap* backBuffer, CQorBitmap* tabBarBuffer,
                           CQorSkinPainter* painter, ContactOptions* options)
{
    return Init(parent, module, backBuffer, tabBarBuffer, painter, options);
}

int CFavoritesView::OnDraw(HDC, const RECT&, const RECT& clip)
{
    PaintSkinBackground(m_backBuffer, clip);
    return 1;
}

void CFavoritesView::ReloadSchemeImages() {}

void CFavoritesView::Relayout() { InvalidateAll(); }
