/*
 * Composes the caller's picture once and holds it for drawing, together with the last battery,
 * signal and operator readings. LoadImages comes first, because BuildPicture falls back on the
 * default picture and Make needs the mask and the border. A copy of the source pixels is kept
 * beside the result, so the same source costs a comparison instead of a new composition. Fresh
 * readings show only at the next DrawStatusBar.
 */
#include "CallerCard.h"

#include "DialcoreScreen.h"
#include "QorDraw.h"
#include "resource.h"

CCallerCard::CCallerCard()
    : m_side(0),
      // No reading yet: a full battery and no signal, both inside the strips' ten frames.
      m_batteryLevel(9), m_signalLevel(0)
{
    m_operator[0] = 0;
}

HRESULT CCallerCard::LoadImages(HWND window, HINSTANCE module, int defaultWidth, int defaultHeight, BOOL square)
{
    if (!window || !module) return E_INVALIDARG;
    // Set before BuildPicture runs below, since Make takes the picture's size from it.
    m_side = square ? defaultWidth : 0;
    LoadFrame(&m_pictureMask, window, module, IDG_PICTURE_MASK, IDG_PICTURE_MASK_HI);
    LoadFrame(&m_pictureBorder, window, module, IDG_PICTURE_BORDER, IDG_PICTURE_BORDER_HI);
    LoadStatusBarImages(&m_statusIcons, &m_signalStrip, &m_batteryStrip, window, module);
    LoadDefaultPicture(&m_defaultPicture, defaultWidth, defaultHeight, window, module);
    if (m_picture.IsEmpty()) BuildPicture(nullptr);
    return S_OK;
}

HRESULT CCallerCard::BuildPicture(const CQorBitmap* source)
{
    if (!source || source->IsEmpty()) source = &m_defaultPicture;
    // Not even a default picture is loaded: the card is left empty.
    if (source->IsEmpty()) {
        m_picture.Destroy();
        m_pictureSource.Destroy();
        return E_FAIL;
    }
    // S_FALSE also tells the in-call window that the reflection it made from this picture still
    // fits.
    if (!m_picture.IsEmpty() && m_pictureSource.SamePixels(*source)) return S_FALSE;
    m_pictureSource.Destroy();
    HRESULT hr = Make(*source);
    if (FAILED(hr)) {
        m_picture.Destroy();
        return hr;
    }
    return m_pictureSource.CopyFrom(*source);
}

// m_picture from `source`, rounded by the mask and framed by the border.
HRESULT CCallerCard::Make(const CQorBitmap& source)
{
    CQorBitmap& from = const_cast<CQorBitmap&>(source);
    const int w = m_side > 0 ? m_side : source.Width(), h = m_side > 0 ? m_side : source.Height();
    HRESULT hr = m_picture.CreateSized(source.GetDC(), w, h, FALSE, TRUE, FALSE, 0);
    if (FAILED(hr)) return hr;
    if (m_side > 0) {
        QorFillRect(m_picture.GetDC(), RECT{0, 0, w, h}, RGB(0, 0, 0));
        // A source 200 wide and a side of 120 give sx 40, so columns 40 to 159 are copied. A
        // source 100 wide gives -10, which becomes dx 10 with all 100 columns copied.
        int sx = (source.Width() - w) / 2, sy = (source.Height() - h) / 2;
        int dx = 0, dy = 0;
        if (sx < 0) {  // a narrower picture stands centred on black
            dx = -sx;
            sx = 0;
        }
        if (sy < 0) {
            dy = -sy;
            sy = 0;
        }
        BitBlt(m_picture.GetDC(), dx, dy, w - 2 * dx, h - 2 * dy, source.GetDC(), sx, sy, SRCCOPY);
    } else {
        QorDrawImage(&m_picture, 0, 0, w, h, &from, 0, 0, 0, 255);
    }
    // Mask and border take the picture's size first. The border is drawn after the mask has set
    // the alpha, and a frame that cannot be sized is left out without failing the picture.
    if (SUCCEEDED(m_pictureMask.SetSize(w, h))) m_picture.SetAlphaFromMask(*m_pictureMask.Image());
    if (SUCCEEDED(m_pictureBorder.SetSize(w, h))) m_pictureBorder.Draw(&m_picture, 0, 0, 1);
    return S_OK;
}

void CCallerCard::ReadBattery() { ReadBatteryLevel(&m_batteryLevel); }

void CCallerCard::ReadSignal() { ReadSignalLevel(&m_signalLevel); }

void CCallerCard::ReadOperator() { ReadOperatorName(m_operator, OPERATOR_CHARS); }

void CCallerCard::DrawStatusBar(CQorBitmap* buffer, const RECT& bar, const RECT& dirty, HFONT font)
{
    ::DrawStatusBar(buffer, bar, dirty, m_operator, font, &m_statusIcons, &m_signalStrip, &m_batteryStrip,
                    m_signalLevel, m_batteryLevel);
}
