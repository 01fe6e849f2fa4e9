/*
 * Wraps the registry calls so that a test can store, read, list and delete values in one call.
 * Each function opens the key, does its work and closes the key again, so no handle outlives a
 * call. The setters share one helper that creates the key, while the readers and the deletion only
 * open it and so leave no new key behind.
 */
#include "registry_values.h"

namespace plat::testing {

namespace {

bool SetValue(HKEY root, const WCHAR* key, const WCHAR* name, DWORD type, const void* data, DWORD size)
{
    HKEY k = nullptr;
    if (RegCreateKeyExW(root, key, 0, nullptr, 0, 0, nullptr, &k, nullptr) != ERROR_SUCCESS) return false;
    const bool stored = RegSetValueExW(k, name, 0, type, static_cast<const BYTE*>(data), size) == ERROR_SUCCESS;
    RegCloseKey(k);
    return stored;
}

}  // namespace

bool SetRegistryText(const WCHAR* key, const WCHAR* name, const std::u16string& text, HKEY root)
{
    // REG_SZ data is counted in bytes and includes the terminator: "ab" is stored as (2 + 1) * 2 =
    // 6 bytes.
    return SetValue(root, key, name, REG_SZ, text.c_str(), DWORD((text.size() + 1) * sizeof(WCHAR)));
}

bool SetRegistryDword(const WCHAR* key, const WCHAR* name, DWORD value, HKEY root)
{
    return SetValue(root, key, name, REG_DWORD, &value, sizeof(value));
}

RegistryData TextData(const std::u16string& text, DWORD type)
{
    const BYTE* p = reinterpret_cast<const BYTE*>(text.c_str());
    return RegistryData{type, std::vector<BYTE>(p, p + (text.size() + 1) * sizeof(WCHAR))};
}

bool SetRegistryData(const WCHAR* key, const WCHAR* name, const RegistryData& data, HKEY root)
{
    return SetValue(root, key, name, data.type, data.bytes.data(), DWORD(data.bytes.size()));
}

std::optional<RegistryData> RegistryValue(const WCHAR* key, const WCHAR* name, HKEY root)
{
    HKEY k = nullptr;
    if (RegOpenKeyExW(root, key, 0, KEY_READ, &k) != ERROR_SUCCESS) return std::nullopt;
    RegistryData value;
    DWORD size = 0;
    std::optional<RegistryData> found;
    // The first query has no buffer and only gives the size, which the second then fetches into a
    // buffer of that length.
    if (RegQueryValueExW(k, name, nullptr, &value.type, nullptr, &size) == ERROR_SUCCESS) {
        value.bytes.resize(size);
        // An empty value has nothing to fetch, so it counts as found without a second query. If
        // the value grew between the two queries, the second fails and the result is nullopt.
        if (!size || RegQueryValueExW(k, name, nullptr, &value.type, value.bytes.data(), &size) == ERROR_SUCCESS) {
            value.bytes.resize(size);
            found = value;
        }
    }
    RegCloseKey(k);
    return found;
}

bool DeleteRegistryValue(const WCHAR* key, const WCHAR* name, HKEY root)
{
    HKEY k = nullptr;
    if (RegOpenKeyExW(root, key, 0, 0, &k) != ERROR_SUCCESS) return false;
    const bool deleted = RegDeleteValueW(k, name) == ERROR_SUCCESS;
    RegCloseKey(k);
    return deleted;
}

std::u16string RegistryText(const WCHAR* key, const WCHAR* name, HKEY root, const std::u16string& missing)
{
    HKEY k = nullptr;
    if (RegOpenKeyExW(root, key, 0, KEY_READ, &k) != ERROR_SUCCESS) return missing;
    WCHAR buffer[400] = {};
    // One character less than the buffer is offered, 798 of its 800 bytes, so the last one stays
    // zero and ends the text even when the value was stored without a terminator.
    DWORD type = 0, size = sizeof(buffer) - sizeof(WCHAR);
    const LONG rc = RegQueryValueExW(k, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(k);
    return rc == ERROR_SUCCESS ? std::u16string(buffer) : missing;
}

DWORD RegistryDword(const WCHAR* key, const WCHAR* name, DWORD fallback, HKEY root)
{
    HKEY k = nullptr;
    if (RegOpenKeyExW(root, key, 0, KEY_READ, &k) != ERROR_SUCCESS) return fallback;
    DWORD value = 0, size = sizeof(value), type = 0;
    const LONG rc = RegQueryValueExW(k, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(k);
    // The type has to be checked as well, since a binary value of four bytes would also fit and be
    // read without an error.
    return rc == ERROR_SUCCESS && type == REG_DWORD ? value : fallback;
}

bool RegistryKeyExists(const WCHAR* key, HKEY root)
{
    HKEY k = nullptr;
    if (RegOpenKeyExW(root, key, 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
    RegCloseKey(k);
    return true;
}

RegistrySnapshot RegistryValues(const WCHAR* key, HKEY root)
{
    RegistrySnapshot all;
    HKEY k = nullptr;
    if (RegOpenKeyExW(root, key, 0, KEY_READ, &k) != ERROR_SUCCESS) return all;
    for (DWORD i = 0;; ++i) {
        WCHAR name[256];
        // The call overwrites both lengths with what it used, so they are set to the full capacity
        // again on each pass.
        DWORD chars = 256, type = 0, size = 1024;
        std::vector<BYTE> data(size);
        if (RegEnumValueW(k, i, name, &chars, nullptr, &type, data.data(), &size) != ERROR_SUCCESS) break;
        // Cut to the bytes really stored, so that two snapshots compare equal when their values
        // do.
        data.resize(size);
        all[name] = {type, data};
    }
    RegCloseKey(k);
    return all;
}

}  // namespace plat::testing
