/*
 * Renders the fixed parts of a skinned screen into memory bitmaps and later copies pieces of them
 * into a back buffer. The builders take their sizes from the system metrics, and for the bars and
 * the title line they also record the screen rectangle the image belongs to. The draw methods ask
 * Stale first, rebuild on the target's DC if needed, and then copy. Background and title line
 * share one builder because both come from the same skin image, which can appear only after
 * SetWindow has stored a window and module.
 */
#include "QorSkinPainter.h"

#include "QorColorScheme.h"
#include "QorDraw.h"
#include "QorFrameImage.h"
#include "QorUtils.h"

namespace {

const RECT kNoRect{0, 0, 0, 0};

// Takes 0xRRGGBB, while a COLORREF keeps red in its low byte: 0xEDF5F8 becomes the value
// 0x00F8F5ED.
COLORREF Hex(DWORD rgb) { return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

// A DIB section at the display's depth.
HRESULT MakeImage(CQorBitmap& image, HDC dc, int width, int height)
{
    return image.CreateSized(dc, width, height, FALSE, TRUE, FALSE, 0);
}

}  // namespace

CQorSkinPainter::CQorSkinPainter()
    : m_hwnd(nullptr), m_module(nullptr), m_rcTitleBar(kNoRect), m_rcTitleLine(kNoRect), m_rcSoftKeyBar(kNoRect)
{
}

CQorSkinPainter::~CQorSkinPainter() { Reset(); }

void CQorSkinPainter::Reset()
{
    m_background.Destroy();
    m_titleLine.Destroy();
    m_titleBar.Destroy();
    m_softKeyBar.Destroy();
    m_rcTitleBar = m_rcTitleLine = m_rcSoftKeyBar = kNoRect;
}

HRESULT CQorSkinPainter::SetWindow(HWND window, HINSTANCE module)
{
    if (!window || !module) return E_INVALIDARG;
    m_hwnd = window;
    m_module = module;
    return S_OK;
}

HRESULT CQorSkinPainter::Build()
{
    if (!m_hwnd || !m_module) return E_INVALIDARG;
    Reset();
    HDC dc = GetDC(m_hwnd);
    BuildBackground(dc);
    BuildTitleBar(dc);
    BuildSoftKeyBar(dc);
    // S_OK means only that the builders ran. How each one fared shows in its image and rectangle,
    // which the draw methods test.
    if (dc) ReleaseDC(m_hwnd, dc);
    return S_OK;
}

void CQorSkinPainter::BuildBackground(HDC dc)
{
    const int W = GetSystemMetrics(SM_CXSCREEN), H = GetSystemMetrics(SM_CYSCREEN);
    const int m = QorScreenMargin();
    // Cleared before the background is tried, so the early return below cannot leave a title line
    // from an earlier build behind.
    m_titleLine.Destroy();
    m_rcTitleLine = kNoRect;
    if (FAILED(MakeImage(m_background, dc, W, H)) || FAILED(m_background.CreateAlpha(TRUE))) {
        m_background.Destroy();
        return;
    }
    // A darker left 70 % and a slightly lighter right 30 %.
    const int split = W * 7 / 10;
    // Multiplying before dividing keeps the split exact in integers: a width of 480 gives 336, so
    // the left part fills columns 0 to 335.
    QorGradientFillV(&m_background, RECT{0, 0, split, H}, Hex(0x666666), Hex(0x000000), FALSE);
    QorGradientFillV(&m_background, RECT{split, 0, W, H}, Hex(0x6A6A6A), Hex(0x0C0C0C), FALSE);

    // The program's skin image stretched over the screen, when it can be loaded.
    CQorFrameImage frame;
    bool framed = false;
    // A draw method can get here before SetWindow was called; the gradients then stand alone.
    if (m_hwnd && m_module) {
        const QorSkinProgram* program = QorGetSkinProgram();
        const UINT id = IsHighRes() ? program->backgroundImageHi : program->backgroundImage;
        // The chain stops at the first failure, so framed is true only for an image that was
        // loaded and stretched to the screen size. An id of 0 skips the load.
        framed = id && SUCCEEDED(frame.LoadGif(m_hwnd, m_module, id, FALSE)) && SUCCEEDED(frame.SetSize(W, H));
        if (framed) frame.Draw(&m_background, 0, 0, 1);
    }

    // The title line: the skin's top m rows with their alpha. Without a skin it stays clear, so
    // a screen without a title bar draws nothing there and the image need not be made again.
    if (SUCCEEDED(MakeImage(m_titleLine, dc, W, m)) && SUCCEEDED(m_titleLine.CreateAlpha(framed ? FALSE : TRUE))) {
        if (framed) QorDrawImage(&m_titleLine, 0, 0, W, m, frame.Image(), 0, 0, 2, 255);
        m_rcTitleLine = RECT{0, 0, W, m};
    } else {
        m_titleLine.Destroy();
    }
}

void CQorSkinPainter::BuildTitleBar(HDC dc)
{
    const int W = GetSystemMetrics(SM_CXSCREEN), T = GetSystemMetrics(SM_CXICON) / 2;
    m_rcTitleBar = kNoRect;
    if (FAILED(MakeImage(m_titleBar, dc, W, T))) return;
    // The upper third ends lighter than the lower part begins, which leaves a visible edge. With
    // an icon width of 32, T is 16 and the edge lies at row 5.
    QorGradientFillV(&m_titleBar, RECT{0, 0, W, T / 3}, Hex(0xEDF5F8), Hex(0xD4DADC), FALSE);
    QorGradientFillV(&m_titleBar, RECT{0, T / 3, W, T}, Hex(0xB6BABC), Hex(0x969898), FALSE);
    m_rcTitleBar = RECT{0, 0, W, T};
}

void CQorSkinPainter::BuildSoftKeyBar(HDC dc)
{
    const int W = GetSystemMetrics(SM_CXSCREEN), H = GetSystemMetrics(SM_CYSCREEN);
    const int S = GetSystemMetrics(SM_CXICON) * 3 / 4;
    m_rcSoftKeyBar = kNoRect;
    if (FAILED(MakeImage(m_softKeyBar, dc, W, S))) return;
    QorGradientFillV(&m_softKeyBar, RECT{0, 0, W, S / 3}, Hex(0x989898), Hex(0x787878), FALSE);
    QorGradientFillV(&m_softKeyBar, RECT{0, S / 3, W, S}, Hex(0x646464), Hex(0x2B2B2B), FALSE);
    // A dark and a light line side by side form the groove between the two keys, inset by an
    // eighth of the height: rows 3 to 21 for S = 24.
    QorDrawLine(m_softKeyBar.m_hDC, W / 2 - 1, S / 8, W / 2 - 1, S - S / 8, Hex(0x414141), 1);
    QorDrawLine(m_softKeyBar.m_hDC, W / 2, S / 8, W / 2, S - S / 8, Hex(0x969897), 1);
    // Unlike the other two rectangles this one sits at the bottom of the screen: H = 320 and S =
    // 24 give rows 296 to 320.
    m_rcSoftKeyBar = RECT{0, H - S, W, H};
}

bool CQorSkinPainter::Stale(const CQorBitmap& image, const RECT& client)
{
    if (image.IsEmpty()) return true;
    // Images are built at the screen's width: one of another width than the client area is
    // built again, unless building it again would give the same width.
    const int width = client.right - client.left;
    // A client 200 wide on a 240 wide screen keeps its 240 wide image; without the second test
    // each paint of such a window would rebuild it.
    return image.Width() != width && image.Width() != GetSystemMetrics(SM_CXSCREEN);
}

void CQorSkinPainter::DrawBackground(CQorBitmap* target, const RECT& dirty, const RECT& client, int offset)
{
    if (!target || target->IsEmpty()) return;
    if (Stale(m_background, client)) BuildBackground(target->m_hDC);
    if (m_background.IsEmpty()) return;
    // With an offset of 16, a dirty area starting at row 40 reads the background from row 24.
    BitBlt(target->m_hDC, dirty.left, dirty.top, dirty.right - dirty.left, dirty.bottom - dirty.top, m_background.m_hDC,
           dirty.left, dirty.top - offset, SRCCOPY);
}

void CQorSkinPainter::DrawTitleLine(CQorBitmap* target, const RECT& dirty, const RECT& client)
{
    if (!target || target->IsEmpty()) return;
    if (Stale(m_titleLine, client)) BuildBackground(target->m_hDC);
    // Tested after the possible rebuild, because BuildBackground sets the rectangle anew.
    if (m_titleLine.IsEmpty() || !QorRectsIntersect(dirty, m_rcTitleLine)) return;
    RECT part;
    IntersectRect(&part, &dirty, &m_rcTitleLine);
    QorDrawImageRect(target, part.left, part.top, part.right, part.bottom, &m_titleLine, dirty.left, dirty.top, 1, 255);
}

void CQorSkinPainter::DrawTitleBar(CQorBitmap* target, const RECT& dirty, const RECT& client)
{
    if (!target || target->IsEmpty()) return;
    if (Stale(m_titleBar, client)) BuildTitleBar(target->m_hDC);
    if (m_titleBar.IsEmpty() || !QorRectsIntersect(dirty, m_rcTitleBar)) return;
    // The whole bar is copied even if only part of it is dirty, so text drawn on it afterwards
    // starts from a fresh bar.
    BitBlt(target->m_hDC, m_rcTitleBar.left, m_rcTitleBar.top, m_titleBar.Width(), m_titleBar.Height(),
           m_titleBar.m_hDC, 0, 0, SRCCOPY);
}

void CQorSkinPainter::DrawSoftKeyBar(CQorBitmap* target, const RECT& dirty, const RECT& client)
{
    if (!target || target->IsEmpty()) return;
    if (Stale(m_softKeyBar, client)) BuildSoftKeyBar(target->m_hDC);
    if (m_softKeyBar.IsEmpty() || !QorRectsIntersect(dirty, m_rcSoftKeyBar)) return;
    BitBlt(target->m_hDC, m_rcSoftKeyBar.left, m_rcSoftKeyBar.top, m_softKeyBar.Width(), m_softKeyBar.Height(),
           m_softKeyBar.m_hDC, 0, 0, SRCCOPY);
}
