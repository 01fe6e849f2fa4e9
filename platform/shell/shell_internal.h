// Registry writes of the shell library's device defaults.
#pragma once

#include <string>

#include "windows.h"

namespace plat::shell {

// Creates the key when needed; with only_if_missing an existing value is left as it is.
LONG WriteValue(HKEY root, LPCWSTR path, LPCWSTR name, DWORD type, const void* data, DWORD size, bool only_if_missing);
LONG WriteDword(HKEY root, LPCWSTR path, LPCWSTR name, DWORD v, bool only_if_missing);
LONG WriteText(HKEY root, LPCWSTR path, LPCWSTR name, const std::u16string& text, bool only_if_missing);

}  // namespace plat::shell
