// A device program for the tests: writes what WinMain received into the device's file system.
#include "windows.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR command_line, int show)
{
    OutputDebugStringW(u"probe started");
    FILE* f = _wfopen(u"\\Windows\\probe.txt", u"wb");
    if (!f) return 1;
    WCHAR name[MAX_PATH];
    GetModuleFileNameW(nullptr, name, MAX_PATH);
    WCHAR line[512];
    _snwprintf(line, 512, u"%s|%s|%d|%d", name, command_line, instance == GetModuleHandleW(nullptr),
               previous == nullptr);
    fputws(line, f);
    fclose(f);
    return 5;
}
