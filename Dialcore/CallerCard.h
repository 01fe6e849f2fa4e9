// The caller card of Dialcore's call screens, the in-call window's and the post-call screen's:
// the caller's picture rounded by the picture mask and framed by the picture border (the
// default picture when the caller has none), and the status bar above it with the operator's
// name, the signal and the battery as last read.
#pragma once

#include <windows.h>

#include "CallDisplay.h"
#include "QorBitmap.h"
#include "QorFrameImage.h"

class CCallerCard {
public:
    CCallerCard();
    CCallerCard(const CCallerCard&) = delete;
    CCallerCard& operator=(const CCallerCard&) = delete;

    // Loads what is not loaded yet: the mask and border frames, the status bar's pictures and
    // the default picture scaled to width x height; a card without a picture gets the default
    // one. Its pictures have the size of what they are made from, or with `square` are the
    // middle square of the default picture's width cut from it, on black. `window` is the owner
    // used for image decoding.
    HRESULT LoadImages(HWND window, HINSTANCE module, int defaultWidth, int defaultHeight, BOOL square = FALSE);
    // The picture from `source`, masked and framed. A caller who calls again brings the same
    // pixels, and the picture made for them stays (S_FALSE). Null or empty: the default picture.
    HRESULT BuildPicture(const CQorBitmap* source);
    const CQorBitmap& Picture() const { return m_picture; }

    // The status bar's readings; a failed reading leaves the value as it was.
    void ReadBattery();
    void ReadSignal();
    void ReadOperator();
    // The bar into `buffer` when `dirty` meets it (with the grey line below it).
    void DrawStatusBar(CQorBitmap* buffer, const RECT& bar, const RECT& dirty, HFONT font);

private:
    HRESULT Make(const CQorBitmap& source);

    int m_side;  // the square's side; 0: pictures at their own size

    CQorFrameImage m_pictureMask;
    CQorFrameImage m_pictureBorder;
    CQorBitmap m_defaultPicture;
    CQorBitmap m_picture;
    CQorBitmap m_pictureSource;  // what m_picture was made from (BuildPicture)
    CQorBitmap m_statusIcons;
    CQorBitmap m_signalStrip;
    CQorBitmap m_batteryStrip;
    int m_batteryLevel;
    int m_signalLevel;
    WCHAR m_operator[OPERATOR_CHARS];
};
