// The window base of every framework window and dialog, and the one window procedure that
// turns each message into a call of a virtual operation of the bound object.
//
// Operations answer the message's result; -1 means "not handled", and the message then goes
// to DefaultProc (DefWindowProcW).
#pragma once

#include <windows.h>

class CQorStrings;

// The shared default bodies: "not handled" and "handled".
inline LRESULT QorUnhandledDefault() { return -1; }
inline LRESULT QorHandledDefault() { return 1; }

// The one procedure of every window class and modal dialog of the suite.
LRESULT CALLBACK QorWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// The same procedure in the dialog procedure's type.
INT_PTR CALLBACK QorDialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Ends the modal dialog `hwnd` with `code` (EndDialog); answers S_OK.
HRESULT QorEndDialog(HWND hwnd, int code);

class CQorWindow {
public:
    CQorWindow();
    virtual ~CQorWindow();
    CQorWindow(const CQorWindow&) = delete;
    CQorWindow& operator=(const CQorWindow&) = delete;

    // Pen positions: x = low 16 bits of lParam, y = high 16 bits, both unsigned.
    struct Position {
        UINT32 x;
        UINT32 y;
    };

    // The 37 message operations, in table order after the destructor.
    virtual LRESULT OnPaint(HWND hwnd, WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnDraw(HWND hwnd, HDC dc, const RECT* client);
    virtual LRESULT OnSettingChange(HWND hwnd, WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnSize(HWND hwnd, WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnNotify(HWND hwnd, WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnDrawItem(HWND hwnd, WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnMeasureItem(HWND hwnd, WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnChar(HWND hwnd, WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnKeyDown(HWND hwnd, WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnKeyUp(HWND hwnd, WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnEraseBkgnd(HWND hwnd, WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnUserMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnCreate(HWND hwnd, WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnLButtonUp(HWND hwnd, const Position* pos);
    virtual LRESULT OnLButtonDown(HWND hwnd, const Position* pos);
    virtual LRESULT OnMouseMove(HWND hwnd, const Position* pos);
    virtual LRESULT OnTimer(HWND hwnd, WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnDestroy(HWND hwnd, WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnActivate(HWND hwnd, WPARAM wParam, LPARAM lParam);
    virtual LRESULT DefaultProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnHotKey(HWND hwnd, WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnReserved(HWND hwnd, WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnHScroll(HWND hwnd, WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnVScroll(HWND hwnd, WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnKillFocus(HWND hwnd, WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnSetFocus(HWND hwnd, WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnMessage3FF(HWND hwnd, WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnSysColorChange(HWND hwnd, WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnCtlColorStatic(HWND hwnd, WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnCtlColorBtn(HWND hwnd, WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnCopyData(HWND hwnd, WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnHelp(HWND hwnd, WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnEnterMenuLoop(HWND hwnd, WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnExitMenuLoop(HWND hwnd, WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnCaptureChanged(HWND hwnd, WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnClose(HWND hwnd, WPARAM wParam, LPARAM lParam);

    // Makes a top-level window of its own class (default "QorClassDefault"). True when a window
    // was made; false when a window of the same class and title was brought to the front
    // instead, or when creation failed.
    bool Create(const WCHAR* title, HWND parent, HINSTANCE module, const WCHAR* className, int x, int y, int width,
                int height, DWORD exStyle, DWORD style);
    // Runs the RT_DIALOG template `dialogId` of `module` as a modal dialog and answers the code
    // given to EndDialog; answers 1 at once when this object's window exists.
    INT_PTR DoModal(HWND parent, HINSTANCE module, UINT dialogId);
    // Dispatches this window's queued messages, then posts the quit message (created window)
    // or ends the dialog with `code`.
    void Close(int code);
    // Destroys the window and unregisters its class; answers true.
    bool Destroy();
    // Brings this object's window, else the window of this class with `title`, to the front
    // (with its owned pop-ups). True when a window came forward.
    bool ActivateExisting(const WCHAR* title);
    // Registers this object's class (style CS_VREDRAW | CS_HREDRAW | CS_NOCLOSE, QorWindowProc).
    ATOM RegisterWindowClass();

    HWND GetHwnd() const { return m_hwnd; }
    HINSTANCE GetModule() const { return m_module; }
    const WCHAR* ClassName() const { return m_className; }
    bool IsCreatedWindow() const { return m_created != 0; }

protected:
    friend LRESULT CALLBACK QorWindowProc(HWND, UINT, WPARAM, LPARAM);

    CQorStrings* m_strings;
    HWND m_hwnd;
    HINSTANCE m_module;
    UINT32 m_paintEnabled;  // while 0, WM_PAINT is left to default processing
    UINT32 m_created;       // 1 for a window made by Create, 0 for a dialog run by DoModal
    ATOM m_atom;
    WCHAR* m_className;
};
