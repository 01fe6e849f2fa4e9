// A push or toggle button drawn by its owner into the owner's back buffer: not a child window.
// The owner forwards pen messages; a completed press posts (message, parameter) to the target
// window. Both faces (normal on the left, pressed on the right) are rendered once into one
// image whose QOR_COLORKEY pixels are transparent.
#pragma once

#include <windows.h>

#include "QorBitmap.h"

class CQorImageButton {
public:
    CQorImageButton();
    virtual ~CQorImageButton();
    CQorImageButton(const CQorImageButton&) = delete;
    CQorImageButton& operator=(const CQorImageButton&) = delete;

    // Pen operations in the owner's client coordinates; 1 when handled (see the .cpp).
    virtual LRESULT OnLButtonDown(POINT point);
    virtual LRESULT OnLButtonUp(POINT point);
    virtual LRESULT OnMouseMove(POINT point);

    // Face colours (1 light, 2 dark, 3 border, 4 accent, 5 and 6 spare) and the toggle flag;
    // call before Create.
    void SetFaceColours(COLORREF c1, COLORREF c2, COLORREF c3, COLORREF c4, COLORREF c5, COLORREF c6, int toggle);
    // Without shadow the label is drawn in `first`; with it in `second`, then in `first` one
    // pixel right and one up.
    void SetTextColours(COLORREF first, COLORREF second, int shadow);
    HRESULT SetText(const WCHAR* text);
    void Release();
    // Places and labels the button and renders its faces (or uses `shared`'s faces). 0;
    // E_INVALIDARG without target window; the system error when the faces cannot be made.
    HRESULT Create(int left, int top, int right, int bottom, const WCHAR* label, HWND target, UINT message,
                   WPARAM parameter, int style, CQorImageButton* shared);
    // Draws the face and the label (`label` overrides the button's own) with an optional second
    // label after it. 0, or E_INVALIDARG without DC.
    HRESULT Draw(HFONT font, HDC dc, const WCHAR* label, const WCHAR* second, HFONT secondFont);

    const RECT& Rect() const { return m_rect; }
    bool IsPressed() const { return m_pressed != 0; }
    const CQorBitmap& Faces() const { return m_face; }

    int m_disabled;  // set and cleared by the owner

private:
    HRESULT BuildFaces();
    HRESULT PaintFace(int x0, int w, int h, bool pressed);
    bool Inside(POINT p) const;
    void Invalidate();

    WCHAR* m_label;
    CQorImageButton* m_shared;
    CQorBitmap m_face;
    CQorBitmap* m_overlay;
    int m_style;
    int m_toggle;
    int m_pressed;
    COLORREF m_textColour;
    COLORREF m_secondTextColour;
    int m_shadow;
    UINT m_message;
    HWND m_target;
    WPARAM m_parameter;
    RECT m_rect;
    COLORREF m_colours[6];
};
