// One-call readers and writers of single values under a subkey of HKEY_CURRENT_USER.
// All answer 0 on success and E_INVALIDARG on any failure (missing key or value, wrong type or
// size, buffer too small); callers then use their defaults. Writers flush before closing.
#pragma once

#include <windows.h>

// A REG_SZ (or REG_EXPAND_SZ) value into buffer; *size is the buffer's size in bytes on entry
// and the bytes stored, terminator included, on return. The text is always terminated; the
// buffer is left as it was on failure.
HRESULT QorRegGetString(const WCHAR* subkey, const WCHAR* name, WCHAR* buffer, DWORD* size);
// The same with the buffer's size in characters.
HRESULT QorRegGetStringChars(const WCHAR* subkey, const WCHAR* name, WCHAR* buffer, DWORD chars);
// A 4-byte value (REG_DWORD, or REG_BINARY of exactly 4 bytes); *value is untouched on failure.
HRESULT QorRegGetDword(const WCHAR* subkey, const WCHAR* name, DWORD* value);
// Any value as bytes: the first *size bytes of it into buffer (which may be null with *size 0),
// then *size becomes the stored size and *type (when given) the stored type. S_OK when the value
// exists, also when it is larger than the buffer; the buffer is left as it was on failure.
HRESULT QorRegGetBinary(const WCHAR* subkey, const WCHAR* name, void* buffer, DWORD* size, DWORD* type);
HRESULT QorRegDeleteValue(const WCHAR* subkey, const WCHAR* name);
// Writers create missing keys.
HRESULT QorRegSetBinary(const WCHAR* subkey, const WCHAR* name, const void* data, DWORD size);
// Texts of at most 255 characters; longer ones are refused.
HRESULT QorRegSetString(const WCHAR* subkey, const WCHAR* name, const WCHAR* text);
HRESULT QorRegSetDword(const WCHAR* subkey, const WCHAR* name, DWORD value);
// Deletes subkey under root with everything below it, deepest first. E_INVALIDARG for a null
// root or a null or empty subkey; otherwise the system's code of the step that stopped it.
HRESULT QorRegDeleteTree(HKEY root, const WCHAR* subkey);
