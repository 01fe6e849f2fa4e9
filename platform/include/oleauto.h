// Automation types: BSTR, DATE, VARIANT_BOOL.
#pragma once

#include <cstdlib>
#include <cstring>

#include "objbase.h"

typedef WCHAR OLECHAR;
typedef OLECHAR* LPOLESTR;
typedef const OLECHAR* LPCOLESTR;
typedef OLECHAR* BSTR;
typedef BSTR* LPBSTR;
typedef double DATE;
typedef int16_t VARIANT_BOOL;
// Minus one, all bits set, so it differs from TRUE (1); compare with VARIANT_FALSE to test for
// truth.
#define VARIANT_TRUE ((VARIANT_BOOL)-1)
#define VARIANT_FALSE ((VARIANT_BOOL)0)

// A BSTR is preceded by its byte length (32 bits) and followed by a terminator.
inline BSTR SysAllocStringLen(const OLECHAR* text, UINT chars)
{
    // Keeps the byte count within the 32-bit prefix even for 4-byte characters: 0x3FFFFFF0 * 4 is
    // 0xFFFFFFC0.
    if (chars > 0x3FFFFFF0u) return nullptr;
    auto* block = static_cast<uint8_t*>(std::malloc(sizeof(uint32_t) + (size_t(chars) + 1) * sizeof(OLECHAR)));
    if (!block) return nullptr;
    uint32_t bytes = chars * sizeof(OLECHAR);
    std::memcpy(block, &bytes, sizeof bytes);
    // Callers get a pointer 4 bytes into the block, so only SysFreeString, which steps back, can
    // free it.
    auto* out = reinterpret_cast<OLECHAR*>(block + sizeof(uint32_t));
    if (text)
        std::memcpy(out, text, bytes);
    else
        std::memset(out, 0, bytes);
    out[chars] = 0;
    return out;
}

inline BSTR SysAllocString(const OLECHAR* text)
{
    // Null stays null, while an empty text yields an allocated string of length 0.
    if (!text) return nullptr;
    UINT n = 0;
    while (text[n]) ++n;
    return SysAllocStringLen(text, n);
}

inline UINT SysStringLen(BSTR s)
{
    if (!s) return 0;
    uint32_t bytes;
    // The length comes from the prefix, so embedded zeros count and the terminator does not.
    std::memcpy(&bytes, reinterpret_cast<uint8_t*>(s) - sizeof(uint32_t), sizeof bytes);
    return bytes / sizeof(OLECHAR);
}

inline UINT SysStringByteLen(BSTR s) { return SysStringLen(s) * sizeof(OLECHAR); }

inline void SysFreeString(BSTR s)
{
    if (s) std::free(reinterpret_cast<uint8_t*>(s) - sizeof(uint32_t));
}
