// Registry values as the tests see them: a value's type and bytes, read, written and built from
// a text.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace contactstest {

struct Value {
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
    bool operator==(const Value&) const = default;
};

// A text with its terminator, REG_SZ unless another text type is given.
inline Value TextValue(const std::u16string& text, DWORD type = REG_SZ)
{
    const BYTE* p = reinterpret_cast<const BYTE*>(text.c_str());
    return Value{type, std::vector<BYTE>(p, p + (text.size() + 1) * sizeof(char16_t))};
}

// nullopt when the key or the value is missing.
inline std::optional<Value> ReadValue(HKEY root, const WCHAR* path, const WCHAR* name)
{
    HKEY key;
    if (RegOpenKeyExW(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
    Value v;
    DWORD size = 0;
    std::optional<Value> out;
    if (RegQueryValueExW(key, name, nullptr, &v.type, nullptr, &size) == ERROR_SUCCESS) {
        v.data.resize(size);
        RegQueryValueExW(key, name, nullptr, &v.type, v.data.data(), &size);
        out = v;
    }
    RegCloseKey(key);
    return out;
}

// Writes the value, making the key when missing; false when either fails.
inline bool WriteValue(HKEY root, const WCHAR* path, const WCHAR* name, const Value& v)
{
    HKEY key;
    if (RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    const bool written = RegSetValueExW(key, name, 0, v.type, v.data.data(), DWORD(v.data.size())) == ERROR_SUCCESS;
    RegCloseKey(key);
    return written;
}

// The options block built by hand: eight (or fewer) little-endian DWORDs.
inline std::vector<BYTE> Block(const std::vector<DWORD>& fields)
{
    std::vector<BYTE> bytes;
    for (DWORD f : fields)
        for (int i = 0; i < 4; ++i) bytes.push_back(BYTE(f >> (8 * i)));
    return bytes;
}

}  // namespace contactstest
