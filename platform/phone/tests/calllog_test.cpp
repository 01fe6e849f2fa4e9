// The call log as the phone library reads it and the database-volume calls delete from it,
// and the checks PhoneMakeCall and the phone's channel make before anything is dialled.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "phone.h"
#include "plat/phone_standin.h"
#include "temp_device.h"
#include "windbase.h"
#include "windows.h"

namespace {

using plat::phone::CallRecord;

constexpr uint64_t kBase = 133500000000000000ull;  // a FILETIME in 2024
// A FILETIME counts in units of 100 nanoseconds, so one second is ten million of them.
constexpr uint64_t kSecond = 10000000ull;

// The start is given in seconds after kBase and the end falls 42 seconds later, so a record made
// with 30 ends at 72. A null string pointer marks the property as absent, which is not the same as
// an empty string.
CallRecord Rec(uint64_t start_s, uint32_t iom, uint32_t flags, const char16_t* number, const char16_t* name,
               const char16_t* type = nullptr)
{
    CallRecord r;
    r.start = kBase + start_s * kSecond;
    r.end = r.start + 42 * kSecond;
    r.iom = iom;
    r.flags = flags;
    r.has_number = number != nullptr;
    if (number) r.number = number;
    r.has_name = name != nullptr;
    if (name) r.name = name;
    r.has_name_type = type != nullptr;
    if (type) r.name_type = type;
    return r;
}

// Joins the two halves again, so that times can be compared as plain integers.
uint64_t Ft(const FILETIME& ft) { return (uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime; }

// An entry with its own copies of the strings, which stay usable after the library's blocks are
// freed. The has_ flags record whether each pointer was non-null, because an empty string alone
// cannot show that.
struct Entry {
    uint64_t start;
    IOM iom;
    bool outgoing, connected, ended;
    std::u16string number, name, type;
    bool has_number, has_name, has_type;
};

// Walks the log through a handle of its own, from the first record until the library reports no
// more items. Another error fails the test and also ends the loop, so a broken reader cannot make
// it spin.
std::vector<Entry> ReadAll()
{
    std::vector<Entry> out;
    HANDLE h = nullptr;
    EXPECT_EQ(S_OK, PhoneOpenCallLog(&h));
    for (;;) {
        CALLLOGENTRY e{};
        e.cbSize = sizeof(e);
        HRESULT hr = PhoneGetCallLogEntry(h, &e);
        if (FAILED(hr)) {
            EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_NO_MORE_ITEMS), hr);
            break;
        }
        Entry x{Ft(e.ftStartTime),
                e.iom,
                e.fOutgoing != 0,
                e.fConnected != 0,
                e.fEnded != 0,
                {},
                {},
                {},
                e.pszNumber != nullptr,
                e.pszName != nullptr,
                e.pszNameType != nullptr};
        // A u16string cannot be built from a null pointer, so an absent text leaves the copy
        // empty.
        if (e.pszNumber) x.number = e.pszNumber;
        if (e.pszName) x.name = e.pszName;
        if (e.pszNameType) x.type = e.pszNameType;
        // The strings belong to the caller once an entry is returned. LocalFree gives null on
        // success, and for a null argument too, so absent strings need no separate case.
        EXPECT_EQ(nullptr, LocalFree(e.pszNumber));
        EXPECT_EQ(nullptr, LocalFree(e.pszName));
        EXPECT_EQ(nullptr, LocalFree(e.pszNameType));
        out.push_back(x);
    }
    EXPECT_EQ(S_OK, PhoneCloseCallLog(h));
    return out;
}

// The device is a member, so each test starts on a fresh one and records added in one test do not
// reach the next.
class CallLog : public ::testing::Test {
protected:
    // Taken by value because AppendCall wants a pointer to a record it may write to. A failed
    // ASSERT leaves only this helper, not the test that called it.
    void Add(CallRecord r) { ASSERT_EQ(S_OK, plat::phone::AppendCall(&r)); }
    // Written with starts 10, 30 and 20, so neither the order of writing nor its reverse passes
    // for newest first. The three also differ in content: one has number, name and type, one has a
    // number only, and one has no text at all.
    void AddThree()
    {
        Add(Rec(10, IOM_MISSED, 0, u"+1 (604) 555-0153", u"Mia Anderson", u"m"));
        Add(Rec(30, IOM_OUTGOING, plat::phone::kCallOutgoing | plat::phone::kCallConnected | plat::phone::kCallEnded,
                u"5551234", nullptr));
        Add(Rec(20, IOM_INCOMING, plat::phone::kCallConnected, nullptr, nullptr));
    }
    plat::testing::TempDevice device_;
};

TEST_F(CallLog, PhoneLibraryReadsNewestFirstWithEveryField)
{
    AddThree();
    auto all = ReadAll();
    ASSERT_EQ(3u, all.size());
    // Newest first, whatever the order of writing.
    EXPECT_EQ(kBase + 30 * kSecond, all[0].start);
    EXPECT_EQ(kBase + 20 * kSecond, all[1].start);
    EXPECT_EQ(kBase + 10 * kSecond, all[2].start);

    EXPECT_EQ(IOM_OUTGOING, all[0].iom);
    EXPECT_TRUE(all[0].outgoing && all[0].connected && all[0].ended);
    EXPECT_EQ(u"5551234", all[0].number);
    EXPECT_FALSE(all[0].has_name);

    EXPECT_EQ(IOM_INCOMING, all[1].iom);
    EXPECT_TRUE(!all[1].outgoing && all[1].connected && !all[1].ended);
    EXPECT_FALSE(all[1].has_number);  // a withheld number stays null, not ""

    EXPECT_EQ(IOM_MISSED, all[2].iom);
    EXPECT_EQ(u"Mia Anderson", all[2].name);
    EXPECT_EQ(u"m", all[2].type);
}

TEST_F(CallLog, ReaderRejectsWrongSizesAndHandles)
{
    AddThree();
    HANDLE h = nullptr;
    ASSERT_EQ(S_OK, PhoneOpenCallLog(&h));
    CALLLOGENTRY e{};
    e.cbSize = 48;  // the 32-bit device's size is not this layout's
    EXPECT_EQ(E_INVALIDARG, PhoneGetCallLogEntry(h, &e));
    // Still null, so the refused call wrote no string into the entry.
    EXPECT_EQ(nullptr, e.pszNumber);
    e.cbSize = sizeof(e);
    EXPECT_EQ(E_HANDLE, PhoneGetCallLogEntry(reinterpret_cast<HANDLE>(uintptr_t(0x4242)), &e));
    EXPECT_EQ(S_OK, PhoneCloseCallLog(h));
    // The first close removed the handle, so the second finds nothing to close.
    EXPECT_EQ(E_HANDLE, PhoneCloseCallLog(h));
    EXPECT_EQ(E_POINTER, PhoneOpenCallLog(nullptr));
}

TEST_F(CallLog, SeekToTheEndCountsTheRecordsAndAnEmptyLogCountsNone)
{
    HANDLE h = nullptr;
    ASSERT_EQ(S_OK, PhoneOpenCallLog(&h));
    DWORD index = 0;
    EXPECT_EQ(E_FAIL, PhoneSeekCallLog(h, CALLLOGSEEK_END, 0, &index));
    // The failed seek stores 0xFFFFFFFF, and adding 1 wraps to 0 in a DWORD. The same index + 1
    // gives the count for empty and filled logs alike.
    EXPECT_EQ(0u, index + 1);
    AddThree();
    // The handle was opened while the log was empty. It sees the new records because a seek asks
    // for the current count each time.
    EXPECT_EQ(S_OK, PhoneSeekCallLog(h, CALLLOGSEEK_END, 0, &index));
    EXPECT_EQ(3u, index + 1);
    // The read position follows the seek: the oldest record comes next.
    CALLLOGENTRY e{};
    e.cbSize = sizeof(e);
    ASSERT_EQ(S_OK, PhoneGetCallLogEntry(h, &e));
    EXPECT_EQ(kBase + 10 * kSecond, Ft(e.ftStartTime));
    LocalFree(e.pszNumber);
    LocalFree(e.pszName);
    LocalFree(e.pszNameType);
    EXPECT_EQ(S_OK, PhoneSeekCallLog(h, CALLLOGSEEK_BEGINNING, 1, &index));
    EXPECT_EQ(1u, index);
    // With 3 records the valid offsets are 0 to 2, so 3 is the first one refused.
    EXPECT_EQ(E_INVALIDARG, PhoneSeekCallLog(h, CALLLOGSEEK_BEGINNING, 3, &index));
    EXPECT_EQ(S_OK, PhoneCloseCallLog(h));
}

// The mount, open and count steps every deletion starts with.
struct Db {
    // Filled in by the mount and passed to the later volume calls, through to the unmount in the
    // destructor.
    CEGUID guid;
    HANDLE h = INVALID_HANDLE_VALUE;
    DWORD count = 0;
    Db()
    {
        CREATE_INVALIDGUID(&guid);
        WCHAR vol[] = u"\\pim.vol";
        EXPECT_TRUE(CeMountDBVolEx(&guid, vol, nullptr, OPEN_EXISTING));
        CEOID oid = 0;
        WCHAR name[] = u"clog.db";
        // CEDB_AUTOINCREMENT makes a successful read move on to the next record, which the reading
        // loop in DeleteByStart depends on.
        h = CeOpenDatabaseInSession(nullptr, &guid, &oid, name, nullptr, CEDB_AUTOINCREMENT, nullptr);
        EXPECT_NE(INVALID_HANDLE_VALUE, h);
        EXPECT_NE(0u, oid);
        CEOIDINFOEX info{};
        info.wVersion = 2;
        EXPECT_TRUE(CeOidGetInfoEx2(&guid, oid, &info));
        EXPECT_EQ(OBJTYPE_DATABASE, info.wObjType);
        // Taken once when the database is opened. The loops use it as an upper bound on their
        // turns, so it does not shrink as they delete.
        count = info.infDatabase.dwNumRecords;
    }
    // The database handle is closed before its volume is flushed and unmounted. Each Db therefore
    // leaves nothing mounted for the next one.
    ~Db()
    {
        if (h != INVALID_HANDLE_VALUE) {
            EXPECT_TRUE(CloseHandle(h));
        }
        EXPECT_TRUE(CeFlushDBVol(&guid));
        EXPECT_TRUE(CeUnmountDBVol(&guid));
    }
};

// Deletes the record whose second property holds `start`, as the history view does.
bool DeleteByStart(uint64_t start)
{
    Db db;
    CEOID current = CeSeekDatabaseEx(db.h, CEDB_SEEK_BEGINNING, 0, 0, nullptr);
    // Starting from null and 0 with CEDB_ALLOWREALLOC lets the first read allocate the block.
    // Later turns reuse or grow it, so it is freed once, after the loop.
    LPBYTE buf = nullptr;
    DWORD cb = 0;
    bool deleted = false;
    for (DWORD i = 0; i < db.count && current; ++i) {
        WORD props = 0;
        // Returns the id of the record it read and then advances the position, so the id must
        // match the one the last seek reported.
        CEOID read = CeReadRecordPropsEx(db.h, CEDB_ALLOWREALLOC, &props, nullptr, &buf, &cb, nullptr);
        EXPECT_EQ(current, read);
        if (!read) break;
        auto* vals = reinterpret_cast<CEPROPVAL*>(buf);
        EXPECT_EQ(CEVT_FILETIME, TypeFromPropID(vals[1].propid));
        if (Ft(vals[1].val.filetime) == start) {
            deleted = CeDeleteRecord(db.h, current);
            break;
        }
        // An offset of 0 from the current position moves nothing. It only reports the id of the
        // record the read has advanced to, or 0 past the end, which stops the loop.
        current = CeSeekDatabaseEx(db.h, CEDB_SEEK_CURRENT, 0, 0, nullptr);
    }
    LocalFree(buf);
    return deleted;
}

TEST_F(CallLog, DatabaseVolumeSeesAndDeletesTheSameRecords)
{
    AddThree();
    {
        // The inner scope closes and unmounts this Db before DeleteByStart mounts the volume
        // again.
        Db db;
        EXPECT_EQ(3u, db.count);
        // A record's properties: its number as text, start and end as FILETIMEs.
        ASSERT_NE(0u, CeSeekDatabaseEx(db.h, CEDB_SEEK_BEGINNING, 0, 0, nullptr));
        LPBYTE buf = nullptr;
        DWORD cb = 0;
        WORD props = 0;
        ASSERT_NE(0u, CeReadRecordPropsEx(db.h, CEDB_ALLOWREALLOC, &props, nullptr, &buf, &cb, nullptr));
        auto* vals = reinterpret_cast<CEPROPVAL*>(buf);
        ASSERT_GE(props, 3);
        EXPECT_EQ(std::u16string(u"5551234"), vals[0].val.lpwstr);
        EXPECT_EQ(kBase + 30 * kSecond, Ft(vals[1].val.filetime));
        // The record starts at 30 and Rec adds 42 seconds, which makes 72.
        EXPECT_EQ(kBase + 72 * kSecond, Ft(vals[2].val.filetime));
        EXPECT_EQ(CEDB_PROPNOTFOUND, vals[6].wFlags);  // no name
        LocalFree(buf);
    }
    // Removes the middle record, so the check that follows shows both neighbours surviving.
    EXPECT_TRUE(DeleteByStart(kBase + 20 * kSecond));
    auto left = ReadAll();
    ASSERT_EQ(2u, left.size());
    EXPECT_EQ(kBase + 30 * kSecond, left[0].start);
    EXPECT_EQ(kBase + 10 * kSecond, left[1].start);
    // A record that is no longer there deletes nothing.
    EXPECT_FALSE(DeleteByStart(kBase + 20 * kSecond));
    EXPECT_EQ(2u, ReadAll().size());
}

TEST_F(CallLog, DeleteAllWalksOnFromEachDeletedRecord)
{
    AddThree();
    {
        Db db;
        CEOID oid = CeSeekDatabaseEx(db.h, CEDB_SEEK_BEGINNING, 0, 0, nullptr);
        DWORD deleted = 0;
        // Nothing is read in this loop, so the automatic step of a read plays no part. After a
        // deletion the current position yields the following record. Three deletions empty the log
        // and the last seek returns 0.
        for (DWORD i = 0; i < db.count && oid; ++i) {
            ASSERT_TRUE(CeDeleteRecord(db.h, oid));
            ++deleted;
            oid = CeSeekDatabaseEx(db.h, CEDB_SEEK_CURRENT, 0, 0, nullptr);
        }
        EXPECT_EQ(3u, deleted);
        EXPECT_EQ(0u, oid);
        // An id that belongs to no record is refused even with the log already empty.
        EXPECT_FALSE(CeDeleteRecord(db.h, 12345));
    }
    EXPECT_TRUE(ReadAll().empty());
}

TEST_F(CallLog, ReadIntoACallerBuffer)
{
    Add(Rec(1, IOM_INCOMING, 0, u"+44 7700 900123", u"Oliver Bennett", u"w"));
    Db db;
    ASSERT_NE(0u, CeSeekDatabaseEx(db.h, CEDB_SEEK_BEGINNING, 0, 0, nullptr));
    BYTE small[16];
    LPBYTE buf = small;
    DWORD cb = sizeof(small);
    WORD props = 0;
    // Too small without leave to grow: refused, the position stays.
    EXPECT_EQ(0u, CeReadRecordPropsEx(db.h, 0, &props, nullptr, &buf, &cb, nullptr));
    EXPECT_EQ(DWORD(ERROR_INSUFFICIENT_BUFFER), GetLastError());
    // The refused read neither replaced nor moved the caller's pointer.
    EXPECT_EQ(small, buf);
    // Grown from a block of the caller's.
    LPBYTE mine = static_cast<LPBYTE>(LocalAlloc(LMEM_FIXED, 8));
    // This block comes from LocalAlloc because the read may reallocate it, which the stack array
    // above could not survive. The read can change the address, so buf is the pointer to free
    // afterwards, not mine.
    buf = mine;
    cb = 8;
    // Succeeds on the only record, which shows that the refused read did not advance.
    ASSERT_NE(0u, CeReadRecordPropsEx(db.h, CEDB_ALLOWREALLOC, &props, nullptr, &buf, &cb, nullptr));
    EXPECT_EQ(std::u16string(u"Oliver Bennett"), reinterpret_cast<CEPROPVAL*>(buf)[6].val.lpwstr);
    LocalFree(buf);
    // Past the last record.
    buf = nullptr;
    EXPECT_EQ(0u, CeReadRecordPropsEx(db.h, CEDB_ALLOWREALLOC, &props, nullptr, &buf, &cb, nullptr));
    EXPECT_EQ(DWORD(ERROR_NO_MORE_ITEMS), GetLastError());
}

TEST_F(CallLog, OnlyTheCallLogVolumeAndDatabaseOpen)
{
    CEGUID guid;
    WCHAR other[] = u"\\other.vol";
    EXPECT_FALSE(CeMountDBVolEx(&guid, other, nullptr, OPEN_EXISTING));
    EXPECT_EQ(DWORD(ERROR_FILE_NOT_FOUND), GetLastError());
    // Upper case mounts as well, so the volume name is matched without regard to case.
    WCHAR vol[] = u"\\PIM.VOL";
    ASSERT_TRUE(CeMountDBVolEx(&guid, vol, nullptr, OPEN_EXISTING));
    CEOID oid = 0;
    WCHAR name[] = u"contacts.db";
    EXPECT_EQ(INVALID_HANDLE_VALUE, CeOpenDatabaseInSession(nullptr, &guid, &oid, name, nullptr, 0, nullptr));
    // A correct database name does not help when the identifier names no mounted volume.
    CEGUID unmounted;
    CREATE_INVALIDGUID(&unmounted);
    WCHAR clog[] = u"clog.db";
    EXPECT_EQ(INVALID_HANDLE_VALUE, CeOpenDatabaseInSession(nullptr, &unmounted, &oid, clog, nullptr, 0, nullptr));
    EXPECT_TRUE(CeUnmountDBVol(&guid));
    // The first unmount ended the mount, so the same identifier is now unknown.
    EXPECT_FALSE(CeUnmountDBVol(&guid));
}

TEST(PhoneMakeCall, RefusesBadRequestsWithoutDialling)
{
    plat::testing::TempDevice device;
    // A path with nothing behind it. If a request slipped past the checks, the phone could not be
    // started from here and the error code would differ from the expected one.
    setenv("DORVANE_PHONE", "/nonexistent/phone", 1);
    PHONEMAKECALLINFO info{};
    info.cbSize = 24;  // the 32-bit device's size
    info.pszDestAddress = u"5551234";
    EXPECT_EQ(ERROR_INVALID_PARAMETER, PhoneMakeCall(&info));
    info.cbSize = sizeof(info);
    // The size and number are valid at this point, so only the flag can cause the refusal.
    info.dwFlags = PMCF_PROMPTBEFORECALLING;
    EXPECT_EQ(ERROR_NOT_SUPPORTED, PhoneMakeCall(&info));
    info.dwFlags = 0;
    // An empty number, a tab, shell-like text and plain letters. A tab matters because it
    // separates the words of a request, so one inside a number would add a word.
    for (const char16_t* bad : {u"", u"555\t1234", u"555;rm -rf", u"abc"}) {
        info.pszDestAddress = bad;
        EXPECT_EQ(ERROR_INVALID_PARAMETER, PhoneMakeCall(&info)) << plat::phone::IsValidNumber(bad);
    }
    info.pszDestAddress = nullptr;
    EXPECT_EQ(ERROR_INVALID_PARAMETER, PhoneMakeCall(&info));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, PhoneMakeCall(nullptr));
    EXPECT_FALSE(plat::phone::IsPhoneRunning());
    // The environment belongs to the whole process, so the setting is removed before other tests
    // run.
    unsetenv("DORVANE_PHONE");
}

TEST(PhoneChannel, RequestLinesAreChecked)
{
    // A request line, whether it should parse, and how many tab-separated words it gives; the word
    // count is compared only for lines that parse. The line with a zero byte needs its explicit
    // length, since a string made from the bare literal would stop at the zero.
    struct Case {
        std::string line;
        bool ok;
        size_t words;
    } cases[] = {
        {"ping", true, 1},
        {"incoming\t5551234\t=Ann\t-\t-\t-", true, 6},
        {"incoming\t\t", true, 3},  // empty words are the handler's to refuse
        {"", false, 0},
        {"ping\r", false, 0},
        {"ping\n", false, 0},
        {std::string("a\0b", 3), false, 0},
        {"bad \xff utf-8", false, 0},
        {std::string(plat::phone::kMaxPhoneRequest + 1, 'x'), false, 0},
    };
    for (const auto& c : cases) {
        std::vector<std::string> words;
        std::string error;
        // Only the first 40 bytes are printed, which keeps the over-long case from flooding the
        // output.
        EXPECT_EQ(c.ok, plat::phone::ParsePhoneRequest(c.line, &words, &error)) << c.line.substr(0, 40);
        if (c.ok) {
            EXPECT_EQ(c.words, words.size());
        } else {
            // A refusal has to come with a message.
            EXPECT_FALSE(error.empty());
        }
    }
    EXPECT_TRUE(plat::phone::IsValidNumber(u"+1 (604) 555-0153"));
    EXPECT_TRUE(plat::phone::IsValidNumber(u"*31#5551234p99"));
    // The limit is inclusive: exactly kMaxNumberChars digits pass and one more fails.
    EXPECT_TRUE(plat::phone::IsValidNumber(std::u16string(plat::phone::kMaxNumberChars, u'9')));
    EXPECT_FALSE(plat::phone::IsValidNumber(std::u16string(plat::phone::kMaxNumberChars + 1, u'9')));
    EXPECT_FALSE(plat::phone::IsValidText(u"Ann\nLee", 255));
    // Letters outside ASCII are accepted in text, while the line break above is not.
    EXPECT_TRUE(plat::phone::IsValidText(u"Zoë Öztürk & Co", 255));
}

}  // namespace
