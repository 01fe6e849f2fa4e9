// A frame of any size made from one small skin image cut into nine pieces: corners kept at
// their size, edges and centre repeated.
#pragma once

#include <windows.h>

#include "QorBitmap.h"

class CQorFrameImage {
public:
    CQorFrameImage();
    virtual ~CQorFrameImage();
    CQorFrameImage(const CQorFrameImage&) = delete;
    CQorFrameImage& operator=(const CQorFrameImage&) = delete;

    // Loads the "GIF" resource `id` and cuts it. `markers` 1: the source's row 0 and column 0
    // mark the corner sizes (see FindMarkers).
    HRESULT LoadGif(HWND window, HINSTANCE module, UINT id, BOOL markers);
    HRESULT Cut(CQorBitmap* source, BOOL markers);
    // Lengths of the non-black runs in row 0 from the left (left) and right (right) and in
    // column 0 from the top (top) and bottom (bottom), not counting the corner pixel.
    // E_INVALIDARG for an empty source, a run of 0, or runs that leave no room for the edges.
    static HRESULT FindMarkers(CQorBitmap* source, int* left, int* top, int* right, int* bottom);
    // Composes the frame at width x height; E_INVALIDARG when not loaded.
    HRESULT Build(int width, int height);
    // Rebuilds only when the size changes.
    HRESULT SetSize(int width, int height);
    // Draws the composed frame at (x, y) with a QorDrawImage mode.
    HRESULT Draw(CQorBitmap* dest, int x, int y, int mode);
    void Clear();

    CQorBitmap* Image() { return &m_image; }

    CQorBitmap m_image;
    CQorBitmap m_topLeft;
    CQorBitmap m_top;
    CQorBitmap m_topRight;
    CQorBitmap m_right;
    CQorBitmap m_bottomRight;
    CQorBitmap m_bottom;
    CQorBitmap m_bottomLeft;
    CQorBitmap m_left;
    CQorBitmap m_center;
};
