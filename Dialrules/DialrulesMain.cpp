// Dialrules, the settings program of the suite's call manager.
#include <windows.h>

#include "DlgPhoneOptions.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int show)
{
    return DialrulesRun(instance);
}
