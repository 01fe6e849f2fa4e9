// The skinned full-screen screen base: back-buffered painting through the program's skin
// painter, a title bar, a soft-key bar with a left and a right soft key, full screen on each
// activation, and a modal run on the program's empty dialog template with a slide-in and, after
// a result of 1, a slide back to the screen below.
#pragma once

#include <windows.h>

#include "QorBitmap.h"
#include "QorSkinPainter.h"
#include "QorWindow.h"

class CQorSkinWnd : public CQorWindow {
public:
    CQorSkinWnd();
    ~CQorSkinWnd() override;

    // Lends the program's back buffer and painter; false (nothing stored) when either is null.
    bool SetSkin(CQorBitmap* backBuffer, CQorSkinPainter* painter, int showTitle, int showSoftKeyBar);

    // Whether the window's client area covers the screen: a dialog first comes at its template
    // size, and screens lay themselves out at full screen only.
    static bool HasFullScreenClient(HWND hwnd);

    LRESULT OnDraw(HWND hwnd, HDC dc, const RECT* client) override;
    LRESULT OnSize(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnKeyUp(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnEraseBkgnd(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnCreate(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnLButtonUp(HWND hwnd, const Position* pos) override;
    LRESULT OnActivate(HWND hwnd, WPARAM wParam, LPARAM lParam) override;

    // Runs the screen as a modal dialog over `parent` and answers its result; 0 at once without
    // back buffer, painter or module. With `animate` the screen slides in on its first paint and,
    // when the run ends with 1, the parent's last picture slides back.
    virtual INT_PTR ShowModal(HWND parent, HINSTANCE module, int animate);
    // Draw the title and the soft-key labels into the back buffer; the base draws nothing.
    virtual void DrawTitle(CQorBitmap* buffer, const RECT& client, const RECT& dirty);
    virtual void DrawSoftKeyBar(CQorBitmap* buffer, const RECT& client, const RECT& dirty);
    // Draws the content area; 0 ends the paint before anything reaches the screen.
    virtual int DrawContent(CQorBitmap* buffer, const RECT& client, const RECT& dirty);
    virtual void OnLeftSoftKey();
    virtual void OnRightSoftKey();

    const RECT& ContentRect() const { return m_rcContent; }
    const RECT& TitleRect() const { return m_rcTitle; }
    const RECT& SoftKeyBarRect() const { return m_rcSoftKeyBar; }
    // The painter lent by SetSkin, for the screens this one opens.
    CQorSkinPainter* Painter() const { return m_painter; }

protected:
    // The screen's title in the title font, colour 0x333333, vertically centred in the title
    // bar with its left edge SM_CXSMICON/4 in.
    void DrawTitleText(CQorBitmap* buffer, const WCHAR* title);
    // Soft-key labels centred in the left and right halves of the bar, white with a black
    // shadow in the title font; each only when given and when its half meets `dirty`.
    void DrawSoftKeyLabels(CQorBitmap* buffer, const RECT& dirty, const WCHAR* left, const WCHAR* right);

    CQorSkinPainter* m_painter;  // lent
    CQorBitmap* m_backBuffer;    // lent, shared by every screen of the program
    HFONT m_titleFont;
    RECT m_rcContent;  // client coordinates, set on WM_SIZE
    RECT m_rcTitle;
    RECT m_rcSoftKeyBar;
    int m_showTitle;
    int m_showSoftKeyBar;
    int m_animate;  // slide in on the next paint
};
