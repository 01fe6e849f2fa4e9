// The skinned pop-up menu: a small top-most window drawn as a framed translucent panel over a
// snapshot of what lies under it, holding a scroll list of the entries. A choice is posted to the
// opening window as WM_COMMAND with the entry's command id, and the menu closes.
#pragma once

#include <windows.h>

#include "QorBitmap.h"
#include "QorFrameImage.h"
#include "QorScrollList.h"
#include "QorWindow.h"

// Fit modes of Show: shrink to the entries keeping the top (0) or the bottom (1), or keep (2).
enum QorMenuFit {
    QOR_MENU_FIT_TOP = 0,
    QOR_MENU_FIT_BOTTOM = 1,
    QOR_MENU_FIT_NONE = 2,
};

class CQorPopupMenu : public CQorWindow, public CQorScrollList {
public:
    CQorPopupMenu();
    ~CQorPopupMenu() override;

    HRESULT SetFrameImage(UINT id);
    // Opens the menu over `owner` (or closes it when it is open, answering 0). The entries are
    // the ones the opener added to the list part beforehand.
    HRESULT Show(HWND owner, HINSTANCE module, UINT listStyle, int x, int y, int width, int height, int anchorX,
                 int anchorY, int anchorWidth, int anchorHeight, int fitMode);
    void Close();
    // True while open, or with `recent` also within 1000 ms of the last close.
    bool IsOpen(BOOL recent) const;
    // As IsOpen, but the time after a close counts only for the window the menu was opened
    // over: a page that shows after the menu closed takes its first tap.
    bool IsOpenOver(HWND window, BOOL recent) const;
    // The rectangle after fitting the entries (see QorMenuFit).
    void FitHeight(int fitMode, int* y, int* height);
    const RECT& AnchorRect() const { return m_anchor; }

    // List operations.
    HRESULT LoadImages(HWND window, HINSTANCE module) override;
    bool ChooseItem(int index) override;
    void Reset() override;

    // Window operations.
    LRESULT OnDraw(HWND hwnd, HDC dc, const RECT* client) override;
    LRESULT OnSize(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnKeyDown(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnKeyUp(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnEraseBkgnd(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnCreate(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnLButtonUp(HWND hwnd, const Position* pos) override;
    LRESULT OnLButtonDown(HWND hwnd, const Position* pos) override;
    LRESULT OnMouseMove(HWND hwnd, const Position* pos) override;
    LRESULT OnTimer(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnActivate(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnKillFocus(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnCaptureChanged(HWND hwnd, WPARAM wParam, LPARAM lParam) override;

    RECT m_anchor;
    int m_firstPaint;
    CQorBitmap m_backBuffer;
    CQorBitmap m_background;
    CQorFrameImage m_frame;
    UINT m_frameId;
    DWORD m_closeTick;
    HWND m_lastOwner;  // the window of the last opening

private:
    void CloseWindow(BOOL releaseCapture);
    bool m_frameLoaded = false;
    bool m_closing = false;
};
