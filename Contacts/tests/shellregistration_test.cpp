// The Today soft key and the shell's contacts entry: set once with backups, put back exactly,
// the platform's soft key when there is nothing to put back, and never an empty entry.
#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "ShellRegistration.h"
#include "registry_values.h"
#include "temp_device.h"

namespace {

using Value = plat::testing::RegistryData;

Value Text(const std::u16string& text, DWORD type = REG_SZ) { return plat::testing::TextData(text, type); }

std::optional<Value> Read(HKEY root, const WCHAR* path, const WCHAR* name)
{
    return plat::testing::RegistryValue(path, name, root);
}

void Write(HKEY root, const WCHAR* path, const WCHAR* name, const Value& v)
{
    ASSERT_TRUE(plat::testing::SetRegistryData(path, name, v, root));
}

std::optional<Value> Today(const WCHAR* name) { return Read(HKEY_CURRENT_USER, TODAY_SOFTKEY_KEY, name); }
std::optional<Value> Launcher(const WCHAR* name) { return Read(HKEY_LOCAL_MACHINE, SHELL_CONTACTS_KEY, name); }

class ShellRegistrationTest : public ::testing::Test {
protected:
    // The soft key another program registered before Contacts.
    void SeedTodayKey()
    {
        Write(HKEY_CURRENT_USER, TODAY_SOFTKEY_KEY, nullptr, calendarLabel_);
        Write(HKEY_CURRENT_USER, TODAY_SOFTKEY_KEY, TODAY_SOFTKEY_OPEN, calendarOpen_);
    }
    plat::testing::TempDevice device_;
    CShellRegistration shell_;
    const Value calendarLabel_ = Text(u"Calendar");
    const Value calendarOpen_ = Text(u"\\windows\\calendar.exe -today", REG_EXPAND_SZ);
};

TEST_F(ShellRegistrationTest, SettingTheSoftKeyTwiceAndRestoringOncePutsBackWhatWasThere)
{
    SeedTodayKey();
    EXPECT_EQ(0, shell_.IsTodaySoftKeySet());
    ASSERT_EQ(1, shell_.SetTodaySoftKey());
    EXPECT_EQ(1, shell_.IsTodaySoftKeySet());
    EXPECT_EQ(Text(u"Favorites"), Today(nullptr));
    EXPECT_EQ(Text(u"\"\\windows\\kuvocontacts.exe\""), Today(TODAY_SOFTKEY_OPEN));
    EXPECT_EQ(calendarLabel_, Today(BACKUP_NAME_VALUE));
    EXPECT_EQ(calendarOpen_, Today(BACKUP_LOCATION_VALUE));
    ASSERT_EQ(1, shell_.SetTodaySoftKey());  // the backups of the first set stay
    EXPECT_EQ(calendarOpen_, Today(BACKUP_LOCATION_VALUE));

    ASSERT_EQ(1, shell_.RestoreTodaySoftKey());
    EXPECT_EQ(calendarLabel_, Today(nullptr));  // type and bytes as they were
    EXPECT_EQ(calendarOpen_, Today(TODAY_SOFTKEY_OPEN));
    EXPECT_FALSE(Today(BACKUP_NAME_VALUE).has_value());
    EXPECT_FALSE(Today(BACKUP_LOCATION_VALUE).has_value());
    EXPECT_EQ(0, shell_.IsTodaySoftKeySet());
    // Restoring what does not point at the program changes nothing.
    ASSERT_EQ(1, shell_.RestoreTodaySoftKey());
    EXPECT_EQ(calendarOpen_, Today(TODAY_SOFTKEY_OPEN));
}

TEST_F(ShellRegistrationTest, WithoutBothBackupsTheRestoreGivesThePlatformsSoftKey)
{
    // Nothing registered before: the key is made, nothing can be backed up.
    ASSERT_EQ(1, shell_.SetTodaySoftKey());
    EXPECT_FALSE(Today(BACKUP_NAME_VALUE).has_value());
    ASSERT_EQ(1, shell_.RestoreTodaySoftKey());
    EXPECT_EQ(Text(u"Contacts"), Today(nullptr));
    EXPECT_EQ(Text(u":MSCONTACTS"), Today(TODAY_SOFTKEY_OPEN));

    // Only the label had been there: its backup stays for a later restore.
    Write(HKEY_CURRENT_USER, TODAY_SOFTKEY_KEY, nullptr, calendarLabel_);
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, TODAY_SOFTKEY_KEY, 0, KEY_ALL_ACCESS, &key));
    RegDeleteValueW(key, TODAY_SOFTKEY_OPEN);
    RegCloseKey(key);
    ASSERT_EQ(1, shell_.SetTodaySoftKey());
    ASSERT_EQ(1, shell_.RestoreTodaySoftKey());
    EXPECT_EQ(Text(u"Contacts"), Today(nullptr));
    EXPECT_EQ(calendarLabel_, Today(BACKUP_NAME_VALUE));
}

TEST_F(ShellRegistrationTest, TheProgramsPathAnywhereInTheCommandCountsAsSet)
{
    Write(HKEY_CURRENT_USER, TODAY_SOFTKEY_KEY, TODAY_SOFTKEY_OPEN, Text(u"\"\\windows\\kuvocontacts.exe\" -f"));
    EXPECT_EQ(1, shell_.IsTodaySoftKeySet());
    Write(HKEY_CURRENT_USER, TODAY_SOFTKEY_KEY, TODAY_SOFTKEY_OPEN, Text(u"\\windows\\kuvocontacts.exe"));
    EXPECT_EQ(0, shell_.IsTodaySoftKeySet());  // without its quotes
    Write(HKEY_CURRENT_USER, TODAY_SOFTKEY_KEY, TODAY_SOFTKEY_OPEN, Value{REG_BINARY, {1, 2, 3}});
    EXPECT_EQ(0, shell_.IsTodaySoftKeySet());
}

TEST_F(ShellRegistrationTest, TheContactsEntryIsSetAndPutBackOnlyWhereItExists)
{
    // A device without the shell's entry: nothing to set, and the set says so.
    EXPECT_EQ(0, shell_.SetContactsLauncher());
    EXPECT_FALSE(Launcher(SHELL_CONTACTS_VALUE).has_value());
    EXPECT_EQ(1, shell_.RestoreContactsLauncher());  // not set: nothing to do

    const Value original = Text(u"\\windows\\poutlook.exe contacts");
    Write(HKEY_LOCAL_MACHINE, SHELL_CONTACTS_KEY, SHELL_CONTACTS_VALUE, original);
    ASSERT_EQ(1, shell_.SetContactsLauncher());
    EXPECT_EQ(1, shell_.IsContactsLauncherSet());
    EXPECT_EQ(Text(u"\"\\windows\\kuvocontacts.exe\" -c"), Launcher(SHELL_CONTACTS_VALUE));
    EXPECT_EQ(original, Launcher(BACKUP_LOCATION_VALUE));
    ASSERT_EQ(1, shell_.RestoreContactsLauncher());
    EXPECT_EQ(original, Launcher(SHELL_CONTACTS_VALUE));
    EXPECT_FALSE(Launcher(BACKUP_LOCATION_VALUE).has_value());
}

TEST_F(ShellRegistrationTest, RestoringWithoutABackupNeverWritesAnEmptyEntry)
{
    const Value set = Text(u"\"\\windows\\kuvocontacts.exe\" -c");
    for (const std::optional<Value>& backup :
         {std::optional<Value>{}, std::optional<Value>(Text(u"")), std::optional<Value>(Value{REG_SZ, {}})}) {
        Write(HKEY_LOCAL_MACHINE, SHELL_CONTACTS_KEY, SHELL_CONTACTS_VALUE, set);
        HKEY key;
        ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, SHELL_CONTACTS_KEY, 0, KEY_ALL_ACCESS, &key));
        RegDeleteValueW(key, BACKUP_LOCATION_VALUE);
        RegCloseKey(key);
        if (backup) Write(HKEY_LOCAL_MACHINE, SHELL_CONTACTS_KEY, BACKUP_LOCATION_VALUE, *backup);
        EXPECT_EQ(0, shell_.RestoreContactsLauncher());  // reported, not passed off as done
        EXPECT_EQ(set, Launcher(SHELL_CONTACTS_VALUE));  // the entry still works
    }
}

TEST_F(ShellRegistrationTest, AValueThatCannotBeBackedUpIsNotOverwritten)
{
    // A backup value that is there but unusable, and a read-only key, cannot hold the original;
    // here the backup name is refused outright.
    HKEY key = OpenRegKey(HKEY_CURRENT_USER, TODAY_SOFTKEY_KEY, TRUE);
    ASSERT_NE(nullptr, key);
    EXPECT_EQ(0, BackupRegValue(key, nullptr, u""));
    EXPECT_EQ(0, BackupRegValue(key, TODAY_SOFTKEY_OPEN, BACKUP_LOCATION_VALUE));  // nothing to back up
    EXPECT_EQ(0, BackupRegValue(nullptr, TODAY_SOFTKEY_OPEN, BACKUP_LOCATION_VALUE));
    // A long command is backed up whole.
    const std::u16string longCommand = u"\\windows\\launcher.exe " + std::u16string(400, u'a');
    Write(HKEY_CURRENT_USER, TODAY_SOFTKEY_KEY, TODAY_SOFTKEY_OPEN, Text(longCommand));
    EXPECT_EQ(1, BackupRegValue(key, TODAY_SOFTKEY_OPEN, BACKUP_LOCATION_VALUE));
    EXPECT_EQ(Text(longCommand), Today(BACKUP_LOCATION_VALUE));
    RegCloseKey(key);

    EXPECT_EQ(nullptr, OpenRegKey(HKEY_CURRENT_USER, u"", TRUE));
    EXPECT_EQ(nullptr, OpenRegKey(HKEY_CURRENT_USER, u"No\\Such\\Key", FALSE));
    WCHAR out[8] = u"keep";
    key = OpenRegKey(HKEY_CURRENT_USER, TODAY_SOFTKEY_KEY, FALSE);
    EXPECT_EQ(0, ReadRegString(key, TODAY_SOFTKEY_OPEN, out, 8));  // does not fit
    EXPECT_EQ(std::u16string(u"keep"), std::u16string(out));
    ASSERT_EQ(1, SetRegString(key, u"Short", u"abc"));
    EXPECT_EQ(1, ReadRegString(key, u"Short", out, 8));
    EXPECT_EQ(std::u16string(u"abc"), std::u16string(out));
    EXPECT_EQ(0, SetRegString(nullptr, u"Short", u"abc"));
    RegCloseKey(key);
}

}  // namespace
