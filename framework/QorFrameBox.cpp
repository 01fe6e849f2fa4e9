/*
 * Renders a bordered field into an off-screen bitmap when it is created, so that drawing is a
 * single colour-keyed copy. Create stores the settings and calls Render, which paints either
 * bevelled edges or two nested outlines with an optional gradient. Draw takes the position from
 * this box but the pixels and size from the shared box when one is set.
 */
#include "QorFrameBox.h"

#include "QorDraw.h"
#include "QorPaintExtras.h"

CQorFrameBox::CQorFrameBox()
    : m_style(StyleSunken), m_fill(0), m_secondFill(0), m_firstLine(0), m_secondLine(0), m_rect{0, 0, 0, 0},
      m_shared(nullptr)
{
}

CQorFrameBox::~CQorFrameBox() { m_image.Destroy(); }

HRESULT CQorFrameBox::Create(const RECT& rect, COLORREF fill, COLORREF secondFill, COLORREF firstLine,
                             COLORREF secondLine, int style, CQorFrameBox* shared)
{
    m_image.Destroy();
    m_rect = rect;
    m_fill = fill;
    m_secondFill = secondFill;
    m_firstLine = firstLine;
    m_secondLine = secondLine;
    m_style = style;
    // The pointer is borrowed, so the other box must outlive this one and keep its image. Passing
    // the box itself counts as not sharing.
    m_shared = shared == this ? nullptr : shared;
    return Render();
}

void CQorFrameBox::DropImage() { m_image.Destroy(); }

HRESULT CQorFrameBox::Render()
{
    const int w = m_rect.right - m_rect.left, h = m_rect.bottom - m_rect.top;
    if (w <= 0 || h <= 0) return E_ABORT;
    HDC screen = GetDC(nullptr);
    const HRESULT made = m_image.CreateSized(screen, w, h, FALSE, TRUE, FALSE, 0);
    if (screen) ReleaseDC(nullptr, screen);
    if (FAILED(made) || m_image.IsEmpty()) return E_ABORT;
    HDC dc = m_image.m_hDC;
    const RECT all{0, 0, w, h};
    // The whole image starts transparent.
    m_image.FillRect(all, QOR_FRAMEBOX_KEY);

    bool ok = true;
    if (m_style == StyleSunken) {
        // One pixel for each full 16 of the small icon width, at least one: 16 gives 1, 32 gives
        // 2.
        ok = SUCCEEDED(m_image.FillRect(all, m_fill));
        // Edges s/16 wide, lit along the bottom and right, shaded along the left and top. Each
        // edge is laid as nested one-pixel lines so that the whole width lies inside the field
        // whichever way a wide pen would be centred.
        const int t = GetSystemMetrics(SM_CXSMICON) / 16 > 0 ? GetSystemMetrics(SM_CXSMICON) / 16 : 1;
        HPEN light = CreatePen(PS_SOLID, 1, m_firstLine);
        HPEN dark = CreatePen(PS_SOLID, 1, m_secondLine);
        ok = ok && light && dark;
        if (ok) {
            HGDIOBJ old = SelectObject(dc, light);
            for (int k = 0; k < t && ok; ++k) {
                // Polyline leaves out its end point, so the line runs to k - 1 to include the
                // corner pixel at row k.
                const POINT lit[3] = {{k, h - 1 - k}, {w - 1 - k, h - 1 - k}, {w - 1 - k, k - 1}};
                ok = Polyline(dc, lit, 3);
            }
            SelectObject(dc, dark);
            for (int k = 0; k < t && ok; ++k) {
                // Drawn second, this takes over the bottom-left corner pixel. Its excluded end
                // point leaves the top-right one light.
                const POINT shade[3] = {{k, h - 1 - k}, {k, k}, {w - 1 - k, k}};
                ok = Polyline(dc, shade, 3);
            }
            // Puts the original pen back first, since a pen still selected into a DC must not be
            // deleted.
            SelectObject(dc, old);
        }
        if (light) DeleteObject(light);
        if (dark) DeleteObject(dark);
    } else {
        ok = SUCCEEDED(QorOutlineRect(dc, all, m_fill, m_secondLine)) &&
             SUCCEEDED(QorOutlineRect(dc, RECT{1, 1, w - 1, h - 1}, m_fill, m_firstLine));
        // The inset of 2 keeps both outlines visible, and a side must exceed 4 for anything to
        // remain inside: a width of 5 leaves one column.
        if (ok && m_style == StyleOutlineGradient && w > 4 && h > 4)
            ok = SUCCEEDED(QorGradientFillV(&m_image, RECT{2, 2, w - 2, h - 2}, m_fill, m_secondFill, FALSE));
    }
    // Callers need this result, because Draw tests only that an image exists, not that its
    // painting succeeded.
    return ok ? S_OK : QorLastErrorResult();
}

HRESULT CQorFrameBox::Draw(HDC dc)
{
    CQorBitmap& image = m_shared ? m_shared->m_image : m_image;
    if (!dc || image.IsEmpty()) return E_ABORT;
    if (!TransparentImage(dc, m_rect.left, m_rect.top, image.Width(), image.Height(), image.m_hDC, 0, 0, image.Width(),
                          image.Height(), QOR_FRAMEBOX_KEY))
        return E_ABORT;
    return S_OK;
}
