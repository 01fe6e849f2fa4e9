/*
 * Shows the inherited scroll list in a top-most window of its own and closes it when activation,
 * focus or the mouse capture is lost. Show fits and creates the window, binds the list to it
 * through Initialize and takes the capture; the message handlers then pass mouse, key and timer
 * events on to the list. Painting goes from a snapshot of the screen with the frame on it, through
 * a back buffer that the list draws into, to the window. Closing goes through CloseWindow, which
 * stamps the time that Show and IsOpen test.
 */
#include "QorPopupMenu.h"

namespace {

const WCHAR kMenuClass[] = u"ClassMenu";
const WCHAR kMenuTitle[] = u"Menu";
constexpr DWORD kMenuStyle = 0x90010000;  // WS_POPUP | WS_VISIBLE | WS_TABSTOP
// Show refuses to open within this time after a close, so a tap that takes the focus away and then
// lands on the opener does not bring the menu straight back.
constexpr DWORD kReopenGuardMs = 500;
constexpr DWORD kRecentMs = 1000;

// Margin between the window edge and the list on every side: with 32-pixel icons it is 8 pixels.
int Inset() { return GetSystemMetrics(SM_CXICON) / 4; }

}  // namespace

CQorPopupMenu::CQorPopupMenu()
    : m_anchor{0, 0, 0, 0}, m_firstPaint(0), m_frameId(0), m_closeTick(0), m_lastOwner(nullptr)
{
}

CQorPopupMenu::~CQorPopupMenu()
{
    m_closing = true;  // the window goes without closing the menu again
    CQorWindow::Destroy();
    m_backBuffer.Destroy();
    m_background.Destroy();
    m_frame.Clear();
}

HRESULT CQorPopupMenu::SetFrameImage(UINT id)
{
    m_frameId = id;
    m_background.Destroy();
    m_frame.Clear();
    m_frameLoaded = false;
    return S_OK;
}

HRESULT CQorPopupMenu::LoadImages(HWND window, HINSTANCE module)
{
    if (m_frameId && !m_frameLoaded) {
        HRESULT hr = m_frame.LoadGif(window, module, m_frameId, FALSE);
        if (FAILED(hr)) return hr;
        m_frameLoaded = true;
    }
    return CQorScrollList::LoadImages(window, module);
}

void CQorPopupMenu::FitHeight(int fitMode, int* y, int* height)
{
    if (fitMode == QOR_MENU_FIT_NONE) return;
    // The height can only shrink. With y 100, height 200 and 120 needed, the top mode keeps y and
    // sets the height to 120; the bottom mode moves y to 180, so the lower edge stays at 300.
    const int needed = GetTotalHeight() + 2 * Inset();
    if (needed >= *height) return;
    if (fitMode == QOR_MENU_FIT_TOP) {
        *height = needed;
    } else if (fitMode == QOR_MENU_FIT_BOTTOM) {
        *y += *height - needed;
        *height = needed;
    }
}

HRESULT CQorPopupMenu::Show(HWND owner, HINSTANCE module, UINT listStyle, int x, int y, int width, int height,
                            int anchorX, int anchorY, int anchorWidth, int anchorHeight, int fitMode)
{
    if (m_hwnd) {
        Close();
        return S_OK;
    }
    if (m_closeTick && GetTickCount() - m_closeTick < kReopenGuardMs) return E_FAIL;
    CQorWindow::Destroy();
    // The last opening's pictures go too: a buffer of another size would make the new window's
    // first WM_SIZE close it.
    m_backBuffer.Destroy();
    m_background.Destroy();
    Reset();

    // The entries' height is measured the way the list lays them out.
    m_totalHeight = -1;
    FitHeight(fitMode, &y, &height);
    m_anchor = RECT{anchorX, anchorY, anchorX + anchorWidth, anchorY + anchorHeight};
    m_lastOwner = owner;

    SetLastError(0);
    if (!Create(kMenuTitle, owner, module, kMenuClass, x, y, width, height, 0, kMenuStyle)) {
        const DWORD err = GetLastError();
        // A refusal without an error code (another menu window already stands) is still a failure.
        if (err == 0) return E_FAIL;
        // Win32 codes are wrapped, 1407 becoming 0x8007057F; a value that is already a negative
        // HRESULT passes unchanged.
        return (int)err > 0 ? HRESULT(0x80070000 | (err & 0xFFFF)) : HRESULT(err);
    }
    // The window itself is the list's host for timers and repaints, its parent gets the commands,
    // and TRUE keeps the entries and callbacks set before opening.
    HRESULT hr = Initialize(GetParent(m_hwnd), m_hwnd, module, listStyle, TRUE);
    RECT client{0, 0, 0, 0};
    GetClientRect(m_hwnd, &client);
    const int in = Inset();
    SetRect(client.left + in, client.top + in, client.right - client.left - 2 * in,
            client.bottom - client.top - 2 * in);

    if (owner) InvalidateRect(owner, nullptr, FALSE);
    HWND hwnd = m_hwnd;
    SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
    EnableWindow(hwnd, TRUE);
    // Activation can send messages that close the menu at once, so the handle is kept in a local
    // and m_hwnd is tested again before focus and capture are taken.
    SetForegroundWindow(hwnd);
    if (m_hwnd) SetFocus(hwnd);
    if (m_hwnd) SetCapture(hwnd);
    return hr;
}

void CQorPopupMenu::CloseWindow(BOOL releaseCapture)
{
    if (m_closing) return;
    // Releasing the capture and destroying the window send messages whose handlers call back into
    // here; the flag makes those nested calls return at once.
    m_closing = true;
    if (m_hwnd) {
        HWND hwnd = m_hwnd;
        HWND parent = GetParent(hwnd);
        if (releaseCapture && GetCapture() == hwnd) ReleaseCapture();
        CQorWindow::Destroy();
        if (parent) InvalidateRect(parent, nullptr, FALSE);
    }
    SetDrawCallback(nullptr, nullptr);
    m_closeTick = GetTickCount();
    m_closing = false;
}

void CQorPopupMenu::Close() { CloseWindow(TRUE); }

bool CQorPopupMenu::IsOpen(BOOL recent) const
{
    if (m_hwnd) return true;
    if (recent && m_closeTick && GetTickCount() - m_closeTick < kRecentMs) return true;
    return false;
}

bool CQorPopupMenu::IsOpenOver(HWND window, BOOL recent) const
{
    if (m_hwnd) return true;
    return recent && window && window == m_lastOwner && IsOpen(TRUE);
}

bool CQorPopupMenu::ChooseItem(int index)
{
    if (!CQorScrollList::ChooseItem(index)) return false;
    // The base has already posted the command to the owner, so closing the window does not lose
    // it.
    Close();
    return true;
}

void CQorPopupMenu::Reset()
{
    CQorScrollList::Reset();
    m_firstPaint = 1;
}

LRESULT CQorPopupMenu::OnDraw(HWND hwnd, HDC dc, const RECT* client)
{
    const int w = client->right - client->left, h = client->bottom - client->top;
    if (w <= 0 || h <= 0) return 1;
    if (m_backBuffer.IsEmpty() || m_backBuffer.Width() != w || m_backBuffer.Height() != h) {
        m_backBuffer.Destroy();
        if (FAILED(m_backBuffer.CreateSized(dc, w, h, FALSE, TRUE, FALSE, 0))) return 1;
    }
    RECT dirty{0, 0, 0, 0};
    GetClipBox(dc, &dirty);

    if (m_background.IsEmpty() || m_background.Width() != w || m_background.Height() != h) {
        m_background.Destroy();
        if (SUCCEEDED(m_background.CreateSized(dc, w, h, FALSE, TRUE, FALSE, m_backBuffer.Depth()))) {
            // This runs at the first paint of an opening, before the menu has put a pixel on the
            // screen, so the copy shows what lies below it.
            RECT wr{0, 0, 0, 0};
            GetWindowRect(hwnd, &wr);
            HDC screen = GetDC(nullptr);
            BitBlt(m_background.m_hDC, 0, 0, w, h, screen, wr.left, wr.top, SRCCOPY);
            ReleaseDC(nullptr, screen);
            if (!m_frameLoaded && m_frameId && SUCCEEDED(m_frame.LoadGif(hwnd, GetModule(), m_frameId, FALSE)))
                m_frameLoaded = true;
            if (m_frameLoaded && SUCCEEDED(m_frame.SetSize(w, h))) m_frame.Draw(&m_background, 0, 0, 1);
        }
    }
    if (!m_background.IsEmpty())
        BitBlt(m_backBuffer.m_hDC, dirty.left, dirty.top, dirty.right - dirty.left, dirty.bottom - dirty.top,
               m_background.m_hDC, dirty.left, dirty.top, SRCCOPY);

    Draw(&m_backBuffer, *client, dirty);

    // Reset put the offset at 0, so the first paint shows the list from the top; only then does
    // the animated scroll to the selection start.
    if (m_firstPaint) {
        m_firstPaint = 0;
        EnsureSelectionVisible(TRUE);
    }
    BitBlt(dc, dirty.left, dirty.top, dirty.right - dirty.left, dirty.bottom - dirty.top, m_backBuffer.m_hDC,
           dirty.left, dirty.top, SRCCOPY);
    return 1;
}

LRESULT CQorPopupMenu::OnSize(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    const int w = LOWORD(lParam), h = HIWORD(lParam);
    if (w == 0 || h == 0) return 0;
    if (!m_backBuffer.IsEmpty() && m_backBuffer.Width() == w && m_backBuffer.Height() == h) return 0;
    // No buffer means nothing was painted yet: this is the size given at creation, and only the
    // list is laid out. A different size after that closes the menu.
    if (m_backBuffer.IsEmpty()) {
        m_background.Destroy();
        const int in = Inset();
        SetRect(in, in, w - 2 * in, h - 2 * in);
        return 0;
    }
    Close();
    return 0;
}

LRESULT CQorPopupMenu::OnKeyDown(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    return CQorScrollList::OnKeyDown(UINT(wParam));
}

LRESULT CQorPopupMenu::OnKeyUp(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    if (wParam >= VK_F1 && wParam <= VK_F4) Close();
    return 1;
}

// Answering 1 without erasing keeps the screen untouched until OnDraw has taken its snapshot, and
// avoids flicker.
LRESULT CQorPopupMenu::OnEraseBkgnd(HWND, WPARAM, LPARAM) { return 1; }

LRESULT CQorPopupMenu::OnCreate(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    m_firstPaint = 1;
    return 1;
}

LRESULT CQorPopupMenu::OnLButtonUp(HWND hwnd, const Position* pos)
{
    return CQorScrollList::OnLButtonUp(POINT{LONG(pos->x), LONG(pos->y)});
}

LRESULT CQorPopupMenu::OnLButtonDown(HWND hwnd, const Position* pos)
{
    return CQorScrollList::OnLButtonDown(POINT{LONG(pos->x), LONG(pos->y)});
}

LRESULT CQorPopupMenu::OnMouseMove(HWND hwnd, const Position* pos)
{
    if (LONG(pos->y) < 0 || LONG(pos->y) > GetSystemMetrics(SM_CYSCREEN)) return -1;
    return CQorScrollList::OnMouseMove(POINT{LONG(pos->x), LONG(pos->y)});
}

LRESULT CQorPopupMenu::OnTimer(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    return CQorScrollList::OnTimer(UINT_PTR(wParam));
}

LRESULT CQorPopupMenu::OnActivate(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == WA_ACTIVE)
        SetCapture(hwnd);
    else if (LOWORD(wParam) == WA_INACTIVE)
        Close();
    return 1;
}

LRESULT CQorPopupMenu::OnKillFocus(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    Close();
    return 1;
}

LRESULT CQorPopupMenu::OnCaptureChanged(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    // The capture is already lost here, so CloseWindow is told not to release it.
    CloseWindow(FALSE);
    return 0;
}
