// Capture of the phone's hardware keys for the main window: system hot keys on the window (the
// mode Contacts uses, with only the TALK key), or a low-level keyboard hook that forwards the
// keys to the window while it is visible.
#pragma once

#include <windows.h>

enum HardwareKeyMode {
    HWKEYS_HOOK = 0,
    HWKEYS_NONE = 1,
    HWKEYS_HOTKEYS = 2,
};

enum HardwareKeyFlags {
    HWKEY_TALK = 1,        // VK_F3
    HWKEY_END = 2,         // VK_F4
    HWKEY_LEFT_SOFT = 4,   // VK_F1
    HWKEY_RIGHT_SOFT = 8,  // VK_F2
};

// The hot-key modifiers the phone's keys are registered with.
#define HWKEYS_MODIFIERS 0x2001
// Hot-key ids: TALK 7, END 8, left soft key 9, right soft key 10.
#define HWKEYS_FIRST_ID 7

class CHardwareKeys {
public:
    // The process-wide object, made on first use; null when it cannot be allocated.
    static CHardwareKeys* Instance();
    // Uninstalls and frees the object.
    static void Destroy();

    // Captures the keys of `flags` for `window` in `mode`. 1; 0 when the hook cannot be set.
    int Install(HWND window, HINSTANCE module, UINT flags, int mode);
    // Registers the key of the hot-key message again (whatever the flags); 1, or -1 for another
    // key or another mode.
    LRESULT OnHotKey(HWND window, WPARAM wParam, LPARAM lParam);
    // Removes the hook; registered hot keys stay.
    void Uninstall();

    static LRESULT CALLBACK KeyboardHookProc(int code, WPARAM message, LPARAM data);

    // The hot-key id of a phone key, 0 for other keys.
    static int HotKeyId(UINT vk);

    HHOOK m_hook = nullptr;
    int m_mode = HWKEYS_NONE;
    HWND m_window = nullptr;
    UINT m_flags = 0;
    DWORD m_installTick = 0;
};
