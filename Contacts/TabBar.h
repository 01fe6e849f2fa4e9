// The tab bar of the main window: four tabs ("Favorites", "Contacts", "History", "Exit") along
// the bottom (portrait) or the left edge (landscape), a raised highlight on the current view's
// tab that reaches into the view and slides to the chosen tab, a keyboard focus glow, pen drags of
// the highlight along the bar and the arrow keys. Choosing a tab posts UWM_SHOWVIEW.
#pragma once

#include <windows.h>

#include "TabView.h"

class CContactsWnd;

#define TAB_COUNT 4

// Moves `image` (w x h of it) over `background` on the DC from (x0, y0) to (x1, y1) in `steps`
// steps with a cosine ease over `duration` ms, blocking. 0; E_INVALIDARG for a null DC, bitmaps
// without DC, a zero size or step count, or an image smaller than w x h. `frames`, when given,
// receives the number of frames drawn.
HRESULT SlideImage(HDC dc, CQorBitmap* background, CQorBitmap* image, int x0, int y0, int x1, int y1, int w, int h,
                   int steps, DWORD duration, int* frames = nullptr);

class CTabBar : public CTabView {
public:
    CTabBar();
    ~CTabBar() override;

    static CTabBar* Instance();

    int Init(HWND parent, HINSTANCE module, CQorBitmap* backBuffer, CQorBitmap* tabBarBuffer, CQorSkinPainter* painter,
             ContactOptions* options, CContactsWnd* main);
    // The scheme markers drawn into the raised tabs again (after a colour-scheme change).
    void LoadBackgrounds(HWND window, HINSTANCE module);

    int SetRect(int left, int top, int right, int bottom) override;
    LRESULT OnLButtonDown(int x, int y) override;
    LRESULT OnLButtonUp(int x, int y) override;
    LRESULT OnKeyDown(HWND window, UINT key, LPARAM lParam) override;
    int HasFocus() override { return m_hasFocus; }
    void KillFocus(int flag) override;
    // Always -1: pen moves never count as taken.
    LRESULT OnMouseMove(int x, int y) override;

    // Paints the bar into `dc` (the back buffer's) from the tab-bar buffer, drawing first what is
    // dirty.
    int Paint(HDC dc, const RECT& client, const RECT& clip);
    // The part of the current view's raised tab that reaches into the view, over the back buffer.
    int DrawOverView(CQorBitmap* backBuffer, const RECT& client, const RECT& clip, int flag);
    void SetFocus(int flag);
    int GetCurrentView();
    void SelectTab(int index);
    // The view at `index` became current (by a tab, a key or a second start): the highlight
    // stands on its tab.
    void ShowView(int index);
    void BuildHighlight();

    // The raise R of the selected tab into the view: 18 pixels, 11 when not high-resolution.
    static int Raise();
    // Bar width (landscape) or height (portrait) plus the raise.
    int GetBarThickness() const;
    // The bar and the part of the view the raised tab covers.
    RECT ThicknessRect() const;

    int Highlighted() const { return m_highlighted; }
    int IsDragging() const { return m_dragging; }
    int IsPenDown() const { return m_penDown; }
    const RECT& TabRect(int i) const { return m_tabs[i]; }
    const RECT& BarRect() const { return m_rcBar; }
    const WCHAR* Label(int i) const { return m_labels[i]; }
    const CQorBitmap& HighlightImage() const { return m_highlight; }
    DWORD IgnoreUntil() const { return m_ignoreUntil; }
    // Frames the last slide of the highlight drew.
    int LastSlideFrames() const { return m_slideFrames; }

private:
    void InvalidateTabs(int a, int b);
    void InvalidateParent(RECT rect, BOOL raised);
    void Draw();
    void DrawBackground(CQorBitmap* bitmap);
    void DrawLabels(CQorBitmap* bitmap);
    void DrawTabIcon(CQorBitmap* bitmap, const RECT& rect, int index, int noGlow, int iconTop = -1);
    void Repaint(int oldTab);
    bool Landscape() const { return m_rcBar.right - m_rcBar.left < m_rcBar.bottom - m_rcBar.top; }
    int Along(int x, int y) const { return Landscape() ? y : x; }
    int BarStart() const { return Landscape() ? m_rcBar.top : m_rcBar.left; }
    int BarLength() const;
    int TabStart(int i) const { return Landscape() ? m_tabs[i].top : m_tabs[i].left; }
    int TabLength() const { return BarLength() / TAB_COUNT; }
    int TabAtPoint(int x, int y) const;
    int TabAlong(int position) const;
    // The highlight image's top-left for a highlight position along the bar.
    POINT HighlightOrigin(int position) const;
    int ClampPosition(int position) const;
    // The bar and the view's strip under the raised tab, without it, into the back buffer: what a
    // moving highlight is drawn over.
    void PrepareBackground();
    void DrawDragFrame(int oldPosition);

    int m_highlighted = 0;
    int m_pressed = 0;
    DWORD m_ignoreUntil = 0;
    int m_hasFocus = 1;
    int m_penDown = 0;
    int m_dragging = 0;
    int m_highlightPos = 0;
    POINT m_last{0, 0};
    POINT m_down{0, 0};
    int m_grab = 0;
    CQorBitmap m_highlight;
    CQorBitmap m_raisedPortrait;
    CQorBitmap m_raisedLandscape;
    CQorBitmap m_icons;
    HFONT m_font = nullptr;
    WCHAR m_labels[TAB_COUNT][32] = {};
    RECT m_tabs[TAB_COUNT] = {};
    RECT m_rcBar{0, 0, 0, 0};
    CContactsWnd* m_main = nullptr;  // the window whose views the bar switches; none: no view
    int m_slideFrames = 0;
};
