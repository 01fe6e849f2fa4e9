// Registry values in tests, written and read through the platform's registry calls as programs
// do. The key is a path below `root` (HKEY_CURRENT_USER unless given).
#pragma once

#include <windows.h>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace plat::testing {

// Creates the key when needed; false when the value could not be stored.
bool SetRegistryText(const WCHAR* key, const WCHAR* name, const std::u16string& text, HKEY root = HKEY_CURRENT_USER);
bool SetRegistryDword(const WCHAR* key, const WCHAR* name, DWORD value, HKEY root = HKEY_CURRENT_USER);
// False when there was no such value.
bool DeleteRegistryValue(const WCHAR* key, const WCHAR* name, HKEY root = HKEY_CURRENT_USER);

// A string value up to its terminator; `missing` when the key or the value is absent.
std::u16string RegistryText(const WCHAR* key, const WCHAR* name, HKEY root = HKEY_CURRENT_USER,
                            const std::u16string& missing = u"(missing)");
// A DWORD value; `fallback` when the key or the value is absent or not a DWORD.
DWORD RegistryDword(const WCHAR* key, const WCHAR* name, DWORD fallback = 0xDEADBEEF, HKEY root = HKEY_CURRENT_USER);
bool RegistryKeyExists(const WCHAR* key, HKEY root = HKEY_CURRENT_USER);

// A value as stored: its type and bytes.
struct RegistryData {
    DWORD type = REG_NONE;
    std::vector<BYTE> bytes;
    bool operator==(const RegistryData&) const = default;
};
// A text with its terminator, as a value of that type.
RegistryData TextData(const std::u16string& text, DWORD type = REG_SZ);
// Stores the value with its own type and bytes; false when it could not be stored.
bool SetRegistryData(const WCHAR* key, const WCHAR* name, const RegistryData& data, HKEY root = HKEY_CURRENT_USER);
// The value as stored, whatever its type and size; nullopt when the key or the value is absent.
std::optional<RegistryData> RegistryValue(const WCHAR* key, const WCHAR* name, HKEY root = HKEY_CURRENT_USER);

// Every value of a key: name -> (type, bytes); empty when the key is absent.
using RegistrySnapshot = std::map<std::u16string, std::pair<DWORD, std::vector<BYTE>>>;
RegistrySnapshot RegistryValues(const WCHAR* key, HKEY root = HKEY_CURRENT_USER);

}  // namespace plat::testing
