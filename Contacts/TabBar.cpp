/*
 * Draws a bar of tabs along one edge of the window and moves a raised highlight between them by
 * pen or keys. Drawing goes through two bitmaps: Draw repaints the dirty part of the bar's own
 * buffer, Paint copies that to the screen, and DrawOverView puts the current view's raised tab on
 * the back buffer. The pen and key handlers change m_highlighted and m_highlightPos, then either
 * mark areas dirty or call SelectTab, which posts the change of view and slides the highlight
 * there. Before any moving picture is shown, BuildHighlight must have made it and
 * PrepareBackground must have put a background without it in the back buffer.
 */
#include "TabBar.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "ContactsAccess.h"
#include "QorColorScheme.h"
#include "QorDraw.h"
#include "QorPaintExtras.h"
#include "QorSlide.h"
#include "QorStrings.h"
#include "QorUtils.h"
#include "resource.h"

namespace {

// Set by the constructor and cleared by the destructor. Instance() creates nothing, so it returns
// null before a tab bar exists and after it is gone.
CTabBar* g_tabBar = nullptr;

// SelectTab scales this by the distance: with a bar of 480 and tabs of 120, one tab takes 120 *
// 700 / 360 = 233 ms and three take the full 700.
constexpr int kSlideMs = 700;     // over three tabs
constexpr DWORD kIgnoreMs = 300;  // pen-ups after a slide only repaint
const COLORREF kWhite = RGB(0xFF, 0xFF, 0xFF);

bool Hi() { return IsHighRes() != 0; }

// Whether `now` lies in the ignore period that ends at `until` (safe across the tick's wrap).
bool InIgnorePeriod(DWORD now, DWORD until) { return DWORD(until - now) - 1 < kIgnoreMs; }

}  // namespace

// ---- the slide ----------------------------------------------------------------------------------

HRESULT SlideImage(HDC dc, CQorBitmap* background, CQorBitmap* image, int x0, int y0, int x1, int y1, int w, int h,
                   int steps, DWORD duration, int* frames)
{
    // Zeroed before the arguments are checked, so a caller that gets an error reads 0 frames and
    // not the count of an earlier slide.
    if (frames) *frames = 0;
    // A move of no distance arrives here with steps 0 and is turned down, so nothing is painted
    // for it.
    if (!dc || !background || !background->m_hDC || !image || !image->m_hDC || w <= 0 || h <= 0 || steps <= 0 ||
        image->Width() < w || image->Height() < h)
        return E_INVALIDARG;
    RECT start{x0, y0, x0 + w, y0 + h}, end{x1, y1, x1 + w, y1 + h}, area;
    // The frame covers the start, the end and all between them, so each position of the straight
    // path fits in it.
    UnionRect(&area, &start, &end);
    CQorBitmap frame;
    HRESULT hr = frame.Create(background->m_hDC, area, TRUE, TRUE, FALSE, background->Depth());
    if (FAILED(hr)) return hr;

    // Everything below is in the frame's coordinates, which start at the area's top-left.
    const float pi = 3.14159274f;  // single precision, as the ease was tuned with
    const DWORD t0 = QorAnimationNow();
    POINT previous{x0, y0};
    bool drawn = false;
    POINT at{x0, y0};
    int p = 0;
    auto frameAt = [&](POINT next) {
        // The old place is restored before the image is drawn at the new one. The two mostly
        // overlap, and the other order would wipe part of the new picture.
        BitBlt(frame.m_hDC, previous.x - area.left, previous.y - area.top, w, h, background->m_hDC, previous.x,
               previous.y, SRCCOPY);
        QorDrawImage(&frame, next.x - area.left, next.y - area.top, w, h, image, 0, 0, 1, 255);
        RECT a{previous.x, previous.y, previous.x + w, previous.y + h}, b{next.x, next.y, next.x + w, next.y + h}, u;
        UnionRect(&u, &a, &b);
        // Old and new place reach the screen in one copy, so the image is never seen missing
        // between two frames.
        BitBlt(dc, u.left, u.top, u.right - u.left, u.bottom - u.top, frame.m_hDC, u.left - area.left, u.top - area.top,
               SRCCOPY);
        previous = next;
        if (frames) ++*frames;
    };
    while (p < steps) {
        p = QorAnimationProgress(&t0, steps, double(duration));
        // A cosine ease, slow at both ends: with 100 steps, p = 25 gives s = 14.6, p = 50 gives 50
        // and p = 75 gives 85.4.
        const double s = double(steps) / 2 * (1 - std::cos(double(pi) * p / steps));
        at = POINT{x0 + LONG(s * (x1 - x0) / steps), y0 + LONG(s * (y1 - y0) / steps)};
        // A frame at the same place would show the same picture.
        if (!drawn || at.x != previous.x || at.y != previous.y) frameAt(at);
        drawn = true;
    }
    // The rounded pi is slightly too large, so at p = steps the cosine stays just above -1 and s
    // just below steps. Cut to whole pixels, a move of 100 then ends at 99, and this last frame
    // puts the image exactly on its end.
    if (at.x != x1 || at.y != y1) frameAt(POINT{x1, y1});
    return S_OK;
}

// ---- set-up -------------------------------------------------------------------------------------

CTabBar::CTabBar() : m_font(QorCreateFont(Hi() ? 28 : 14, FW_NORMAL, TRUE, TEXT("Tahoma"), 0, 0, FALSE))
{
    g_tabBar = this;
}

CTabBar::~CTabBar()
{
    QorDeleteObject(&m_font);
    // Leaves the pointer alone when a newer tab bar has taken it over.
    if (g_tabBar == this) g_tabBar = nullptr;
}

CTabBar* CTabBar::Instance() { return g_tabBar; }

// How many pixels the raised tab stands out of the bar: upwards from a horizontal bar, to the
// right from a vertical one.
int CTabBar::Raise() { return Hi() ? 18 : 11; }

int CTabBar::Init(HWND parent, HINSTANCE module, CQorBitmap* backBuffer, CQorBitmap* tabBarBuffer,
                  CQorSkinPainter* painter, ContactOptions* options, CContactsWnd* main)
{
    CTabView::Init(parent, module, backBuffer, tabBarBuffer, painter, options);
    m_main = main;
    m_icons.LoadGif(Hi() ? IDG_TAB_ICONS_HI : IDG_TAB_ICONS, parent, module, TRUE);
    LoadBackgrounds(parent, module);
    // The label strings need consecutive resource ids in tab order, starting with
    // IDS_TAB_FAVORITES.
    for (int i = 0; i < TAB_COUNT; ++i)
        if (m_strings) m_strings->LoadString(m_labels[i], IDS_TAB_FAVORITES + i, 32, module);
    m_highlighted = main ? GetCurrentViewIndex() : 0;
    return 1;
}

void CTabBar::LoadBackgrounds(HWND window, HINSTANCE module)
{
    // The raised tabs are loaded again, so that a new scheme's marker is not drawn over the old.
    const bool hi = Hi();
    m_raisedPortrait.LoadGif(hi ? IDG_RAISED_TAB_HI : IDG_RAISED_TAB, window, module, TRUE);
    m_raisedLandscape.LoadGif(hi ? IDG_RAISED_TAB_LANDSCAPE_HI : IDG_RAISED_TAB_LANDSCAPE, window, module, TRUE);
    CQorBitmap marker;
    // The scheme's marker goes into the top right corner of the portrait picture and the bottom
    // right corner of the landscape one. When a marker cannot be loaded the raised tab is used
    // without it.
    if (SUCCEEDED(marker.LoadGif(GetSchemeImageId(IDG_TAB_MARKER_PORTRAIT), window, module, TRUE)))
        QorDrawImage(&m_raisedPortrait, m_raisedPortrait.Width() - marker.Width(), 0, marker.Width(), marker.Height(),
                     &marker, 0, 0, 1, 255);
    if (SUCCEEDED(marker.LoadGif(GetSchemeImageId(IDG_TAB_MARKER_LANDSCAPE), window, module, TRUE)))
        QorDrawImage(&m_raisedLandscape, m_raisedLandscape.Width() - marker.Width(),
                     m_raisedLandscape.Height() - marker.Height(), marker.Width(), marker.Height(), &marker, 0, 0, 1,
                     255);
    // An empty highlight makes a drag in progress build it again at its next move, with the new
    // pictures.
    m_highlight.Destroy();
    m_rcDirty = m_rcBar;
}

int CTabBar::GetCurrentView() { return m_main ? GetCurrentViewIndex() : 0; }

void CTabBar::SetFocus(int flag)
{
    if (m_main) KillViewFocus(flag);
    m_hasFocus = flag;
}

int CTabBar::BarLength() const { return Landscape() ? m_rcBar.bottom - m_rcBar.top : m_rcBar.right - m_rcBar.left; }

int CTabBar::GetBarThickness() const
{
    return (Landscape() ? m_rcBar.right - m_rcBar.left : m_rcBar.bottom - m_rcBar.top) + Raise();
}

// The bar together with the strip beside it that the raised tab covers.
RECT CTabBar::ThicknessRect() const
{
    RECT r = m_rcBar;
    if (Landscape())
        r.right += Raise();
    else
        r.top -= Raise();
    return r;
}

int CTabBar::SetRect(int left, int top, int right, int bottom)
{
    RECT next{left, top, right, bottom};
    if (EqualRect(&next, &m_rcView)) return 1;
    CTabView::SetRect(left, top, right, bottom);
    m_rcBar = next;
    const bool landscape = right - left < bottom - top;
    for (int i = 0; i < TAB_COUNT; ++i) {
        m_tabs[i] = next;
        if (landscape) {
            // Whole division drops the remainder, so up to TAB_COUNT - 1 pixels at the end of the
            // bar belong to no tab and TabAtPoint returns -1 there.
            const int q = (bottom - top) / TAB_COUNT;
            m_tabs[i].top = i * q;
            m_tabs[i].bottom = (i + 1) * q;
        } else {
            const int q = (right - left) / TAB_COUNT;
            m_tabs[i].left = i * q;
            m_tabs[i].right = (i + 1) * q;
        }
    }
    m_highlightPos = TabStart(m_highlighted);
    m_rcDirty = m_rcBar;
    // The highlight's size depends on the bar's thickness and orientation, so the old picture is
    // not kept.
    m_highlight.Destroy();
    return 1;
}

// ---- geometry -----------------------------------------------------------------------------------

int CTabBar::TabAtPoint(int x, int y) const
{
    const POINT pt{x, y};
    for (int i = 0; i < TAB_COUNT; ++i)
        if (PtInRect(&m_tabs[i], pt)) return i;
    return -1;
}

int CTabBar::TabAlong(int position) const
{
    for (int i = 0; i < TAB_COUNT; ++i) {
        const int start = TabStart(i);
        if (position >= start && position < start + TabLength()) return i;
    }
    return -1;
}

int CTabBar::ClampPosition(int position) const
{
    // Keeps the highlighted tab wholly within the bar: with a bar from 0 to 480 and tabs of 120,
    // positions run from 0 to 360.
    return std::clamp(position, BarStart(), BarStart() + BarLength() - TabLength());
}

POINT CTabBar::HighlightOrigin(int position) const
{
    const int length = Landscape() ? m_highlight.Height() : m_highlight.Width();
    // The raised picture may be longer than a tab and is centred on it. With a picture of 140, a
    // tab of 120 and position 120, o is 10 and the picture runs from 110 to 250.
    const int o = (length - TabLength()) / 2;
    if (Landscape()) return POINT{m_rcBar.left, position - o};
    return POINT{position - o, m_rcBar.top - Raise()};
}

void CTabBar::InvalidateTabs(int a, int b)
{
    // An index beyond one end is moved to the nearest tab, but a pair that lies wholly beyond an
    // end marks nothing. Only tabs a and b themselves are passed on, not those between them.
    if (a < 0) a = 0;
    if (b >= TAB_COUNT) b = TAB_COUNT - 1;
    if (a >= TAB_COUNT || b < 0) return;
    AddDirtyRect(m_tabs[a]);
    AddDirtyRect(m_tabs[b]);
}

void CTabBar::InvalidateParent(RECT rect, BOOL raised)
{
    if (raised) {
        if (Landscape())
            rect.right += Raise();
        else
            rect.top -= Raise();
    }
    if (m_parent) InvalidateRect(m_parent, &rect, FALSE);
}

// ---- painting -----------------------------------------------------------------------------------

int CTabBar::Paint(HDC dc, const RECT& client, const RECT& clip)
{
    if (!QorRectsIntersect(m_rcBar, clip) || !m_tabBarBuffer) return 1;
    if (m_tabBarBuffer->IsEmpty()) {
        // The buffer gets the size of the whole window, moved to the origin, so that the bar has
        // the same coordinates in it as on the screen and the copy below needs no offset.
        RECT wr{0, 0, 0, 0};
        GetWindowRect(m_parent, &wr);
        OffsetRect(&wr, -wr.left, -wr.top);
        if (FAILED(m_tabBarBuffer->Create(dc, wr, FALSE, TRUE, FALSE, 0))) return 1;
    }
    Draw();
    BitBlt(dc, m_rcBar.left, m_rcBar.top, m_rcBar.right - m_rcBar.left, m_rcBar.bottom - m_rcBar.top,
           m_tabBarBuffer->m_hDC, m_rcBar.left, m_rcBar.top, SRCCOPY);
    return 1;
}

void CTabBar::Draw()
{
    // While there is no buffer the dirty rectangle is kept, so the first Draw after its creation
    // still paints everything marked until then.
    if (IsRectEmpty(&m_rcDirty) || !m_tabBarBuffer || m_tabBarBuffer->IsEmpty()) return;
    // The bands run across the bar: a dirty part is always redrawn over the bar's whole depth.
    if (Landscape()) {
        m_rcDirty.left = m_rcBar.left;
        m_rcDirty.right = m_rcBar.right;
    } else {
        m_rcDirty.top = m_rcBar.top;
        m_rcDirty.bottom = m_rcBar.bottom;
    }
    DrawBackground(m_tabBarBuffer);
    DrawLabels(m_tabBarBuffer);
    SetRectEmpty(&m_rcDirty);
}

void CTabBar::DrawBackground(CQorBitmap* bitmap)
{
    const RECT& D = m_rcDirty;
    auto tint = [&](RECT line, COLORREF colour) {
        RECT part;
        // Limits each separator line to the dirty part, the only part whose background has just
        // been filled again.
        if (IntersectRect(&part, &line, &D)) QorTintRect(bitmap, part, colour, 150);
    };
    if (!Landscape()) {
        const int H = m_rcBar.bottom - m_rcBar.top;
        // For a bar 50 high this gives 2 rows of black at the bottom, 35 of the dark gradient
        // above them and the remaining 13 of the light one. They are measured from the dirty
        // rectangle's edges, which works only because Draw has stretched it to the bar's full
        // depth.
        const int black = int(0.05 * H), dark = int(0.7 * H);
        QorFillRect(bitmap->m_hDC, RECT{D.left, D.bottom - black, D.right, D.bottom}, RGB(0, 0, 0));
        QorGradientFillV(bitmap, RECT{D.left, D.bottom - black - dark, D.right, D.bottom - black},
                         RGB(0x64, 0x64, 0x64), RGB(0x2B, 0x2B, 0x2B), FALSE);
        QorGradientFillV(bitmap, RECT{D.left, D.top, D.right, D.bottom - black - dark}, RGB(0x98, 0x98, 0x98),
                         RGB(0x78, 0x78, 0x78), FALSE);
        const int q = (m_rcBar.right - m_rcBar.left) / TAB_COUNT;
        for (int k = 1; k < TAB_COUNT; ++k) {
            const int x = m_rcBar.left + k * q;
            // Each border is a dark line beside a light one: with q = 120 the first pair is at
            // columns 119 and 120.
            tint(RECT{x - 1, D.top + 4, x, D.bottom}, RGB(0x37, 0x37, 0x37));
            tint(RECT{x, D.top + 4, x + 1, D.bottom}, RGB(0x80, 0x80, 0x80));
        }
    } else {
        const int W = m_rcBar.right - m_rcBar.left;
        const int black = int(0.05 * W), dark = int(0.7 * W);
        QorFillRect(bitmap->m_hDC, RECT{D.left, D.top, D.left + black, D.bottom}, RGB(0, 0, 0));
        QorGradientFillH(bitmap, RECT{D.left + black, D.top, D.left + black + dark, D.bottom}, RGB(0x2B, 0x2B, 0x2B),
                         RGB(0x64, 0x64, 0x64), FALSE);
        QorGradientFillH(bitmap, RECT{D.left + black + dark, D.top, D.right, D.bottom}, RGB(0x78, 0x78, 0x78),
                         RGB(0x98, 0x98, 0x98), FALSE);
        const int q = (m_rcBar.bottom - m_rcBar.top) / TAB_COUNT;
        for (int k = 0; k < TAB_COUNT - 1; ++k) {
            // Here the pair belongs to one tab, light on its first row and dark on its last: with
            // q = 100, rows 0 and 99, then 100 and 199. The last tab gets neither.
            const int light = m_rcBar.top + k * q, dark = m_rcBar.top + (k + 1) * q - 1;
            tint(RECT{D.left, light, D.right - 4, light + 1}, RGB(0x80, 0x80, 0x80));
            tint(RECT{D.left, dark, D.right - 4, dark + 1}, RGB(0x37, 0x37, 0x37));
        }
    }
}

void CTabBar::DrawLabels(CQorBitmap* bitmap)
{
    for (int i = 0; i < TAB_COUNT; ++i) {
        if (!QorRectsIntersect(m_tabs[i], m_rcDirty)) continue;
        RECT label = m_tabs[i];
        if (Landscape()) {
            const int h = label.bottom - label.top;
            label.top += h / 8;
            label.bottom -= h / 6;
        } else {
            label.bottom -= 4;
        }
        // The pressed tab is shifted by one pixel. The icon is placed from the same rectangle and
        // so moves with the text.
        if (m_penDown && i == m_highlighted) OffsetRect(&label, 1, 1);
        QorDrawText(bitmap->m_hDC, m_labels[i], &label, DT_CENTER | DT_BOTTOM, m_font, kWhite, TRANSPARENT);
        DrawTabIcon(bitmap, label, i, m_dragging);
    }
}

void CTabBar::DrawTabIcon(CQorBitmap* bitmap, const RECT& rect, int index, int noGlow, int iconTop)
{
    if (m_icons.IsEmpty()) return;
    const int d = m_icons.Height();
    const int top = iconTop >= 0 ? iconTop : rect.top + (rect.bottom - rect.top) / 12;
    // The icons lie side by side in one strip, in tab order, each a square as wide as the strip is
    // high. Icon 2 of a strip 40 high is therefore taken from x = 80.
    const int left = rect.left + (rect.right - rect.left - d) / 2;
    // The glow marks the tab that has the key focus. It is centred on the icon and drawn first, so
    // that the icon lies on top.
    if (m_glow && !m_glow->IsEmpty() && !noGlow && m_hasFocus && index == m_highlighted) {
        const int side = m_glow->Width();
        const RECT glow{left + d / 2 - side / 2, top + d / 2 - side / 2, left + d / 2 - side / 2 + side,
                        top + d / 2 - side / 2 + side};
        QorDrawImageRect(bitmap, glow.left, glow.top, glow.right, glow.bottom, m_glow, 0, 0, 1, 255);
        if (bitmap == m_backBuffer) AddDirtyRect(glow);
    }
    QorDrawImage(bitmap, left, top, d, d, &m_icons, index * d, 0, 1, 255);
}

void CTabBar::BuildHighlight()
{
    const bool hi = Hi();
    const int thickness = GetBarThickness();
    // The picture carries the label and icon of m_highlighted, so that must be set before the
    // call, and the picture must be built again when it changes.
    const int i = m_highlighted;
    if (Landscape()) {
        if (m_raisedLandscape.IsEmpty()) return;
        const int w = thickness, h = m_raisedLandscape.Height();
        // The bitmap is kept while its size still fits. If a new one cannot be made, callers find
        // m_highlight empty and skip the moving picture.
        if (m_highlight.IsEmpty() || m_highlight.Width() != w || m_highlight.Height() != h) {
            m_highlight.Destroy();
            if (FAILED(m_highlight.CreateSized(m_raisedLandscape.m_hDC, w, h, FALSE, TRUE, FALSE, 0))) return;
        }
        m_highlight.CreateAlpha(TRUE);
        // Takes the right-hand part of the picture, w wide, so its outer edge with the marker is
        // kept when the bar is thinner than the picture.
        QorDrawImage(&m_highlight, 0, 0, w, h, &m_raisedLandscape, m_raisedLandscape.Width() - w, 0, 2, 255);
        RECT label{0, 0, w - (hi ? 20 : 13), h - (hi ? 20 : 16)};
        QorDrawText(m_highlight.m_hDC, m_labels[i], &label, DT_CENTER | DT_BOTTOM, m_font, kWhite, TRANSPARENT);
        DrawTabIcon(&m_highlight, label, i, 1, hi ? 20 : 12);
    } else {
        if (m_raisedPortrait.IsEmpty()) return;
        const int w = m_raisedPortrait.Width(), h = thickness;
        if (m_highlight.IsEmpty() || m_highlight.Width() != w || m_highlight.Height() != h) {
            m_highlight.Destroy();
            if (FAILED(m_highlight.CreateSized(m_raisedPortrait.m_hDC, w, h, FALSE, TRUE, FALSE, 0))) return;
        }
        m_highlight.CreateAlpha(TRUE);
        QorDrawImage(&m_highlight, 0, 0, w, h, &m_raisedPortrait, 0, 0, 2, 255);
        RECT label{0, 0, w, h - 4};
        QorDrawText(m_highlight.m_hDC, m_labels[i], &label, DT_CENTER | DT_BOTTOM, m_font, kWhite, TRANSPARENT);
        DrawTabIcon(&m_highlight, label, i, 1, (h - 4) / 6);
    }
}

int CTabBar::DrawOverView(CQorBitmap* backBuffer, const RECT& client, const RECT& clip, int flag)
{
    if (!backBuffer || backBuffer->IsEmpty()) return 1;
    // The raised tab shows the current view, which can differ from m_highlighted while the pen or
    // the keys are choosing another tab.
    const int v = GetCurrentView();
    if (v < 0 || v >= TAB_COUNT) return 1;
    const int R = Raise();
    if (!Landscape()) {
        if (m_raisedPortrait.IsEmpty()) return 1;
        const int W = (m_rcBar.right - m_rcBar.left) / TAB_COUNT;
        const int y0 = m_rcBar.top - R;
        if (y0 < clip.bottom) {
            // The same centring as in HighlightOrigin, so the still tab appears just where a slide
            // has ended.
            const int x = m_rcBar.left + v * W - (m_raisedPortrait.Width() - W) / 2;
            const int h = std::min(int(clip.bottom - y0), m_raisedPortrait.Height());
            QorDrawImage(backBuffer, x, y0, m_raisedPortrait.Width(), h, &m_raisedPortrait, 0, 0, 1, 255);
        }
        if (m_tabs[v].top < clip.bottom) {
            RECT label = m_tabs[v];
            label.bottom -= 4;
            QorDrawText(backBuffer->m_hDC, m_labels[v], &label, DT_CENTER | DT_BOTTOM, m_font, kWhite, TRANSPARENT);
            DrawTabIcon(backBuffer, label, v, 0);
        }
    } else {
        if (m_raisedLandscape.IsEmpty()) return 1;
        const int thickness = GetBarThickness();
        const int H = (m_rcBar.bottom - m_rcBar.top) / TAB_COUNT;
        const int y = m_rcBar.top + v * H - (m_raisedLandscape.Height() - H) / 2;
        const bool clipRight = clip.left >= m_rcBar.left + thickness;
        const bool outside = clip.bottom <= y || clip.top >= y + m_raisedLandscape.Height();
        if (clipRight || outside) return 1;
        // With flag 0 the raised picture is left out in landscape, but the label and icon are
        // still drawn.
        if (flag)
            QorDrawImage(backBuffer, m_rcBar.left, y, thickness, m_raisedLandscape.Height(), &m_raisedLandscape,
                         m_raisedLandscape.Width() - thickness, 0, 1, 255);
        if (clip.left < m_tabs[v].right) {
            RECT label = m_tabs[v];
            const int h = label.bottom - label.top;
            label.top += h / 8;
            label.bottom -= h / 6;
            QorDrawText(backBuffer->m_hDC, m_labels[v], &label, DT_CENTER | DT_BOTTOM, m_font, kWhite, TRANSPARENT);
            DrawTabIcon(backBuffer, label, v, 0);
        }
    }
    return 1;
}

// ---- moving the highlight -----------------------------------------------------------------------

void CTabBar::PrepareBackground()
{
    if (!m_backBuffer || m_backBuffer->IsEmpty() || !m_tabBarBuffer || m_tabBarBuffer->IsEmpty()) return;
    Draw();
    const RECT strip = ThicknessRect();
    // The strip includes the bar itself, so the view's part is drawn first and the bar is copied
    // over it afterwards.
    if (m_main) DrawViewArea(strip);
    BitBlt(m_backBuffer->m_hDC, m_rcBar.left, m_rcBar.top, m_rcBar.right - m_rcBar.left, m_rcBar.bottom - m_rcBar.top,
           m_tabBarBuffer->m_hDC, m_rcBar.left, m_rcBar.top, SRCCOPY);
}

void CTabBar::DrawDragFrame(int oldPosition)
{
    if (m_highlight.IsEmpty() || !m_backBuffer || m_backBuffer->IsEmpty() || !m_parent) return;
    const POINT a = HighlightOrigin(oldPosition), b = HighlightOrigin(m_highlightPos);
    const int w = m_highlight.Width(), h = m_highlight.Height();
    RECT ra{a.x, a.y, a.x + w, a.y + h}, rb{b.x, b.y, b.x + w, b.y + h}, u;
    // One frame holds both the old and the new place, so a single copy erases the highlight and
    // shows it again without flicker.
    UnionRect(&u, &ra, &rb);
    CQorBitmap frame;
    if (FAILED(frame.Create(m_backBuffer->m_hDC, u, TRUE, TRUE, FALSE, m_backBuffer->Depth()))) return;
    QorDrawImage(&frame, b.x - u.left, b.y - u.top, w, h, &m_highlight, 0, 0, 1, 255);
    HDC dc = GetDC(m_parent);
    if (!dc) return;
    BitBlt(dc, u.left, u.top, u.right - u.left, u.bottom - u.top, frame.m_hDC, 0, 0, SRCCOPY);
    ReleaseDC(m_parent, dc);
}

void CTabBar::SelectTab(int index)
{
    if (index < 0 || index >= TAB_COUNT) return;
    // Posted and not sent, so the message waits in the queue while the slide below runs and the
    // view changes afterwards.
    if (index != GetCurrentView() && m_parent) PostMessageW(m_parent, UWM_SHOWVIEW, WPARAM(index), 0);

    // Draws the tab in m_highlighted, not index; callers make the two equal first.
    BuildHighlight();
    const int L = BarLength(), q = L / TAB_COUNT;
    // L - q is the longest way the highlight can go and the divisor of the duration, so it must
    // not be 0.
    if (!m_highlight.IsEmpty() && m_parent && L - q > 0) {
        const POINT start = HighlightOrigin(m_highlightPos), end = HighlightOrigin(BarStart() + index * q);
        const int distance = std::abs(Landscape() ? int(end.y - start.y) : int(end.x - start.x));
        const DWORD duration = DWORD(distance * kSlideMs / (L - q));
        PrepareBackground();
        HDC dc = GetDC(m_parent);
        if (dc) {
            SlideImage(dc, m_backBuffer, &m_highlight, start.x, start.y, end.x, end.y, m_highlight.Width(),
                       m_highlight.Height(), distance, duration, &m_slideFrames);
            ReleaseDC(m_parent, dc);
        }
    }
    // Counted from the end of the slide, because SlideImage returns only when the movement is
    // over.
    m_ignoreUntil = QorAnimationNow() + kIgnoreMs;
    m_highlightPos = TabStart(m_highlighted);
}

// Moves the highlight at once, without a slide. It only marks the tabs dirty and leaves it to
// others to have the window painted.
void CTabBar::ShowView(int index)
{
    if (index < 0 || index >= TAB_COUNT) return;
    m_highlighted = index;
    m_highlightPos = TabStart(index);
    InvalidateTabs(0, TAB_COUNT - 1);
}

// ---- pen ----------------------------------------------------------------------------------------

LRESULT CTabBar::OnLButtonDown(int x, int y)
{
    const POINT pt{x, y};
    if (!PtInRect(&m_rcBar, pt)) return 0;
    m_penDown = 1;
    m_down = pt;
    int tab = TabAtPoint(x, y);
    if (tab < 0) tab = TAB_COUNT - 1;  // the few pixels past the last whole tab
    // The tab highlighted until now is marked before m_highlighted changes, since it must be drawn
    // again without the pressed look.
    InvalidateTabs(m_highlighted, m_highlighted);
    m_pressed = m_highlighted = tab;
    // Where in the tab the pen took hold. With a tab starting at 120 and the pen at 150 this is
    // 30, so a pen dragged to 200 puts the highlight at 170.
    m_grab = Along(x, y) - TabStart(tab);
    InvalidateTabs(m_highlighted, GetCurrentView());
    InvalidateParent(m_rcDirty, TRUE);
    m_last = pt;
    return 1;
}

LRESULT CTabBar::OnMouseMove(int x, int y)
{
    if (!m_penDown) return -1;
    const int threshold = Hi() ? 32 : 16;
    // Small tremors of the pen are ignored until it is a threshold away from the press in either
    // direction. Once a drag runs, every move counts.
    if (!m_dragging && std::abs(x - m_last.x) < threshold && std::abs(y - m_last.y) < threshold) return -1;
    const int current = GetCurrentView();
    // Only the current view's tab can be dragged. A press on another tab just lets the pressed
    // look follow the pen from tab to tab.
    if (!m_dragging && m_highlighted == current && m_highlighted == m_pressed) {
        m_dragging = 1;
        if (m_main) KillViewFocus(1);
        m_hasFocus = 1;
        BuildHighlight();
        PrepareBackground();
    }
    const int oldPosition = m_highlightPos;
    const int oldTab = m_highlighted;
    m_highlightPos = m_dragging ? ClampPosition(Along(x, y) - m_grab) : Along(x, y) - m_grab;
    // In a drag the middle of the highlight decides, not the pen. With tabs of 120, position 170
    // tests 230 and gives tab 1, while 180 tests 240 and gives tab 2.
    const int test = m_dragging ? m_highlightPos + TabLength() / 2 : Along(x, y);
    const int tab = TabAlong(test);
    if (tab >= 0) m_highlighted = tab;
    if (m_dragging) {
        if (m_highlighted != oldTab || m_highlight.IsEmpty()) BuildHighlight();
        DrawDragFrame(oldPosition);
        m_last = POINT{x, y};
    } else {
        InvalidateTabs(oldTab, m_highlighted);
        InvalidateParent(m_rcDirty, FALSE);
    }
    return -1;
}

LRESULT CTabBar::OnLButtonUp(int x, int y)
{
    const POINT pt{x, y};
    // Only a press that began in the bar ends here: a pen that went down in the view and slides
    // into the bar chooses nothing.
    if (!m_penDown) return 0;
    const int current = GetCurrentView();
    const bool inBar = PtInRect(&m_rcBar, pt) != 0;
    m_penDown = 0;
    // A drag may end outside the bar and still choose a tab, as only its position along the bar
    // matters.
    if (!inBar && !m_dragging) {
        // A press that left the bar: the highlight goes back to the current view's tab.
        InvalidateTabs(m_highlighted, current);
        m_highlighted = current;
        InvalidateParent(m_rcBar, TRUE);
        return 0;
    }
    if (TabAtPoint(x, y) != current) {
        if (m_main) KillViewFocus(1);
        m_hasFocus = 1;
    }
    // Sets where the slide will start: at the place the highlight was dragged to, or at the
    // current view's tab after a plain tap.
    m_highlightPos = m_dragging ? ClampPosition(Along(x, y) - m_grab) : TabStart(current);
    const int test = m_dragging ? m_highlightPos + TabLength() / 2 : Along(x, y);
    int target = TabAlong(test);
    if (target < 0) target = 0;
    m_highlighted = target;

    if (InIgnorePeriod(QorAnimationNow(), m_ignoreUntil)) {
        InvalidateParent(m_rcBar, TRUE);
    } else if (m_dragging) {
        InvalidateTabs(target, current);
        // Also called when the drag ends on the current tab: no view is posted then, but the
        // highlight slides back into place.
        SelectTab(m_highlighted);
        InvalidateParent(m_rcDirty, TRUE);
        // Paints that came while the highlight was dragged were left out.
        if (m_parent) InvalidateRect(m_parent, nullptr, FALSE);
    } else if (target != current) {
        SelectTab(target);
        KillFocus(1);
    } else if (target == m_pressed) {
        // Reached only when the press began and ended on the current view's tab. A pen that came
        // to it from another tab opens no menu.
        if (m_main) ShowMainMenu();
        InvalidateTabs(0, TAB_COUNT - 1);
        InvalidateParent(m_rcBar, TRUE);
    }
    // A drag always ends with the pen, also within the ignore period, so that painting resumes.
    m_dragging = 0;
    return 1;
}

// ---- keys and focus -----------------------------------------------------------------------------

void CTabBar::Repaint(int oldTab)
{
    InvalidateTabs(oldTab, m_highlighted);
    RECT both;
    // Here oldTab indexes the array directly and must be a valid tab, although InvalidateTabs
    // would tolerate others.
    UnionRect(&both, &m_tabs[oldTab], &m_tabs[m_highlighted]);
    if (m_main) AddDirtyRectToView(both);
    InvalidateParent(both, FALSE);
}

LRESULT CTabBar::OnKeyDown(HWND, UINT key, LPARAM)
{
    if (key != VK_RETURN && key != VK_LEFT && key != VK_UP && key != VK_RIGHT && key != VK_DOWN) return -1;
    if (m_main) KillViewFocus(1);
    bool repaint = !m_hasFocus;
    m_hasFocus = 1;
    const int old = m_highlighted;
    const bool landscape = Landscape();
    // The arrows along the bar only move the highlight and stop at its ends without wrapping
    // round; the view changes with Enter.
    const UINT previous = landscape ? VK_UP : VK_LEFT, next = landscape ? VK_DOWN : VK_RIGHT;
    if (key == previous) {
        if (m_highlighted > 0) --m_highlighted;
        repaint = true;
    } else if (key == next) {
        if (m_highlighted < TAB_COUNT - 1) ++m_highlighted;
        repaint = true;
    } else if (key != VK_RETURN) {
        m_hasFocus = 0;  // across the bar: the focus goes back to the view
        repaint = true;
    } else {
        // Enter gives up the bar's focus on every tab but the first, which keeps it.
        if (m_highlighted != 0) {
            m_hasFocus = 0;
            repaint = true;
        }
        if (m_highlighted != GetCurrentView()) {
            // Done before the slide, whose PrepareBackground redraws only what is marked dirty.
            // Otherwise the old look of the tabs would slide past as background.
            if (repaint) Repaint(old);
            repaint = false;
            m_highlightPos = TabStart(GetCurrentView());  // the raised tab stands on the current view's tab
            SelectTab(m_highlighted);
        }
    }
    if (repaint) Repaint(old);
    return 0;
}

void CTabBar::KillFocus(int)
{
    if (!m_hasFocus) return;
    m_hasFocus = 0;
    InvalidateTabs(0, TAB_COUNT - 1);
    // The current view's tab stands out of the bar, so the strip beside it has to be painted too.
    InvalidateParent(m_tabs[m_highlighted], m_highlighted == GetCurrentView());
}
