#include "help_pages.h"

#include <windows.h>

#include "plat/text.h"

namespace peghelp {

bool InstallHelpPages(std::string* error)
{
    for (size_t i = 0; i < kHelpPages_count; ++i) {
        const EmbeddedFile& page = kHelpPages[i];
        std::u16string path = u"\\windows\\" + plat::Utf8ToWide(page.name);
        std::u16string temp = path + u".new";
        HANDLE f = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD written = 0;
        bool ok = f != INVALID_HANDLE_VALUE && WriteFile(f, page.bytes, DWORD(page.size), &written, nullptr) &&
                  written == page.size;
        if (f != INVALID_HANDLE_VALUE) ok = CloseHandle(f) && ok;
        // The page is replaced only once its new copy is whole.
        if (ok) ok = MoveFileW(temp.c_str(), path.c_str()) || DeleteAndRenameFile(path.c_str(), temp.c_str());
        if (!ok) {
            DeleteFileW(temp.c_str());
            if (error) *error = std::string("cannot write the help page ") + page.name;
            return false;
        }
    }
    return true;
}

}  // namespace peghelp
