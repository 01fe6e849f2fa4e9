// The framework's full-screen message box: a skinned screen with a title, a centred,
// word-wrapped text and "Ok" or "Yes" and "No" on the soft keys, run modally like MessageBoxW.
#pragma once

#include <windows.h>

#include "QorSkinWnd.h"

class CQorMessageBox : public CQorSkinWnd {
public:
    CQorMessageBox();
    ~CQorMessageBox() override;

    // Shows the text (and the title when given) over `parent` until the user answers: 1 for
    // "Ok", IDYES or IDNO with `yesNo`; 0 for a null text, or when the box has no back buffer,
    // painter or module (SetSkin must have lent them).
    INT_PTR Show(const WCHAR* text, const WCHAR* title, HWND parent, HINSTANCE module, int yesNo);

    LRESULT OnSize(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnKeyUp(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnUserMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
    void DrawTitle(CQorBitmap* buffer, const RECT& client, const RECT& dirty) override;
    void DrawSoftKeyBar(CQorBitmap* buffer, const RECT& client, const RECT& dirty) override;
    int DrawContent(CQorBitmap* buffer, const RECT& client, const RECT& dirty) override;
    void OnLeftSoftKey() override;
    void OnRightSoftKey() override;

    const RECT& TextRect() const { return m_rcText; }

private:
    HFONT m_textFont;
    RECT m_rcText;
    WCHAR* m_text;
    WCHAR* m_title;
    int m_yesNo;
};
