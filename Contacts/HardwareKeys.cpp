/*
 * Captures the phone's keys for one window, in one of two ways. In hot-key mode Install registers
 * the table's keys and OnHotKey registers a key again when its message arrives; in hook mode
 * KeyboardHookProc sends the keys to the window and swallows them. Both work on the single object
 * behind g_keys, which the hook procedure reads because it is handed no context of its own.
 */
#include "HardwareKeys.h"

#include <new>

namespace {

CHardwareKeys* g_keys = nullptr;

struct KeyRow {
    UINT flag;
    UINT vk;
};

// In registration order; the id is HWKEYS_FIRST_ID plus the row.
const KeyRow kKeys[] = {
    {HWKEY_TALK, VK_F3},
    {HWKEY_END, VK_F4},
    {HWKEY_LEFT_SOFT, VK_F1},
    {HWKEY_RIGHT_SOFT, VK_F2},
};

// Keys reach the window through the hook only after this grace time from the install.
constexpr DWORD kHookGraceMs = 3000;

}  // namespace

CHardwareKeys* CHardwareKeys::Instance()
{
    if (!g_keys) g_keys = new (std::nothrow) CHardwareKeys();
    return g_keys;
}

void CHardwareKeys::Destroy()
{
    if (!g_keys) return;
    g_keys->Uninstall();
    delete g_keys;
    g_keys = nullptr;
}

// The table row sets the id: VK_F4 is row 1, so 7 + 1 = 8. Ids start at 7, which leaves 0 free for
// a key that is not in the table.
int CHardwareKeys::HotKeyId(UINT vk)
{
    for (int i = 0; i < int(ARRAYSIZE(kKeys)); ++i)
        if (kKeys[i].vk == vk) return HWKEYS_FIRST_ID + i;
    return 0;
}

int CHardwareKeys::Install(HWND window, HINSTANCE module, UINT flags, int mode)
{
    m_window = window;
    m_flags = flags;
    // Takes off an earlier hook first; setting m_hook over it would lose the handle needed to
    // remove it.
    Uninstall();
    m_mode = mode;
    m_installTick = GetTickCount();
    if (mode == HWKEYS_HOOK) {
        m_hook = SetWindowsHookExW(WH_KEYBOARD_LL, KeyboardHookProc, module, 0);
        return m_hook ? 1 : 0;
    }
    if (mode == HWKEYS_HOTKEYS)
        for (int i = 0; i < int(ARRAYSIZE(kKeys)); ++i)
            if (flags & kKeys[i].flag) RegisterHotKey(window, HWKEYS_FIRST_ID + i, HWKEYS_MODIFIERS, kKeys[i].vk);
    return 1;
}

LRESULT CHardwareKeys::OnHotKey(HWND window, WPARAM wParam, LPARAM lParam)
{
    // WM_HOTKEY carries the virtual key in the high word of lParam and the modifiers in the low
    // word.
    const UINT vk = HIWORD(lParam);
    const int id = HotKeyId(vk);
    if (m_mode != HWKEYS_HOTKEYS || !id) return -1;
    RegisterHotKey(window, id, HWKEYS_MODIFIERS, vk);
    return 1;
}

void CHardwareKeys::Uninstall()
{
    if (m_hook) UnhookWindowsHookEx(m_hook);
    m_hook = nullptr;
}

// Returning 1 keeps a forwarded key from the rest of the system; a key not taken goes on through
// CallNextHookEx.
LRESULT CALLBACK CHardwareKeys::KeyboardHookProc(int code, WPARAM message, LPARAM data)
{
    CHardwareKeys* keys = g_keys;
    if (!keys) return CallNextHookEx(nullptr, code, message, data);
    const auto* key = reinterpret_cast<const KBDLLHOOKSTRUCT*>(data);
    if (code == HC_ACTION && key && (message == WM_KEYDOWN || message == WM_KEYUP) && keys->m_window && keys->m_flags &&
        IsWindow(keys->m_window) && IsWindowVisible(keys->m_window) &&
        GetTickCount() - keys->m_installTick > kHookGraceMs) {
        const UINT flags = keys->m_flags;
        switch (key->vkCode) {
        case VK_F1:
            if (!(flags & HWKEY_LEFT_SOFT)) break;
            SendMessageW(keys->m_window, WM_KEYUP, VK_F1, 0);
            return 1;
        case VK_F2:
            if (!(flags & HWKEY_RIGHT_SOFT)) break;
            SendMessageW(keys->m_window, WM_KEYUP, VK_F2, 0);
            return 1;
        case VK_F4:
            if (!(flags & HWKEY_END)) break;
            SendMessageW(keys->m_window, WM_KEYUP, VK_F4, 0);
            return 1;
        case VK_F3:
            if (!(flags & HWKEY_TALK)) break;
            // TALK keeps its own message, so the window can tell press from release.
            SendMessageW(keys->m_window, UINT(message), VK_F3, 0);
            return 1;
        default: break;
        }
    }
    return CallNextHookEx(keys->m_hook, code, message, data);
}
