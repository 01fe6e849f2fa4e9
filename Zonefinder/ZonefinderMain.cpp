// Zonefinder, the suite's area-code and country-code lookup.
#include <windows.h>

#include "DlgCodeLookup.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int show)
{
    return ZonefinderRun(instance);
}
