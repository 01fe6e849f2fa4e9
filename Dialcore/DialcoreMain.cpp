// Dialcore, the suite's call manager: a hidden server that screens incoming calls.
#include <windows.h>

#include "DialcoreWnd.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int show)
{
    return DialcoreRun(instance);
}
