// The options block as the tests build it by hand: eight (or fewer) little-endian DWORDs.
#pragma once

#include <windows.h>

#include <vector>

namespace contactstest {

inline std::vector<BYTE> Block(const std::vector<DWORD>& fields)
{
    std::vector<BYTE> bytes;
    for (DWORD f : fields)
        for (int i = 0; i < 4; ++i) bytes.push_back(BYTE(f >> (8 * i)));
    return bytes;
}

}  // namespace contactstest
