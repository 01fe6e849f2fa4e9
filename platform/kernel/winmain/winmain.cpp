// The host entry point of every device program: set up the process, then WinMain.
#include "plat/process.h"
#include "windows.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR command_line, int show);

int main(int argc, char** argv)
{
    plat::InitProcess(argc, argv);
    return WinMain(GetModuleHandleW(nullptr), nullptr, GetCommandLineW(), 5 /* SW_SHOW */);
}
