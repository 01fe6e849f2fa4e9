#include "DialcoreWnd.h"

#include "DialcoreSkin.h"

#include <regext.h>
#include <snapi.h>

#include "PoomContacts.h"
#include "QorStrings.h"
#include "RingtonePlayer.h"
#include "StateNotifications.h"
#include "resource.h"

CDialcoreWnd::CDialcoreWnd() = default;

CDialcoreWnd::~CDialcoreWnd()
{
    // Leaving must not leave the phone silent: the suite's ringing stops and the platform gets
    // its ring sound back.
    m_inCall.ShutDown();
}

LRESULT CDialcoreWnd::OnDraw(HWND hwnd, HDC dc, const RECT* client)
{
    RECT box;
    if (GetClipBox(dc, &box) == ERROR && client) box = *client;
    FillRect(dc, &box, (HBRUSH)GetStockObject(WHITE_BRUSH));
    return 1;
}

LRESULT CDialcoreWnd::OnSize(HWND hwnd, WPARAM wParam, LPARAM lParam) { return 1; }

LRESULT CDialcoreWnd::OnKeyUp(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    InvalidateRect(hwnd, nullptr, FALSE);
    return 1;
}

LRESULT CDialcoreWnd::OnEraseBkgnd(HWND hwnd, WPARAM wParam, LPARAM lParam) { return 1; }

LRESULT CDialcoreWnd::OnUserMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg >= DIALCORE_FIRST_FORWARDED && msg <= DIALCORE_LAST_FORWARDED && m_inCall.GetHwnd())
        SendMessageW(m_inCall.GetHwnd(), msg, wParam, lParam);
    return 1;
}

LRESULT CDialcoreWnd::OnCreate(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    RegisterStateNotifications(hwnd);
    // A copy that died (the device starts Dialcore again) may have left the suite's ring
    // sounding: it is stopped before anything rings.
    CRingtonePlayer(CQorStrings::Instance()).Stop();
    m_inCall.SetSkin(&m_backBuffer, &m_painter, 0, 0);
    m_inCall.LoadImages(hwnd, m_module);
    m_inCall.Create(m_module);
    // Started while a call rings: the call is taken up as if it had just come in.
    DWORD status = 0;
    if (SUCCEEDED(RegistryGetDWORD(SN_PHONE_ROOT, SN_PHONE_PATH, SN_PHONESTATUS_VALUE, &status)) &&
        (status & SN_PHONEINCOMINGCALL_BITMASK) && m_inCall.GetHwnd())
        SendMessageW(m_inCall.GetHwnd(), UWM_STATE_INCOMINGCALL, status, 0);
    return 1;
}

LRESULT CDialcoreWnd::OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == IDM_SERVER_QUIT) {
        PostQuitMessage(0);
        return 1;
    }
    return 0;
}

LRESULT CDialcoreWnd::OnMessage3FF(HWND hwnd, WPARAM wParam, LPARAM lParam) { return 1; }

LRESULT CDialcoreWnd::OnClose(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    return 1;  // Dialcore is not closed by WM_CLOSE; it ends by its quit message
}

int DialcoreRun(HINSTANCE instance)
{
    QorSetSkinProgram(&DialcoreSkin);
    HWND running = FindWindowW(u"ClassDialcore", nullptr);
    if (running) {
        if (MessageBoxW(nullptr, u"Would you like to close Quillmark Ringala?", u"Ringala", MB_YESNO) == IDYES) {
            PostMessageW(running, WM_CLOSE, 0, 0);
            PostMessageW(running, WM_QUIT, 0, 0);
        }
        return 0;
    }
    int result = 0;
    {
        CDialcoreWnd window;
        // Made hidden: a window made visible and hidden at once would still show for a moment.
        if (!window.Create(u"Dialcore", nullptr, instance, u"ClassDialcore", 0, 0, GetSystemMetrics(SM_CXSCREEN),
                           GetSystemMetrics(SM_CYSCREEN), 0, 0))
            return 0;
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        result = (int)msg.wParam;
    }
    CQorStrings::ReleaseInstance();
    CPoomContacts::Release();
    return result;
}
