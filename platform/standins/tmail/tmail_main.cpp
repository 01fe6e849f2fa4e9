// tmail: the device's message composer. Started with -service "SMS" -to "NUMBER" (or
// "ActiveSync" and an address), and optionally -body "TEXT", it shows the recipient and the
// text for editing; Send stores the message and sends it, Cancel leaves without sending.
#include <windows.h>

#include "composer.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPWSTR command_line, int)
{
    tmail::Request request;
    std::u16string error;
    if (!tmail::ParseCommandLine(command_line ? command_line : u"", &request, &error)) {
        request = tmail::Request();
        error = u"The command line could not be read: " + error;
    }
    tmail::ComposerScreen screen(request, error);
    if (!screen.Create()) return 1;
    return screen.Run() == IDOK ? 0 : 1;
}
