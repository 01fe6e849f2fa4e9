/*
 * Renders a button's normal and pressed faces once into a double-width image, then copies the
 * matching half and puts the label over it at every draw. Create stores the rectangle and the
 * message to post, and BuildFaces has PaintFace fill both halves in the chosen style, unless
 * another button's faces are borrowed. The pen handlers change m_pressed and invalidate the
 * rectangle; Draw reads m_pressed and m_disabled to pick the half and the dimming. Colours must be
 * set before Create, since they are baked into the image.
 */
#include "QorImageButton.h"

#include <new>
#include <string>
#include <utility>

#include "QorDraw.h"
#include "QorPaintExtras.h"
#include "QorStrings.h"

namespace {

// c with each channel raised by k of its distance to 255.
COLORREF Lighter(COLORREF c, double k)
{
    // The gain is truncated: 100 raised by 0.15 gains 23 of 23.25 and becomes 123, while 255 stays
    // 255.
    auto up = [k](int v) { return v + (int)(k * (255 - v)); };
    return RGB(up(GetRValue(c)), up(GetGValue(c)), up(GetBValue(c)));
}

void Fill(HDC dc, const RECT& r, COLORREF c)
{
    // Styles cut margins off the face, so on a tiny button the rectangle can be empty or inverted;
    // it is then skipped.
    if (r.right > r.left && r.bottom > r.top) QorFillRect(dc, r, c);
}

RECT Inset(RECT r, int d)
{
    InflateRect(&r, -d, -d);
    return r;
}

}  // namespace

CQorImageButton::CQorImageButton()
    : m_disabled(0), m_label(nullptr), m_shared(nullptr), m_overlay(nullptr), m_style(1), m_toggle(0), m_pressed(0),
      m_textColour(RGB(255, 255, 255)), m_secondTextColour(0), m_shadow(0), m_message(0), m_target(nullptr),
      m_parameter(0), m_rect{0, 0, 0, 0}, m_colours{0, 0, 0, 0, 0, 0}
{
}

CQorImageButton::~CQorImageButton()
{
    Release();
    m_face.Destroy();
}

void CQorImageButton::SetFaceColours(COLORREF c1, COLORREF c2, COLORREF c3, COLORREF c4, COLORREF c5, COLORREF c6,
                                     int toggle)
{
    m_colours[0] = c1;
    m_colours[1] = c2;
    m_colours[2] = c3;
    m_colours[3] = c4;
    m_colours[4] = c5;
    m_colours[5] = c6;
    m_toggle = toggle ? 1 : 0;
}

void CQorImageButton::SetTextColours(COLORREF first, COLORREF second, int shadow)
{
    m_textColour = first;
    m_secondTextColour = second;
    m_shadow = shadow;
}

// The copy is made before the old label is freed, so an empty text or a failed copy leaves the old
// label in place.
HRESULT CQorImageButton::SetText(const WCHAR* text)
{
    if (!text || !text[0]) return E_INVALIDARG;
    CQorStrings* s = CQorStrings::Instance();
    if (!s) return E_OUTOFMEMORY;
    WCHAR* copy = s->Duplicate(text);
    if (!copy) return E_OUTOFMEMORY;
    s->Free(&m_label);
    m_label = copy;
    return S_OK;
}

void CQorImageButton::Release()
{
    m_face.Destroy();
    m_shared = nullptr;
    if (m_label) {
        if (CQorStrings* s = CQorStrings::Instance()) s->Free(&m_label);
    }
    // The overlay has the size of the old rectangle, so it must go before Create places the button
    // anew; Draw makes another when needed.
    delete m_overlay;
    m_overlay = nullptr;
}

// Release has to run before SetText because it frees the label. The result of SetText is ignored,
// as a button without a label is valid and shows just its face.
HRESULT CQorImageButton::Create(int left, int top, int right, int bottom, const WCHAR* label, HWND target, UINT message,
                                WPARAM parameter, int style, CQorImageButton* shared)
{
    m_rect = RECT{left, top, right, bottom};
    Release();
    SetText(label);
    if (!target) return E_INVALIDARG;
    m_style = style;
    m_message = message;
    m_parameter = parameter;
    m_target = target;
    m_pressed = 0;
    // The lender is not owned: it must outlive this button and have rendered faces itself. One
    // that borrows too has an empty m_face, and Draw would show no face.
    if (shared && shared != this) {
        m_shared = shared;
        return S_OK;
    }
    return BuildFaces();
}

HRESULT CQorImageButton::BuildFaces()
{
    const int w = m_rect.right - m_rect.left, h = m_rect.bottom - m_rect.top;
    // Error 87 set here comes back from QorLastErrorResult as 0x80070057, which is E_INVALIDARG.
    if (w <= 0 || h <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return QorLastErrorResult();
    }
    HDC screen = GetDC(nullptr);
    const HRESULT made = m_face.CreateSized(screen, 2 * w, h, FALSE, TRUE, TRUE, 0);
    if (screen) ReleaseDC(nullptr, screen);
    if (FAILED(made) || m_face.IsEmpty()) {
        if (GetLastError() == 0) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return QorLastErrorResult();
    }
    // Whatever the style leaves unpainted, such as the area outside round corners, keeps this
    // colour and is skipped when Draw copies the face.
    m_face.FillRect(RECT{0, 0, 2 * w, h}, QOR_COLORKEY);
    HRESULT hr = PaintFace(0, w, h, false);
    if (SUCCEEDED(hr)) hr = PaintFace(w, w, h, true);
    if (FAILED(hr)) {
        // A half-painted image is dropped, so Draw finds it empty and leaves the face out.
        m_face.Destroy();
        return hr;
    }
    return S_OK;
}

// Paints one face into m_face, with x0 either 0 or w. Steps that can fail hand their result on in
// hr, and a failure makes BuildFaces discard both faces.
HRESULT CQorImageButton::PaintFace(int x0, int w, int h, bool pressed)
{
    HDC dc = m_face.m_hDC;
    const COLORREF c3 = m_colours[2], c4 = m_colours[3];
    // The pressed face as a rule swaps colours 1 and 2.
    COLORREF c1 = m_colours[0], c2 = m_colours[1];
    const RECT face{x0, 0, x0 + w, h};
    // Corners and margins follow the system icon sizes: with icons of 32 and 16 pixels, I / 6 is 5
    // and s / 8 is 2.
    const int I = GetSystemMetrics(SM_CXICON), s = GetSystemMetrics(SM_CXSMICON);
    HRESULT hr = S_OK;
    switch (m_style) {
    case 9: {
        // Glass: a light upper half over a dark lower one, the other way round when pressed.
        const COLORREF mid = Lighter(c2, 0.15);
        // The halves meet at h / 2 and stay one pixel inside the face for the frame drawn last.
        // With h 20 they span 1 to 10 and 10 to 19.
        Fill(dc, RECT{x0 + 1, h / 2, x0 + w - 1, h - 1}, pressed ? c1 : c2);
        if (!pressed)
            hr = QorGradientFillV(&m_face, RECT{x0 + 1, 1, x0 + w - 1, h / 2}, c1, mid, FALSE);
        else
            hr = QorGradientFillV(&m_face, RECT{x0 + 1, 1, x0 + w - 1, h / 2}, mid, c1, FALSE);
        if (SUCCEEDED(hr)) hr = QorOutlineRect(dc, face, QOR_GRADIENT_MARKER, c3);
        break;
    }
    case 0: {
        if (pressed) std::swap(c1, c2);
        // The bevel is a tenth of the shorter side: 2 for 60 by 24, and none below 10 pixels.
        const int b = (w < h ? w : h) / 10;
        Fill(dc, face, c1);
        // The bevel: light along the top and left, dark along the bottom and right.
        for (int k = 0; k < b; ++k) {
            QorDrawLine(dc, x0 + k, h - 1 - k, x0 + k, k, c1, 1);
            QorDrawLine(dc, x0 + k, k, x0 + w - 1 - k, k, c1, 1);
            QorDrawLine(dc, x0 + k, h - 1 - k, x0 + w - 1 - k, h - 1 - k, c2, 1);
            QorDrawLine(dc, x0 + w - 1 - k, h - 1 - k, x0 + w - 1 - k, k - 1, c2, 1);
        }
        hr = QorDiagonalGradient(&m_face, Inset(face, b), c1, c2);
        break;
    }
    case 2:
        if (pressed) std::swap(c1, c2);
        hr = QorGradientFillV(&m_face, face, c1, c2, FALSE);
        // The marker as fill makes QorOutlineRect use a hollow brush, so the frame leaves the
        // gradient beneath it intact.
        if (SUCCEEDED(hr)) hr = QorOutlineRect(dc, face, QOR_GRADIENT_MARKER, c3);
        break;
    case 3:
        if (pressed) std::swap(c1, c2);
        hr = QorRoundRectFade(&m_face, face, c3, I / 6, I / 6, c1, c2);
        break;
    case 4: {
        if (pressed) std::swap(c1, c2);
        RECT pill = face;
        // With c4 at 0xFF00FF there is no rim and the pill takes the whole face. Otherwise a full
        // pill in c4 is drawn first and the smaller one over it leaves a rim of t pixels.
        if (c4 != (COLORREF)0xFF00FF) {
            const int t = s / 16 > 0 ? s / 16 : 1;
            hr = QorRoundRect(dc, face, c4, c4, h / 2, h / 2);
            pill = Inset(face, t);
        }
        if (SUCCEEDED(hr)) hr = QorRoundRectFade(&m_face, pill, c3, h / 2, h / 2, c1, c2);
        break;
    }
    case 5: {
        if (pressed) std::swap(c1, c2);
        const COLORREF rings[4] = {c1, c4, c2, c3};
        const int corners[4] = {s / 2, s / 4, s / 8, s / 8};
        // Each ring covers the middle of the one before. With h 40 the step is 4 and the insets
        // are 0, 4, 8 and 12.
        const int step = h / 10 > 0 ? h / 10 : 1;
        for (int i = 0; i < 4 && SUCCEEDED(hr); ++i)
            hr = QorRoundRect(dc, Inset(face, i * step), rings[i], rings[i], corners[i], corners[i]);
        break;
    }
    case 6:
    case 7: {
        // This comes before the swap, so equal colours still give two different faces. A channel
        // of 100 is raised to 216.
        if (c1 == c2) c1 = Lighter(c2, 0.75);
        if (pressed) std::swap(c1, c2);
        // Style 6 ends the upper gradient a fifth lighter than the lower half, which shows as an
        // edge in the middle; style 7 runs into the same colour.
        const COLORREF end = m_style == 6 ? Lighter(c2, 0.2) : c2;
        Fill(dc, face, c4);
        hr = QorOutlineRect(dc, face, QOR_GRADIENT_MARKER, c3);
        if (SUCCEEDED(hr)) hr = QorGradientFillV(&m_face, RECT{x0 + 2, 2, x0 + w - 2, h / 2}, c1, end, FALSE);
        Fill(dc, RECT{x0 + 2, h / 2, x0 + w - 2, h - 2}, c2);
        break;
    }
    case 8: {
        if (pressed) std::swap(c1, c2);
        hr = QorRoundRectFade(&m_face, face, c3, I / 6, I / 6, c1, c2);
        const int d = I / 15 > 0 ? I / 15 : 1;
        // The shine covers the upper five sixths, to row 25 of 30, with the colours reversed
        // against the face below it.
        const RECT shine{x0 + d, d, x0 + w - d, h * 5 / 6};
        if (SUCCEEDED(hr) && shine.right > shine.left && shine.bottom > shine.top)
            hr = QorRoundRectFade(&m_face, shine, QOR_NOCOLOR, I / 6, I / 6, c2, c1);
        break;
    }
    case 10:
        // Pressing reverses both halves: c1 and c2 by the swap, c3 and c4 by the order of the
        // arguments. The border stays c3.
        if (pressed) {
            std::swap(c1, c2);
            hr = QorRoundRectGradient(&m_face, face, c3, I / 6, I / 6, c1, c2, c4, c3);
        } else {
            hr = QorRoundRectGradient(&m_face, face, c3, I / 6, I / 6, c1, c2, c3, c4);
        }
        break;
    case 11: {
        if (pressed) std::swap(c1, c2);
        const int d = s / 8 > 0 ? s / 8 : 1;
        hr = QorRoundRectFade(&m_face, face, QOR_NOCOLOR, I / 6, I / 6, c4, c3);
        if (SUCCEEDED(hr)) hr = QorRoundRectFade(&m_face, Inset(face, d), QOR_NOCOLOR, I / 6, I / 6, c1, c2);
        break;
    }
    // Style 1, the constructor's value, and unknown numbers end here; pressing picks c2 as the
    // fill, without a swap.
    default:
        // Flat.
        hr = QorOutlineRect(dc, face, pressed ? c2 : c1, c3);
        break;
    }
    return hr;
}

// PtInRect leaves out the right and bottom edges: a button from 10 to 50 contains 49 but not 50.
bool CQorImageButton::Inside(POINT p) const { return PtInRect(&m_rect, p); }

void CQorImageButton::Invalidate()
{
    if (m_target) InvalidateRect(m_target, &m_rect, FALSE);
}

// A toggle button posts its message and flips on the press itself; a push button is just marked,
// and its message waits for OnLButtonUp.
LRESULT CQorImageButton::OnLButtonDown(POINT point)
{
    if (m_disabled || !Inside(point)) return 0;
    if (m_toggle) {
        if (m_target) PostMessageW(m_target, m_message, m_parameter, 0);
        m_pressed = m_pressed ? 0 : 1;
    } else {
        m_pressed = 1;
    }
    Invalidate();
    return 1;
}

LRESULT CQorImageButton::OnLButtonUp(POINT point)
{
    if (m_toggle || !m_pressed || m_disabled) return 0;
    // The face springs back wherever the pen is lifted, but the message goes out only for a
    // release inside.
    m_pressed = 0;
    Invalidate();
    if (!Inside(point)) return 0;
    if (m_target) PostMessageW(m_target, m_message, m_parameter, 0);
    return 1;
}

// Sliding off a push button cancels the press. Sliding back does not restore it, so the later
// release posts nothing.
LRESULT CQorImageButton::OnMouseMove(POINT point)
{
    if (m_toggle || !m_pressed || Inside(point)) return 0;
    m_pressed = 0;
    Invalidate();
    return 1;
}

HRESULT CQorImageButton::Draw(HFONT font, HDC dc, const WCHAR* label, const WCHAR* second, HFONT secondFont)
{
    if (!dc) return E_INVALIDARG;
    const int w = m_rect.right - m_rect.left, h = m_rect.bottom - m_rect.top;
    if (w <= 0 || h <= 0) return S_OK;
    HDC target = dc;
    int left = m_rect.left, top = m_rect.top;
    if (m_disabled) {
        // The overlay is kept between draws. If it cannot be made, target stays dc and the button
        // is drawn without dimming.
        if (!m_overlay) {
            m_overlay = new (std::nothrow) CQorBitmap;
            if (m_overlay && FAILED(m_overlay->CreateSized(dc, w, h, FALSE, TRUE, TRUE, 0))) {
                delete m_overlay;
                m_overlay = nullptr;
            }
        }
        if (m_overlay) {
            m_overlay->FillRect(RECT{0, 0, w, h}, QOR_COLORKEY);
            target = m_overlay->m_hDC;
            // Face and label now use the overlay's own origin; m_rect comes back in with the final
            // copy.
            left = top = 0;
        }
    }

    const CQorBitmap& face = m_shared ? m_shared->m_face : m_face;
    if (!face.IsEmpty()) {
        // The size comes from the image, so borrowed faces appear at the lender's size. The
        // pressed face starts at column fw.
        const int fw = face.Width() / 2, fh = face.Height();
        TransparentImage(target, left, top, fw, fh, face.m_hDC, m_pressed ? fw : 0, 0, fw, fh, QOR_COLORKEY);
    }

    // Only a null label falls back to m_label; an empty one suppresses the text, the second label
    // included.
    const WCHAR* text = label ? label : m_label;
    if (text && text[0]) {
        auto extent = [target](const WCHAR* t, HFONT f) {
            SIZE size{0, 0};
            HGDIOBJ old = f ? SelectObject(target, f) : nullptr;
            int fit = 0;
            GetTextExtentExPointW(target, t, (int)std::char_traits<WCHAR>::length(t), 0, &fit, nullptr, &size);
            if (old) SelectObject(target, old);
            return size;
        };
        const bool hasSecond = second && second[0];
        const SIZE one = extent(text, font);
        const SIZE two = hasSecond ? extent(second, secondFont) : SIZE{0, 0};
        // Both labels are centred as one line: widths 40 and 20 in a button of 100 start 20 pixels
        // in.
        int x = left + (w - one.cx - two.cx) / 2;
        int y = top + (h - one.cy) / 2;
        if (m_pressed) y += GetSystemMetrics(SM_CXSMICON) / 16;
        RECT first{x, y, x + one.cx, y + one.cy};
        RECT after{0, 0, 0, 0};
        if (hasSecond) {
            // Aligns labels of different heights. For 24 and 18, u is 2: the first moves down 2,
            // and the second ends 6 pixels above the first's bottom.
            const int u = two.cy / 3 - one.cy / 6;
            first.top += u;
            first.bottom += u;
            const int bottom = first.bottom + u - one.cy / 3;
            after = RECT{first.right, bottom - two.cy, first.right + two.cx, bottom};
        }
        const int oldMode = SetBkMode(target, TRANSPARENT);
        const COLORREF oldColour = GetTextColor(target);
        auto put = [&](const WCHAR* t, RECT r, HFONT f, int dx, int dy, COLORREF c) {
            OffsetRect(&r, dx, dy);
            HGDIOBJ old = f ? SelectObject(target, f) : nullptr;
            SetTextColor(target, c);
            DrawTextW(target, t, -1, &r, DT_SINGLELINE);
            if (old) SelectObject(target, old);
        };
        auto both = [&](int dx, int dy, COLORREF c) {
            put(text, first, font, dx, dy, c);
            if (hasSecond) put(second, after, secondFont, dx, dy, c);
        };
        if (m_shadow) {
            both(0, 0, m_secondTextColour);
            both(1, -1, m_textColour);
        } else {
            both(0, 0, m_textColour);
        }
        SetTextColor(target, oldColour);
        SetBkMode(target, oldMode);
    }

    if (target != dc) {
        // Colour-key pixels are not tinted, so the next copy still skips them. At 24 or 32 bits
        // black becomes 125 and white 220 per channel, which flattens the contrast.
        QorTintRect(m_overlay, RECT{0, 0, w, h}, RGB(200, 200, 200), 160);
        TransparentImage(dc, m_rect.left, m_rect.top, w, h, m_overlay->m_hDC, 0, 0, w, h, QOR_COLORKEY);
    }
    return S_OK;
}
