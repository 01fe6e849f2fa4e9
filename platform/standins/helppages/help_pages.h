// The help pages of the suite's programs, carried by the device tool, which puts them into the
// device's help folder (\windows) where the help viewer finds them.
#pragma once

#include <cstddef>
#include <string>

struct EmbeddedFile {
    const char* name;
    const unsigned char* bytes;
    size_t size;
};
extern const EmbeddedFile kHelpPages[];
extern const size_t kHelpPages_count;

namespace peghelp {

// Writes every page into \windows (a page already there is replaced: the pages are the
// device's own). False with a message when one cannot be written.
bool InstallHelpPages(std::string* error);

}  // namespace peghelp
