// The Favorites tab: the favourites grid of the main window.
#pragma once

#include "TabView.h"

class CFavoritesView : public CTabView {
public:
    int Create(HWND parent, HINSTANCE module, CQorBitmap* backBuffer, CQorBitmap* tabBarBuffer,
               CQorSkinPainter* painter, ContactOptions* options);
    int OnDraw(HDC dc, const RECT& view, const RECT& clip) override;

    // After a colour-scheme change: the view's scheme pictures again.
    void ReloadSchemeImages();
    // After a change of the picture size: the grid laid out again.
    void Relayout();
};
