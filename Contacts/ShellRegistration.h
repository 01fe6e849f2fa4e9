// The shell integration of Contacts: the Today screen's right soft key and the shell's contacts
// entry pointed at the program, each with a backup of the value it replaced so that it can be put
// back.
#pragma once

#include <windows.h>

class CQorStrings;

#define TODAY_SOFTKEY_KEY TEXT("Software\\Microsoft\\Today\\Keys\\113")
#define TODAY_SOFTKEY_OPEN TEXT("Open")
#define SHELL_CONTACTS_KEY TEXT("Software\\Microsoft\\Shell\\Rai\\:MSCONTACTS")
#define SHELL_CONTACTS_VALUE TEXT("1")
#define BACKUP_NAME_VALUE TEXT("KuvoName")
#define BACKUP_LOCATION_VALUE TEXT("KuvoLocation")
#define CONTACTS_PROGRAM_QUOTED TEXT("\"\\windows\\kuvocontacts.exe\"")
#define CONTACTS_LAUNCHER_COMMAND TEXT("\"\\windows\\kuvocontacts.exe\" -c")
#define TODAY_SOFTKEY_LABEL TEXT("Favorites")
// The shell's message that the Today soft keys changed (wParam: the key number).
#define SHELL_TODAY_KEYS_CHANGED 0x8043

// The key, opened (or, with `create`, made when missing); null for an empty path or on failure.
HKEY OpenRegKey(HKEY root, const WCHAR* path, BOOL create);
// Copies the value (null: the key's default value) under `backupName` with its type, unless a
// backup is already there. 1 when a backup exists afterwards; 0 without key or backup name, for a
// missing or empty value, or when the copy could not be written.
int BackupRegValue(HKEY key, const WCHAR* valueName, const WCHAR* backupName);
// Writes the backup back under the value name with its type and deletes it. 1 when done; 0 (and
// nothing written) when there is no usable backup or the write fails.
int RestoreRegValue(HKEY key, const WCHAR* backupName, const WCHAR* valueName);
// REG_SZ with its terminator, then flushed; 1, or 0 without key or on failure.
int SetRegString(HKEY key, const WCHAR* valueName, const WCHAR* text);
// A REG_SZ value of at most `chars` characters with its terminator into out; 1, or 0.
int ReadRegString(HKEY key, const WCHAR* valueName, WCHAR* out, DWORD chars);

class CShellRegistration {
public:
    CShellRegistration();

    // 1 when the entry's command names the program (the quoted path anywhere in it).
    int IsTodaySoftKeySet();
    int IsContactsLauncherSet();
    // Each answers 1 when the entry is as asked afterwards, 0 when it could not be changed.
    int SetTodaySoftKey();
    int RestoreTodaySoftKey();
    int SetContactsLauncher();
    int RestoreContactsLauncher();

private:
    bool IsSet(HKEY root, const WCHAR* path, const WCHAR* value);
    CQorStrings* m_strings;
};
