/*
 * Reads, writes and deletes single registry values, opening and closing the key in each call, and
 * removes whole key trees. The readers fetch into memory of their own, check the result and only
 * then write to the caller's variables. The typed setters share SetValue, which creates the key if
 * needed, stores the bytes and flushes. DeleteTree empties a key by recursion before it deletes
 * the key itself; it works under a root the caller gives, while the value functions stay under
 * HKEY_CURRENT_USER.
 */
#include "QorRegistry.h"

#include <new>

namespace {

// Deeper trees than the registry itself allows are not followed.
constexpr int kMaxDepth = 512;

HRESULT Result(LONG rc) { return rc == ERROR_SUCCESS ? S_OK : E_INVALIDARG; }

void FlushAndClose(HKEY key)
{
    RegFlushKey(key);
    RegCloseKey(key);
}

HRESULT SetValue(const WCHAR* subkey, const WCHAR* name, DWORD type, const BYTE* data, DWORD size)
{
    if (!subkey) return E_INVALIDARG;
    HKEY key = nullptr;
    DWORD disposition = 0;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, subkey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, &disposition) !=
        ERROR_SUCCESS)
        return E_INVALIDARG;
    LONG rc = RegSetValueExW(key, name, 0, type, data, size);
    FlushAndClose(key);
    return Result(rc);
}

// Returns a Win32 code. An error stops the work where it is, so subkeys already deleted stay
// deleted.
LONG DeleteTree(HKEY root, const WCHAR* subkey, int depth)
{
    if (depth > kMaxDepth) return ERROR_BADKEY;
    HKEY key = nullptr;
    LONG rc = RegOpenKeyExW(root, subkey, 0, KEY_ALL_ACCESS, &key);
    if (rc != ERROR_SUCCESS) return rc;
    for (;;) {
        WCHAR child[261];
        DWORD chars = ARRAYSIZE(child);
        // Index 0 each time: deleting a child moves the remaining ones forward, and counting up
        // would skip some of them.
        rc = RegEnumKeyExW(key, 0, child, &chars, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS) {
            // The handle is closed before the key is deleted by name through its parent, because a
            // key with an open handle goes only once that handle is closed.
            FlushAndClose(key);
            return RegDeleteKeyW(root, subkey);
        }
        if (rc != ERROR_SUCCESS) break;
        rc = DeleteTree(key, child, depth + 1);
        if (rc != ERROR_SUCCESS) break;
    }
    FlushAndClose(key);
    return rc;
}

}  // namespace

HRESULT QorRegGetString(const WCHAR* subkey, const WCHAR* name, WCHAR* buffer, DWORD* size)
{
    if (!subkey || !buffer || !size || *size < sizeof(WCHAR)) return E_INVALIDARG;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, subkey, 0, KEY_READ, &key) != ERROR_SUCCESS) return E_INVALIDARG;
    // Read into a copy first: the caller's buffer changes only when the value is usable.
    DWORD capacity = *size & ~DWORD(1);
    // The capacity is the size rounded down to whole characters, 21 bytes giving 20.
    BYTE* data = new (std::nothrow) BYTE[capacity];
    if (!data) {
        RegCloseKey(key);
        return E_OUTOFMEMORY;
    }
    DWORD type = 0, bytes = capacity;
    LONG rc = RegQueryValueExW(key, name, nullptr, &type, data, &bytes);
    RegCloseKey(key);
    HRESULT hr = E_INVALIDARG;
    if (rc == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ)) {
        DWORD chars = bytes / sizeof(WCHAR);  // an odd last byte is not a character
        // Registry text need not end in a terminator, so the scan also stops at the stored length.
        // In an 8-byte buffer "abc" fits with its terminator; four characters stored without one
        // can be read but need 10 bytes and are refused.
        const WCHAR* text = reinterpret_cast<const WCHAR*>(data);
        DWORD length = 0;
        while (length < chars && text[length]) ++length;
        // The stored text plus a terminator must fit the buffer.
        if ((length + 1) * sizeof(WCHAR) <= capacity) {
            memcpy(buffer, text, length * sizeof(WCHAR));
            buffer[length] = 0;
            *size = (length + 1) * sizeof(WCHAR);
            hr = S_OK;
        }
    }
    delete[] data;
    return hr;
}

HRESULT QorRegGetStringChars(const WCHAR* subkey, const WCHAR* name, WCHAR* buffer, DWORD chars)
{
    // Keeps the product within 31 bits, so a huge count cannot wrap to a small size.
    if (chars > 0x7FFFFFFF / sizeof(WCHAR)) return E_INVALIDARG;
    DWORD size = chars * sizeof(WCHAR);
    return QorRegGetString(subkey, name, buffer, &size);
}

HRESULT QorRegGetDword(const WCHAR* subkey, const WCHAR* name, DWORD* value)
{
    if (!subkey || !value) return E_INVALIDARG;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, subkey, 0, KEY_READ, &key) != ERROR_SUCCESS) return E_INVALIDARG;
    DWORD type = 0, read = 0, size = sizeof read;
    LONG rc = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&read), &size);
    RegCloseKey(key);
    // A text of one character plus terminator also has 4 bytes, so the type is tested besides the
    // size.
    if (rc != ERROR_SUCCESS || size != sizeof read || (type != REG_DWORD && type != REG_BINARY)) return E_INVALIDARG;
    *value = read;
    return S_OK;
}

HRESULT QorRegGetBinary(const WCHAR* subkey, const WCHAR* name, void* buffer, DWORD* size, DWORD* type)
{
    if (!subkey || !size || (!buffer && *size)) return E_INVALIDARG;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, subkey, 0, KEY_READ, &key) != ERROR_SUCCESS) return E_INVALIDARG;
    DWORD stored = 0, kind = REG_NONE;
    // The first query asks only for type and size; a value that grows before the second query
    // makes that one fail, and the call with it.
    LONG rc = RegQueryValueExW(key, name, nullptr, &kind, nullptr, &stored);
    BYTE* data = nullptr;
    if (rc == ERROR_SUCCESS && stored) {
        data = new (std::nothrow) BYTE[stored];
        DWORD read = stored;
        rc = data ? RegQueryValueExW(key, name, nullptr, &kind, data, &read) : ERROR_OUTOFMEMORY;
        if (rc == ERROR_SUCCESS) stored = read;
    }
    RegCloseKey(key);
    HRESULT hr = E_INVALIDARG;
    if (rc == ERROR_SUCCESS) {
        // With 10 bytes stored and room for 4, the first 4 are copied and *size becomes 10, which
        // tells the caller the value was cut.
        if (stored && *size) memcpy(buffer, data, stored < *size ? stored : *size);
        *size = stored;
        if (type) *type = kind;
        hr = S_OK;
    } else if (rc == ERROR_OUTOFMEMORY) {
        hr = E_OUTOFMEMORY;
    }
    delete[] data;
    return hr;
}

HRESULT QorRegDeleteValue(const WCHAR* subkey, const WCHAR* name)
{
    if (!subkey) return E_INVALIDARG;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, subkey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return E_INVALIDARG;
    LONG rc = RegDeleteValueW(key, name);
    FlushAndClose(key);
    return Result(rc);
}

HRESULT QorRegSetBinary(const WCHAR* subkey, const WCHAR* name, const void* data, DWORD size)
{
    if (!data && size) return E_INVALIDARG;
    return SetValue(subkey, name, REG_BINARY, static_cast<const BYTE*>(data), size);
}

HRESULT QorRegSetString(const WCHAR* subkey, const WCHAR* name, const WCHAR* text)
{
    if (!text) return E_INVALIDARG;
    WCHAR copy[256];
    size_t length = wcsnlen(text, ARRAYSIZE(copy));
    if (length >= ARRAYSIZE(copy)) return E_INVALIDARG;
    memcpy(copy, text, length * sizeof(WCHAR));
    copy[length] = 0;
    return SetValue(subkey, name, REG_SZ, reinterpret_cast<const BYTE*>(copy), DWORD((length + 1) * sizeof(WCHAR)));
}

HRESULT QorRegSetDword(const WCHAR* subkey, const WCHAR* name, DWORD value)
{
    return SetValue(subkey, name, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

HRESULT QorRegDeleteTree(HKEY root, const WCHAR* subkey)
{
    if (!root || !subkey || !*subkey) return E_INVALIDARG;
    // The Win32 code is passed on unwrapped. Such codes are positive, so callers must compare with
    // 0; FAILED would not notice them.
    return HRESULT(DeleteTree(root, subkey, 0));
}
