// Platform-internal: text conversions between the device's UTF-16 and the host.
#pragma once

#include <string>

#include "../windef.h"

namespace plat {

// Windows-1252, the device's ANSI code page. WideToCp1252 writes '?' and answers false for a
// character the code page cannot hold.
char16_t Cp1252ToWide(unsigned char b);
bool WideToCp1252(char16_t c, char* out);

// UTF-8 (host names, terminal) <-> UTF-16. Broken sequences and lone surrogates become U+FFFD.
std::u16string Utf8ToWide(const std::string& s);
std::u16string Utf8ToWide(const char* s, size_t n);
std::string WideToUtf8(const char16_t* s, size_t n);
std::string WideToUtf8(const char16_t* s);

}  // namespace plat
