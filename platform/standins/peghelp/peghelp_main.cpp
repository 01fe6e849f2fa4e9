// peghelp: the device's help viewer. Started with the name of a help file of the device's help
// folder ("contactshelp.htm"), it shows the page as scrollable text with its headings; a name
// that is not a help file's, or a file that cannot be read, gets a message instead.
#include <windows.h>

#include "help_screen.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPWSTR command_line, int)
{
    std::u16string name, error;
    peghelp::Document doc;
    if (peghelp::HelpFileName(command_line ? command_line : u"", &name, &error)) peghelp::LoadHelp(name, &doc, &error);
    peghelp::HelpScreen screen(std::move(doc), error);
    if (!screen.Create()) return 1;
    screen.Run();
    return error.empty() ? 0 : 2;
}
