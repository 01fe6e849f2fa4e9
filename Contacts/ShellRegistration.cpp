/*
 * Points two shell entries, the Today soft key and the contacts launcher, at this program, and
 * puts the earlier values back. Setting an entry first copies the current value to a backup value
 * in the same key, and overwrites it only once the backup exists or there was nothing worth
 * keeping. Restoring starts by checking that the entry still names the program, then writes the
 * backup back and deletes it, so that the next change takes a fresh one. The replaced values are
 * remembered in the registry alone, so a later run of the program can restore them.
 */
#include "ShellRegistration.h"

#include <vector>

#include "QorStrings.h"

namespace {

// Values longer than this are not taken as the shell's entries.
constexpr DWORD kMaxValueBytes = 64 * 1024;

// The whole value; false when it is missing or cannot be read.
bool ReadValue(HKEY key, const WCHAR* name, std::vector<BYTE>* data, DWORD* type)
{
    if (!key) return false;
    DWORD size = 0, kind = REG_NONE;
    // Without a buffer the query only reports type and size, so the size limit is applied before
    // anything is allocated.
    if (RegQueryValueExW(key, name, nullptr, &kind, nullptr, &size) != ERROR_SUCCESS || size > kMaxValueBytes)
        return false;
    data->assign(size, 0);
    // A value of zero bytes is still read successfully, with empty data; Usable is what turns it
    // down.
    if (size && RegQueryValueExW(key, name, nullptr, &kind, data->data(), &size) != ERROR_SUCCESS) return false;
    data->resize(size);
    if (type) *type = kind;
    return true;
}

bool IsText(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ; }

// A value that can stand in for the one it was taken from: not empty, and for a text not the
// empty text.
bool Usable(const std::vector<BYTE>& data, DWORD type)
{
    if (data.empty()) return false;
    // A text needs a first character other than the terminator: the bytes 00 00 are the empty
    // text, 41 00 00 00 is "A".
    if (IsText(type)) return data.size() >= sizeof(WCHAR) && (data[0] || data[1]);
    return true;
}

bool BackupUsable(HKEY key, const WCHAR* backupName)
{
    std::vector<BYTE> data;
    DWORD type = REG_NONE;
    return ReadValue(key, backupName, &data, &type) && Usable(data, type);
}

bool Exists(HKEY key, const WCHAR* name)
{
    std::vector<BYTE> data;
    DWORD type = REG_NONE;
    return ReadValue(key, name, &data, &type) && Usable(data, type);
}

// The backup of a value that exists must be there before the value is overwritten.
bool SafeToOverwrite(HKEY key, const WCHAR* valueName, const WCHAR* backupName)
{
    // BackupRegValue answers 0 both when there is nothing to copy and when the copy fails. The
    // second test tells these apart, and only the first case lets the overwrite go ahead.
    return BackupRegValue(key, valueName, backupName) || !Exists(key, valueName);
}

void NotifyTodayKeys() { PostMessageW(GetDesktopWindow(), SHELL_TODAY_KEYS_CHANGED, 113, 0); }

}  // namespace

HKEY OpenRegKey(HKEY root, const WCHAR* path, BOOL create)
{
    if (!path || !path[0]) return nullptr;
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path, 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) return key;
    DWORD disposition = 0;
    if (create &&
        RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, &disposition) == ERROR_SUCCESS)
        return key;
    return nullptr;
}

int BackupRegValue(HKEY key, const WCHAR* valueName, const WCHAR* backupName)
{
    if (!key || !backupName || !backupName[0]) return 0;
    // After the first change the value holds the program's own command, so a second copy would
    // replace the original in the backup.
    if (BackupUsable(key, backupName)) return 1;  // taken once, at the first change
    std::vector<BYTE> data;
    DWORD type = REG_NONE;
    if (!ReadValue(key, valueName, &data, &type) || !Usable(data, type)) return 0;
    if (RegSetValueExW(key, backupName, 0, type, data.data(), DWORD(data.size())) != ERROR_SUCCESS) return 0;
    return RegFlushKey(key) == ERROR_SUCCESS ? 1 : 0;
}

int RestoreRegValue(HKEY key, const WCHAR* backupName, const WCHAR* valueName)
{
    std::vector<BYTE> data;
    DWORD type = REG_NONE;
    // Without a usable backup the value stays as it is: an empty entry would break the shell.
    if (!ReadValue(key, backupName, &data, &type) || !Usable(data, type)) return 0;
    if (type == REG_NONE) type = REG_SZ;
    if (RegSetValueExW(key, valueName, 0, type, data.data(), DWORD(data.size())) != ERROR_SUCCESS) return 0;
    // The backup goes only after the value was written, so a failed write leaves it for another
    // try.
    RegDeleteValueW(key, backupName);
    return RegFlushKey(key) == ERROR_SUCCESS ? 1 : 0;
}

int SetRegString(HKEY key, const WCHAR* valueName, const WCHAR* text)
{
    if (!key || !text) return 0;
    // The size is in bytes and includes the terminator: "Open" gives (4 + 1) * 2 = 10.
    const DWORD bytes = DWORD((wcslen(text) + 1) * sizeof(WCHAR));
    if (RegSetValueExW(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), bytes) != ERROR_SUCCESS)
        return 0;
    return RegFlushKey(key) == ERROR_SUCCESS ? 1 : 0;
}

int ReadRegString(HKEY key, const WCHAR* valueName, WCHAR* out, DWORD chars)
{
    std::vector<BYTE> data;
    DWORD type = REG_NONE;
    if (!out || !chars || !ReadValue(key, valueName, &data, &type) || !IsText(type)) return 0;
    const size_t stored = data.size() / sizeof(WCHAR);
    const WCHAR* text = reinterpret_cast<const WCHAR*>(data.data());
    size_t length = 0;
    while (length < stored && text[length]) ++length;
    // A text that does not fit is refused, not cut: with chars = 10, nine characters pass and ten
    // do not.
    if (length + 1 > chars) return 0;
    for (size_t i = 0; i < length; ++i) out[i] = text[i];
    out[length] = 0;
    return 1;
}

CShellRegistration::CShellRegistration() : m_strings(CQorStrings::Instance()) {}

bool CShellRegistration::IsSet(HKEY root, const WCHAR* path, const WCHAR* value)
{
    HKEY key = OpenRegKey(root, path, FALSE);
    if (!key) return false;
    std::vector<BYTE> data;
    DWORD type = REG_NONE;
    bool set = false;
    if (ReadValue(key, value, &data, &type) && IsText(type)) {
        // Rounds up to whole characters and adds one zero character: 5 or 6 stored bytes both
        // become 8.
        data.resize((data.size() + 1) / 2 * 2 + 2, 0);  // terminated whatever was stored
        set = m_strings && m_strings->Find(reinterpret_cast<const WCHAR*>(data.data()), CONTACTS_PROGRAM_QUOTED) >= 0;
    }
    RegCloseKey(key);
    return set;
}

int CShellRegistration::IsTodaySoftKeySet() { return IsSet(HKEY_CURRENT_USER, TODAY_SOFTKEY_KEY, TODAY_SOFTKEY_OPEN); }

int CShellRegistration::IsContactsLauncherSet()
{
    return IsSet(HKEY_LOCAL_MACHINE, SHELL_CONTACTS_KEY, SHELL_CONTACTS_VALUE);
}

int CShellRegistration::SetTodaySoftKey()
{
    HKEY key = OpenRegKey(HKEY_CURRENT_USER, TODAY_SOFTKEY_KEY, TRUE);
    if (!key) return 0;
    int done = 0;
    // Both backups are secured before either value is written, so a failed backup leaves label and
    // command untouched.
    if (SafeToOverwrite(key, nullptr, BACKUP_NAME_VALUE) &&
        SafeToOverwrite(key, TODAY_SOFTKEY_OPEN, BACKUP_LOCATION_VALUE))
        done = SetRegString(key, nullptr, TODAY_SOFTKEY_LABEL) &&
               SetRegString(key, TODAY_SOFTKEY_OPEN, CONTACTS_PROGRAM_QUOTED);
    RegCloseKey(key);
    NotifyTodayKeys();
    return done;
}

int CShellRegistration::RestoreTodaySoftKey()
{
    // An entry that no longer names the program is left alone and counts as restored.
    if (!IsTodaySoftKeySet()) return 1;
    HKEY key = OpenRegKey(HKEY_CURRENT_USER, TODAY_SOFTKEY_KEY, FALSE);
    if (!key) return 0;
    int done;
    // Label and command are restored as a pair: if either backup is unusable, both get the
    // platform's values.
    if (BackupUsable(key, BACKUP_NAME_VALUE) && BackupUsable(key, BACKUP_LOCATION_VALUE))
        done = RestoreRegValue(key, BACKUP_NAME_VALUE, nullptr) &&
               RestoreRegValue(key, BACKUP_LOCATION_VALUE, TODAY_SOFTKEY_OPEN);
    else  // the platform's own soft key
        done =
            SetRegString(key, nullptr, TEXT("Contacts")) && SetRegString(key, TODAY_SOFTKEY_OPEN, TEXT(":MSCONTACTS"));
    RegCloseKey(key);
    NotifyTodayKeys();
    return done;
}

int CShellRegistration::SetContactsLauncher()
{
    // Unlike the soft key's key, this one is not created when it is missing; the answer is then 0.
    HKEY key = OpenRegKey(HKEY_LOCAL_MACHINE, SHELL_CONTACTS_KEY, FALSE);
    if (!key) return 0;
    int done = 0;
    if (SafeToOverwrite(key, SHELL_CONTACTS_VALUE, BACKUP_LOCATION_VALUE))
        done = SetRegString(key, SHELL_CONTACTS_VALUE, CONTACTS_LAUNCHER_COMMAND);
    RegCloseKey(key);
    return done;
}

int CShellRegistration::RestoreContactsLauncher()
{
    if (!IsContactsLauncherSet()) return 1;
    HKEY key = OpenRegKey(HKEY_LOCAL_MACHINE, SHELL_CONTACTS_KEY, FALSE);
    if (!key) return 0;
    // There is no platform default to fall back on here: without a usable backup the entry stays
    // and the answer is 0.
    const int done = RestoreRegValue(key, BACKUP_LOCATION_VALUE, SHELL_CONTACTS_VALUE);
    RegCloseKey(key);
    return done;
}
