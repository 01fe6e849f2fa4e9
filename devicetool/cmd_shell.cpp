// The home screen's settings, Contacts as the phone's contacts program, the help pages of the
// suite's programs and a few pictures for the picture picker, on a new device.
#include <string>
#include <vector>

#include "ShellRegistration.h"
#include "command.h"
#include "help_pages.h"
#include "pim_device.h"
#include "plat/today.h"
#include "windows.h"

namespace devicetool {
namespace {

// Sample portraits in \My Documents\My Pictures; pictures already there are left alone.
bool SeedPictures(std::string* error)
{
    CreateDirectoryW(u"\\My Documents", nullptr);
    CreateDirectoryW(u"\\My Documents\\My Pictures", nullptr);
    const char16_t* const names[] = {u"Portrait 1.png", u"Portrait 2.png", u"Portrait 3.png", u"Portrait 4.png"};
    for (int i = 0; i < 4; ++i) {
        std::u16string path = std::u16string(u"\\My Documents\\My Pictures\\") + names[i];
        if (GetFileAttributesW(path.c_str()) != 0xFFFFFFFF) continue;
        std::vector<uint8_t> png = plat::pim::SampleAvatarPng(160, 160, 2 * i + 1);
        HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD written = 0;
        bool ok = f != INVALID_HANDLE_VALUE && WriteFile(f, png.data(), DWORD(png.size()), &written, nullptr) &&
                  written == png.size();
        if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
        if (!ok) {
            DeleteFileW(path.c_str());
            if (error) *error = "cannot write the sample pictures";
            return false;
        }
    }
    return true;
}

// The suite is installed on the device: Contacts is its contacts program from the start, as
// Contacts' own registration makes it. The shell's contacts entry names it, and the platform's
// own command is kept as the backup that Contacts' Options put back when it is switched off.
bool RegisterContacts(std::string* error)
{
    CShellRegistration shell;
    if (shell.SetContactsLauncher() && shell.IsContactsLauncherSet()) return true;
    if (error) *error = "cannot make Contacts the phone's contacts program";
    return false;
}

// In this order: the registration replaces the shell's entry that the home screen's defaults
// write.
CreateStepRegistrar home({"home screen", [](std::string* error) { return plat::today::EnsureDefaults(error); }});
CreateStepRegistrar contacts({"contacts program", RegisterContacts});
CreateStepRegistrar help({"help pages", [](std::string* error) { return peghelp::InstallHelpPages(error); }});
CreateStepRegistrar pictures({"pictures", SeedPictures});

}  // namespace
}  // namespace devicetool
