// The home screen's settings, the help pages of the suite's programs and a few pictures for
// the picture picker, on a new device.
#include <string>
#include <vector>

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

CreateStepRegistrar home({"home screen", [](std::string* error) { return plat::today::EnsureDefaults(error); }});
CreateStepRegistrar help({"help pages", [](std::string* error) { return peghelp::InstallHelpPages(error); }});
CreateStepRegistrar pictures({"pictures", SeedPictures});

}  // namespace
}  // namespace devicetool
