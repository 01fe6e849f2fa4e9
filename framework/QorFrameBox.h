// A framed field (input or display) in one of three border styles, rendered once into its own
// colour-keyed image (0xFF00FF transparent) and afterwards only copied to the screen.
#pragma once

#include <windows.h>

#include "QorBitmap.h"

// The transparent colour of frame-box images.
#define QOR_FRAMEBOX_KEY ((COLORREF)0xFF00FF)

class CQorFrameBox {
public:
    // Border styles.
    enum {
        StyleSunken = 0,
        StyleOutline = 1,
        StyleOutlineGradient = 2
    };

    CQorFrameBox();
    virtual ~CQorFrameBox();
    CQorFrameBox(const CQorFrameBox&) = delete;
    CQorFrameBox& operator=(const CQorFrameBox&) = delete;

    // Stores the place, colours and style and renders the frame; with `shared` this box draws
    // that box's image at its own rectangle. 0, E_ABORT when the image cannot be made, or the
    // system error of a failed painter.
    HRESULT Create(const RECT& rect, COLORREF fill, COLORREF secondFill, COLORREF firstLine, COLORREF secondLine,
                   int style, CQorFrameBox* shared);
    // Copies the image to the rectangle; E_ABORT without DC or without an image.
    HRESULT Draw(HDC dc);
    // Forgets the rendered image (a later Create makes it again).
    void DropImage();

    HRESULT Render();

    const RECT& Rect() const { return m_rect; }
    CQorBitmap& Image() { return m_image; }

private:
    CQorBitmap m_image;
    int m_style;
    COLORREF m_fill;
    COLORREF m_secondFill;
    COLORREF m_firstLine;
    COLORREF m_secondLine;
    RECT m_rect;
    CQorFrameBox* m_shared;
};
