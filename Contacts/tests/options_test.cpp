// The options block: its stored layout, defaults, damaged values read as defaults and written
// back sound, and what the Options screen's rows show and offer.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include <regext.h>

#include "ContactOptions.h"
#include "ContactsWnd.h"
#include "DlgContactOptions.h"
#include "QorColorScheme.h"
#include "OptionsBlock.h"
#include "registry_values.h"
#include "temp_device.h"

namespace {

using contactstest::Block;

// Writes raw bytes of a chosen type past ContactOptionsWrite, which is how a damaged value gets
// into the registry.
void Store(const std::vector<BYTE>& bytes, DWORD type = REG_BINARY)
{
    ASSERT_TRUE(plat::testing::SetRegistryData(CONTACTS_OPTIONS_KEY, CONTACTS_OPTIONS_VALUE, {type, bytes}));
}

// A missing value and an empty one both come back as no bytes; the type tells them apart, being
// REG_NONE for a missing one.
std::vector<BYTE> Stored(DWORD* type = nullptr)
{
    auto v = plat::testing::RegistryValue(CONTACTS_OPTIONS_KEY, CONTACTS_OPTIONS_VALUE);
    if (type) *type = v ? v->type : REG_NONE;
    return v ? v->bytes : std::vector<BYTE>{};
}

// Takes the block's raw memory, so a comparison with Block() checks the order and width of the
// fields too, and not just their values.
std::vector<BYTE> Bytes(const ContactOptions& o)
{
    std::vector<BYTE> bytes(sizeof o);
    memcpy(bytes.data(), &o, sizeof o);
    return bytes;
}

// In stored order. Field 1 is the sort order and field 6 the picture size, as the writing test
// below shows when it changes those two.
const std::vector<DWORD> kDefaults = {1, 1, 0, 0, 0, 0, 4, 0};

TEST(ContactOptions, DefaultsAndTheStoredLayout)
{
    ContactOptions o;
    ContactOptionsSetDefaults(&o);
    EXPECT_EQ(Block(kDefaults), Bytes(o));
    plat::testing::TempDevice device;
    // A missing value has a result of its own, apart from a damaged one, and the caller's block
    // holds the defaults afterwards.
    EXPECT_EQ(OPTIONS_MISSING, ContactOptionsRead(&o));
    EXPECT_EQ(Block(kDefaults), Bytes(o));
    o.sortOrder = SORT_COMPANY;
    o.pictureSize = PICTURE_SIZE_SMALL;
    ASSERT_EQ(1, ContactOptionsWrite(o));
    DWORD type = 0;
    // Just the two changed fields differ from the defaults: field 1 goes from 1 to 3 and field 6
    // from 4 to 5.
    EXPECT_EQ(Block({1, 3, 0, 0, 0, 0, 5, 0}), Stored(&type));
    EXPECT_EQ(DWORD(REG_BINARY), type);
    ContactOptions back;
    EXPECT_EQ(OPTIONS_SOUND, ContactOptionsRead(&back));
    EXPECT_EQ(Bytes(o), Bytes(back));
}

TEST(ContactOptions, DamagedValuesGiveDefaultsForTheBadFieldsAndAreWrittenBackSound)
{
    // Each field is judged by itself. In the second case 12 and 9 are out of range, so fields 3
    // and 6 become 0 and 4 while the other six stay. In the cut case six bytes hold one whole
    // field, 0, and half of the next; that half is dropped and the sort order falls back to 1.
    struct Case {
        const char* what;
        std::vector<BYTE> stored;
        // The type counts as much as the bytes: the last case holds zeros that would be valid as
        // REG_BINARY, but as REG_SZ the whole value is passed over for the defaults.
        DWORD type;
        std::vector<DWORD> read;
    } cases[] = {
        {"every field out of range", Block({2, 9, 4, 5, 4, 2, 7, 3}), REG_BINARY, kDefaults},
        {"some fields out of range", Block({0, 0, 3, 12, 3, 1, 9, 1}), REG_BINARY, {0, 0, 3, 0, 3, 1, 4, 1}},
        {"a picture size of 7", Block({1, 1, 0, 0, 0, 0, 7, 0}), REG_BINARY, kDefaults},
        {"a sort order of 9", Block({1, 9, 0, 0, 0, 0, 4, 0}), REG_BINARY, kDefaults},
        {"five fields only", Block({0, 2, 1, 2, 1}), REG_BINARY, {0, 2, 1, 2, 1, 0, 4, 0}},
        {"a field cut in two", {0, 0, 0, 0, 3, 0}, REG_BINARY, {0, 1, 0, 0, 0, 0, 4, 0}},
        {"longer than the block",
         [] {
             auto b = Block({1, 0, 2, 3, 1, 1, 5, 1});
             // 37 bytes instead of 32: the eight fields are taken as they are and the tail is
             // ignored, yet the value still counts as repaired.
             b.insert(b.end(), {1, 2, 3, 4, 5});
             return b;
         }(),
         REG_BINARY,
         {1, 0, 2, 3, 1, 1, 5, 1}},
        {"empty", {}, REG_BINARY, kDefaults},
        {"stored as a text", Block({0, 0, 0, 0, 0, 0, 3, 0}), REG_SZ, kDefaults},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new device for each case, so that no case finds the block the one before it wrote
        // back.
        plat::testing::TempDevice device;
        Store(c.stored, c.type);
        ContactOptions o;
        EXPECT_EQ(OPTIONS_REPAIRED, ContactOptionsRead(&o));
        EXPECT_EQ(Block(c.read), Bytes(o));

        // The program reads it at start and leaves a sound 32-byte block behind.
        CContactsWnd window(VIEW_FAVORITES);
        window.LoadOptions();
        EXPECT_EQ(Block(c.read), Bytes(*window.Options()));
        DWORD type = 0;
        EXPECT_EQ(Block(c.read), Stored(&type));
        EXPECT_EQ(DWORD(REG_BINARY), type);
        // Reading once more must find nothing left to repair, which shows that the written block
        // is right in length and type as well.
        EXPECT_EQ(OPTIONS_SOUND, ContactOptionsRead(&o));
    }
}

TEST(ContactOptions, TheColourSchemeIsTakenAsStored)
{
    plat::testing::TempDevice device;
    CContactsWnd window(VIEW_FAVORITES);
    // The scheme is a global of the program, so it is set to a known value here and put back to 0
    // at the end for the tests that follow.
    QorColorScheme = 0;
    EXPECT_NE(0, window.LoadOptions());  // nothing stored: the scheme stays
    EXPECT_EQ(0, QorColorScheme);
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, CONTACTS_OPTIONS_KEY, 0, nullptr, 0, KEY_ALL_ACCESS,
                                             nullptr, &key, nullptr));
    const DWORD purple = 4;
    RegSetValueExW(key, CONTACTS_COLOR_SCHEME_VALUE, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&purple), 4);
    RegCloseKey(key);
    // The two results run opposite ways: LoadOptions gives 0 once the scheme has been read,
    // SaveOptions gives 1 on success.
    EXPECT_EQ(0, window.LoadOptions());
    EXPECT_EQ(4, QorColorScheme);
    QorColorScheme = 2;
    ASSERT_EQ(1, window.SaveOptions());
    DWORD stored = 0;
    ASSERT_EQ(S_OK, RegistryGetDWORD(HKEY_CURRENT_USER, CONTACTS_OPTIONS_KEY, CONTACTS_COLOR_SCHEME_VALUE, &stored));
    EXPECT_EQ(2u, stored);
    // The scheme has a registry value of its own beside the block, so changing it leaves the block
    // at its defaults.
    EXPECT_EQ(Block(kDefaults), Stored());
    QorColorScheme = 0;
}

TEST(ContactOptionsScreen, RowsShowTheirValuesAndOfferTheirChoices)
{
    plat::testing::TempDevice device;
    CDlgContactOptions screen;
    ContactOptions o;
    ContactOptionsSetDefaults(&o);
    screen.SetOptions(o, 4);
    // Values without a choice differ by row: an unknown scheme, sort order or message history
    // shows an empty text, an unknown picture size such as 7 shows "Normal", and a switch shows
    // "On" for 2 as it does for 1.
    struct Case {
        int row;
        DWORD value;
        const char16_t* text;
    } cases[] = {
        {OPTION_COLOR_SCHEME, 4, u"Purple"},
        {OPTION_COLOR_SCHEME, 0, u"Green"},
        {OPTION_COLOR_SCHEME, 9, u""},
        {OPTION_SORT_ORDER, SORT_COMPANY, u"Company name"},
        {OPTION_SORT_ORDER, SORT_EMAIL, u"Email"},
        {OPTION_SORT_ORDER, 9, u""},
        {OPTION_PICTURE_SIZE, 3, u"Large"},
        {OPTION_PICTURE_SIZE, 5, u"Small"},
        {OPTION_PICTURE_SIZE, 7, u"Normal"},
        {OPTION_ALWAYS_SHOW_NAME, 0, u"Off"},
        {OPTION_ALWAYS_SHOW_NAME, 2, u"On"},
        {OPTION_DETAIL_MODE, 1, u"On"},
        {OPTION_HISTORY_RANGE, 1, u"Last month"},
        {OPTION_CALL_HISTORY, 3, u"Missed"},
        {OPTION_SMS_HISTORY, 3, u"Off"},
        {OPTION_SMS_HISTORY, 4, u""},
        {OPTION_REPLACE_CONTACTS, 1, u"On"},
        {OPTION_TODAY_SOFTKEY, 0, u"Off"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        screen.SetRowValue(c.row, c.value);
        EXPECT_EQ(std::u16string(c.text), std::u16string(screen.ValueText(c.row)));
    }
    // The menus list the choices in their own order; "Company Name" is capitalised there.
    int count = 0;
    // Menu position and stored value are different things: the first entry is Blue with value 1,
    // while value 0 is Green.
    const ContactOptionChoice* schemes = CDlgContactOptions::RowChoices(OPTION_COLOR_SCHEME, &count);
    ASSERT_EQ(6, count);
    EXPECT_EQ(1u, schemes[0].value);
    EXPECT_EQ(std::u16string(u"Blue"), std::u16string(schemes[0].text));
    const ContactOptionChoice* sorts = CDlgContactOptions::RowChoices(OPTION_SORT_ORDER, &count);
    ASSERT_EQ(4, count);
    EXPECT_EQ(std::u16string(u"Company Name"), std::u16string(sorts[3].text));
    CDlgContactOptions::RowChoices(OPTION_CALL_HISTORY, &count);
    EXPECT_EQ(5, count);
    // For an unknown row the count is set to 0 too, not left at the 5 of the call before, so a
    // loop over the choices does nothing.
    EXPECT_EQ(nullptr, CDlgContactOptions::RowChoices(11, &count));
    EXPECT_EQ(0, count);
    EXPECT_EQ(std::u16string(u"Replace default contacts app:"),
              std::u16string(CDlgContactOptions::RowLabel(OPTION_REPLACE_CONTACTS)));
    // The edited values end up in the block handed back.
    screen.SetRowValue(OPTION_SORT_ORDER, SORT_FIRST_NAME);
    screen.SetRowValue(OPTION_COLOR_SCHEME, 3);
    // Sorting by first name is stored as 0. The scheme is not part of the block and is fetched by
    // a call of its own.
    EXPECT_EQ(0u, screen.Options().sortOrder);
    EXPECT_EQ(3, screen.Scheme());
}

}  // namespace
