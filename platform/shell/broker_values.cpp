// The broker's value reads and writes.
#include <cstring>
#include <utility>
#include <vector>

#include "plat/registry.h"
#include "regext.h"

namespace {

// Reads one value whole; a registry error code on failure.
LONG ReadValue(HKEY root, LPCWSTR subkey, LPCWSTR name, DWORD* type, std::vector<BYTE>* data)
{
    // Below a predefined root, one read of the store; an open key is read through its handle.
    plat::RegistryValue value;
    // A null subkey or value name becomes an empty string here, while the handle path below passes
    // both on as they came.
    LONG rc = plat::ReadRegistryValue(root, subkey ? subkey : u"", name ? name : u"", &value, nullptr);
    // ERROR_INVALID_HANDLE is the one result that leads on to the handle path; every other result
    // is final.
    if (rc != ERROR_INVALID_HANDLE) {
        if (rc != ERROR_SUCCESS) return rc;
        if (!value.present) return ERROR_FILE_NOT_FOUND;
        *type = value.type;
        *data = std::move(value.data);
        return ERROR_SUCCESS;
    }
    HKEY key = nullptr;
    rc = RegOpenKeyExW(root, subkey, 0, KEY_QUERY_VALUE, &key);
    if (rc != ERROR_SUCCESS) return rc;
    DWORD size = 0;
    // With no buffer this call only asks for the size. The value can change before it is read,
    // hence the loop.
    rc = RegQueryValueExW(key, name, nullptr, type, nullptr, &size);
    for (int attempt = 0; rc == ERROR_SUCCESS && attempt < 4; ++attempt) {
        data->resize(size);
        // The call overwrites got, with the bytes written or, on ERROR_MORE_DATA, the size now
        // needed. A value that grew from 10 to 24 bytes gives got = 24, and the next round reads
        // into 24 bytes.
        DWORD got = size;
        rc = RegQueryValueExW(key, name, nullptr, type, data->data(), &got);
        if (rc == ERROR_MORE_DATA) {  // grew in between
            size = got;
            rc = ERROR_SUCCESS;
            continue;
        }
        // The value may have shrunk since its size was asked, so the buffer is cut to what was
        // read.
        data->resize(got);
        break;
    }
    RegCloseKey(key);
    return rc;
}

}  // namespace

HRESULT RegistryGetDWORD(HKEY hKey, LPCWSTR pszSubKey, LPCWSTR pszValueName, DWORD* pdwData)
{
    if (!pdwData) return E_INVALIDARG;
    DWORD type = 0;
    std::vector<BYTE> data;
    LONG rc = ReadValue(hKey, pszSubKey, pszValueName, &type, &data);
    if (rc != ERROR_SUCCESS) return HRESULT_FROM_WIN32(DWORD(rc));
    // The stored type doesn't guarantee the length, so both are checked before four bytes are
    // copied. On any failure *pdwData keeps its old value.
    if (type != REG_DWORD || data.size() != 4) return HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
    std::memcpy(pdwData, data.data(), 4);
    return S_OK;
}

HRESULT RegistryGetString(HKEY hKey, LPCWSTR pszSubKey, LPCWSTR pszValueName, LPWSTR pszData, UINT cchData)
{
    if (!pszData || cchData == 0) return E_INVALIDARG;
    DWORD type = 0;
    std::vector<BYTE> data;
    LONG rc = ReadValue(hKey, pszSubKey, pszValueName, &type, &data);
    if (rc != ERROR_SUCCESS) return HRESULT_FROM_WIN32(DWORD(rc));
    // REG_EXPAND_SZ text goes out as stored, with its %names% unexpanded.
    if (type != REG_SZ && type != REG_EXPAND_SZ) return HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
    // The text ends at its first terminator or with the data (stored without one, or odd-sized).
    size_t len = 0;
    while (len * 2 + 1 < data.size() && (data[len * 2] | data[len * 2 + 1])) ++len;
    // cchData counts the terminator: five characters need room for six. Text that doesn't fit is
    // refused, not cut, and the buffer stays untouched.
    if (len + 1 > cchData) return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
    for (size_t i = 0; i < len; ++i) pszData[i] = char16_t(data[i * 2] | (data[i * 2 + 1] << 8));
    pszData[len] = 0;
    return S_OK;
}

HRESULT RegistrySetDWORD(HKEY hKey, LPCWSTR pszSubKey, LPCWSTR pszValueName, DWORD dwData)
{
    HKEY key = nullptr;
    // Creates the subkey if it is missing and opens it otherwise.
    LONG rc = RegCreateKeyExW(hKey, pszSubKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr);
    if (rc != ERROR_SUCCESS) return HRESULT_FROM_WIN32(DWORD(rc));
    rc = RegSetValueExW(key, pszValueName, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dwData), sizeof(dwData));
    RegCloseKey(key);
    return rc == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(DWORD(rc));
}
