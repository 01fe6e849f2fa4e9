// Registry helpers: one value per call under HKEY_CURRENT_USER, checked on the way in.
#include <gtest/gtest.h>

#include <string>

#include "QorRegistry.h"
#include "registry_values.h"
#include "temp_device.h"

namespace {

// Both the raw writes and the helpers use this path below HKEY_CURRENT_USER, so a value written by
// one is seen by the other.
const WCHAR kKey[] = u"SOFTWARE\\Quillmark\\Dorvane";

// Writes a raw value, as another program might.
void Raw(const WCHAR* name, DWORD type, const void* data, DWORD size)
{
    // Goes round the helpers' checks, so a test can store shapes that they would refuse to write.
    // The key is created if it is missing. The size is in bytes, and for a text it decides whether
    // the terminator is stored.
    HKEY key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
    RegCloseKey(key);
}

using plat::testing::RegistryKeyExists;

TEST(RegistryHelpers, DwordsAndStringsRoundTrip)
{
    plat::testing::TempDevice device;
    // The first read must find no such value, so this check has to come before the write. 77
    // differs from the 7 written later, which shows whether a failed read touched the variable.
    DWORD value = 77;
    EXPECT_EQ(QorRegGetDword(kKey, u"GeneralOptions", &value), E_INVALIDARG);
    EXPECT_EQ(value, 77u);  // the caller's default stays
    EXPECT_EQ(QorRegSetDword(kKey, u"GeneralOptions", 7), S_OK);
    // Registry value names ignore case, so the lower-case name finds the value written as
    // GeneralOptions.
    EXPECT_EQ(QorRegGetDword(kKey, u"generaloptions", &value), S_OK);
    EXPECT_EQ(value, 7u);

    EXPECT_EQ(QorRegSetString(u"ControlPanel\\Sounds\\RingToneKuvo", u"Category", u"Ring"), S_OK);
    WCHAR buf[256];
    // The last argument counts characters, not bytes as the size of QorRegGetString does.
    EXPECT_EQ(QorRegGetStringChars(u"ControlPanel\\Sounds\\RingToneKuvo", u"Category", buf, 256), S_OK);
    EXPECT_EQ(std::u16string(buf), u"Ring");

    // The empty text is stored as its terminator alone.
    EXPECT_EQ(QorRegSetString(kKey, u"Empty", u""), S_OK);
    HKEY key;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key), ERROR_SUCCESS);
    DWORD type = 0, size = 0;
    ASSERT_EQ(RegQueryValueExW(key, u"Empty", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(type, DWORD(REG_SZ));
    EXPECT_EQ(size, 2u);

    // The limit is 255 characters plus the terminator, which is exactly the 256 that buf holds.
    // 256 characters would need 257, so the write is refused.
    std::u16string too_long(256, u'x');
    EXPECT_EQ(QorRegSetString(kKey, u"Long", too_long.c_str()), E_INVALIDARG);
    std::u16string longest(255, u'y');
    EXPECT_EQ(QorRegSetString(kKey, u"Long", longest.c_str()), S_OK);
    EXPECT_EQ(QorRegGetStringChars(kKey, u"Long", buf, 256), S_OK);
    EXPECT_EQ(std::u16string(buf), longest);

    const BYTE fav[12] = {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0};
    EXPECT_EQ(QorRegSetBinary(u"SOFTWARE\\Quillmark\\Dorvane\\Favs\\Personal", u"c1A", fav, 12), S_OK);
    // The first delete removes the value. The second finds the key but no value, and the next
    // finds no key at all; both cases give the same code.
    EXPECT_EQ(QorRegDeleteValue(u"SOFTWARE\\Quillmark\\Dorvane\\Favs\\Personal", u"c1A"), S_OK);
    EXPECT_EQ(QorRegDeleteValue(u"SOFTWARE\\Quillmark\\Dorvane\\Favs\\Personal", u"c1A"), E_INVALIDARG);
    EXPECT_EQ(QorRegDeleteValue(u"No\\Such\\Key", u"x"), E_INVALIDARG);
}

TEST(RegistryHelpers, ReadsRefuseValuesOfTheWrongShape)
{
    plat::testing::TempDevice device;
    const WCHAR text[] = u"abc";
    const DWORD dword = 5;
    const BYTE three[3] = {1, 2, 3};
    // Four characters with no zero after them: 8 bytes, the same size as "abc" with its
    // terminator.
    const WCHAR unterminated[4] = {u'w', u'x', u'y', u'z'};
    Raw(u"Text", REG_SZ, text, sizeof text);
    Raw(u"Number", REG_DWORD, &dword, sizeof dword);
    Raw(u"Short", REG_BINARY, three, sizeof three);
    Raw(u"Bare", REG_SZ, unterminated, sizeof unterminated);

    DWORD value = 99;
    EXPECT_EQ(QorRegGetDword(kKey, u"Short", &value), E_INVALIDARG);  // 3 bytes are not a DWORD
    EXPECT_EQ(QorRegGetDword(kKey, u"Text", &value), E_INVALIDARG);
    // Neither refused read wrote to the variable.
    EXPECT_EQ(value, 99u);

    WCHAR buf[8] = u"keep";
    // The size goes in as the buffer's room in bytes, here 16, and comes back as the bytes of the
    // text. It is set again before each call because a call may have changed it.
    DWORD size = sizeof buf;
    EXPECT_EQ(QorRegGetString(kKey, u"Number", buf, &size), E_INVALIDARG);  // not a text
    EXPECT_EQ(std::u16string(buf), u"keep");

    // A text stored without its terminator comes back terminated.
    size = sizeof buf;
    EXPECT_EQ(QorRegGetString(kKey, u"Bare", buf, &size), S_OK);
    EXPECT_EQ(std::u16string(buf), u"wxyz");
    // Four characters and the added terminator at 2 bytes each.
    EXPECT_EQ(size, 10u);
    // ... unless the terminator does not fit; the buffer is then left alone.
    WCHAR four[4] = {u'k', u'e', u'e', 0};
    // The 8 stored bytes would fit exactly, but with the terminator the text needs 10.
    size = sizeof four;
    EXPECT_EQ(QorRegGetString(kKey, u"Bare", four, &size), E_INVALIDARG);
    EXPECT_EQ(std::u16string(four), u"kee");
    // A value larger than the buffer fails.
    WCHAR two[2] = u"q";
    // "abc" needs 4 characters with its terminator and there is room for 2. A count of 0 and a
    // null buffer are refused as well.
    EXPECT_EQ(QorRegGetStringChars(kKey, u"Text", two, 2), E_INVALIDARG);
    EXPECT_EQ(QorRegGetStringChars(kKey, u"Text", two, 0), E_INVALIDARG);
    EXPECT_EQ(std::u16string(two), u"q");
    EXPECT_EQ(QorRegGetStringChars(kKey, u"Text", nullptr, 4), E_INVALIDARG);
}

TEST(RegistryHelpers, GetBinaryGivesTheStoredSizeAndTypeWhateverTheBuffer)
{
    plat::testing::TempDevice device;
    const BYTE six[6] = {1, 2, 3, 4, 5, 6};
    const DWORD dword = 0x01020304;
    Raw(u"Six", REG_BINARY, six, sizeof six);
    Raw(u"Number", REG_DWORD, &dword, sizeof dword);
    Raw(u"Nothing", REG_BINARY, nullptr, 0);

    BYTE buf[4] = {9, 9, 9, 9};
    // The size is the buffer's room on the way in and the stored size on the way out. A caller
    // must compare the two to notice a cut value, since the call still answers S_OK.
    DWORD size = sizeof buf, type = REG_NONE;
    // Larger than the buffer: its first bytes, and the whole size.
    EXPECT_EQ(QorRegGetBinary(kKey, u"Six", buf, &size, &type), S_OK);
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(type, DWORD(REG_BINARY));
    EXPECT_EQ(0, memcmp(buf, six, 4));
    // Smaller than the buffer: the rest of the buffer stays.
    BYTE eight[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    size = sizeof eight;
    EXPECT_EQ(QorRegGetBinary(kKey, u"Six", eight, &size, nullptr), S_OK);
    EXPECT_EQ(size, 6u);
    // Index 5 is the last byte copied; index 6 still has the fill value.
    EXPECT_EQ(eight[5], 6);
    EXPECT_EQ(eight[6], 9);
    // Any type, and an empty value.
    size = sizeof buf;
    EXPECT_EQ(QorRegGetBinary(kKey, u"Number", buf, &size, &type), S_OK);
    EXPECT_EQ(type, DWORD(REG_DWORD));
    EXPECT_EQ(size, 4u);
    // A null buffer is accepted only with a size of 0; the same call with room for 4 bytes is
    // refused further down.
    size = 0;
    EXPECT_EQ(QorRegGetBinary(kKey, u"Six", nullptr, &size, nullptr), S_OK);  // only the size
    EXPECT_EQ(size, 6u);
    size = sizeof buf;
    EXPECT_EQ(QorRegGetBinary(kKey, u"Nothing", buf, &size, nullptr), S_OK);
    EXPECT_EQ(size, 0u);
    // Missing values and keys, and unusable arguments, fail with the buffer as it was.
    memset(buf, 7, sizeof buf);
    size = sizeof buf;
    EXPECT_EQ(QorRegGetBinary(kKey, u"Missing", buf, &size, nullptr), E_INVALIDARG);
    EXPECT_EQ(QorRegGetBinary(u"No\\Such\\Key", u"Six", buf, &size, nullptr), E_INVALIDARG);
    EXPECT_EQ(QorRegGetBinary(kKey, u"Six", nullptr, &size, nullptr), E_INVALIDARG);
    // The size pointer is required, while the type pointer may be null, as in the calls above.
    EXPECT_EQ(QorRegGetBinary(kKey, u"Six", buf, nullptr, nullptr), E_INVALIDARG);
    EXPECT_EQ(buf[0], 7);
    // The failed calls left the size alone too, so it still tells the buffer's room.
    EXPECT_EQ(size, 4u);
}

TEST(RegistryHelpers, DeleteTreeRemovesEverythingBelow)
{
    plat::testing::TempDevice device;
    // The tree has a key two levels down, a second branch and a value of its own, so deleting it
    // takes recursion. RingTone0 shares the start of the name and would be lost if keys were
    // matched by prefix.
    EXPECT_EQ(QorRegSetDword(u"ControlPanel\\Sounds\\RingToneKuvo\\A\\Deep", u"x", 1), S_OK);
    EXPECT_EQ(QorRegSetDword(u"ControlPanel\\Sounds\\RingToneKuvo\\B", u"y", 2), S_OK);
    EXPECT_EQ(QorRegSetString(u"ControlPanel\\Sounds\\RingToneKuvo", u"Sound", u"\\windows\\ring.wav"), S_OK);
    EXPECT_EQ(QorRegSetDword(u"ControlPanel\\Sounds\\RingTone0", u"z", 3), S_OK);

    EXPECT_EQ(QorRegDeleteTree(HKEY_CURRENT_USER, u"ControlPanel\\Sounds\\RingToneKuvo"), S_OK);
    EXPECT_FALSE(RegistryKeyExists(u"ControlPanel\\Sounds\\RingToneKuvo"));
    EXPECT_TRUE(RegistryKeyExists(u"ControlPanel\\Sounds\\RingTone0"));  // its sibling stays
    // The tree is already gone. Only failure is checked here, not a particular code.
    EXPECT_NE(QorRegDeleteTree(HKEY_CURRENT_USER, u"ControlPanel\\Sounds\\RingToneKuvo"), S_OK);
    EXPECT_EQ(QorRegDeleteTree(nullptr, u"x"), E_INVALIDARG);
    EXPECT_EQ(QorRegDeleteTree(HKEY_CURRENT_USER, nullptr), E_INVALIDARG);
    // The empty subkey would mean the whole hive: refused.
    EXPECT_EQ(QorRegDeleteTree(HKEY_CURRENT_USER, u""), E_INVALIDARG);
    // Shows that the refused calls deleted nothing.
    EXPECT_TRUE(RegistryKeyExists(u"ControlPanel\\Sounds\\RingTone0"));
}

}  // namespace
