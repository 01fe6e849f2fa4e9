/*
 * Tests the ringtone rule list on a temporary device, from its record file to the choice of a rule
 * for a caller. Most tests build rules with Rule(), write their raw bytes as the file, load a
 * list, and then compare the list, the file and the change counter. Load puts a default rule in
 * front where one is needed but leaves the file alone; Save, InsertAt, Add and Remove can write
 * it. After a failed read nothing is saved until a Load succeeds. The last test checks Choose
 * against a plain search over random lists.
 */
#include <gtest/gtest.h>
#include <strsafe.h>

#include <cstring>
#include <filesystem>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "PoomContacts.h"
#include "RingtoneRuleList.h"
#include "test_contacts.h"
#include "records_testing.h"
#include "temp_device.h"

using namespace records_testing;

namespace {

class RingtoneRulesTest : public ::testing::Test {
protected:
    static constexpr const WCHAR* kRingTone = u"\\Windows\\Ring.wav";

    // Each test starts with a platform ring tone but no rule file, so a Load at that point has to
    // make the default rule from the tone.
    void SetUp() override
    {
        std::filesystem::create_directories(dev.fs("windows"));
        // The platform's own ring sound, which the default rule starts from.
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, TEXT("ControlPanel\\Sounds\\RingTone0"), 0, nullptr, 0, 0, nullptr,
                                  &key, nullptr),
                  ERROR_SUCCESS);
        // The size of a REG_SZ value is in bytes and includes the terminator: 17 characters plus
        // 1, times 2, is 36 bytes for this path.
        RegSetValueExW(key, TEXT("Sound"), 0, REG_SZ, reinterpret_cast<const BYTE*>(kRingTone),
                       static_cast<DWORD>((std::u16string(kRingTone).size() + 1) * sizeof(WCHAR)));
        RegCloseKey(key);
    }
    std::string File() const { return dev.fs("windows/kuvo_ringtonerulelist.dat"); }

    static RingtoneRule Rule(DWORD kind, DWORD type, DWORD oid, std::u16string_view name, std::u16string_view path)
    {
        // Starts from zeros so that text behind a terminator is the same in two equal rules. Tests
        // compare whole records byte by byte.
        RingtoneRule r = {};
        r.kind = kind;
        r.ring_type = type;
        r.oid = oid;
        StringCchCopyW(r.name, RINGRULE_NAME_CHARS, std::u16string(name).c_str());
        StringCchCopyW(r.sound.szPathName, MAX_PATH, std::u16string(path).c_str());
        // Takes what follows the last backslash, so \My Documents\Bell.wav gives Bell.wav. Without
        // a backslash rfind returns npos, adding 1 wraps to 0, and the whole path is used; an
        // empty path therefore works too.
        std::u16string display(path.substr(path.rfind(u'\\') + 1));
        StringCchCopyW(r.sound.szDisplayName, MAX_PATH, display.c_str());
        // 1 is the type a sound must have to count as a contact's own ringtone in the reference
        // search below.
        r.sound.sstType = static_cast<decltype(r.sound.sstType)>(1);
        return r;
    }
    // The rule file is an array of these structs as they lie in memory, so the bytes serve both as
    // test input and as expected output.
    static Bytes RuleBytes(const RingtoneRule& r)
    {
        return Bytes(reinterpret_cast<const uint8_t*>(&r), reinterpret_cast<const uint8_t*>(&r + 1));
    }
    static std::u16string Name(const RingtoneRule& r) { return std::u16string(r.name); }
    static std::u16string Path(const RingtoneRule& r) { return std::u16string(r.sound.szPathName); }

    // The default rule as the list makes it from the phone's ring tone.
    static RingtoneRule PhoneDefault()
    {
        RingtoneRule r = {};
        r.kind = RINGRULE_DEFAULT;
        r.ring_type = RING_VIBRATE_AND_RING;
        StringCchCopyW(r.name, RINGRULE_NAME_CHARS, RINGTONE_DEFAULT_NAME);
        StringCchCopyW(r.sound.szPathName, MAX_PATH, kRingTone);
        // The display name has no extension here, while Rule() would give Ring.wav. That is why
        // the expected default is built by hand.
        StringCchCopyW(r.sound.szDisplayName, MAX_PATH, u"Ring");
        r.sound.sstType = static_cast<decltype(r.sound.sstType)>(1);
        return r;
    }

    // A contact id of -1 stands for a caller with no contact. The number is the same for all
    // callers, so in these tests the id alone makes the difference.
    static CallerInfo Caller(LONG oid)
    {
        CallerInfo c = {};
        StringCchCopyW(c.number, CALLER_TEXT_CHARS, u"4255550100");
        c.oid = oid;
        return c;
    }

    plat::testing::TempDevice dev;
};

// Pins the file layout. The expected records are given field by field with plain numbers, such as
// 2 for the default kind and 0 for a category, so a renumbered constant or a moved field fails
// here even if load and save still agree with each other.
TEST_F(RingtoneRulesTest, SavedFileIsTheRecordsOfTheFieldTable)
{
    WriteHostFile(File(), RuleBytes(Rule(RINGRULE_DEFAULT, 4, 0, u"Default ringtone", u"\\Windows\\Ring.wav")));
    CRingtoneRuleList list;
    list.Load();
    RingtoneRule* work = new RingtoneRule(Rule(RINGRULE_CATEGORY, RING_ONCE, 0, u"Work", u"\\My Documents\\Bell.wav"));
    // From here the list owns the rule. Position 1 puts it behind the default that was loaded from
    // the file.
    ASSERT_EQ(list.InsertAt(work, 1, true), REC_SAVED);

    EXPECT_EQ(ReadHostFile(File()),
              Concat({RingtoneRecord(2, 4, 0, u"Default ringtone", u"\\Windows\\Ring.wav", u"Ring.wav", 1),
                      RingtoneRecord(0, 2, 0, u"Work", u"\\My Documents\\Bell.wav", u"Bell.wav", 1)}));
    EXPECT_EQ(Counter(RINGTONERULES_COUNTER), 1);
}

TEST_F(RingtoneRulesTest, MissingFileGetsTheDefaultRuleWrittenWithTheFirstSave)
{
    CRingtoneRuleList list;
    EXPECT_EQ(list.Load(), RECFILE_MISSING);
    ASSERT_EQ(list.GetCount(), 1);
    RingtoneRule expected = PhoneDefault();
    EXPECT_EQ(memcmp(list.GetAt(0), &expected, sizeof(expected)), 0);
    EXPECT_FALSE(Path(*list.GetAt(0)).empty());
    // A load writes nothing.
    EXPECT_FALSE(HostFileExists(File()));
    // With false the file is written but the change is not counted. The counter still reads -1,
    // the value seen while nothing has been counted.
    EXPECT_TRUE(list.Save(false));
    EXPECT_EQ(ReadHostFile(File()), RuleBytes(expected));
    EXPECT_EQ(Counter(RINGTONERULES_COUNTER), -1);
}

TEST_F(RingtoneRulesTest, SilencedPhoneGivesTheDefaultTheFirstRingTone)
{
    // The profile has silenced the platform's ring: the default takes the first ring tone.
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, TEXT("ControlPanel\\Sounds\\RingTone0"), 0, KEY_WRITE, &key),
              ERROR_SUCCESS);
    const WCHAR none[] = u"*none*";
    // sizeof covers the terminator as well: 7 characters, 14 bytes.
    RegSetValueExW(key, TEXT("Sound"), 0, REG_SZ, reinterpret_cast<const BYTE*>(none), sizeof(none));
    RegCloseKey(key);
    std::filesystem::create_directories(dev.fs("windows/rings"));
    // Marimba is created before Chimes, so taking the first file created would give the wrong
    // answer; the choice goes by name.
    WriteHostFile(dev.fs("windows/rings/Marimba.wav"), Bytes(64, 0));
    WriteHostFile(dev.fs("windows/rings/Chimes.wav"), Bytes(64, 0));

    CRingtoneRuleList list;
    list.Load();
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.GetAt(0)->kind, RINGRULE_DEFAULT);
    EXPECT_EQ(Path(*list.GetAt(0)), u"\\windows\\rings\\Chimes.wav");
    EXPECT_EQ(static_cast<DWORD>(list.GetAt(0)->sound.sstType), 1u);
}

// Takes away both sources of a default, the platform's value and the ring tone folders. The list
// then stays empty, and callers must be ready for Choose to return false.
TEST_F(RingtoneRulesTest, NoRingToneAtAllLeavesTheListEmpty)
{
    RegDeleteKeyW(HKEY_CURRENT_USER, TEXT("ControlPanel\\Sounds\\RingTone0"));
    for (const char* folder : {"windows/rings", "my documents/my ringtones", "storage card/my ringtones"})
        std::filesystem::remove_all(dev.fs(folder));
    CRingtoneRuleList list;
    EXPECT_EQ(list.Load(), RECFILE_MISSING);
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_FALSE(HostFileExists(File()));
    CallerInfo caller = Caller(-1);
    RingtoneRule out = {};
    EXPECT_FALSE(list.Choose(&caller, &out));
}

TEST_F(RingtoneRulesTest, DefaultRuleIsPutInFrontOfAContactRuleInMemory)
{
    // Starting at 6 makes both a stray increment and a reset visible after the load.
    SetCounter(RINGTONERULES_COUNTER, 6);
    RingtoneRule contact = Rule(RINGRULE_CONTACT, RING_NORMAL, 0x10005, u"Doe, Jane", u"\\Windows\\Jane.wav");
    WriteHostFile(File(), RuleBytes(contact));

    CRingtoneRuleList list;
    EXPECT_EQ(list.Load(), RECFILE_LOADED);
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.GetAt(0)->kind, RINGRULE_DEFAULT);
    EXPECT_EQ(list.GetAt(1)->oid, 0x10005u);
    EXPECT_EQ(ReadHostFile(File()), RuleBytes(contact));
    EXPECT_EQ(Counter(RINGTONERULES_COUNTER), 6);

    // The user's next change writes the default in front.
    RingtoneRule* work = new RingtoneRule(Rule(RINGRULE_CATEGORY, RING_ONCE, 0, u"Work", u"\\w.wav"));
    // Position 2 is the end of the list, as the default made by Load counts as entry 0. This one
    // save writes three records: the default, the contact rule and the new rule.
    ASSERT_EQ(list.InsertAt(work, 2, true), REC_SAVED);
    // Reading *work is still valid because the list keeps the pointer it was given and has not
    // removed the rule.
    EXPECT_EQ(ReadHostFile(File()), Concat({RuleBytes(PhoneDefault()), RuleBytes(contact), RuleBytes(*work)}));
    EXPECT_EQ(Counter(RINGTONERULES_COUNTER), 7);
}

// Whatever the file holds, a load must put a default in front in memory and leave the bytes on
// disk alone, so that a file it cannot make sense of is not lost.
TEST_F(RingtoneRulesTest, LoadLeavesEveryFileAsItIs)
{
    const RingtoneRule def = Rule(RINGRULE_DEFAULT, RING_VIBRATE_AND_RING, 0, u"Default ringtone", u"\\d.wav");
    const RingtoneRule category = Rule(RINGRULE_CATEGORY, RING_ONCE, 0, u"Work", u"\\w.wav");
    RingtoneRule unset = Rule(RINGRULE_UNSET, RING_UNSET, 0, u"", u"");
    RingtoneRule garbage;
    // Noise gives kinds and types without meaning and texts without a terminator, which the load
    // has to survive.
    memset(&garbage, 0xA5, sizeof(garbage));
    struct Case {
        const char* what;
        Bytes bytes;
    };
    // Both short cases are less than one record: the two path texts alone take 2 x 260 x 2 = 1040
    // bytes, against 700 and 1000 here.
    const Case cases[] = {
        {"a category rule first", Concat({RuleBytes(category), RuleBytes(def)})},
        {"an unset rule first", RuleBytes(unset)},
        {"a record of noise", RuleBytes(garbage)},
        {"the default and a partial record", Concat({RuleBytes(def), Bytes(700, 0x33)})},
        {"less than one record", Bytes(1000, 0)},
        {"empty", Bytes()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteHostFile(File(), c.bytes);
        CRingtoneRuleList list;
        // The exact result differs with the contents. What matters is that none of them counts as
        // a failed read, since that would block saving.
        EXPECT_NE(list.Load(), RECFILE_READ_FAILED);
        EXPECT_EQ(list.GetAt(0)->kind, RINGRULE_DEFAULT);
        EXPECT_EQ(ReadHostFile(File()), c.bytes);
        // One entry in the folder means the rule file alone: the load has left no temporary or
        // backup copy beside it.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dev.fs("windows")), {}), 1);
    }
}

// A read error must not be taken for a missing file. If it were, the list would start with a lone
// default and the next save would replace the user's four rules.
TEST_F(RingtoneRulesTest, ReadErrorIsNoEmptyListAndNothingIsSavedAfterIt)
{
    // Four rules, the default not first.
    const Bytes four = Concat({RuleBytes(Rule(RINGRULE_CATEGORY, RING_ONCE, 0, u"Work", u"\\w.wav")),
                               RuleBytes(Rule(RINGRULE_DEFAULT, RING_NORMAL, 0, u"Default ringtone", u"\\d.wav")),
                               RuleBytes(Rule(RINGRULE_CONTACT, RING_NORMAL, 0x10005, u"Doe, Jane", u"\\j.wav")),
                               RuleBytes(Rule(RINGRULE_CATEGORY, RING_ONCE, 0, u"Family", u"\\f.wav"))});
    WriteHostFile(File(), four);
    CRingtoneRuleList list;  // as at Dialcore's start: nothing loaded yet
    {
        // The scope ends before the file is compared below, because the test has to read it too.
        ScopedUnreadable failing(File());
        EXPECT_EQ(list.Load(), RECFILE_READ_FAILED);
    }
    // No default is made here, in contrast to a missing file.
    EXPECT_EQ(list.GetCount(), 0);
    // An editor's change is kept in memory but does not replace the file.
    RingtoneRule* rule = new RingtoneRule(Rule(RINGRULE_CATEGORY, RING_ONCE, 0, u"Friends", u"\\x.wav"));
    // REC_KEPT_UNSAVED still means that the list has taken the rule, so the caller must not delete
    // it.
    EXPECT_EQ(list.InsertAt(rule, 0, true), REC_KEPT_UNSAVED);
    EXPECT_FALSE(list.Save(true));
    EXPECT_EQ(ReadHostFile(File()), four);
    EXPECT_EQ(Counter(RINGTONERULES_COUNTER), -1);

    // Once the file reads again it is the list, and saves work.
    EXPECT_EQ(list.Load(), RECFILE_LOADED);
    // Four rules from the file plus a default put in front, since the file's own default is not
    // first. Friends was not saved, so it is gone once the load replaces the list.
    ASSERT_EQ(list.GetCount(), 5);
    EXPECT_EQ(Name(*list.GetAt(1)), u"Work");
    {
        // A failed reload keeps the rules it had.
        ScopedUnreadable failing(File());
        EXPECT_EQ(list.Load(), RECFILE_READ_FAILED);
    }
    EXPECT_EQ(list.GetCount(), 5);
    CallerInfo caller = Caller(-1);
    RingtoneRule out = {};
    // The failed reload must leave the list usable, so that a call arriving in the meantime still
    // gets a rule.
    EXPECT_TRUE(list.Choose(&caller, &out));
    EXPECT_EQ(list.Load(), RECFILE_LOADED);
    EXPECT_TRUE(list.Save(false));
    // The saved file has grown from four records to five, as the added default is now written too.
    EXPECT_EQ(ReadHostFile(File()).size(), 5 * sizeof(RingtoneRule));
}

TEST_F(RingtoneRulesTest, DamagedFileKeepsWholeRulesWithTerminatedTexts)
{
    RingtoneRule r = Rule(RINGRULE_DEFAULT, 4, 0, u"", u"");
    // The three loops fill the texts to the last character, leaving no terminator. Code that read
    // them as strings would run on into the next field.
    for (WCHAR& c : r.name) c = u'N';
    for (WCHAR& c : r.sound.szPathName) c = u'P';
    for (WCHAR& c : r.sound.szDisplayName) c = u'D';
    Bytes bytes = RuleBytes(r);
    // Adds part of a second record. The load reports damage, keeps the whole first record and
    // drops the tail.
    bytes.resize(bytes.size() + 1000, 0x11);
    WriteHostFile(File(), bytes);

    CRingtoneRuleList list;
    EXPECT_EQ(list.Load(), RECFILE_DAMAGED);
    ASSERT_EQ(list.GetCount(), 1);
    // The last character gives way to the terminator, so 255 of the 256 letters remain.
    EXPECT_EQ(list.GetAt(0)->name[255], 0);
    EXPECT_EQ(list.GetAt(0)->sound.szPathName[MAX_PATH - 1], 0);
    EXPECT_EQ(list.GetAt(0)->sound.szDisplayName[MAX_PATH - 1], 0);
    // The default was in place, so the file was left as it was.
    EXPECT_EQ(ReadHostFile(File()), bytes);
}

// Valid positions run from 0 to the count, the count itself meaning an append. With one rule
// loaded, 1 is accepted while 2 and -1 are refused.
TEST_F(RingtoneRulesTest, InsertAtBounds)
{
    CRingtoneRuleList list;
    list.Load();
    const int count = list.GetCount();
    RingtoneRule* rule = new RingtoneRule(Rule(RINGRULE_CATEGORY, 0, 0, u"Work", u"\\w.wav"));
    // A refused rule stays with the caller. The same pointer is offered again below, which would
    // be a use after free if a refusal deleted it.
    EXPECT_EQ(list.InsertAt(rule, count + 1, false), REC_REFUSED);
    EXPECT_EQ(list.InsertAt(rule, -1, false), REC_REFUSED);
    EXPECT_EQ(list.InsertAt(nullptr, 0, false), REC_REFUSED);
    EXPECT_EQ(list.GetCount(), count);
    ASSERT_EQ(list.InsertAt(rule, count, false), REC_SAVED);
    // The list stores the very pointer it was given, not a copy. Remove relies on this to find a
    // rule.
    EXPECT_EQ(list.GetAt(count), rule);
}

TEST_F(RingtoneRulesTest, RuleKeptWhenTheFileCannotBeWritten)
{
    CRingtoneRuleList list;
    list.Load();
    const Bytes on_disk = ReadHostFile(File());
    RingtoneRule* work = new RingtoneRule(Rule(RINGRULE_CATEGORY, 0, 0, u"Work", u"\\w.wav"));
    {
        // A size limit of 0 makes the write fail while the list in memory still works.
        ScopedFileSizeLimit limit(0);
        EXPECT_EQ(list.Add(work, true), REC_KEPT_UNSAVED);  // the list owns it now
    }
    EXPECT_EQ(list.GetAt(list.GetCount() - 1), work);
    EXPECT_EQ(ReadHostFile(File()), on_disk);
    // The counter moves with a successful save; a failed one must not announce a change that
    // cannot be found in the file.
    EXPECT_EQ(Counter(RINGTONERULES_COUNTER), -1);
}

TEST_F(RingtoneRulesTest, AddAndRemove)
{
    CRingtoneRuleList list;
    list.Load();
    RingtoneRule* work = new RingtoneRule(Rule(RINGRULE_CATEGORY, 0, 0, u"Work", u"\\w.wav"));
    ASSERT_EQ(list.Add(work, true), REC_SAVED);
    EXPECT_EQ(Counter(RINGTONERULES_COUNTER), 1);

    RingtoneRule twin = Rule(RINGRULE_CATEGORY, 3, 0, u"Work", u"\\other.wav");
    // The same kind and name is refused even though ring type and sound differ. The twin lives on
    // the stack, so a list that took it over would later delete memory that was not allocated with
    // new.
    EXPECT_EQ(list.Add(&twin, true), REC_REFUSED);
    // Names are compared with case, so "work" is a new rule beside "Work".
    RingtoneRule* lower = new RingtoneRule(Rule(RINGRULE_CATEGORY, 3, 0, u"work", u"\\other.wav"));
    EXPECT_EQ(list.Add(lower, false), REC_SAVED);  // accepted without saving
    EXPECT_EQ(Counter(RINGTONERULES_COUNTER), 1);
    EXPECT_EQ(list.GetCount(), 3);

    // Remove finds the rule by its pointer, which must not be used afterwards. It saves the whole
    // list, and so "work", added without saving, reaches the file now.
    EXPECT_EQ(list.Remove(work), REC_SAVED);
    EXPECT_EQ(Counter(RINGTONERULES_COUNTER), 2);
    CRingtoneRuleList reread;
    reread.Load();
    ASSERT_EQ(reread.GetCount(), 2);
    EXPECT_EQ(Name(*reread.GetAt(1)), u"work");
}

// A contact rule lives in two places, the rule file and the contact itself. Add and Remove must
// keep the two in step, and a refused Add must change neither.
TEST_F(RingtoneRulesTest, ContactRuleIsWrittenIntoTheContact)
{
    plat::testing::ContactMaker maker;
    const LONG oid = maker.Add(u"Jane", u"Doe", u"");
    ASSERT_NE(oid, -1);
    // Fetches the contact anew each time, so the answer comes from the store and not from an
    // object read before the change. Each item fetched is released again.
    auto contact_ringtone = [&](SNDFILEINFO* out) {
        IContact* contact = CPoomContacts::Instance()->GetItemByOid(oid);
        EXPECT_NE(contact, nullptr);
        if (!contact) return 0;
        int found = CPoomContacts::Instance()->GetRingtone(contact, out);
        contact->Release();
        return found;
    };

    CRingtoneRuleList list;
    list.Load();
    RingtoneRule* rule = new RingtoneRule(Rule(RINGRULE_CONTACT, RING_ONCE, oid, u"Doe, Jane", u"\\Windows\\Jane.wav"));
    ASSERT_EQ(list.Add(rule, true), REC_SAVED);
    SNDFILEINFO sound = {};
    ASSERT_EQ(contact_ringtone(&sound), 1);
    EXPECT_EQ(std::u16string(sound.szPathName), u"\\Windows\\Jane.wav");

    // A second rule for the same contact is refused and leaves the contact alone.
    RingtoneRule twin = Rule(RINGRULE_CONTACT, RING_NORMAL, oid, u"Doe, Jane", u"\\Windows\\Other.wav");
    EXPECT_EQ(list.Add(&twin, true), REC_REFUSED);
    ASSERT_EQ(contact_ringtone(&sound), 1);
    EXPECT_EQ(std::u16string(sound.szPathName), u"\\Windows\\Jane.wav");

    EXPECT_EQ(list.Remove(rule), REC_SAVED);
    SNDFILEINFO cleared = {};
    EXPECT_EQ(contact_ringtone(&cleared), 0);
    // The struct was zeroed, so this 3 was written by GetRingtone even though it returned 0.
    EXPECT_EQ(static_cast<DWORD>(cleared.sstType), 3u);  // none
}

// Fixes the order of the choice: the contact's categories, then a rule for the contact, then the
// ringtone stored in the contact, then the default.
TEST_F(RingtoneRulesTest, ChooseOrder)
{
    plat::testing::ContactMaker contacts;
    const LONG family_work = contacts.Add(u"Ann", u"Fam", u"Family, Work");
    const LONG spaced = contacts.Add(u"Bob", u"Space", u"  Work  ,,Other");
    const LONG lower = contacts.Add(u"Cy", u"Lower", u"family");
    const LONG own = contacts.Add(u"Di", u"Own", u"", u"\\My Documents\\Di.wav");
    const LONG plain = contacts.Add(u"Ed", u"Plain", u"");
    const LONG homework = contacts.Add(u"Fay", u"Study", u"Homework");
    for (LONG oid : {family_work, spaced, lower, own, plain, homework}) ASSERT_NE(oid, -1);

    // Work stands before Family here, the reverse of Ann's categories, and Ann also has a contact
    // rule. Her result of \family.wav shows that her own category order beats both.
    Bytes bytes = Concat({RuleBytes(Rule(RINGRULE_DEFAULT, RING_INCREASING, 0, u"Default ringtone", u"\\d.wav")),
                          RuleBytes(Rule(RINGRULE_CATEGORY, 0, 0, u"Work", u"\\work.wav")),
                          RuleBytes(Rule(RINGRULE_CATEGORY, 0, 0, u"Family", u"\\family.wav")),
                          RuleBytes(Rule(RINGRULE_CONTACT, 5, family_work, u"Fam, Ann", u"\\ann.wav")),
                          RuleBytes(Rule(RINGRULE_CONTACT, 5, plain, u"Plain, Ed", u"\\ed.wav"))});
    WriteHostFile(File(), bytes);
    CRingtoneRuleList list;
    list.Load();
    ASSERT_EQ(list.GetCount(), 5);

    struct Case {
        const char* what;
        LONG oid;
        std::u16string path;
        DWORD kind;
        DWORD ring_type;
    };
    // In the second row "  Work  ,,Other" is cut into Work and Other, and Work matches. Homework
    // contains the letters of a rule's name but is compared whole, so it falls through to the
    // default.
    const Case cases[] = {
        {"the contact's category order decides over the list order", family_work, u"\\family.wav", RINGRULE_CATEGORY,
         0},
        {"pieces are trimmed and empty ones skipped", spaced, u"\\work.wav", RINGRULE_CATEGORY, 0},
        {"a category in other letters is another category", lower, u"\\d.wav", RINGRULE_DEFAULT, RING_INCREASING},
        {"a part of a category name is not the category", homework, u"\\d.wav", RINGRULE_DEFAULT, RING_INCREASING},
        {"a contact rule", plain, u"\\ed.wav", RINGRULE_CONTACT, 5},
        {"the contact's own ringtone with the default's ring type", own, u"\\My Documents\\Di.wav", RINGRULE_CONTACT,
         RING_INCREASING},
        {"no contact gets the default", -1, u"\\d.wav", RINGRULE_DEFAULT, RING_INCREASING},
        {"an invalid id gets the default", 1, u"\\d.wav", RINGRULE_DEFAULT, RING_INCREASING},
        {"a contact no longer in the store gets the default", 0x7FFFFF00, u"\\d.wav", RINGRULE_DEFAULT,
         RING_INCREASING},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CallerInfo caller = Caller(c.oid);
        RingtoneRule out = {};
        ASSERT_TRUE(list.Choose(&caller, &out));
        EXPECT_EQ(Path(out), c.path);
        EXPECT_EQ(out.kind, c.kind);
        EXPECT_EQ(out.ring_type, c.ring_type);
        // This rule is put together during the call and is not in the list, so its id and sound
        // type are checked as well.
        if (c.oid == own) {
            EXPECT_EQ(static_cast<LONG>(out.oid), own);
            EXPECT_EQ(static_cast<DWORD>(out.sound.sstType), 1u);
        }
    }
}

TEST_F(RingtoneRulesTest, ChooseWithoutRules)
{
    CRingtoneRuleList list;  // not loaded: empty
    CallerInfo caller = Caller(-1);
    RingtoneRule out = {};
    EXPECT_FALSE(list.Choose(&caller, &out));
    // A null caller is passed with an empty list, where the answer is false without a look at the
    // caller.
    EXPECT_FALSE(list.Choose(nullptr, &out));
}

// How a caller's rule was chosen before: the rules looked through in list order for each piece.
namespace reference {

// Kept simple on purpose, with one search after another, as the measure for the real Choose.
// Except with an empty list, caller must not be null.
bool Choose(const CRingtoneRuleList& list, const CallerInfo* caller, RingtoneRule* out)
{
    if (list.GetCount() == 0) return false;
    // Entry 0 serves as the default whatever its kind; Load is what makes sure that a default rule
    // stands there.
    const RingtoneRule* first = list.GetAt(0);
    if (!IsValidContactOid(caller->oid)) {
        *out = *first;
        return true;
    }
    CPoomContacts* contacts = CPoomContacts::Instance();
    WCHAR categories[CALLER_TEXT_CHARS] = {};
    contacts->GetCategories(categories, caller->oid);
    // Makes sure the text ends within the buffer before the cursor walks along it.
    TerminateRecordText(categories);
    const WCHAR* cursor = categories;
    WCHAR piece[CALLER_TEXT_CHARS];
    // The pieces form the outer loop and the rules the inner one, which lets the contact's
    // category order win over the list order. Swapping the loops would turn that around.
    while (NextCategoryName(cursor, piece)) {
        for (int i = 0; i < list.GetCount(); ++i) {
            const RingtoneRule* rule = list.GetAt(i);
            if (rule->kind == RINGRULE_CATEGORY && RecordTextCompare(rule->name, piece, RINGRULE_NAME_CHARS) == 0) {
                *out = *rule;
                return true;
            }
        }
    }
    // Reached after every category piece has failed to match, so a contact rule gives way to any
    // category rule that fits.
    for (int i = 0; i < list.GetCount(); ++i) {
        const RingtoneRule* rule = list.GetAt(i);
        if (rule->kind == RINGRULE_CONTACT && static_cast<LONG>(rule->oid) == caller->oid) {
            *out = *rule;
            return true;
        }
    }
    if (IContact* contact = contacts->GetItemByOid(caller->oid)) {
        SNDFILEINFO sound = {};
        int found = contacts->GetRingtone(contact, &sound);
        // The sound has been copied into a local struct, so the contact can be let go before the
        // checks and there is a single place to release it.
        contact->Release();
        if (found && sound.sstType == 1 && sound.szPathName[0]) {
            // The fields are set one by one and the name is not among them, so out keeps whatever
            // name it held before the call. The ring type is borrowed from the default because a
            // contact stores a sound alone.
            out->kind = RINGRULE_CONTACT;
            out->ring_type = first->ring_type;
            out->oid = static_cast<DWORD>(caller->oid);
            out->sound = sound;
            return true;
        }
    }
    *out = *first;
    return true;
}

}  // namespace reference

TEST_F(RingtoneRulesTest, ChoiceIsThatOfLookingThroughEveryRule)
{
    plat::testing::ContactMaker contacts;
    // These four ids have no contact made for them. The loop below adds five real contacts, giving
    // nine callers for each list.
    std::vector<LONG> callers = {-1, 0, 1, 0x7FFFFF00};
    const char16_t* categories[] = {u"Work", u"Family, Work", u" Work ,, Homework", u"work", u""};
    for (const char16_t* c : categories) {
        // The size runs from 4 to 8 here, so the first, third and fifth contacts get a ringtone of
        // their own. The fifth has no category, which lets the search get as far as that ringtone.
        const bool own = callers.size() % 2 == 0;
        callers.push_back(contacts.Add(u"Caller", std::u16string(u"No ") + char16_t(u'0' + callers.size()), c,
                                       own ? u"\\\\My Documents\\\\Own.wav" : u""));
    }
    // Padded, empty and lower-case names are mixed in, so that both searches must also agree on
    // names that nearly match.
    const std::u16string names[] = {u"Work", u"Family", u"Homework", u" Work ", u"", u"work"};
    // The fixed seed repeats the same lists on each run, so a round named in a failure can be run
    // again.
    std::mt19937 random(99);
    auto below = [&](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(random)); };
    for (int round = 0; round < 150; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Bytes bytes;
        // Gives 0 to 24 rules. An empty file is among the possible inputs, and duplicates are
        // likely.
        for (int n = below(25); n > 0; --n) {
            const DWORD kind = DWORD(below(5));  // now and then a kind of no meaning
            // Ids are drawn from the callers themselves; random numbers would hardly ever produce
            // a contact rule that fits.
            const DWORD oid = DWORD(callers[below(int(callers.size()))]);
            bytes = Concat({bytes, RuleBytes(Rule(kind, DWORD(below(7)), oid, names[below(6)],
                                                  std::u16string(u"\\\\r") + char16_t(u'a' + below(26)) + u".wav"))});
        }
        WriteHostFile(File(), bytes);
        CRingtoneRuleList list;
        ASSERT_NE(list.Load(), RECFILE_READ_FAILED);
        for (LONG oid : callers) {
            CallerInfo caller = Caller(oid);
            RingtoneRule got, want;
            // Both results start from the same non-zero filling, so a field that one search writes
            // and the other leaves alone shows up as a difference.
            memset(&got, 0x5A, sizeof(got));
            memcpy(&want, &got, sizeof(got));
            ASSERT_EQ(list.Choose(&caller, &got), reference::Choose(list, &caller, &want)) << "caller " << oid;
            // Compares the whole struct, unset fields included. A Choose that cleared or filled in
            // the name for a contact's own ringtone would fail here.
            EXPECT_EQ(memcmp(&got, &want, sizeof(got)), 0) << "caller " << oid;
        }
    }
}

}  // namespace
