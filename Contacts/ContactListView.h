// The Contacts tab: every contact of the store in the chosen name order.
#pragma once

#include "TabView.h"

class CContactListView : public CTabView {
public:
    int Create(HWND parent, HINSTANCE module, CQorBitmap* backBuffer, CQorBitmap* tabBarBuffer,
               CQorSkinPainter* painter, ContactOptions* options);
    int OnDraw(HDC dc, const RECT& view, const RECT& clip) override;

    // After a colour-scheme change: the list's colours and pictures again.
    void ApplySkin();
    // After a change of the name order or the detail mode: the list read again.
    void Reload();
};
