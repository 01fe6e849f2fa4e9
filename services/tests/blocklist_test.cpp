/*
 * Drives CBlockList through its public calls and checks three results together: the answer it
 * gives, the order of the records in memory and the bytes of the file behind it. The fixture gives
 * a test a temporary device, where helpers from records_testing write and read that file directly,
 * so loading and saving can be checked apart. The first tests use spelled-out records; the later
 * ones build random records from fixed seeds and compare the load order and the blocking verdicts
 * with simpler reference forms: insertion one by one, std::stable_sort and a scan of the whole
 * list. An entry handed to Add belongs to the list unless the answer is REC_REFUSED, and then the
 * test must delete it.
 */
#include <gtest/gtest.h>
#include <strsafe.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "BlockList.h"
#include "BlockListOrder.h"
#include "QorPtrArray.h"
#include "records_testing.h"
#include "temp_device.h"

using namespace records_testing;

namespace {

class BlockListTest : public ::testing::Test {
protected:
    // The block list file lies in this directory, and WriteHostFile puts files there before any
    // list has saved one. GoogleTest builds a new fixture for each test, so no file passes from
    // one test to the next.
    void SetUp() override { std::filesystem::create_directories(dev.fs("windows")); }

    std::string File() const { return dev.fs("windows/kuvo_blocklist.dat"); }

    // Makes a heap entry, because a list that takes it also frees it. A test that expects
    // REC_REFUSED must keep the pointer and delete it; after any other answer the pointer is only
    // borrowed from the list.
    static BlockEntry* Entry(DWORD kind, std::u16string_view text, DWORD oid = 0)
    {
        BlockEntry* e = InitBlockEntry(new BlockEntry);
        e->kind = kind;
        // The view need not end in a terminator, so a std::u16string is built from it to supply
        // one. A text of BLOCK_TEXT_CHARS or more characters is cut to leave room for the
        // terminator.
        StringCchCopyW(e->text, BLOCK_TEXT_CHARS, std::u16string(text).c_str());
        e->oid = oid;
        return e;
    }

    // The default oid of -1 stands for a caller who is no contact, so such a caller can be matched
    // by number only.
    static CallerInfo Caller(std::u16string_view number, LONG oid = -1)
    {
        CallerInfo c = {};
        StringCchCopyW(c.number, CALLER_TEXT_CHARS, std::u16string(number).c_str());
        c.oid = oid;
        return c;
    }

    plat::testing::TempDevice dev;
};

TEST_F(BlockListTest, SavedFileIsTheRecordsOfTheFieldTable)
{
    CBlockList list(nullptr);
    ASSERT_EQ(list.Add(Entry(BLOCK_NUMBER, u"1 (425) 555-0100")), REC_SAVED);
    ASSERT_EQ(list.Add(Entry(BLOCK_PREFIX, u"#'s beginning with: 1 (425)")), REC_SAVED);
    ASSERT_EQ(list.Add(Entry(BLOCK_CONTACT, u"Doe, Jane", 0x10005)), REC_SAVED);

    // The records are expected in the order of the Add calls. A sorted list would put the prefix
    // first, as "#" (0x23) comes before "1" (0x31), so this also shows that adding does not sort.
    Bytes expected = Concat({BlockRecord(1, u"1 (425) 555-0100", 0), BlockRecord(2, u"#'s beginning with: 1 (425)", 0),
                             BlockRecord(0, u"Doe, Jane", 0x10005)});
    EXPECT_EQ(ReadHostFile(File()), expected);
    // The first bytes spelled out: kind 1, then "1 (" in UTF-16LE.
    const Bytes file = ReadHostFile(File());
    // Ten bytes are the four of the kind, lowest byte first, and three UTF-16 characters of two
    // bytes each.
    Bytes head(file.begin(), file.begin() + 10);
    EXPECT_EQ(head, (Bytes{0x01, 0x00, 0x00, 0x00, 0x31, 0x00, 0x20, 0x00, 0x28, 0x00}));
}

TEST_F(BlockListTest, LoadKeepsTheOrderOfCompareBlockEntries)
{
    // The numbers and the contacts are each written in the reverse of their sorted order, so a
    // load that kept the file order would fail on both pairs.
    WriteHostFile(File(), Concat({BlockRecord(1, u"5550100", 0), BlockRecord(2, u"1425", 0),
                                  BlockRecord(0, u"Doe, Jane", 7), BlockRecord(0, u"Adams, Al", 3)}));
    CBlockList list(nullptr);
    EXPECT_EQ(list.Load(), RECFILE_LOADED);
    ASSERT_EQ(list.GetCount(), 4);
    // Texts order the records; two contacts are ordered by oid.
    EXPECT_EQ(std::u16string(list.GetAt(0)->text), u"1425");
    EXPECT_EQ(std::u16string(list.GetAt(1)->text), u"5550100");
    EXPECT_EQ(list.GetAt(2)->oid, 3u);
    EXPECT_EQ(list.GetAt(3)->oid, 7u);

    // A save writes them in that order.
    ASSERT_TRUE(list.Save());
    EXPECT_EQ(ReadHostFile(File()), Concat({BlockRecord(2, u"1425", 0), BlockRecord(1, u"5550100", 0),
                                            BlockRecord(0, u"Adams, Al", 3), BlockRecord(0, u"Doe, Jane", 7)}));
}

TEST_F(BlockListTest, FileSizesAndDamage)
{
    struct Case {
        const char* what;
        size_t size;
        int loaded;
        int result;
    };
    // A record takes 520 bytes: 4 for the kind, 512 for the text, 4 for the oid. So 1040 bytes are
    // two records, 1000 are one and 480 bytes of the next, and 300 do not reach the end of the
    // first. An empty file is a valid list of no records, unlike a missing one, which answers
    // RECFILE_MISSING.
    const Case cases[] = {
        {"two whole records", 1040, 2, RECFILE_LOADED},
        {"one record and a partial one", 1000, 1, RECFILE_DAMAGED},
        {"a partial record only", 300, 0, RECFILE_DAMAGED},
        {"empty: an empty list", 0, 0, RECFILE_LOADED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bytes = Concat({BlockRecord(1, u"4255550100", 0), BlockRecord(3, u"206", 0)});
        // The two records make 1040 bytes and no case asks for more, so this only cuts the file
        // short; the fill value is never written.
        bytes.resize(c.size, 0xAB);
        WriteHostFile(File(), bytes);

        CBlockList list(nullptr);
        EXPECT_EQ(list.Load(), c.result);
        EXPECT_EQ(list.GetCount(), c.loaded);
        // Loading never changes or deletes the file.
        ASSERT_TRUE(HostFileExists(File()));
        // The bytes are compared for damaged files too: a load drops the partial record from
        // memory but leaves the file for a later save to rewrite.
        EXPECT_EQ(ReadHostFile(File()), bytes);
    }
}

TEST_F(BlockListTest, DamagedTailIsDroppedByTheNextSave)
{
    Bytes whole = BlockRecord(1, u"4255550100", 0);
    Bytes damaged = whole;
    // Seventeen bytes are far short of a record, so the load has one whole record and a tail it
    // cannot use.
    damaged.resize(whole.size() + 17, 0xEE);
    WriteHostFile(File(), damaged);

    CBlockList list(nullptr);
    list.Load();
    ASSERT_EQ(list.GetCount(), 1);
    ASSERT_TRUE(list.Save());
    // Save writes the records in memory and nothing else, so the file shrinks from 537 bytes back
    // to 520.
    EXPECT_EQ(ReadHostFile(File()), whole);
}

TEST_F(BlockListTest, MissingFileLoadsNothing)
{
    CBlockList list(nullptr);
    EXPECT_EQ(list.Load(), RECFILE_MISSING);
    EXPECT_EQ(list.GetCount(), 0);
    // The caller has both a number and a usable oid, so neither way of matching may find anything
    // in the empty list.
    CallerInfo c = Caller(u"4255550100", 0x10001);
    EXPECT_FALSE(list.IsBlocked(&c));
}

// A failed read differs from a missing file: the records are still on disk but unknown to the
// list, so writing the list then would lose them. The test follows that state through Add, Save
// and Remove until a later Load succeeds.
TEST_F(BlockListTest, ReadErrorKeepsTheListAndSavesNothingAfterIt)
{
    const Bytes three =
        Concat({BlockRecord(1, u"4255550100", 0), BlockRecord(3, u"206", 0), BlockRecord(0, u"Doe, Jane", 0x10005)});
    WriteHostFile(File(), three);
    CallerInfo jane = Caller(u"999", 0x10005), added = Caller(u"5550199");

    // At Dialcore's start: the post-call screen's block must not replace the file.
    CBlockList start(nullptr);
    {
        // The file cannot be read only within this scope. The calls after it run with a readable
        // file, so their refusal to save comes from what the list remembers of the failed load.
        ScopedUnreadable failing(File());
        EXPECT_EQ(start.Load(), RECFILE_READ_FAILED);
    }
    // REC_KEPT_UNSAVED means the entry is in the list and blocks callers, but the file was not
    // written. The list owns the entry, so the test does not delete it.
    EXPECT_EQ(start.Add(Entry(BLOCK_NUMBER, u"5550199")), REC_KEPT_UNSAVED);
    EXPECT_TRUE(start.IsBlocked(&added));
    EXPECT_FALSE(start.Save());
    EXPECT_EQ(ReadHostFile(File()), three);
    // The counter steps with a successful save. It is still absent here, which Counter answers as
    // -1, so neither Add nor Save announced a change that never reached the file.
    EXPECT_EQ(Counter(BLOCKLIST_COUNTER), -1);

    // A reload that fails keeps the records the list had.
    CBlockList list(nullptr);
    ASSERT_EQ(list.Load(), RECFILE_LOADED);
    {
        ScopedUnreadable failing(File());
        EXPECT_EQ(list.Load(), RECFILE_READ_FAILED);
    }
    EXPECT_EQ(list.GetCount(), 3);
    EXPECT_TRUE(list.IsBlocked(&jane));
    // The contact leaves the list in memory only. That is why the next successful Load brings it
    // back, and the caller is blocked again below.
    EXPECT_EQ(list.Remove(list.FindContact(0x10005)), REC_KEPT_UNSAVED);
    EXPECT_EQ(ReadHostFile(File()), three);

    // Once the file reads again, saves write it.
    EXPECT_EQ(list.Load(), RECFILE_LOADED);
    EXPECT_TRUE(list.IsBlocked(&jane));
    EXPECT_EQ(list.Add(Entry(BLOCK_NUMBER, u"5550199")), REC_SAVED);
    // Three records read from the file and the one just added. The entry removed while saving was
    // held back counts among the three.
    EXPECT_EQ(ReadHostFile(File()).size(), 4 * sizeof(BlockEntry));
}

TEST_F(BlockListTest, LoadTerminatesTextsInsideTheirArrays)
{
    // A record whose 256 text characters are all digits, with no terminator.
    RecordBytes rec(520);
    // The text starts at offset 4 and its last character lies at 4 + 2 * 255 = 514, so the oid
    // follows directly at 516 with no gap.
    rec.U32(0, BLOCK_NUMBER);
    for (size_t i = 0; i < 256; ++i) rec.Text(4 + 2 * i, u"7");
    // The field behind the text is not zero, so code that read past the array would find no
    // terminator there either and would count too many characters.
    rec.U32(516, 0x31313131);
    WriteHostFile(File(), rec.bytes());

    CBlockList list(nullptr);
    list.Load();
    ASSERT_EQ(list.GetCount(), 1);
    // The load overwrites the last of the 256 characters with the terminator, which leaves 255
    // digits. The searches below therefore use 255 sevens and not 256.
    EXPECT_EQ(list.GetAt(0)->text[255], 0);
    EXPECT_EQ(RecordTextLength(list.GetAt(0)->text, 256), 255u);

    CallerInfo c = Caller(std::u16string(255, u'7'));
    EXPECT_TRUE(list.IsBlocked(&c));
    EXPECT_EQ(list.FindNumber(std::u16string(255, u'7').c_str()), list.GetAt(0));
}

// The cases run in turn against one list and its file, so an entry taken by one case is there for
// the next. Numbers count as duplicates when both kind and text are equal; contacts count as
// duplicates by oid alone.
TEST_F(BlockListTest, AddRefusesOrTakes)
{
    CBlockList list(nullptr);
    ASSERT_EQ(list.Add(Entry(BLOCK_PREFIX, u"1425")), REC_SAVED);
    ASSERT_EQ(list.Add(Entry(BLOCK_NUMBER, u"4255550100")), REC_SAVED);
    ASSERT_EQ(list.Add(Entry(BLOCK_CONTACT, u"Doe, Jane", 0x10005)), REC_SAVED);

    struct Case {
        const char* what;
        DWORD kind;
        std::u16string text;
        DWORD oid;
        int result;
    };
    // Three of the nine cases are taken, so the list grows from 3 entries to 6. The trailing blank
    // makes a new text even though its digits are the same, because Add compares texts and not
    // digits.
    const Case cases[] = {
        {"number with a prefix's text (kinds differ)", BLOCK_NUMBER, u"1425", 0, REC_SAVED},
        {"the same number again", BLOCK_NUMBER, u"4255550100", 0, REC_REFUSED},
        {"the same text in other letters is another text", BLOCK_NUMBER, u"4255550100 ", 0, REC_SAVED},
        {"empty text", BLOCK_NUMBER, u"", 0, REC_REFUSED},
        {"contact with oid 1", BLOCK_CONTACT, u"Smith, Ann", 1, REC_REFUSED},
        {"contact with oid 0", BLOCK_CONTACT, u"Smith, Ann", 0, REC_REFUSED},
        {"contact with oid -1", BLOCK_CONTACT, u"Smith, Ann", 0xFFFFFFFF, REC_REFUSED},
        {"contact with oid 2", BLOCK_CONTACT, u"Smith, Ann", 2, REC_SAVED},
        {"the same contact under another name", BLOCK_CONTACT, u"Jane Doe", 0x10005, REC_REFUSED},
    };
    int count = list.GetCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BlockEntry* e = Entry(c.kind, c.text, c.oid);
        int result = list.Add(e);
        EXPECT_EQ(result, c.result);
        if (result == REC_REFUSED) {
            EXPECT_EQ(list.GetCount(), count);
            delete e;  // refused: still the caller's
        } else {
            EXPECT_EQ(list.GetAt(list.GetCount() - 1), e);  // appended, not sorted in
            ++count;
        }
    }
    // A second list reads the file to show that the entries taken were written and the refused
    // ones were not. The count in memory alone could not tell.
    CBlockList reread(nullptr);
    reread.Load();
    EXPECT_EQ(reread.GetCount(), count);
}

// Remove finds an entry by its address, not by its content. Records that come from a load and
// records added one at a time may be stored differently, so both are taken out of the same list
// here.
TEST_F(BlockListTest, RemoveFreesOnlyWhatTheListHolds)
{
    CBlockList list(nullptr);
    BlockEntry* a = Entry(BLOCK_NUMBER, u"4255550100");
    BlockEntry* b = Entry(BLOCK_AREA_CODE, u"206");
    ASSERT_EQ(list.Add(a), REC_SAVED);
    ASSERT_EQ(list.Add(b), REC_SAVED);

    // This entry lives on the stack. If Remove freed it, the test would crash, so an address the
    // list does not hold must be refused before anything is released.
    BlockEntry stranger = {};
    EXPECT_EQ(list.Remove(&stranger), REC_REFUSED);
    EXPECT_EQ(list.Remove(nullptr), REC_REFUSED);
    EXPECT_EQ(list.GetCount(), 2);

    EXPECT_EQ(list.Remove(a), REC_SAVED);
    EXPECT_EQ(list.GetCount(), 1);
    EXPECT_EQ(ReadHostFile(File()), BlockRecord(3, u"206", 0));

    // A loaded list: a record of the load taken out (twice), one added after it, then the list
    // loaded again over both kinds.
    CBlockList loaded(nullptr);
    ASSERT_EQ(loaded.Load(), RECFILE_LOADED);
    // The pointer is kept past the first Remove on purpose. The second call passes an address that
    // is no longer in the list, so Remove must look it up among its entries and not read through
    // it.
    const BlockEntry* first = loaded.GetAt(0);
    BlockEntry* c = Entry(BLOCK_PREFIX, u"425");
    ASSERT_EQ(loaded.Add(c), REC_SAVED);
    EXPECT_EQ(loaded.Remove(first), REC_SAVED);
    EXPECT_EQ(loaded.Remove(first), REC_REFUSED);
    ASSERT_EQ(loaded.GetCount(), 1);
    EXPECT_EQ(loaded.GetAt(0), c);
    EXPECT_EQ(ReadHostFile(File()), BlockRecord(2, u"425", 0));
    // By now the file holds only the added record, so the reload replaces a list of mixed origin
    // with one loaded record, which must be removable as well.
    ASSERT_EQ(loaded.Load(), RECFILE_LOADED);
    EXPECT_EQ(loaded.Remove(loaded.GetAt(0)), REC_SAVED);
    EXPECT_EQ(loaded.GetCount(), 0);
}

TEST_F(BlockListTest, FindNumberAndFindContact)
{
    CBlockList list(nullptr);
    BlockEntry* prefix = Entry(BLOCK_PREFIX, u"1425");
    BlockEntry* number = Entry(BLOCK_NUMBER, u"4255550100");
    BlockEntry* contact = Entry(BLOCK_CONTACT, u"Doe, Jane", 0x10005);
    list.Add(prefix);
    list.Add(number);
    list.Add(contact);

    EXPECT_EQ(list.FindNumber(u"4255550100"), number);
    EXPECT_EQ(list.FindNumber(u"1425"), prefix);  // any kind with the exact text
    // FindNumber compares the text as stored. The same digits with dashes would block as a
    // caller's number but are not found here.
    EXPECT_EQ(list.FindNumber(u"425-555-0100"), nullptr);
    EXPECT_EQ(list.FindNumber(u""), nullptr);
    EXPECT_EQ(list.FindNumber(nullptr), nullptr);
    EXPECT_EQ(list.FindContact(0x10005), contact);
    EXPECT_EQ(list.FindContact(0x10006), nullptr);
    // Add refuses contacts with these three oids, and looking them up must find nothing either.
    for (LONG bad : {-1, 0, 1}) EXPECT_EQ(list.FindContact(bad), nullptr);
}

// A number is matched by its digits with one leading 1 skipped: "1 (425) 555-0100" becomes
// 14255550100 and then 4255550100. Number records need the whole rest equal; prefix and area code
// records need the caller's rest to begin with theirs. "11425" becomes 1425 while the caller 1425
// becomes 425, so those two do not match.
TEST_F(BlockListTest, Matching)
{
    struct Case {
        const char* what;
        DWORD kind;
        std::u16string text;
        DWORD oid;
        std::u16string number;
        LONG caller_oid;
        int blocked;
    };
    // At 255 characters this is the longest text that still fits a record with its terminator. It
    // has no leading 1, so all its digits take part in the comparison.
    const std::u16string long_number(255, u'5');
    // The cases about a lone 1 keep two things apart: having no digits, and having none left after
    // the skipped 1. Number "1" and caller "1" both leave nothing, yet they match because both had
    // a digit. A withheld caller had none, so it does not match. As a prefix, "1" leaves nothing
    // to compare and blocks nobody.
    const Case cases[] = {
        {"number, digits of the caller", BLOCK_NUMBER, u"1 (425) 555-0100", 0, u"4255550100", -1, 1},
        {"number, caller with +1", BLOCK_NUMBER, u"1 (425) 555-0100", 0, u"+1-425-555-0100", -1, 1},
        {"number, other number", BLOCK_NUMBER, u"1 (425) 555-0100", 0, u"4255550101", -1, 0},
        {"number, only one leading 1 is skipped", BLOCK_NUMBER, u"11425", 0, u"1425", -1, 0},
        {"area code, caller with leading 1", BLOCK_AREA_CODE, u"425", 0, u"14255550100", -1, 1},
        {"area code, formatted text", BLOCK_AREA_CODE, u"#'s with area code: (425)", 0, u"4255550100", -1, 1},
        {"area code, other area", BLOCK_AREA_CODE, u"425", 0, u"2065550100", -1, 0},
        {"prefix with leading 1", BLOCK_PREFIX, u"1425", 0, u"4255550100", -1, 1},
        {"caller shorter than the prefix", BLOCK_PREFIX, u"42555", 0, u"4255", -1, 0},
        {"prefix 1 alone names no digits", BLOCK_PREFIX, u"1", 0, u"4255550100", -1, 0},
        {"prefix + alone names no digits", BLOCK_PREFIX, u"+", 0, u"", -1, 0},
        {"area code without digits", BLOCK_AREA_CODE, u"#'s with area code: ()", 0, u"4255550100", -1, 0},
        {"number 1 does not match a withheld caller", BLOCK_NUMBER, u"1", 0, u"", -1, 0},
        {"number 1 does not match a caller without digits", BLOCK_NUMBER, u"1", 0, u"Private", -1, 0},
        {"number 1 blocks the caller 1", BLOCK_NUMBER, u"1", 0, u"1", -1, 1},
        {"number +1 blocks the caller 1", BLOCK_NUMBER, u"+1", 0, u"1", -1, 1},
        {"number (1 blocks the caller +1", BLOCK_NUMBER, u"(1", 0, u"+1", -1, 1},
        {"number 1 does not block the caller 11", BLOCK_NUMBER, u"1", 0, u"11", -1, 0},
        {"number 1 does not block the caller 2", BLOCK_NUMBER, u"1", 0, u"2", -1, 0},
        {"number 11 blocks the caller 11", BLOCK_NUMBER, u"11", 0, u"11", -1, 1},
        {"number 11 does not block the caller 1", BLOCK_NUMBER, u"11", 0, u"1", -1, 0},
        {"number 2 blocks the caller 2", BLOCK_NUMBER, u"2", 0, u"2", -1, 1},
        {"prefix 1 alone does not block the caller 1 either", BLOCK_PREFIX, u"1", 0, u"1", -1, 0},
        {"long numbers compare whole", BLOCK_NUMBER, long_number, 0, long_number, -1, 1},
        {"long numbers differing at the end", BLOCK_NUMBER, long_number, 0, long_number.substr(0, 254) + u"6", -1, 0},
        {"contact by oid", BLOCK_CONTACT, u"Doe, Jane", 0x10005, u"999", 0x10005, 1},
        {"contact, other caller", BLOCK_CONTACT, u"Doe, Jane", 0x10005, u"999", 0x10006, 0},
        {"contact record of oid -1 does not match a caller who is no contact", BLOCK_CONTACT, u"Doe, Jane", 0xFFFFFFFF,
         u"999", -1, 0},
        {"contact record of oid 0 does not match a caller of oid 0", BLOCK_CONTACT, u"Doe, Jane", 0, u"999", 0, 0},
        {"unknown kind never matches", 9, u"4255550100", 0, u"4255550100", -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CBlockList list(nullptr);
        // The record goes in through the file because Add would refuse some of these, such as the
        // contacts with oid 0 or -1. A file may hold them, so the matching itself must leave them
        // without effect.
        BlockEntry e = {};
        e.kind = c.kind;
        StringCchCopyW(e.text, BLOCK_TEXT_CHARS, c.text.c_str());
        e.oid = c.oid;
        WriteHostFile(File(), Bytes(reinterpret_cast<const uint8_t*>(&e), reinterpret_cast<const uint8_t*>(&e + 1)));
        list.Load();
        ASSERT_EQ(list.GetCount(), 1);
        CallerInfo caller = Caller(c.number, c.caller_oid);
        EXPECT_EQ(list.IsBlocked(&caller), c.blocked != 0);
    }
    CBlockList empty(nullptr);
    // A list without records answers before it needs the caller, so even a null caller is accepted
    // here.
    EXPECT_FALSE(empty.IsBlocked(nullptr));
}

TEST_F(BlockListTest, CounterRunsRoundSixteen)
{
    CBlockList list(nullptr);
    EXPECT_EQ(Counter(BLOCKLIST_COUNTER), -1);
    // Saving an empty list counts as a save like any other and steps the counter.
    ASSERT_TRUE(list.Save());
    EXPECT_EQ(Counter(BLOCKLIST_COUNTER), 1);  // a missing value counts as 0

    // Starting at 13, four saves give 14 and 15, then wrap to 0, and go on to 1. Code that reads
    // the counter must test it for a change, not for growth.
    SetCounter(BLOCKLIST_COUNTER, 13);
    std::vector<long long> seen;
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(list.Save());
        seen.push_back(Counter(BLOCKLIST_COUNTER));
    }
    EXPECT_EQ(seen, (std::vector<long long>{14, 15, 0, 1}));
}

TEST_F(BlockListTest, OddCounterValuesStillStepTheLowFourBits)
{
    CBlockList list(nullptr);
    // A value above 15 keeps only its low four bits, plus one.
    SetCounter(BLOCKLIST_COUNTER, 0x12345678);
    ASSERT_TRUE(list.Save());
    // The low four bits of 0x12345678 are 8, and one more makes 9; the higher bits are gone after
    // the save.
    EXPECT_EQ(Counter(BLOCKLIST_COUNTER), 9);

    // A value of another type counts as missing and becomes a DWORD again.
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, DORVANE_REG_KEY, 0, nullptr, 0, 0, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const WCHAR text[] = u"seven";
    RegSetValueExW(key, BLOCKLIST_COUNTER, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof(text));
    RegCloseKey(key);
    ASSERT_TRUE(list.Save());
    // The text value is read as 0 and stepped to 1. Counter can read the result, so the save also
    // replaced the value's type.
    EXPECT_EQ(Counter(BLOCKLIST_COUNTER), 1);
}

TEST_F(BlockListTest, CompareBlockEntries)
{
    BlockEntry a = {}, b = {};
    a.kind = b.kind = BLOCK_CONTACT;
    StringCchCopyW(a.text, BLOCK_TEXT_CHARS, u"A");
    StringCchCopyW(b.text, BLOCK_TEXT_CHARS, u"B");
    // Contacts by oid, signed, without overflow at the extremes, whatever their names.
    a.oid = 0x7FFFFFFF;
    b.oid = 0x80000001;
    EXPECT_GT(CBlockList::CompareBlockEntries(&a, &b), 0);
    EXPECT_LT(CBlockList::CompareBlockEntries(&b, &a), 0);
    // The other kinds by text, whatever the oids, and before every contact.
    BlockEntry n = b;
    n.kind = BLOCK_NUMBER;
    EXPECT_LT(CBlockList::CompareBlockEntries(&n, &a), 0);
    EXPECT_GT(CBlockList::CompareBlockEntries(&a, &n), 0);
    // The text "A" comes before "B" although this record has the greater oid, so outside contacts
    // the oid plays no part.
    BlockEntry p = a;
    p.kind = BLOCK_PREFIX;
    EXPECT_LT(CBlockList::CompareBlockEntries(&p, &n), 0);
    EXPECT_EQ(CBlockList::CompareBlockEntries(&a, &a), 0);
    // An empty text is the least text; a contact without a name is placed by its oid.
    BlockEntry empty = {};
    empty.kind = BLOCK_NUMBER;
    EXPECT_LT(CBlockList::CompareBlockEntries(&empty, &n), 0);
    EXPECT_GT(CBlockList::CompareBlockEntries(&n, &empty), 0);
    EXPECT_EQ(CBlockList::CompareBlockEntries(&empty, &empty), 0);
    // A zeroed record is a contact, as BLOCK_CONTACT is 0. With the oid of a but no name it
    // compares equal to a, which shows that names do not break ties between contacts.
    BlockEntry nameless = {};
    nameless.oid = 0x7FFFFFFF;
    EXPECT_EQ(CBlockList::CompareBlockEntries(&nameless, &a), 0);
    // A negative product means that the two directions have opposite signs, without fixing which
    // of the two comes first.
    EXPECT_LT(CBlockList::CompareBlockEntries(&nameless, &b) * CBlockList::CompareBlockEntries(&b, &nameless), 0);
    // A null record before any other.
    EXPECT_LT(CBlockList::CompareBlockEntries(nullptr, &a), 0);
    EXPECT_GT(CBlockList::CompareBlockEntries(&a, nullptr), 0);
    EXPECT_EQ(CBlockList::CompareBlockEntries(nullptr, nullptr), 0);
}

TEST_F(BlockListTest, DigitsOnly)
{
    WCHAR text[32] = u"+1 (425) 555-0100 ext";
    CBlockList::DigitsOnly(text);
    // The leading 1 stays. Skipping it belongs to the matching, so a caller of DigitsOnly must not
    // expect a number ready to compare.
    EXPECT_EQ(std::u16string(text), u"14255550100");
    WCHAR none[8] = u"abc";
    CBlockList::DigitsOnly(none);
    EXPECT_EQ(none[0], 0);
    CBlockList::DigitsOnly(nullptr);
}

// ---- The order and the matching against the one-at-a-time forms they replace ----------------

// Random record texts and numbers over few characters, so that equal texts, prefixes, leading
// ones and texts without digits are common.
class RandomRecords {
public:
    // The seed alone decides the whole sequence, so a failing round comes back on the next run.
    // Adding or moving a draw changes all the records that follow it.
    explicit RandomRecords(uint32_t seed) : random_(seed) {}

    std::u16string Text()
    {
        static const char16_t kChars[] = u"011112345()- +a#";
        const int roll = Below(20);
        if (roll == 0) return u"";
        // One text in twenty has 200 to 299 characters, which passes the 256 of a record in some
        // cases; the others have 0 to 8. The long ones test the cutting, the short ones make equal
        // texts likely.
        size_t length = roll == 1 ? 200 + Below(100) : Below(9);  // now and then past every buffer
        std::u16string text;
        // The array counts its terminator, so one is taken off to leave it undrawn. Four of the 16
        // characters are "1", which makes leading ones frequent.
        for (size_t i = 0; i < length; ++i) text += kChars[Below(sizeof(kChars) / sizeof(kChars[0]) - 1)];
        return text;
    }
    LONG Oid()
    {
        // The set holds the three oids that Add refuses, neighbours that must not be confused, and
        // the two ends of the signed range. With only nine values, equal oids are common.
        static const LONG kOids[] = {-1, 0, 1, 2, 3, 0x10005, 0x10006, 0x7FFFFFFF, LONG(0x80000000)};
        return kOids[Below(sizeof(kOids) / sizeof(kOids[0]))];
    }
    BlockEntry Entry()
    {
        BlockEntry e = {};
        e.kind = Below(12) == 0 ? 7 : Below(4);  // now and then a kind of no meaning
        const std::u16string text = Text();
        // A text of 256 characters or more fills the array without a terminator, so the next line
        // must supply one before anything reads the text as a string.
        for (size_t i = 0; i < text.size() && i < BLOCK_TEXT_CHARS; ++i) e.text[i] = text[i];
        TerminateRecordText(e.text);
        // One in eight of the other records also carries an oid, to show that it changes neither
        // their order nor their matching.
        e.oid = e.kind == BLOCK_CONTACT || Below(8) == 0 ? DWORD(Oid()) : 0;
        return e;
    }
    CallerInfo Caller()
    {
        CallerInfo c = {};
        const std::u16string number = Text();
        for (size_t i = 0; i < number.size() && i < CALLER_TEXT_CHARS - 1; ++i) c.number[i] = number[i];
        c.oid = Oid();
        return c;
    }
    // Answers 0 to n - 1. n must be at least 1, because 0 would wrap to the largest size_t; that
    // is why the tests check GetCount before they draw an index.
    int Below(size_t n) { return int(std::uniform_int_distribution<size_t>(0, n - 1)(random_)); }

private:
    std::mt19937 random_;
};

// The list's records as bytes, in list order.
Bytes ListBytes(const CBlockList& list)
{
    Bytes out;
    for (int i = 0; i < list.GetCount(); ++i) {
        // The whole record is taken, with whatever follows the terminator in the text array. Two
        // records that compare equal but differ in a name or an oid are thus told apart, and a
        // wrong order among them shows.
        const uint8_t* p = reinterpret_cast<const uint8_t*>(list.GetAt(i));
        out.insert(out.end(), p, p + sizeof(BlockEntry));
    }
    return out;
}

// How a load placed the records before: each record in file order with InsertSorted.
Bytes InsertedOneAtATime(const std::vector<BlockEntry>& file)
{
    CQorPtrArray array(0, 8);
    // The array holds addresses of elements of the vector, which must stay unchanged until the
    // bytes are copied out below. The cast only meets the parameter type.
    for (const BlockEntry& e : file) array.InsertSorted(const_cast<BlockEntry*>(&e), &CBlockList::CompareBlockEntries);
    Bytes out;
    for (int i = 0; i < array.GetCount(); ++i) {
        const uint8_t* p = static_cast<const uint8_t*>(array.GetAt(i));
        out.insert(out.end(), p, p + sizeof(BlockEntry));
    }
    array.Free();
    return out;
}

// How a caller was matched before: every record's digits worked out again for every call.
namespace reference {

// Room for 256 digits and a terminator, as a text that fills its array completely may be all
// digits.
typedef WCHAR MatchBuffer[BLOCK_TEXT_CHARS + 1];

// The digits with one leading 1 skipped; whether there was a digit at all.
bool MatchDigits(const WCHAR* text, MatchBuffer& out)
{
    size_t n = 0;
    for (size_t i = 0; i < BLOCK_TEXT_CHARS && text[i]; ++i) {
        WCHAR c = text[i];
        if (c >= u'0' && c <= u'9') out[n++] = c;
    }
    out[n] = 0;
    // Moves the n - 1 digits after the leading 1 and the terminator, which makes n characters. For
    // "11" two are moved and "1" is left.
    if (out[0] == u'1') memmove(out, out + 1, n * sizeof(WCHAR));
    // n was counted before the 1 was skipped, so "1" answers true with an empty result and
    // "Private" answers false with the same empty result.
    return n != 0;
}

bool Matches(const BlockEntry* entry, const CallerInfo* caller, const WCHAR* caller_digits, bool caller_has_digits)
{
    switch (entry->kind) {
    // Testing the caller's oid is enough: a record with an unusable oid could only equal a caller
    // whose oid is unusable too.
    case BLOCK_CONTACT: return IsValidContactOid(caller->oid) && static_cast<LONG>(entry->oid) == caller->oid;
    case BLOCK_NUMBER: {
        MatchBuffer digits;
        // Both sides must have had a digit. Otherwise the number "1", empty after the skip, would
        // equal every caller who withholds the number.
        return MatchDigits(entry->text, digits) && caller_has_digits &&
               RecordTextCompare(digits, caller_digits, BLOCK_TEXT_CHARS + 1) == 0;
    }
    case BLOCK_PREFIX:
    case BLOCK_AREA_CODE: {
        MatchBuffer digits;
        // The answer is not needed here, since only the digits left after the skip count: a prefix
        // of "1" and one without digits both have length 0 and are turned away below.
        MatchDigits(entry->text, digits);
        size_t n = RecordTextLength(digits, BLOCK_TEXT_CHARS + 1);
        if (n == 0) return false;
        // A caller with fewer digits ends the loop safely: its terminator differs from the
        // record's digit, so nothing behind it is read.
        for (size_t i = 0; i < n; ++i)
            if (caller_digits[i] != digits[i]) return false;
        return true;
    }
    default: return false;
    }
}

bool IsBlocked(const CBlockList& list, const CallerInfo* caller)
{
    MatchBuffer caller_digits;
    const bool has_digits = MatchDigits(caller->number, caller_digits);
    for (int i = 0; i < list.GetCount(); ++i)
        if (Matches(list.GetAt(i), caller, caller_digits, has_digits)) return true;
    return false;
}

}  // namespace reference

TEST_F(BlockListTest, LoadOrderIsThatOfInsertingEachRecordInTurn)
{
    RandomRecords random(20261216);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // The first 250 rounds use 0 to 39 records, so that empty and tiny files occur; the last
        // 50 use up to 599.
        std::vector<BlockEntry> file(random.Below(round < 250 ? 40 : 600));
        // Some files hold only contacts, or no contact at all.
        const int only = random.Below(4);
        for (BlockEntry& e : file) {
            e = random.Entry();
            if (only == 1) e.kind = BLOCK_CONTACT;
            if (only == 2 && e.kind == BLOCK_CONTACT) e.kind = BLOCK_NUMBER;
        }
        Bytes bytes;
        for (const BlockEntry& e : file)
            bytes.insert(bytes.end(), reinterpret_cast<const uint8_t*>(&e), reinterpret_cast<const uint8_t*>(&e + 1));
        WriteHostFile(File(), bytes);
        CBlockList list(nullptr);
        ASSERT_EQ(list.Load(), RECFILE_LOADED);
        // Comparing bytes fixes the order of records that compare equal as well: it must be the
        // one that repeated insertion gives.
        ASSERT_EQ(ListBytes(list), InsertedOneAtATime(file));
        // Files as the suite writes them: a loaded list saved, now and then with a record added
        // at its end.
        if (round % 3 == 0) {
            // Add appends, so the saved file is sorted except for its last record. The reload has
            // to bring that one to its place.
            BlockEntry* added = new BlockEntry(random.Entry());
            if (list.Add(added) == REC_REFUSED) delete added;
            ASSERT_TRUE(list.Save());
            std::vector<BlockEntry> saved(list.GetCount());
            // The records are copied out before the next Load, which replaces the list and ends
            // the life of the pointers it gave out.
            for (int i = 0; i < list.GetCount(); ++i) saved[i] = *list.GetAt(i);
            ASSERT_EQ(list.Load(), RECFILE_LOADED);
            ASSERT_EQ(ListBytes(list), InsertedOneAtATime(saved));
        }
    }
}

// Large files, with texts over characters the sort of texts treats apart (above 0xFF, 0xFFFF)
// and many equal texts and object ids: the load's order is the stable sort by the comparison.
TEST_F(BlockListTest, LoadOrderIsAStableSortByCompareBlockEntries)
{
    RandomRecords random(424242);
    auto text = [&] {
        static const char16_t kChars[] = u"0159 -(N#\x0100\xFFFF";
        std::u16string t;
        // At most eight characters are drawn, so the text fits its array and the zeros already in
        // the record end it.
        for (int n = random.Below(9); n > 0; --n) t += kChars[random.Below(sizeof(kChars) / sizeof(kChars[0]) - 1)];
        return t;
    };
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::vector<BlockEntry> file(1 + random.Below(round < 30 ? 60 : 3000));
        for (BlockEntry& e : file) {
            e = {};
            e.kind = DWORD(random.Below(5));  // 4: a kind of no meaning, placed as a number
            e.oid = DWORD(random.Oid());
            const std::u16string t = text();
            std::copy(t.begin(), t.end(), e.text);
        }
        // Both vectors hold addresses into the same file vector. The final comparison is between
        // addresses, so two records with equal content in the wrong order still fail.
        std::vector<BlockEntry*> loaded, sorted;
        for (BlockEntry& e : file) loaded.push_back(&e);
        sorted = loaded;
        // The ordering is called directly, without a file or a list, so a failure here lies in the
        // sort and not in reading records.
        OrderBlockEntriesAsLoaded(loaded);
        std::stable_sort(sorted.begin(), sorted.end(), [](const BlockEntry* a, const BlockEntry* b) {
            return CBlockList::CompareBlockEntries(a, b) < 0;
        });
        ASSERT_EQ(loaded, sorted);
    }
}

// Lists of thousands of contacts, of few object ids and of many, shuffled or saved in order: the
// load's order is the stable sort by the comparison at every size (the sort of the contacts works
// with their object ids beside them while the memory at hand holds both).
TEST_F(BlockListTest, LoadOrderOfManyContactsIsAStableSortByCompareBlockEntries)
{
    std::mt19937 random(4096);
    const DWORD kFewOids[] = {DWORD(-1), 0, 1, 0x10005, 0x10006, 0x7FFFFFFF, 0x80000000};
    for (size_t contacts : {100, 4095, 4096, 6000}) {
        for (const bool few : {true, false}) {
            SCOPED_TRACE(std::to_string(contacts) + " contacts, " + (few ? "few" : "many") + " object ids");
            // Fifty number records are mixed in. They must all end up ahead of the contacts, so
            // the sort has to part the kinds before it orders by oid.
            std::vector<BlockEntry> file(contacts + 50);
            for (size_t i = 0; i < file.size(); ++i) {
                BlockEntry& e = file[i];
                e = {};
                e.kind = i < contacts ? BLOCK_CONTACT : BLOCK_NUMBER;
                // With seven oids among up to 6000 contacts nearly every comparison is part of a
                // long run of ties, which tests stability. The random 32-bit oids test the
                // ordering itself, negative values included.
                e.oid = i >= contacts ? 0 : few ? kFewOids[random() % std::size(kFewOids)] : DWORD(random());
                // Names do not affect the order of contacts but do make records with the same oid
                // differ in their bytes, so that two of them swapped can be noticed.
                const std::u16string text = u"Name " + std::u16string(1, char16_t(u'a' + random() % 26)) +
                                            std::u16string(1, char16_t(u'0' + i % 10));
                std::copy(text.begin(), text.end(), e.text);
            }
            std::shuffle(file.begin(), file.end(), random);
            std::vector<BlockEntry> want = file;
            std::stable_sort(want.begin(), want.end(), [](const BlockEntry& a, const BlockEntry& b) {
                return CBlockList::CompareBlockEntries(&a, &b) < 0;
            });
            Bytes wanted;
            for (const BlockEntry& e : want)
                wanted.insert(wanted.end(), reinterpret_cast<const uint8_t*>(&e),
                              reinterpret_cast<const uint8_t*>(&e + 1));
            // The first pass loads the shuffled file and saves it sorted; the second loads what
            // the first saved. The order of the passes matters, as the second writes no file of
            // its own.
            for (const bool saved : {false, true}) {
                if (!saved) {
                    Bytes bytes;
                    for (const BlockEntry& e : file)
                        bytes.insert(bytes.end(), reinterpret_cast<const uint8_t*>(&e),
                                     reinterpret_cast<const uint8_t*>(&e + 1));
                    WriteHostFile(File(), bytes);
                }
                CBlockList list(nullptr);
                ASSERT_EQ(list.Load(), RECFILE_LOADED);
                ASSERT_EQ(ListBytes(list), wanted) << (saved ? "saved in order" : "shuffled");
                ASSERT_TRUE(list.Save());
            }
        }
    }
}

// The comparison is a total order, so that a sort by it has one answer: antisymmetric and
// transitive over records of every kind, empty texts and contacts without names among them.
TEST_F(BlockListTest, CompareBlockEntriesIsATotalOrder)
{
    RandomRecords random(99);
    std::vector<BlockEntry> records(200);
    for (BlockEntry& e : records) {
        e = random.Entry();
        // Only the text is cleared; kind and oid stay. This gives more contacts without names and
        // numbers without texts than the random texts alone would.
        if (random.Below(6) == 0) std::fill(std::begin(e.text), std::end(e.text), 0);
    }
    // Only the sign of a comparison has a meaning, so the values are reduced to -1, 0 or 1 before
    // they are compared with each other.
    auto sign = [](int v) { return (v > 0) - (v < 0); };
    for (const BlockEntry& a : records) {
        for (const BlockEntry& b : records) {
            const int ab = sign(CBlockList::CompareBlockEntries(&a, &b));
            // When a and b are the same record this requires a result equal to its own negative,
            // which only 0 is.
            ASSERT_EQ(ab, -sign(CBlockList::CompareBlockEntries(&b, &a)));
            // All 200 * 200 pairs are tried, but only eight random third records for each: 320,000
            // triples instead of 8,000,000.
            for (int k = 0; k < 8; ++k) {
                const BlockEntry& c = records[random.Below(records.size())];
                const int bc = sign(CBlockList::CompareBlockEntries(&b, &c));
                const int ac = sign(CBlockList::CompareBlockEntries(&a, &c));
                if (ab <= 0 && bc <= 0) {
                    ASSERT_LE(ac, 0);
                }
                // Ties must carry over as well. If a equalled b and b equalled c while a differed
                // from c, the result of a sort could depend on the order of the input.
                if (ab == 0 && bc == 0) {
                    ASSERT_EQ(ac, 0);
                }
            }
        }
    }
}

// A list that is loaded and saved again without a change writes the bytes it read, save after
// save, whatever the file held: records without texts, contacts whose names fall among the
// numbers' texts, unknown kinds.
TEST_F(BlockListTest, SavingAnUnchangedListKeepsItsBytes)
{
    struct Case {
        const char* what;
        std::vector<Bytes> records;
    };
    // The files are not in sorted order at first. In the third case the load gives B and M by
    // text, then the contacts Z (oid 1) and A (oid 5) by oid, whatever their names.
    const Case cases[] = {
        {"a contact without a name",
         {BlockRecord(0, u"Doe, Jane", 7), BlockRecord(1, u"4255550100", 0), BlockRecord(0, u"", 5),
          BlockRecord(0, u"Adams, Al", 3)}},
        {"a number without a text", {BlockRecord(1, u"", 0), BlockRecord(2, u"1425", 0), BlockRecord(1, u"206", 0)}},
        {"contacts named among the numbers",
         {BlockRecord(0, u"Z", 1), BlockRecord(0, u"A", 5), BlockRecord(1, u"M", 0), BlockRecord(3, u"B", 0)}},
        {"equal texts of other kinds",
         {BlockRecord(2, u"425", 0), BlockRecord(9, u"425", 0), BlockRecord(1, u"425", 0), BlockRecord(0, u"425", 2),
          BlockRecord(0, u"425", 2)}},
    };
    std::vector<Bytes> files;
    for (const Case& c : cases) {
        files.emplace_back();
        for (const Bytes& r : c.records) files.back().insert(files.back().end(), r.begin(), r.end());
    }
    RandomRecords random(5);
    for (int round = 0; round < 30; ++round) {
        std::vector<BlockEntry> entries(random.Below(80));
        Bytes bytes;
        for (BlockEntry& e : entries) {
            e = random.Entry();
            bytes.insert(bytes.end(), reinterpret_cast<const uint8_t*>(&e), reinterpret_cast<const uint8_t*>(&e + 1));
        }
        files.push_back(bytes);
    }
    for (size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(i < std::size(cases) ? std::string(cases[i].what) : "random file " + std::to_string(i));
        WriteHostFile(File(), files[i]);
        CBlockList list(nullptr);
        ASSERT_EQ(list.Load(), RECFILE_LOADED);
        ASSERT_TRUE(list.Save());
        // The first save may reorder the records, so the reference is taken after it. From there
        // on a load and a save must leave the bytes as they are.
        const Bytes first = ReadHostFile(File());
        // The size must already agree with the file as given: records may move, but none may be
        // dropped or added, not even those that Add would refuse.
        ASSERT_EQ(first.size(), files[i].size());
        for (int save = 0; save < 3; ++save) {
            CBlockList again(nullptr);
            ASSERT_EQ(again.Load(), RECFILE_LOADED);
            ASSERT_TRUE(again.Save());
            ASSERT_EQ(ReadHostFile(File()), first) << "save " << save + 2;
        }
    }
}

// Every record that holds a digit blocks a caller whose number is its own text: the whole
// number 1 the caller 1, and so on.
TEST_F(BlockListTest, EveryNumberRecordBlocksItsOwnNumber)
{
    RandomRecords random(11);
    for (int round = 0; round < 400; ++round) {
        BlockEntry e = random.Entry();
        // Gives the kinds 1 to 3: number, prefix or area code. Contacts are left out because they
        // are matched by oid and not by their text.
        e.kind = BLOCK_NUMBER + DWORD(random.Below(3));
        e.text[CALLER_TEXT_CHARS - 1] = 0;  // a caller number holds it whole
        std::u16string digits;
        for (size_t i = 0; e.text[i]; ++i)
            if (e.text[i] >= u'0' && e.text[i] <= u'9') digits += e.text[i];
        // A prefix or area code of a 1 alone would start every number: it blocks none.
        if (digits.empty() || (digits == u"1" && e.kind != BLOCK_NUMBER)) continue;
        SCOPED_TRACE("kind " + std::to_string(e.kind) + " text " +
                     std::string(e.text, e.text + RecordTextLength(e.text, BLOCK_TEXT_CHARS)));
        WriteHostFile(File(), Bytes(reinterpret_cast<const uint8_t*>(&e), reinterpret_cast<const uint8_t*>(&e + 1)));
        CBlockList list(nullptr);
        ASSERT_EQ(list.Load(), RECFILE_LOADED);
        CallerInfo caller = {};
        // The caller's number is the record's text with its signs and blanks, so both sides must
        // reduce it to digits in the same way.
        std::copy(e.text, e.text + RecordTextLength(e.text, CALLER_TEXT_CHARS), caller.number);
        EXPECT_TRUE(list.IsBlocked(&caller));
    }
}

// Compares IsBlocked with the plain scan for 240 callers in each of 80 rounds. The list changes
// after every 60 callers, so anything it keeps prepared for matching must follow each Add and
// Remove.
TEST_F(BlockListTest, VerdictIsThatOfTryingEveryRecord)
{
    RandomRecords random(7);
    for (int round = 0; round < 80; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::vector<BlockEntry> file(random.Below(60));
        for (BlockEntry& e : file) e = random.Entry();
        WriteHostFile(File(), Bytes(reinterpret_cast<const uint8_t*>(file.data()),
                                    reinterpret_cast<const uint8_t*>(file.data() + file.size())));
        CBlockList list(nullptr);
        list.Load();
        for (int step = 0; step < 4; ++step) {
            for (int k = 0; k < 60; ++k) {
                CallerInfo caller = random.Caller();
                // Callers of the list's own numbers, so that matches are frequent.
                if (list.GetCount() && random.Below(2)) {
                    const BlockEntry* e = list.GetAt(random.Below(size_t(list.GetCount())));
                    // Characters added behind the record's text let prefix and area code records
                    // match a longer number, while a number record stops matching once a digit is
                    // added.
                    const std::u16string extra = random.Below(2) ? random.Text() : u"";
                    std::u16string number = std::u16string(e->text) + extra;
                    number.resize(std::min<size_t>(number.size(), CALLER_TEXT_CHARS - 1));
                    // The random number is wiped first. Otherwise, when the new number is shorter,
                    // the old characters behind it would become part of the caller's number.
                    std::fill(std::begin(caller.number), std::end(caller.number), 0);
                    std::copy(number.begin(), number.end(), caller.number);
                    // Only half of the callers made from a contact get its oid. The others keep a
                    // random one, so the contact's name alone must not block them.
                    if (e->kind == BLOCK_CONTACT && random.Below(2)) caller.oid = LONG(e->oid);
                }
                ASSERT_EQ(list.IsBlocked(&caller), reference::IsBlocked(list, &caller))
                    << "caller " << std::string(caller.number, caller.number + RecordTextLength(caller.number, 256))
                    << " oid " << caller.oid;
            }
            // The matching follows the list through its changes.
            if (list.GetCount() && random.Below(2)) {
                // The address comes from the list itself, so a refusal would mean that the list
                // does not recognise its own record.
                ASSERT_NE(list.Remove(list.GetAt(random.Below(size_t(list.GetCount())))), REC_REFUSED);
            } else {
                BlockEntry* e = new BlockEntry(random.Entry());
                // Random entries are often refused, for an empty text, a duplicate or an unusable
                // oid. The list then stays as it was and the entry is still the test's to free.
                if (list.Add(e) == REC_REFUSED) delete e;
            }
        }
    }
}

}  // namespace
