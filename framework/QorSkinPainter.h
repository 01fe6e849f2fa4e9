// The skin painter of a program: builds the cached full-screen background, title-line, title-bar
// and soft-key-bar images of a skinned screen once, and copies the parts a repaint needs into the
// screen's back buffer. One painter per program, lent to every skinned screen.
#pragma once

#include <windows.h>

#include "QorBitmap.h"

class CQorSkinPainter {
public:
    CQorSkinPainter();
    ~CQorSkinPainter();
    CQorSkinPainter(const CQorSkinPainter&) = delete;
    CQorSkinPainter& operator=(const CQorSkinPainter&) = delete;

    // Drops the four images (they are built again when needed) and zeroes the rectangles.
    void Reset();
    // The window and module the program's background skin image is loaded through.
    // E_INVALIDARG (nothing stored) when either is null.
    HRESULT SetWindow(HWND window, HINSTANCE module);
    // Builds all images at once on the window's DC. E_INVALIDARG without window or module.
    HRESULT Build();

    // The builders; `dc` is only the reference of the memory images. A failed image creation
    // leaves that part undrawn, a missing skin image leaves the background's gradients alone.
    void BuildBackground(HDC dc);
    void BuildTitleBar(HDC dc);
    void BuildSoftKeyBar(HDC dc);

    // Copies into `target` (a back buffer) what `dirty` needs. Each rebuilds its image first when
    // it is missing or not as wide as the client rectangle. The background is taken `offset`
    // rows higher (the height of a title bar above it).
    void DrawBackground(CQorBitmap* target, const RECT& dirty, const RECT& client, int offset);
    void DrawTitleLine(CQorBitmap* target, const RECT& dirty, const RECT& client);
    void DrawTitleBar(CQorBitmap* target, const RECT& dirty, const RECT& client);
    void DrawSoftKeyBar(CQorBitmap* target, const RECT& dirty, const RECT& client);

    const RECT& TitleBarRect() const { return m_rcTitleBar; }
    const RECT& TitleLineRect() const { return m_rcTitleLine; }
    const RECT& SoftKeyBarRect() const { return m_rcSoftKeyBar; }

    HWND m_hwnd;
    HINSTANCE m_module;
    CQorBitmap m_background;
    CQorBitmap m_titleLine;
    CQorBitmap m_titleBar;
    CQorBitmap m_softKeyBar;
    RECT m_rcTitleBar;
    RECT m_rcTitleLine;
    RECT m_rcSoftKeyBar;

private:
    // Whether a cached image must be built (again) for a client area of this width.
    static bool Stale(const CQorBitmap& image, const RECT& client);
};
