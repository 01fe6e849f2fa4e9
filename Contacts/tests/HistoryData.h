// Calls and text messages put straight into a test device's call log and SMS store, with the
// times a test chooses.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <mapitags.h>
#include <phone.h>
#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

#include "plat/phone_standin.h"
#include "sms_store.h"

namespace historytest {

// One minute in FILETIME units.
constexpr uint64_t kMinute = 600000000ull;

// A UTC FILETIME of a date and time.
inline uint64_t Utc(int year, int month, int day, int hour, int minute, int second = 0)
{
    SYSTEMTIME st{};
    st.wYear = WORD(year);
    st.wMonth = WORD(month);
    st.wDay = WORD(day);
    st.wHour = WORD(hour);
    st.wMinute = WORD(minute);
    st.wSecond = WORD(second);
    FILETIME ft{};
    SystemTimeToFileTime(&st, &ft);
    return (uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

inline FILETIME Ft(uint64_t v) { return FILETIME{DWORD(v), DWORD(v >> 32)}; }
inline uint64_t U64(const FILETIME& f) { return (uint64_t(f.dwHighDateTime) << 32) | f.dwLowDateTime; }

// A call of the log: kind IOM_*; a null number or name is one the log does not have.
inline uint32_t AddCall(uint64_t start, int iom, const char16_t* number, const char16_t* name = nullptr,
                        const char16_t* nameType = nullptr, int seconds = 30)
{
    plat::phone::CallRecord r;
    r.start = start;
    r.end = start + uint64_t(seconds) * 10000000ull;
    r.iom = uint32_t(iom);
    r.flags = iom == IOM_OUTGOING   ? uint32_t(plat::phone::kCallOutgoing | plat::phone::kCallConnected)
              : iom == IOM_INCOMING ? uint32_t(plat::phone::kCallConnected)
                                    : 0u;
    r.has_number = number != nullptr;
    if (number) r.number = number;
    r.has_name = name != nullptr;
    if (name) r.name = name;
    r.has_name_type = nameType != nullptr;
    if (nameType) r.name_type = nameType;
    EXPECT_EQ(S_OK, plat::phone::AppendCall(&r));
    return r.oid;
}

// A message of the SMS store: received from `party`, or outgoing/sent to the recipients.
inline int64_t AddSms(plat::mapi::Folder folder, uint64_t time, const std::u16string& party, const std::u16string& text,
                      bool read = false, const std::vector<std::u16string>& moreRecipients = {})
{
    HRESULT hr = S_OK;
    auto store = plat::mapi::MessageStore::Current(&hr);
    EXPECT_TRUE(store) << std::hex << hr;
    if (!store) return 0;
    plat::mapi::Message m;
    m.store = plat::mapi::kSmsStore;
    m.folder = folder;
    m.subject = text;
    m.delivery = time;
    if (folder == plat::mapi::Folder::kReceived) {
        m.sender_name = party;
        m.sender_address = party;
        m.flags = read ? MSGFLAG_READ : 0;
    } else {
        m.flags = MSGFLAG_READ | MSGFLAG_FROMME;
        m.recipients.push_back({1, u"", party});
        for (const auto& r : moreRecipients) m.recipients.push_back({1, u"", r});
    }
    EXPECT_EQ(S_OK, store->Add(&m));
    return m.id;
}

// The messages of a folder as the store holds them, newest first.
inline std::vector<plat::mapi::Message> Messages(plat::mapi::Folder folder)
{
    std::vector<plat::mapi::Message> out;
    auto store = plat::mapi::MessageStore::Current();
    std::vector<int64_t> ids;
    if (!store || FAILED(store->List(plat::mapi::kSmsStore, folder, true, &ids))) return out;
    for (int64_t id : ids) {
        plat::mapi::Message m;
        if (SUCCEEDED(store->Load(id, &m))) out.push_back(m);
    }
    return out;
}

inline std::vector<plat::phone::CallRecord> Calls()
{
    std::vector<plat::phone::CallRecord> all;
    EXPECT_EQ(S_OK, plat::phone::ListCalls(&all));
    return all;
}

// While it lives, a table of one of the device's stores (`file` in `deviceDir`) cannot be read:
// the table is kept under another name and one that holds none of its columns stands in its
// place. Nothing of it is lost; it is put back as it was by Restore or at the end.
class UnreadableTable {
public:
    UnreadableTable(const std::string& deviceDir, const char* file, const char* table) : table_(table)
    {
        if (sqlite3_open_v2((deviceDir + "/" + file).c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << "cannot open " << file;
            return;
        }
        sqlite3_busy_timeout(db_, 5000);
        broken_ = Exec("BEGIN IMMEDIATE; ALTER TABLE " + table_ + " RENAME TO " + table_ + "_kept; CREATE TABLE " +
                       table_ + " (unreadable BLOB); COMMIT;");
    }
    ~UnreadableTable()
    {
        Restore();
        if (db_) sqlite3_close(db_);
    }
    UnreadableTable(const UnreadableTable&) = delete;
    UnreadableTable& operator=(const UnreadableTable&) = delete;

    void Restore()
    {
        if (!broken_) return;
        broken_ = false;
        Exec("BEGIN IMMEDIATE; DROP TABLE " + table_ + "; ALTER TABLE " + table_ + "_kept RENAME TO " + table_ +
             "; COMMIT;");
    }

private:
    bool Exec(const std::string& sql)
    {
        char* error = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) == SQLITE_OK) return true;
        ADD_FAILURE() << sql << ": " << (error ? error : "failed");
        sqlite3_free(error);
        return false;
    }
    std::string table_;
    sqlite3* db_ = nullptr;
    bool broken_ = false;
};

}  // namespace historytest
