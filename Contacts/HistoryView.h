// The History tab: the calls of the call log and the text messages, newest first.
#pragma once

#include "TabView.h"

class CHistoryView : public CTabView {
public:
    int Create(HWND parent, HINSTANCE module, CQorBitmap* backBuffer, CQorBitmap* tabBarBuffer,
               CQorSkinPainter* painter, ContactOptions* options);
    int OnDraw(HDC dc, const RECT& view, const RECT& clip) override;
    // The state messages reach the view whichever view is current.
    LRESULT OnUserMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    // Showing the history clears the missed-call count (unless calls are not shown).
    void OnShow() override;

    // After a colour-scheme change: the list's colours and pictures again.
    void ApplySkin();
    // Everything read again (at creation and after a change of the history options); with the
    // history on screen the missed-call count is cleared.
    void ReloadAll();
};
