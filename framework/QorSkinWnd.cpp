/*
 * Paints a full-screen window through a back buffer shared with other screens and turns keys and
 * taps into soft-key calls. SetSkin has to succeed before ShowModal or OnDraw does anything.
 * OnSize computes the title, content and soft-key rectangles, and painting, label drawing and tap
 * handling all rely on them. OnDraw stacks background, title, soft-key bar and content in the
 * buffer and then shows it, either by a plain copy or by the slide that ShowModal requested
 * through m_animate.
 */
#include "QorSkinWnd.h"

#include <aygshell.h>

#include "QorColorScheme.h"
#include "QorDraw.h"
#include "QorSlide.h"

namespace {

// In milliseconds; the slide functions finish after about half of it, so a transition takes
// roughly 450 ms.
const double kSlideDuration = 900.0;

}  // namespace

CQorSkinWnd::CQorSkinWnd()
    : m_painter(nullptr), m_backBuffer(nullptr),
      m_titleFont(QorCreateFont(GetSystemMetrics(SM_CXICON) * 4 / 9, FW_BOLD, TRUE, u"Tahoma", 0, 0, FALSE)),
      m_rcContent{0, 0, 0, 0}, m_rcTitle{0, 0, 0, 0}, m_rcSoftKeyBar{0, 0, 0, 0}, m_showTitle(1), m_showSoftKeyBar(1),
      m_animate(0)
{
}

// Only the font belongs to the screen; buffer and painter are lent and must outlive it.
CQorSkinWnd::~CQorSkinWnd() { QorDeleteObject(&m_titleFont); }

bool CQorSkinWnd::SetSkin(CQorBitmap* backBuffer, CQorSkinPainter* painter, int showTitle, int showSoftKeyBar)
{
    if (!backBuffer || !painter) return false;
    m_backBuffer = backBuffer;
    m_painter = painter;
    m_showTitle = showTitle;
    m_showSoftKeyBar = showSoftKeyBar;
    return true;
}

INT_PTR CQorSkinWnd::ShowModal(HWND parent, HINSTANCE module, int animate)
{
    if (!m_backBuffer || !m_painter || !module) return 0;
    // The back buffer still holds the parent screen's last picture: keep it for the slide back.
    CQorBitmap below;
    if (animate) {
        m_animate = 1;
        RECT area{0, 0, 0, 0};
        GetClientRect(parent ? parent : GetDesktopWindow(), &area);
        // Has to happen before DoModal, since the new screen paints into the same buffer. With an
        // empty buffer there is nothing to keep, and the slide back is skipped.
        if (!m_backBuffer->IsEmpty()) below.Create(m_backBuffer->m_hDC, area, TRUE, TRUE, FALSE, 0);
    }
    const INT_PTR result = DoModal(parent, module, QorGetSkinProgram()->modalTemplate);
    // Drops a request no paint has used up, for instance when the dialog ended early, so that a
    // later run without animation does not slide.
    m_animate = 0;
    if (animate && result == 1 && !below.IsEmpty()) {
        HDC dc = GetDC(parent);
        if (dc) {
            QorSlideTransitionRight(dc, &below, kSlideDuration);
            ReleaseDC(parent, dc);
        }
    }
    return result;
}

bool CQorSkinWnd::HasFullScreenClient(HWND hwnd)
{
    RECT client{0, 0, 0, 0};
    // If the call fails, the rectangle stays zero and matches no screen size.
    GetClientRect(hwnd, &client);
    return client.right - client.left == GetSystemMetrics(SM_CXSCREEN) &&
           client.bottom - client.top == GetSystemMetrics(SM_CYSCREEN);
}

LRESULT CQorSkinWnd::OnSize(HWND hwnd, WPARAM, LPARAM)
{
    RECT client{0, 0, 0, 0};
    GetClientRect(hwnd, &client);
    if (m_backBuffer && m_backBuffer->Width() != GetSystemMetrics(SM_CXSCREEN))
        m_backBuffer->Destroy();  // made again at the next paint
    if (!m_painter) return 1;
    const int I = GetSystemMetrics(SM_CXICON), m = QorScreenMargin();
    // For a 240 x 320 client, an icon width of 32 and a margin of 4, the title ends at row 20, the
    // soft-key bar starts at row 296 and the content is 4, 21, 236, 295.
    m_rcTitle = RECT{0, 0, client.right, I / 2 + m};
    m_rcSoftKeyBar = RECT{0, client.bottom - I * 3 / 4, client.right, client.bottom};
    m_rcContent = RECT{m, m_rcTitle.bottom + 1, client.right - m, m_rcSoftKeyBar.top - 1};
    return 1;
}

LRESULT CQorSkinWnd::OnDraw(HWND hwnd, HDC dc, const RECT* client)
{
    if (!m_backBuffer || !m_painter || !client) return 0;
    const int width = client->right - client->left, height = client->bottom - client->top;
    // Another screen may have left the shared buffer at a different size, so both dimensions are
    // compared.
    if (m_backBuffer->IsEmpty() || m_backBuffer->Width() != width || m_backBuffer->Height() != height) {
        if (FAILED(m_backBuffer->CreateSized(dc, width, height, FALSE, TRUE, FALSE, 0))) return 1;
    }
    RECT dirty{0, 0, 0, 0};
    GetClipBox(dc, &dirty);

    // The background goes first because everything else is drawn over it. When it is rebuilt, the
    // title-line rectangle tested below is renewed as well.
    m_painter->DrawBackground(m_backBuffer, dirty, *client, m_showTitle ? GetSystemMetrics(SM_CXICON) / 2 : 0);
    if (m_showTitle) {
        if (QorRectsIntersect(dirty, m_rcTitle)) {
            m_painter->DrawTitleBar(m_backBuffer, dirty, *client);
            DrawTitle(m_backBuffer, *client, dirty);
        }
    } else if (QorRectsIntersect(dirty, m_painter->TitleLineRect())) {
        m_painter->DrawTitleLine(m_backBuffer, dirty, *client);
        DrawTitle(m_backBuffer, *client, dirty);
    }
    if (m_showSoftKeyBar && QorRectsIntersect(dirty, m_rcSoftKeyBar)) {
        m_painter->DrawSoftKeyBar(m_backBuffer, dirty, *client);
        DrawSoftKeyBar(m_backBuffer, *client, dirty);
    }
    // Leaving here keeps m_animate set, so the slide waits for the next paint that completes.
    if (QorRectsIntersect(dirty, m_rcContent) && !DrawContent(m_backBuffer, *client, dirty)) return 1;

    if (m_animate) {
        // Cleared before the slide, so it runs once. The slide shows the whole buffer, not just
        // the dirty part.
        m_animate = 0;
        QorSlideTransitionLeft(dc, m_backBuffer, kSlideDuration);
    } else {
        BitBlt(dc, dirty.left, dirty.top, dirty.right - dirty.left, dirty.bottom - dirty.top, m_backBuffer->m_hDC,
               dirty.left, dirty.top, SRCCOPY);
    }
    return 1;
}

LRESULT CQorSkinWnd::OnKeyUp(HWND, WPARAM wParam, LPARAM)
{
    // The left and right soft keys of the device arrive as F1 and F2.
    if (wParam == VK_F1) {
        OnLeftSoftKey();
        return 1;
    }
    if (wParam == VK_F2) {
        OnRightSoftKey();
        return 1;
    }
    return QorUnhandledDefault();
}

// Claims the background as erased: OnDraw covers it from the buffer, and a separate erase would
// flicker.
LRESULT CQorSkinWnd::OnEraseBkgnd(HWND, WPARAM, LPARAM) { return 1; }

LRESULT CQorSkinWnd::OnCreate(HWND, WPARAM, LPARAM) { return 1; }

LRESULT CQorSkinWnd::OnLButtonUp(HWND, const Position* pos)
{
    if (!pos || !m_showSoftKeyBar) return QorUnhandledDefault();
    const LONG x = LONG(pos->x), y = LONG(pos->y);
    if (!PtInRect(&m_rcSoftKeyBar, POINT{x, y})) return QorUnhandledDefault();
    // On a 240 wide screen x = 119 is the left key and x = 120 the right one.
    if (x < GetSystemMetrics(SM_CXSCREEN) / 2)
        OnLeftSoftKey();
    else
        OnRightSoftKey();
    return 1;
}

LRESULT CQorSkinWnd::OnActivate(HWND hwnd, WPARAM wParam, LPARAM)
{
    if (LOWORD(wParam) == WA_ACTIVE) {
        // The window must be in the foreground before SHFullScreen can hide the taskbar and input
        // button for it. The move comes last and stretches the window over the freed space.
        SetForegroundWindow(hwnd);
        SHFullScreen(hwnd, SHFS_HIDETASKBAR | SHFS_HIDESIPBUTTON);
        MoveWindow(hwnd, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), TRUE);
    }
    return QorUnhandledDefault();
}

void CQorSkinWnd::DrawTitleText(CQorBitmap* buffer, const WCHAR* title)
{
    if (!buffer || !title) return;
    // A copy, because OnDraw still tests dirty areas against the unshifted m_rcTitle.
    RECT r = m_rcTitle;
    r.left += GetSystemMetrics(SM_CXSMICON) / 4;
    QorDrawText(buffer->m_hDC, title, &r, DT_VCENTER, m_titleFont, RGB(0x33, 0x33, 0x33), TRANSPARENT);
}

void CQorSkinWnd::DrawSoftKeyLabels(CQorBitmap* buffer, const RECT& dirty, const WCHAR* left, const WCHAR* right)
{
    if (!buffer) return;
    RECT halves[2] = {m_rcSoftKeyBar, m_rcSoftKeyBar};
    // Both halves meet in the middle of the bar, at 120 for a bar from 0 to 240.
    halves[0].right = halves[1].left = (m_rcSoftKeyBar.left + m_rcSoftKeyBar.right) / 2;
    const WCHAR* labels[2] = {left, right};
    for (int i = 0; i < 2; ++i)
        if (labels[i] && QorRectsIntersect(dirty, halves[i]))
            QorDrawShadowText(buffer->m_hDC, labels[i], &halves[i], DT_CENTER | DT_VCENTER, m_titleFont,
                              RGB(255, 255, 255), RGB(0, 0, 0), TRANSPARENT);
}

void CQorSkinWnd::DrawTitle(CQorBitmap*, const RECT&, const RECT&) {}
void CQorSkinWnd::DrawSoftKeyBar(CQorBitmap*, const RECT&, const RECT&) {}
// OnDraw gives up the paint on 0, so an override must return non-zero once it has drawn.
int CQorSkinWnd::DrawContent(CQorBitmap*, const RECT&, const RECT&) { return int(QorHandledDefault()); }
void CQorSkinWnd::OnLeftSoftKey() {}
void CQorSkinWnd::OnRightSoftKey() {}
