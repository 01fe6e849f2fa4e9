#include "FavoriteRecord.h"

#include <wcrt.h>

#include <unordered_set>

#include "QorRegistry.h"

namespace {

// The staging key of a set is its key with this appended; its marker value says that it holds
// the whole new set.
const WCHAR kStagingSuffix[] = TEXT(".saving");
const WCHAR kCompleteValue[] = TEXT("~complete");
const int kKeyChars = 260;
const int kNameChars = 256;

bool StagingKey(const WCHAR* key, WCHAR* out)
{
    if (wcslen(key) + wcslen(kStagingSuffix) >= size_t(kKeyChars)) return false;
    wcscpy(out, key);
    wcscat(out, kStagingSuffix);
    return true;
}

// Value names are compared as the registry does, without regard to case.
bool SameName(const WCHAR* a, const WCHAR* b) { return _wcsicmp(a, b) == 0; }

// The records under an open key; `complete` (when given) tells whether the marker is there.
LONG EnumRecords(HKEY key, std::vector<FavoriteRecord>* records, bool* complete)
{
    records->clear();
    if (complete) *complete = false;
    std::unordered_set<DWORD> seen;
    for (DWORD index = 0;; ++index) {
        WCHAR name[kNameChars];
        DWORD nameChars = kNameChars, type = 0;
        BYTE data[sizeof(FavoriteRecord)] = {};
        DWORD size = sizeof(data);
        const LONG rc = RegEnumValueW(key, index, name, &nameChars, nullptr, &type, data, &size);
        if (rc == ERROR_NO_MORE_ITEMS) return ERROR_SUCCESS;
        if (rc == ERROR_MORE_DATA) continue;  // not a record: the next value is still read
        if (rc != ERROR_SUCCESS) return rc;
        if (SameName(name, kCompleteValue)) {
            if (complete) *complete = true;
            continue;
        }
        // Only a binary value of exactly a record's size is one; a shorter one or one of
        // another type is no favourite and is not read as one.
        if (type != REG_BINARY || size != sizeof(FavoriteRecord)) continue;
        FavoriteRecord record{};
        CopyMemory(&record, data, sizeof(record));
        // A contact is a favourite once per set: a second value holding it is dropped.
        if (!seen.insert(record.oid).second) continue;
        records->push_back(record);
    }
}

LONG WriteRecords(HKEY key, const FavoriteRecord* records, int count)
{
    LONG result = ERROR_SUCCESS;
    for (int i = 0; i < count; ++i) {
        WCHAR name[kNameChars];
        FavoriteValueName(records[i].oid, name, kNameChars);
        const LONG rc = RegSetValueExW(key, name, 0, REG_BINARY, reinterpret_cast<const BYTE*>(&records[i]),
                                       sizeof(FavoriteRecord));
        if (rc != ERROR_SUCCESS && result == ERROR_SUCCESS) result = rc;
    }
    return result;
}

// Puts exactly `records` under `path`, in their order: the key's values are removed and the
// records written afresh, so that enumeration gives the list order back. Only called once the
// staging key holds the whole set, which the next read applies again if this is cut short.
LONG ApplyRecords(const WCHAR* path, const FavoriteRecord* records, int count)
{
    HKEY key = nullptr;
    LONG rc = RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (rc != ERROR_SUCCESS) return rc;
    // The names are collected before any is deleted, so that the enumeration does not shift
    // under the deletion.
    std::vector<std::vector<WCHAR>> names;
    for (DWORD index = 0;; ++index) {
        WCHAR name[kNameChars];
        DWORD nameChars = kNameChars;
        const LONG e = RegEnumValueW(key, index, name, &nameChars, nullptr, nullptr, nullptr, nullptr);
        if (e == ERROR_NO_MORE_ITEMS) break;
        if (e != ERROR_SUCCESS && e != ERROR_MORE_DATA) {
            rc = e;
            break;
        }
        names.emplace_back(name, name + wcslen(name) + 1);
    }
    for (const auto& name : names) {
        const LONG e = RegDeleteValueW(key, name.data());
        if (e != ERROR_SUCCESS && rc == ERROR_SUCCESS) rc = e;
    }
    if (rc == ERROR_SUCCESS) rc = WriteRecords(key, records, count);
    const LONG flushed = RegFlushKey(key);
    if (rc == ERROR_SUCCESS) rc = flushed;
    RegCloseKey(key);
    return rc;
}

// A staging key marked complete is applied to the set's key; one without the marker (a save
// that died while staging) is dropped: the set's key still holds the old set.
LONG FinishInterruptedSave(const WCHAR* path)
{
    WCHAR staging[kKeyChars];
    if (!StagingKey(path, staging)) return ERROR_INVALID_PARAMETER;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, staging, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return ERROR_SUCCESS;
    std::vector<FavoriteRecord> records;
    bool complete = false;
    LONG rc = EnumRecords(key, &records, &complete);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS) return rc;
    if (complete) {
        rc = ApplyRecords(path, records.data(), int(records.size()));
        if (rc != ERROR_SUCCESS) return rc;
    }
    return QorRegDeleteTree(HKEY_CURRENT_USER, staging) == S_OK ? ERROR_SUCCESS : ERROR_CANTWRITE;
}

}  // namespace

const WCHAR* FavoriteSetKey(int set)
{
    switch (set) {
    case FAVSET_PERSONAL: return FAVORITES_PERSONAL_KEY;
    case FAVSET_BUSINESS: return FAVORITES_BUSINESS_KEY;
    default: return nullptr;
    }
}

void FavoriteValueName(DWORD oid, WCHAR* name, int chars) { _snwprintf(name, size_t(chars), TEXT("c%X"), oid); }

LONG ReadFavoriteSet(const WCHAR* path, std::vector<FavoriteRecord>* records)
{
    if (!records) return ERROR_INVALID_PARAMETER;
    records->clear();
    if (!path) return ERROR_INVALID_PARAMETER;
    FinishInterruptedSave(path);
    HKEY key = nullptr;
    const LONG rc = RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_QUERY_VALUE, &key);
    if (rc != ERROR_SUCCESS) return rc;
    const LONG read = EnumRecords(key, records, nullptr);
    RegCloseKey(key);
    return read;
}

LONG WriteFavoriteSet(const WCHAR* path, const FavoriteRecord* records, int count)
{
    if (!path || count < 0 || (count > 0 && !records)) return ERROR_INVALID_PARAMETER;
    WCHAR staging[kKeyChars];
    if (!StagingKey(path, staging)) return ERROR_INVALID_PARAMETER;
    // A leftover of an earlier save is settled first, so that it cannot later be applied over
    // this one.
    LONG rc = FinishInterruptedSave(path);
    if (rc != ERROR_SUCCESS) return rc;
    HKEY key = nullptr;
    rc = RegCreateKeyExW(HKEY_CURRENT_USER, staging, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (rc != ERROR_SUCCESS) return rc;
    rc = WriteRecords(key, records, count);
    if (rc == ERROR_SUCCESS) rc = RegFlushKey(key);
    if (rc == ERROR_SUCCESS) {
        const DWORD one = 1;
        rc = RegSetValueExW(key, kCompleteValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof(one));
    }
    if (rc == ERROR_SUCCESS) rc = RegFlushKey(key);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS) {
        QorRegDeleteTree(HKEY_CURRENT_USER, staging);
        return rc;
    }
    rc = ApplyRecords(path, records, count);
    if (rc != ERROR_SUCCESS) return rc;
    return QorRegDeleteTree(HKEY_CURRENT_USER, staging) == S_OK ? ERROR_SUCCESS : ERROR_CANTWRITE;
}
