/*
 * Ties a window handle to a C++ object and turns the window's messages into virtual calls. The
 * object's address travels in the creation parameter, is stored in the window's user data at
 * WM_CREATE or WM_INITDIALOG, and is read back for later messages. Apart from creation, an answer
 * of -1 hands the message to DefaultProc. Create and DoModal are the two ways to open a window;
 * m_created remembers which was used, so that Close, OnClose and Destroy end it the matching way.
 * Destroy also gives back the class and its name, and runs before a new window is opened.
 */
#include "QorWindow.h"

#include "QorStrings.h"

namespace {

const WCHAR kDefaultClass[] = u"QorClassDefault";

// The answer of an operation, or the default processing's when it did not handle the message.
LRESULT Answer(CQorWindow* w, LRESULT r, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Only -1 falls through; 0 is a real answer and is returned as it is.
    return r != -1 ? r : w->DefaultProc(hwnd, msg, wParam, lParam);
}

}  // namespace

LRESULT CALLBACK QorWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_CREATE || msg == WM_INITDIALOG) {
        CQorWindow* w = msg == WM_CREATE
                            ? static_cast<CQorWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams)
                            : reinterpret_cast<CQorWindow*>(lParam);
        if (!w) return DefWindowProcW(hwnd, msg, wParam, lParam);
        SetWindowLongW(hwnd, GWL_USERDATA, reinterpret_cast<LONG_PTR>(w));
        // Set before OnCreate runs, so the operation can already use m_hwnd although
        // CreateWindowExW or the dialog call has not returned yet.
        w->m_hwnd = hwnd;
        // Returned without Answer: a -1 from OnCreate at WM_CREATE cancels the creation, and
        // CreateWindowExW then gives null.
        return w->OnCreate(hwnd, wParam, lParam);
    }

    auto* w = reinterpret_cast<CQorWindow*>(GetWindowLongW(hwnd, GWL_USERDATA));
    // Messages that come before the object is stored (WM_NCCREATE) or after m_hwnd was cleared
    // (WM_NCDESTROY) bypass the object.
    if (!w || w->m_hwnd != hwnd) return DefWindowProcW(hwnd, msg, wParam, lParam);

    if (msg >= WM_USER) return Answer(w, w->OnUserMessage(hwnd, msg, wParam, lParam), hwnd, msg, wParam, lParam);

    // Worked out for every message but read only by the three pen cases: lParam 0x00F00078 gives x
    // = 120 and y = 240.
    CQorWindow::Position pos{LOWORD(lParam), HIWORD(lParam)};
    LRESULT r;
    switch (msg) {
    case WM_PAINT: r = w->OnPaint(hwnd, wParam, lParam); break;
    case WM_SETTINGCHANGE: r = w->OnSettingChange(hwnd, wParam, lParam); break;
    case WM_SIZE: r = w->OnSize(hwnd, wParam, lParam); break;
    case WM_NOTIFY: r = w->OnNotify(hwnd, wParam, lParam); break;
    case WM_DRAWITEM: r = w->OnDrawItem(hwnd, wParam, lParam); break;
    case WM_MEASUREITEM: r = w->OnMeasureItem(hwnd, wParam, lParam); break;
    case WM_CHAR: r = w->OnChar(hwnd, wParam, lParam); break;
    case WM_KEYDOWN: r = w->OnKeyDown(hwnd, wParam, lParam); break;
    case WM_KEYUP: r = w->OnKeyUp(hwnd, wParam, lParam); break;
    case WM_ERASEBKGND: r = w->OnEraseBkgnd(hwnd, wParam, lParam); break;
    case WM_LBUTTONUP: r = w->OnLButtonUp(hwnd, &pos); break;
    case WM_LBUTTONDOWN: r = w->OnLButtonDown(hwnd, &pos); break;
    case WM_MOUSEMOVE: r = w->OnMouseMove(hwnd, &pos); break;
    case WM_TIMER: r = w->OnTimer(hwnd, wParam, lParam); break;
    case WM_DESTROY:
        r = w->OnDestroy(hwnd, wParam, lParam);
        // The object forgets the window whatever the operation did.
        w->m_hwnd = nullptr;
        break;
    case WM_COMMAND: r = w->OnCommand(hwnd, wParam, lParam); break;
    case WM_ACTIVATE: r = w->OnActivate(hwnd, wParam, lParam); break;
    case WM_HOTKEY: r = w->OnHotKey(hwnd, wParam, lParam); break;
    case WM_HSCROLL: r = w->OnHScroll(hwnd, wParam, lParam); break;
    case WM_VSCROLL: r = w->OnVScroll(hwnd, wParam, lParam); break;
    case WM_KILLFOCUS: r = w->OnKillFocus(hwnd, wParam, lParam); break;
    case WM_SETFOCUS: r = w->OnSetFocus(hwnd, wParam, lParam); break;
    // One below WM_USER, so the test above the switch does not send it to OnUserMessage.
    case 0x03FF: r = w->OnMessage3FF(hwnd, wParam, lParam); break;
    case WM_SYSCOLORCHANGE: r = w->OnSysColorChange(hwnd, wParam, lParam); break;
    case WM_CTLCOLORSTATIC: r = w->OnCtlColorStatic(hwnd, wParam, lParam); break;
    case WM_CTLCOLORBTN: r = w->OnCtlColorBtn(hwnd, wParam, lParam); break;
    case WM_COPYDATA: r = w->OnCopyData(hwnd, wParam, lParam); break;
    case WM_HELP: r = w->OnHelp(hwnd, wParam, lParam); break;
    case WM_ENTERMENULOOP: r = w->OnEnterMenuLoop(hwnd, wParam, lParam); break;
    case WM_EXITMENULOOP: r = w->OnExitMenuLoop(hwnd, wParam, lParam); break;
    case WM_CAPTURECHANGED: r = w->OnCaptureChanged(hwnd, wParam, lParam); break;
    case WM_CLOSE:
    case WM_QUIT: r = w->OnClose(hwnd, wParam, lParam); break;
    default: return w->DefaultProc(hwnd, msg, wParam, lParam);
    }
    return Answer(w, r, hwnd, msg, wParam, lParam);
}

INT_PTR CALLBACK QorDialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return INT_PTR(QorWindowProc(hwnd, msg, wParam, lParam));
}

HRESULT QorEndDialog(HWND hwnd, int code)
{
    EndDialog(hwnd, code);
    return S_OK;
}

// The text helper is borrowed and may be null; Create then fails. Since the destructor still frees
// the class name through it, the object must be gone before CQorStrings::ReleaseInstance.
CQorWindow::CQorWindow()
    : m_strings(CQorStrings::Instance()), m_hwnd(nullptr), m_module(nullptr), m_paintEnabled(1), m_created(0),
      m_atom(0), m_className(nullptr)
{
}

CQorWindow::~CQorWindow() { Destroy(); }

LRESULT CQorWindow::OnPaint(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    // Leaving before BeginPaint keeps the update region invalid, so that the default processing
    // can validate it.
    if (!m_paintEnabled) return -1;
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT client{0, 0, 0, 0};
    GetClientRect(hwnd, &client);
    // EndPaint follows whatever OnDraw answers. On -1 the default processing runs afterwards, with
    // the region already validated.
    LRESULT r = OnDraw(hwnd, dc, &client);
    EndPaint(hwnd, &ps);
    return r;
}

LRESULT CQorWindow::OnDraw(HWND hwnd, HDC dc, const RECT* client) { return QorUnhandledDefault(); }
LRESULT CQorWindow::OnSettingChange(HWND, WPARAM, LPARAM) { return QorUnhandledDefault(); }
LRESULT CQorWindow::OnSize(HWND, WPARAM, LPARAM) { return QorUnhandledDefault(); }
LRESULT CQorWindow::OnNotify(HWND, WPARAM, LPARAM) { return QorUnhandledDefault(); }
LRESULT CQorWindow::OnDrawItem(HWND, WPARAM, LPARAM) { return QorUnhandledDefault(); }
LRESULT CQorWindow::OnMeasureItem(HWND, WPARAM, LPARAM) { return QorUnhandledDefault(); }
LRESULT CQorWindow::OnChar(HWND, WPARAM, LPARAM) { return QorUnhandledDefault(); }
LRESULT CQorWindow::OnKeyDown(HWND, WPARAM, LPARAM) { return QorUnhandledDefault(); }
LRESULT CQorWindow::OnKeyUp(HWND, WPARAM, LPARAM) { return QorUnhandledDefault(); }
LRESULT CQorWindow::OnEraseBkgnd(HWND, WPARAM, LPARAM) { return QorUnhandledDefault(); }
LRESULT CQorWindow::OnUserMessage(HWND, UINT, WPARAM, LPARAM) { return QorUnhandledDefault(); }
// Answers 1 rather than -1, because -1 would stop the window from being made.
LRESULT CQorWindow::OnCreate(HWND, WPARAM, LPARAM) { return QorHandledDefault(); }
LRESULT CQorWindow::OnLButtonUp(HWND, const Position*) { return QorUnhandledDefault(); }
LRESULT CQorWindow::OnLButtonDown(HWND, const Position*) { return QorUnhandledDefault(); }
LRESULT CQorWindow::OnMouseMove(HWND, const Position*) { return QorUnhandledDefault(); }
LRESULT CQorWindow::OnTimer(HWND, WPARAM, LPARAM) { return QorUnhandledDefault(); }

LRESULT CQorWindow::OnDestroy(HWND, WPARAM, LPARAM)
{
    m_hwnd = nullptr;
    return 1;
}

LRESULT CQorWindow::OnCommand(HWND, WPARAM, LPARAM) { return QorUnhandledDefault(); }
LRESULT CQorWindow::OnActivate(HWND, WPARAM, LPARAM) { return QorUnhandledDefault(); }

LRESULT CQorWindow::DefaultProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

LRESULT CQorWindow::OnHotKey(HWND, WPARAM, LPARAM) { return QorUnhandledDefault(); }
LRESULT CQorWindow::OnReserved(HWND, WPARAM, LPARAM) { return QorUnhandledDefault(); }
LRESULT CQorWindow::OnHScroll(HWND, WPARAM, LPARAM) { return QorUnhandledDefault(); }
LRESULT CQorWindow::OnVScroll(HWND, WPARAM, LPARAM) { return QorUnhandledDefault(); }
LRESULT CQorWindow::OnKillFocus(HWND, WPARAM, LPARAM) { return QorUnhandledDefault(); }
LRESULT CQorWindow::OnSetFocus(HWND, WPARAM, LPARAM) { return QorUnhandledDefault(); }
LRESULT CQorWindow::OnMessage3FF(HWND, WPARAM, LPARAM) { return QorUnhandledDefault(); }
LRESULT CQorWindow::OnSysColorChange(HWND, WPARAM, LPARAM) { return QorUnhandledDefault(); }
LRESULT CQorWindow::OnCtlColorStatic(HWND, WPARAM, LPARAM) { return QorUnhandledDefault(); }
LRESULT CQorWindow::OnCtlColorBtn(HWND, WPARAM, LPARAM) { return QorUnhandledDefault(); }
LRESULT CQorWindow::OnCopyData(HWND, WPARAM, LPARAM) { return QorUnhandledDefault(); }
LRESULT CQorWindow::OnHelp(HWND, WPARAM, LPARAM) { return QorUnhandledDefault(); }
LRESULT CQorWindow::OnEnterMenuLoop(HWND, WPARAM, LPARAM) { return QorUnhandledDefault(); }
LRESULT CQorWindow::OnExitMenuLoop(HWND, WPARAM, LPARAM) { return QorUnhandledDefault(); }
LRESULT CQorWindow::OnCaptureChanged(HWND, WPARAM, LPARAM) { return QorUnhandledDefault(); }

// The answer 1 keeps DefWindowProcW from destroying the window on WM_CLOSE. A created window
// therefore stays until Destroy, while the quit message ends the thread's loop; a dialog ends with
// code 0.
LRESULT CQorWindow::OnClose(HWND hwnd, WPARAM, LPARAM)
{
    if (m_created)
        PostQuitMessage(0);
    else
        EndDialog(hwnd, 0);
    return 1;
}

bool CQorWindow::Create(const WCHAR* title, HWND parent, HINSTANCE module, const WCHAR* className, int x, int y,
                        int width, int height, DWORD exStyle, DWORD style)
{
    // Must come before the fields change: Destroy reads the old m_created to choose how to end the
    // window, and the old module and class name to unregister the class.
    Destroy();
    m_module = module;
    m_created = 1;
    const WCHAR* name = className && className[0] ? className : kDefaultClass;
    m_className = m_strings ? m_strings->Duplicate(name) : nullptr;
    if (!m_className) return false;

    // One window per class and title on the device.
    if (ActivateExisting(title)) return false;

    // A failed registration gives atom 0, with which CreateWindowExW fails too, so the one test of
    // hwnd covers both. If only the window fails, m_atom stays set and the next Destroy
    // unregisters the class.
    m_atom = RegisterWindowClass();
    HWND hwnd =
        CreateWindowExW(exStyle, MAKEINTATOM(m_atom), title, style, x, y, width, height, parent, nullptr, module, this);
    if (!hwnd) return false;
    m_hwnd = hwnd;
    return true;
}

INT_PTR CQorWindow::DoModal(HWND parent, HINSTANCE module, UINT dialogId)
{
    if (m_hwnd) {
        ActivateExisting(nullptr);
        return 1;
    }
    Destroy();
    m_created = 0;
    m_module = module;
    // A resource that is not found leaves templ null, and the dialog call then fails without
    // showing anything. Otherwise the call returns only after EndDialog, so this object must live
    // until then.
    HRSRC res = FindResourceW(module, MAKEINTRESOURCEW(dialogId), RT_DIALOG);
    HGLOBAL data = res ? LoadResource(module, res) : nullptr;
    auto* templ = data ? static_cast<LPCDLGTEMPLATEW>(LockResource(data)) : nullptr;
    return DialogBoxIndirectParamW(module, templ, parent, QorDialogProc, reinterpret_cast<LPARAM>(this));
}

void CQorWindow::Close(int code)
{
    if (!m_hwnd || !IsWindow(m_hwnd)) return;
    // Kept in a local because a message dispatched below may destroy the window and clear m_hwnd.
    HWND hwnd = m_hwnd;
    MSG msg;
    while (PeekMessageW(&msg, hwnd, 0, 0, PM_REMOVE)) {
        // PM_REMOVE has already taken the quit message from the queue, so it must be posted again
        // for the outer loop to see it.
        if (msg.message == WM_QUIT) {
            // A quit posted to the window ends the program's loop as it would have.
            PostQuitMessage(int(msg.wParam));
            break;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    if (m_created)
        PostQuitMessage(code);
    else
        EndDialog(hwnd, code);
}

bool CQorWindow::Destroy()
{
    if (m_hwnd && IsWindow(m_hwnd)) {
        HWND hwnd = m_hwnd;
        // Cleared first, so that the messages DestroyWindow sends go to default processing and not
        // to this object, which may be in its destructor. OnDestroy is therefore not called on
        // this path.
        m_hwnd = nullptr;
        if (m_created)
            DestroyWindow(hwnd);
        else
            EndDialog(hwnd, 1);
    }
    // Follows the window's destruction, since a class cannot be unregistered while a window of it
    // exists, and precedes the release of the name it needs. Zeroing m_atom keeps a second call
    // from unregistering again.
    if (m_atom && m_className && m_className[0]) {
        UnregisterClassW(m_className, m_module);
        m_atom = 0;
    }
    if (m_strings) m_strings->Free(&m_className);
    m_className = nullptr;
    return true;
}

bool CQorWindow::ActivateExisting(const WCHAR* title)
{
    HWND target = m_hwnd;
    // Without a window of its own the object needs both a title and a class name to search; Create
    // calls this in that state, so an untitled window is never matched to an existing one.
    if (!target && title && title[0] && m_className) target = FindWindowW(m_className, title);
    if (!target) return false;
    // The low bit set in the handle asks for the owned pop-ups as well: 0x12340 is passed as
    // 0x12341.
    return SetForegroundWindow(reinterpret_cast<HWND>(reinterpret_cast<UINT_PTR>(target) | 1)) != FALSE;
}

ATOM CQorWindow::RegisterWindowClass()
{
    // Fields left zero give the class no background brush, so default processing erases nothing
    // and the window's own drawing must cover the client area. m_module and m_className must be
    // set before the call.
    WNDCLASSW wc{};
    wc.style = CS_VREDRAW | CS_HREDRAW | CS_NOCLOSE;
    wc.lpfnWndProc = QorWindowProc;
    wc.cbClsExtra = 0;
    wc.cbWndExtra = 0;
    wc.hInstance = m_module;
    wc.lpszClassName = m_className;
    return ATOM(RegisterClassW(&wc) & 0xFFFF);
}
