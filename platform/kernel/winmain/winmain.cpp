// The host entry point of every device program: set up the process, then WinMain.
#include <cstdio>
#include <string>

#include "plat/device.h"
#include "plat/process.h"
#include "windows.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR command_line, int show);

int main(int argc, char** argv)
{
    plat::InitProcess(argc, argv);
    std::string error;
    if (!plat::EnsureDevice(&error)) {
        std::fprintf(stderr, "%s: %s\n", plat::ProgramName().c_str(), error.c_str());
        return 1;
    }
    return WinMain(GetModuleHandleW(nullptr), nullptr, GetCommandLineW(), 5 /* SW_SHOW */);
}
