// Starting a device program through the shell.
#include "shellapi.h"
#include "windows.h"

BOOL ShellExecuteEx(SHELLEXECUTEINFO* info)
{
    if (!info || info->cbSize != sizeof(SHELLEXECUTEINFO) || !info->lpFile || !*info->lpFile) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Cleared before the later checks, so a refusal or a failed start leaves no old handle for the
    // caller to close.
    info->hProcess = nullptr;
    if (info->lpVerb && *info->lpVerb && _wcsicmp(info->lpVerb, u"open") != 0) {
        info->hInstApp = reinterpret_cast<HINSTANCE>(intptr_t(SE_ERR_NOASSOC));
        SetLastError(ERROR_NO_ASSOCIATION);
        return FALSE;
    }
    // Documents have no programs on this device: only a program is started.
    const WCHAR* dot = wcsrchr(info->lpFile, u'.');
    const WCHAR* slash = wcsrchr(info->lpFile, u'\\');
    // A dot counts as an extension only after the last backslash: \My.App\tool has none and goes
    // on to CreateProcessW, while \notes.txt is refused.
    if (dot && (!slash || dot > slash) && _wcsicmp(dot, u".exe") != 0) {
        info->hInstApp = reinterpret_cast<HINSTANCE>(intptr_t(SE_ERR_NOASSOC));
        SetLastError(ERROR_NO_ASSOCIATION);
        return FALSE;
    }
    std::u16string params = info->lpParameters ? info->lpParameters : u"";
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(info->lpFile, params.empty() ? nullptr : params.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, nullptr, &pi)) {
        info->hInstApp = reinterpret_cast<HINSTANCE>(intptr_t(SE_ERR_FNF));
        return FALSE;
    }
    CloseHandle(pi.hThread);
    // With this flag the caller takes over the process handle and must close it; otherwise it is
    // closed here and the program runs on.
    if (info->fMask & SEE_MASK_NOCLOSEPROCESS)
        info->hProcess = pi.hProcess;
    else
        CloseHandle(pi.hProcess);
    // By the Win32 convention a value above 32 means success.
    info->hInstApp = reinterpret_cast<HINSTANCE>(intptr_t(33));
    return TRUE;
}
