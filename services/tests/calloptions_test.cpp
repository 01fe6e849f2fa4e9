/*
 * Drives a CCallOptionList through its file, its edits and its verdict on a call, while the tests
 * set the clock, the busy state and the contacts around it. Many tests write rules to the file as
 * raw records, load them and read back the ring flags of a caller; others edit the list and
 * compare the file with the records expected. The rules apply from first to last, so their order
 * in the file is part of each case. The last test compares the list with a plain evaluator defined
 * here, over random rules, callers and hours.
 */
#include <gtest/gtest.h>
#include <strsafe.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "CallOptionList.h"
#include "PoomContacts.h"
#include "StateNotifications.h"
#include "test_contacts.h"
#include "records_testing.h"
#include "temp_device.h"

using namespace records_testing;

namespace {

class CallOptionsTest : public ::testing::Test {
protected:
    void SetUp() override { std::filesystem::create_directories(dev.fs("windows")); }
    std::string File() const { return dev.fs("windows/kuvo_calloptionlist.dat"); }

    // Starts from InitCallOption, so the fields a test does not pass are zero and a rule can be
    // compared or written byte for byte. A text too long for the field is cut to leave room for
    // its terminator.
    static CallOption Rule(DWORD kind, std::u16string_view text = u"", DWORD oid = 0, DWORD from = 0, DWORD to = 0)
    {
        CallOption o;
        InitCallOption(&o);
        o.kind = kind;
        StringCchCopyW(o.text, CALLOPTION_TEXT_CHARS, std::u16string(text).c_str());
        o.oid = oid;
        o.from_hour = from;
        o.to_hour = to;
        return o;
    }

    // Writes the rules to the file in this order and loads them, as Dialcore does.
    void LoadRules(CCallOptionList& list, std::initializer_list<CallOption> rules)
    {
        // The file is the memory image of the rules, one structure after the other. Going through
        // the file instead of Add keeps the order given here, where Add would choose the place
        // itself, and lets in rules that Add refuses.
        Bytes bytes;
        for (const CallOption& r : rules)
            bytes.insert(bytes.end(), reinterpret_cast<const uint8_t*>(&r), reinterpret_cast<const uint8_t*>(&r + 1));
        WriteHostFile(File(), bytes);
        // A failed ASSERT leaves only this helper; the test that called it runs on with whatever
        // the list then holds.
        ASSERT_EQ(list.Load(), RECFILE_LOADED);
    }

    // Only the hour and minute vary between cases; the date is fixed and merely has to be a valid
    // one for SetLocalTime to accept it.
    static void SetClock(WORD hour, WORD minute)
    {
        SYSTEMTIME st = {};
        st.wYear = 2026;
        st.wMonth = 12;
        st.wDay = 15;
        st.wHour = hour;
        st.wMinute = minute;
        ASSERT_TRUE(SetLocalTime(&st));
    }

    // Writes the state to the registry, creating the key when the device does not have it yet. The
    // value outlives the call, so a test that depends on it sets it again for each case.
    static void SetBusy(DWORD busy)
    {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, TEXT("System\\State\\Appointments\\Current"), 0, nullptr, 0, 0,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExW(key, TEXT("Busy Status"), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&busy), sizeof(busy));
        RegCloseKey(key);
    }

    // The flags start at 0, so a bit in the result was set by Evaluate. An oid of -1 stands for a
    // caller who is no contact; the number is the same for every caller.
    static DWORD Flags(const CCallOptionList& list, LONG oid)
    {
        CallerInfo caller = {};
        StringCchCopyW(caller.number, CALLER_TEXT_CHARS, u"4255550100");
        caller.oid = oid;
        DWORD flags = 0;
        list.Evaluate(&caller, &flags);
        return flags;
    }

    // googletest makes a new fixture for each test, so each runs with its own TempDevice, which is
    // already built when SetUp creates the folder for the rules file.
    plat::testing::TempDevice dev;
};

TEST_F(CallOptionsTest, InitAndCopy)
{
    CallOption o;
    // The fill pattern makes a byte that InitCallOption leaves alone show up in the comparison,
    // including the part of the text behind its terminator. The expected rule is all zero except
    // for its kind.
    memset(&o, 0xCD, sizeof(o));
    InitCallOption(&o);
    CallOption expected;
    memset(&expected, 0, sizeof(expected));
    expected.kind = CO_PhoneOffBusy;
    EXPECT_EQ(memcmp(&o, &expected, sizeof(o)), 0);

    CallOption src = Rule(CO_AllowCategoryNever, u"Work", 0, 3, 4);
    CallOption dst;
    CopyCallOption(&dst, &src);
    EXPECT_EQ(memcmp(&dst, &src, sizeof(dst)), 0);
    CopyCallOption(&dst, nullptr);  // nothing happens
    EXPECT_EQ(memcmp(&dst, &src, sizeof(dst)), 0);
}

TEST_F(CallOptionsTest, SavedFileIsTheRecordsOfTheFieldTable)
{
    CCallOptionList list(nullptr);
    // Each Add saves the whole list, so the file at the end shows the places chosen: kind 0 alone,
    // then kind 4 put on top of it (4, 0), then kind 5 at the end (4, 0, 5). The order of the
    // calls is not the order of the file.
    CallOption a = Rule(CO_RingerOffTime, u"", 0, 22, 7);
    CallOption b = Rule(CO_AllowContactAlways, u"Doe, Jane", 0x10005);
    CallOption c = Rule(CO_AllowCategoryAlways, u"Family");
    ASSERT_EQ(list.Add(&a), REC_SAVED);
    ASSERT_EQ(list.Add(&b), REC_SAVED);
    ASSERT_EQ(list.Add(&c), REC_SAVED);

    // A kind 4 rule goes in front of the first kind 5 (none yet: to the top); kind 5 goes last.
    EXPECT_EQ(ReadHostFile(File()),
              Concat({CallOptionRecord(4, u"Doe, Jane", 0x10005, 0, 0), CallOptionRecord(0, u"", 0, 22, 7),
                      CallOptionRecord(5, u"Family", 0, 0, 0)}));
}

TEST_F(CallOptionsTest, InsertionOrderByKind)
{
    struct Case {
        const char* what;
        DWORD kind;
        int index;
    };
    // The list starts as kinds 0, 1, 4. A new rule goes in front of the first rule of the next
    // higher kind, so kind 3 lands at index 2, before the 4. Without such a rule it goes to the
    // top, as kind 2 does, and kind 5 has no higher kind to precede.
    const Case cases[] = {
        {"kind 2 with no kind 3 present goes to the top", CO_AllowContactNever, 0},
        {"kind 0 goes before the first kind 1", CO_RingerOffTime, 1},
        {"kind 3 goes before the first kind 4", CO_AllowCategoryNever, 2},
        {"kind 5 goes to the end", CO_AllowCategoryAlways, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CCallOptionList list(nullptr);
        LoadRules(list, {Rule(CO_RingerOffTime, u"", 0, 22, 7), Rule(CO_PhoneOffBusy),
                         Rule(CO_AllowContactAlways, u"Doe, Jane", 0x10005)});
        // The oid and hours differ from those of the loaded rules, since a duplicate would be
        // refused before any place is chosen for it.
        CallOption added = Rule(c.kind, u"Other", 0x10009, 1, 2);
        ASSERT_EQ(list.Add(&added), REC_SAVED);
        ASSERT_EQ(list.GetCount(), 4);
        EXPECT_EQ(list.GetAt(c.index)->kind, c.kind);
        EXPECT_NE(list.GetAt(c.index), &added);  // the list keeps its own copy
    }
}

TEST_F(CallOptionsTest, Duplicates)
{
    CCallOptionList list(nullptr);
    LoadRules(list, {Rule(CO_RingerOffTime, u"", 0, 22, 7), Rule(CO_PhoneOffBusy, u"x"),
                     Rule(CO_AllowContactNever, u"Doe, Jane", 0x10005), Rule(CO_AllowCategoryAlways, u"Work")});
    struct Case {
        const char* what;
        CallOption rule;
        int result;
    };
    // What makes a duplicate depends on the kind: busy rules always clash, windows clash by their
    // hours, contact rules by kind and oid whatever the text says, category rules by their exact
    // text. Hours are compared modulo 24, so 46 to 31 is 22 to 7 again.
    const Case cases[] = {
        {"second busy rule, whatever it holds", Rule(CO_PhoneOffBusy, u"other", 5, 1, 2), REC_REFUSED},
        {"same ringer-off window", Rule(CO_RingerOffTime, u"", 0, 22, 7), REC_REFUSED},
        {"other ringer-off window", Rule(CO_RingerOffTime, u"", 0, 22, 6), REC_SAVED},
        {"a window whose stored hours read as one there", Rule(CO_RingerOffTime, u"", 0, 46, 31), REC_REFUSED},
        {"same contact", Rule(CO_AllowContactNever, u"Jane", 0x10005), REC_REFUSED},
        {"same contact, other kind", Rule(CO_AllowContactAlways, u"Doe, Jane", 0x10005), REC_SAVED},
        {"same category", Rule(CO_AllowCategoryAlways, u"Work"), REC_REFUSED},
        {"category in other letters", Rule(CO_AllowCategoryAlways, u"work"), REC_SAVED},
        // Object ids that stand for "no contact" make no contact rule.
        {"never: oid -1", Rule(CO_AllowContactNever, u"", DWORD(-1)), REC_REFUSED},
        {"always: oid 0", Rule(CO_AllowContactAlways, u"", 0), REC_REFUSED},
        {"always: oid 1", Rule(CO_AllowContactAlways, u"x", 1), REC_REFUSED},
    };
    // One list serves all the cases, so a rule saved by one is there for the next. A new case has
    // to be a duplicate, or not, of the four loaded rules plus those saved above it.
    int count = list.GetCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(list.Add(&c.rule), c.result);
        if (c.result != REC_REFUSED) ++count;
        EXPECT_EQ(list.GetCount(), count);
    }
}

TEST_F(CallOptionsTest, InsertAtAndRemove)
{
    CCallOptionList list(nullptr);
    // InsertAt takes the pointer itself, unlike Add, which copies. The rule must be on the heap,
    // and it passes to the list only when the insertion is accepted, which is why the same pointer
    // can be offered again after the refusals.
    CallOption* a = new CallOption(Rule(CO_PhoneOffBusy));
    EXPECT_EQ(list.InsertAt(a, 1), REC_REFUSED);  // beyond the end: still the caller's
    EXPECT_EQ(list.InsertAt(a, -1), REC_REFUSED);
    EXPECT_EQ(list.InsertAt(nullptr, 0), REC_REFUSED);
    ASSERT_EQ(list.InsertAt(a, 0), REC_SAVED);
    CallOption* b = new CallOption(Rule(CO_RingerOffTime, u"", 0, 1, 2));
    ASSERT_EQ(list.InsertAt(b, 1), REC_SAVED);  // index == count appends
    EXPECT_EQ(list.GetAt(1), b);

    // Equal in content to the first rule but at another address: Remove looks for the pointer, not
    // for a rule that reads the same.
    CallOption stranger = Rule(CO_PhoneOffBusy);
    EXPECT_EQ(list.Remove(&stranger), REC_REFUSED);
    EXPECT_EQ(list.Remove(a), REC_SAVED);
    EXPECT_EQ(ReadHostFile(File()), CallOptionRecord(0, u"", 0, 1, 2));
}

TEST_F(CallOptionsTest, RuleKeptWhenTheFileCannotBeWritten)
{
    CCallOptionList list(nullptr);
    CallOption busy = Rule(CO_PhoneOffBusy);
    ASSERT_EQ(list.Add(&busy), REC_SAVED);
    // The file and its counter are noted after one good save, so that the failed one can be shown
    // to change neither.
    const Bytes on_disk = ReadHostFile(File());
    const long long counter = Counter(CALLOPTIONS_COUNTER);
    CallOption quiet = Rule(CO_RingerOffTime, u"", 0, 22, 7);
    {
        // The limit makes the save fail and must be lifted again at the end of this block. The
        // rule still stays in memory, so the result is neither a refusal nor a plain success.
        ScopedFileSizeLimit limit(0);
        EXPECT_EQ(list.Add(&quiet), REC_KEPT_UNSAVED);
    }
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_EQ(ReadHostFile(File()), on_disk);
    EXPECT_EQ(Counter(CALLOPTIONS_COUNTER), counter);
    // A second try is a duplicate of the rule the list kept.
    EXPECT_EQ(list.Add(&quiet), REC_REFUSED);
}

TEST_F(CallOptionsTest, ReadErrorKeepsTheRulesAndSavesNothingAfterIt)
{
    // The file is written straight from memory, without Save, so the counter has not been raised
    // when it is checked below.
    const LONG jane = 0x10005;
    CallOption never = Rule(CO_AllowContactNever, u"Doe, Jane", jane);
    CallOption busy = Rule(CO_PhoneOffBusy);
    const Bytes two =
        Concat({Bytes(reinterpret_cast<const uint8_t*>(&never), reinterpret_cast<const uint8_t*>(&never + 1)),
                Bytes(reinterpret_cast<const uint8_t*>(&busy), reinterpret_cast<const uint8_t*>(&busy + 1))});
    WriteHostFile(File(), two);
    CCallOptionList list(nullptr);
    ASSERT_EQ(list.Load(), RECFILE_LOADED);
    {
        // The file is unreadable only inside this block. A failed load must leave the two rules
        // already in memory in force, so the contact's never rule still silences the call
        // afterwards.
        ScopedUnreadable failing(File());
        EXPECT_EQ(list.Load(), RECFILE_READ_FAILED);
    }
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(Flags(list, jane), 0u);
    CallOption quiet = Rule(CO_RingerOffTime, u"", 0, 22, 7);
    // The file can be written again by now, yet the list does not save: after a failed read its
    // rules may not be those of the file, and a save would overwrite rules it never saw.
    EXPECT_EQ(list.Add(&quiet), REC_KEPT_UNSAVED);
    EXPECT_EQ(ReadHostFile(File()), two);
    EXPECT_EQ(Counter(CALLOPTIONS_COUNTER), -1);
    // A good load puts the file's two rules in place of the three in memory and allows saving
    // again. The quiet rule is gone with it, so adding it once more is no duplicate.
    EXPECT_EQ(list.Load(), RECFILE_LOADED);
    EXPECT_EQ(list.Add(&quiet), REC_SAVED);
}

TEST_F(CallOptionsTest, CounterStartsAtOneAndWraps)
{
    CCallOptionList list(nullptr);
    ASSERT_TRUE(list.Save());
    EXPECT_EQ(Counter(CALLOPTIONS_COUNTER), 1);
    // The counter runs from 0 to 15, so the save after 15 brings it to 0. A watcher can rely on it
    // changing, not on it growing.
    SetCounter(CALLOPTIONS_COUNTER, 15);
    ASSERT_TRUE(list.Save());
    EXPECT_EQ(Counter(CALLOPTIONS_COUNTER), 0);
}

TEST_F(CallOptionsTest, DamagedFileKeepsWholeRulesWithTerminatedTexts)
{
    CallOption r = Rule(CO_AllowCategoryNever);
    // Fills the text to its last character, leaving no terminator; the load has to put one at
    // index 255, at the cost of the last letter.
    for (WCHAR& ch : r.text) ch = u'W';
    Bytes bytes(reinterpret_cast<const uint8_t*>(&r), reinterpret_cast<const uint8_t*>(&r + 1));
    // The extra 100 bytes are less than a record, so they are dropped while the whole rule before
    // them is kept. The file itself is not rewritten by the load: 528 bytes of rule plus 100 make
    // the 628 checked below.
    bytes.resize(bytes.size() + 100, 0);
    WriteHostFile(File(), bytes);

    CCallOptionList list(nullptr);
    EXPECT_EQ(list.Load(), RECFILE_DAMAGED);
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.GetAt(0)->text[255], 0);
    EXPECT_EQ(ReadHostFile(File()).size(), 628u);
}

TEST_F(CallOptionsTest, RingerOffWindow)
{
    struct Case {
        DWORD from, to;
        WORD hour, minute;
        DWORD flags;
    };
    // The first hour belongs to the window and the last does not: 22 to 7 mutes at 22:00 and still
    // at 6:59, but no longer at 7:00. A window with equal ends is empty, not a whole day.
    const Case cases[] = {
        {22, 7, 23, 30, RINGFLAG_RING | RINGFLAG_MUTE},
        {22, 7, 6, 59, RINGFLAG_RING | RINGFLAG_MUTE},
        {22, 7, 7, 0, RINGFLAG_RING},
        {22, 7, 21, 59, RINGFLAG_RING},
        {22, 7, 22, 0, RINGFLAG_RING | RINGFLAG_MUTE},
        {9, 17, 9, 0, RINGFLAG_RING | RINGFLAG_MUTE},
        {9, 17, 17, 0, RINGFLAG_RING},
        {9, 9, 9, 30, RINGFLAG_RING},
        // Stored hours past 23 (a damaged file) apply as the rules screen shows them, modulo 24:
        // 22 to 31 is 10 pm to 7 am, 30 to 7 is 6 am to 7 am, 0xFFFFFFFF to 17 is 3 pm to 5 pm.
        {22, 31, 3, 0, RINGFLAG_RING | RINGFLAG_MUTE},
        {22, 31, 23, 0, RINGFLAG_RING | RINGFLAG_MUTE},
        {22, 31, 7, 0, RINGFLAG_RING},
        {30, 7, 6, 30, RINGFLAG_RING | RINGFLAG_MUTE},
        {30, 7, 3, 0, RINGFLAG_RING},
        {0xFFFFFFFF, 17, 15, 0, RINGFLAG_RING | RINGFLAG_MUTE},
        {0xFFFFFFFF, 17, 10, 0, RINGFLAG_RING},
        {33, 9, 8, 0, RINGFLAG_RING},  // 9 am to 9 am: never
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + "-" + std::to_string(c.to) + " at " + std::to_string(c.hour) + ":" +
                     std::to_string(c.minute));
        CCallOptionList list(nullptr);
        LoadRules(list, {Rule(CO_RingerOffTime, u"", 0, c.from, c.to)});
        SetClock(c.hour, c.minute);
        EXPECT_EQ(Flags(list, -1), c.flags);
    }
}

TEST_F(CallOptionsTest, RuleOrderDecides)
{
    const LONG jane = 0x10005, other = 0x10006;
    struct Case {
        const char* what;
        std::vector<CallOption> rules;
        DWORD busy;
        LONG caller;
        DWORD flags;
    };
    // A never rule for a contact ends the matter, while busy only holds until a later always rule
    // lifts it. Muting is a separate bit that an always rule leaves alone.
    const Case cases[] = {
        {"no rules", {}, 0, jane, RINGFLAG_RING},
        {"busy", {Rule(CO_PhoneOffBusy)}, 1, jane, 0},
        {"not busy", {Rule(CO_PhoneOffBusy)}, 0, jane, RINGFLAG_RING},
        {"never, then always: ignored",
         {Rule(CO_AllowContactNever, u"Jane", jane), Rule(CO_AllowContactAlways, u"Jane", jane)},
         0,
         jane,
         0},
        {"busy, then always: rings",
         {Rule(CO_PhoneOffBusy), Rule(CO_AllowContactAlways, u"Jane", jane)},
         1,
         jane,
         RINGFLAG_RING},
        {"never for another contact", {Rule(CO_AllowContactNever, u"Jane", jane)}, 0, other, RINGFLAG_RING},
        {"busy, then ringer off: stays ignored",
         {Rule(CO_PhoneOffBusy), Rule(CO_RingerOffTime, u"", 0, 10, 14)},
         1,
         jane,
         0},
        {"ringer off, then busy: ignored", {Rule(CO_RingerOffTime, u"", 0, 10, 14), Rule(CO_PhoneOffBusy)}, 1, jane, 0},
        {"ringer off, then always keeps the mute",
         {Rule(CO_RingerOffTime, u"", 0, 10, 14), Rule(CO_AllowContactAlways, u"Jane", jane)},
         0,
         jane,
         RINGFLAG_RING | RINGFLAG_MUTE},
        {"busy, ringer off, then always: rings muted",
         {Rule(CO_PhoneOffBusy), Rule(CO_RingerOffTime, u"", 0, 10, 14), Rule(CO_AllowContactAlways, u"Jane", jane)},
         1,
         jane,
         RINGFLAG_RING | RINGFLAG_MUTE},
        {"no contact matches no contact rule, even one made without a contact",
         {Rule(CO_AllowContactNever, u"", 0xFFFFFFFF)},
         0,
         -1,
         RINGFLAG_RING},
    };
    // Noon lies inside the 10 to 14 window used above, so a ringer-off rule in these cases
    // applies.
    SetClock(12, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetBusy(c.busy);
        CCallOptionList list(nullptr);
        // Written out here because the cases hold vectors, which LoadRules does not take. The last
        // case also needs the file: Add refuses a never rule for oid -1.
        Bytes bytes;
        for (const CallOption& r : c.rules)
            bytes.insert(bytes.end(), reinterpret_cast<const uint8_t*>(&r), reinterpret_cast<const uint8_t*>(&r + 1));
        WriteHostFile(File(), bytes);
        list.Load();
        EXPECT_EQ(Flags(list, c.caller), c.flags);
    }
}

}  // namespace

namespace {

TEST_F(CallOptionsTest, CategoryRulesMatchWholeCategoryNames)
{
    plat::testing::ContactMaker contacts;
    const LONG worker = contacts.Add(u"Ann", u"Worker", u"Family, Work");
    const LONG student = contacts.Add(u"Bob", u"Student", u"Homework");
    const LONG loose = contacts.Add(u"Cy", u"Loose", u" Work ");
    const LONG none = contacts.Add(u"Di", u"None", u"");
    for (LONG oid : {worker, student, loose, none}) ASSERT_NE(oid, -1);

    CCallOptionList never(nullptr);
    LoadRules(never, {Rule(CO_AllowCategoryNever, u"Work")});
    // Both lists load from the same file. This second write replaces its content but not the rules
    // that the first list already has in memory.
    CCallOptionList always(nullptr);
    LoadRules(always, {Rule(CO_PhoneOffBusy), Rule(CO_AllowCategoryAlways, u"Work")});
    // Only the second list has a busy rule, so this silences its calls until the category rule
    // lifts it and leaves the first list's results alone.
    SetBusy(1);

    struct Case {
        const char* what;
        LONG oid;
        int member;
    };
    const Case cases[] = {
        {"one of several categories", worker, 1},
        {"a longer name holding the rule's name", student, 0},
        {"blanks around the name", loose, 1},
        {"no categories", none, 0},
        {"no contact", -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CallerInfo caller = {};
        caller.oid = c.oid;
        EXPECT_EQ(never.MatchCategory(&caller, never.GetAt(0)), c.member != 0);
        EXPECT_EQ(Flags(never, c.oid), c.member ? 0u : static_cast<DWORD>(RINGFLAG_RING));
        // Busy ignores the call unless the category's always-allow rule follows.
        EXPECT_EQ(Flags(always, c.oid), c.member ? static_cast<DWORD>(RINGFLAG_RING) : 0u);
    }
}

// How the rules were applied before: every rule of the list tried in turn for every call.
namespace reference {

// With the ends brought into 0 to 23, a start after the end means a window across midnight, where
// either half is enough: for 22 to 7, hour 3 fails the first test but passes the second.
bool HourInWindow(DWORD hour, DWORD from, DWORD to)
{
    from = CallOptionHour(from);
    to = CallOptionHour(to);
    if (from < to) return from <= hour && hour < to;
    if (from > to) return hour >= from || hour < to;
    return false;
}

// Reads the caller's categories at the first category rule that asks and keeps them for the rest
// of the list. It stores the caller's pointer, so the caller must outlive it.
class CallerCategories {
public:
    explicit CallerCategories(const CallerInfo* caller) : m_caller(caller) {}
    bool Contains(const WCHAR* rule_text)
    {
        if (!m_caller || !IsValidContactOid(m_caller->oid)) return false;
        if (!m_read) {
            // Set before the read, so a read that fails is not repeated; the caller then matches
            // no category rule.
            m_read = true;
            CPoomContacts* contacts = CPoomContacts::Instance();
            m_valid = contacts && contacts->GetCategories(m_text, m_caller->oid);
            TerminateRecordText(m_text);
        }
        if (!m_valid) return false;
        WCHAR name[CALLOPTION_TEXT_CHARS];
        StringCchCopyW(name, CALLOPTION_TEXT_CHARS, rule_text);
        return CategoriesContain(m_text, name);
    }

private:
    const CallerInfo* m_caller;
    bool m_read = false;
    bool m_valid = false;
    WCHAR m_text[CALLER_TEXT_CHARS] = {};
};

// Walks the list once, carrying two results: the flags and whether the call is ignored at this
// point. For busy, ringer off, always allow, the flags go from 0 to mute to ring and mute. With
// the window ahead of busy, busy clears the mute too and the call rings aloud.
void Evaluate(const CCallOptionList& list, const CallerInfo* caller, DWORD* flags)
{
    *flags |= RINGFLAG_RING;
    const LONG caller_oid = caller ? caller->oid : -1;
    // Without this test a caller with oid -1 would equal a rule stored with 0xFFFFFFFF, which
    // reads as -1 once converted.
    const bool is_contact = IsValidContactOid(caller_oid);
    SYSTEMTIME now = {};
    GetLocalTime(&now);
    CallerCategories categories(caller);
    bool ignored = false;
    for (int i = 0; i < list.GetCount(); ++i) {
        const CallOption* rule = list.GetAt(i);
        switch (rule->kind) {
        case CO_RingerOffTime:
            if (HourInWindow(now.wHour, rule->from_hour, rule->to_hour)) *flags |= RINGFLAG_MUTE;
            break;
        case CO_PhoneOffBusy:
            if (IsCalendarBusy()) {
                *flags = 0;
                ignored = true;
            }
            break;
        case CO_AllowContactNever:
            if (is_contact && static_cast<LONG>(rule->oid) == caller_oid) {
                *flags = 0;
                // Returns at once, so no later rule can bring the call back, unlike the category
                // case below, which only marks it as ignored.
                return;
            }
            break;
        case CO_AllowCategoryNever:
            if (categories.Contains(rule->text)) {
                *flags = 0;
                ignored = true;
            }
            break;
        case CO_AllowContactAlways:
        case CO_AllowCategoryAlways:
            if (rule->kind == CO_AllowContactAlways ? is_contact && static_cast<LONG>(rule->oid) == caller_oid
                                                    : categories.Contains(rule->text)) {
                *flags |= RINGFLAG_RING;
                ignored = false;
            }
            break;
        default: break;
        }
    }
    // A ringer-off rule after the one that ignored the call has set the mute bit again; an ignored
    // call must end with no flags.
    if (ignored) *flags = 0;
}

}  // namespace reference

TEST_F(CallOptionsTest, FlagsAreThoseOfTryingEveryRule)
{
    plat::testing::ContactMaker contacts;
    // The first three ids stand for no contact. The loop adds five real ones, and since the name
    // uses the count so far as its digit, they are called 4 to 8.
    std::vector<LONG> callers = {-1, 0, 1, 0x7FFFFF00};
    for (const char16_t* categories : {u"Work", u"Family, Work", u" Work ,, Homework", u"work", u""})
        callers.push_back(
            contacts.Add(u"Caller", std::u16string(u"No ") + char16_t(u'0' + callers.size()), categories));
    const std::u16string names[] = {u"Work", u"Family", u"Homework", u" Work ", u"", u"work", u"Wor"};
    std::mt19937 random(424242);
    // Gives 0 to n - 1 and needs n of at least 1, which is why the removal below first checks that
    // the list is not empty. The fixed seed lets a failing round be repeated.
    auto below = [&](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(random)); };
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::vector<CallOption> rules(below(30));
        for (CallOption& r : rules) {
            // One rule in ten has kind 9, which no case handles and both evaluators must skip.
            // Names, ids and hours come from small sets so that matches are frequent; 30 and
            // 0xFFFFFFFF count as hours 6 and 15.
            r = Rule(below(10) == 0 ? 9 : below(6), names[below(7)]);
            r.oid = DWORD(callers[below(int(callers.size()))]);
            r.from_hour = below(12) == 0 ? 30 : below(24);
            r.to_hour = below(12) == 0 ? 0xFFFFFFFF : below(24);
        }
        Bytes bytes;
        for (const CallOption& r : rules)
            bytes.insert(bytes.end(), reinterpret_cast<const uint8_t*>(&r), reinterpret_cast<const uint8_t*>(&r + 1));
        WriteHostFile(File(), bytes);
        CCallOptionList list(nullptr);
        ASSERT_EQ(list.Load(), RECFILE_LOADED);
        // Half past keeps the hour from changing between the two evaluations, which each look at
        // the clock for themselves.
        SetClock(WORD(below(24)), 30);
        SetBusy(DWORD(below(2)));
        auto every_caller_agrees = [&](const char* when) {
            for (LONG oid : callers) {
                CallerInfo caller = {};
                caller.oid = oid;
                DWORD got = 0, want = 0;
                list.Evaluate(&caller, &got);
                reference::Evaluate(list, &caller, &want);
                ASSERT_EQ(got, want) << "caller " << oid << " " << when;
            }
        };
        every_caller_agrees("after the load");
        // The rules follow the list through its changes.
        if (list.GetCount()) {
            ASSERT_NE(list.Remove(list.GetAt(below(list.GetCount()))), REC_REFUSED);
            every_caller_agrees("after a removal");
        }
    }
}

}  // namespace
