/*
 * Keeps contacts in an SQLite file and hands them out by oid, by position in the default order, or
 * by matching a number or name. Save and Delete each commit the row, its picture and a change-log
 * entry in one transaction, then raise local_writes_ and touch the notify file. Reads go through
 * caches tagged with the version they were read at; a commit mark taken before a read and compared
 * after it (Settled, Settle) lets later reads skip the transaction and the version query.
 * Ordered() must have run before position_ or a list index is used. The Store's mutex is recursive
 * because its public calls nest.
 */
#include "pim_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <optional>

#include "plat/device.h"
#include "plat/device_store.h"
#include "plat/sqlite.h"
#include "plat/text.h"
#include "winerror.h"

namespace plat::pim {

namespace {

// Indexed by Field, so the order here has to be that of the enum. The same order sets the columns
// of SelectColumns(), the parameters of Save and the offsets in ReadRecord.
const char* const kColumns[kFieldCount] = {
    "first_name",
    "middle_name",
    "last_name",
    "file_as",
    "company",
    "department",
    "job_title",
    "mobile",
    "home",
    "home2",
    "home_fax",
    "business",
    "business2",
    "business_fax",
    "pager",
    "car",
    "email1",
    "email2",
    "email3",
    "web_page",
    "categories",
    "home_street",
    "home_city",
    "home_state",
    "home_postal",
    "home_country",
    "business_street",
    "business_city",
    "business_state",
    "business_postal",
    "business_country",
    "body",
};

// One value for the whole process: RecordChange stamps it on each change it writes, from whichever
// thread. It is atomic because SetOrigin sets it without holding a store's mutex.
std::atomic<int> g_origin{static_cast<int>(ChangeOrigin::kLocal)};

// First oid handed out is one above this.
constexpr int64_t kFirstOidBase = 0x10000;
// Oids travel as uint32_t, while SQLite's keys are 64-bit. Save refuses a new key above this limit
// before narrowing it.
constexpr int64_t kMaxOid = 0x7FFFFFFF;
// Length of the change log: RecordChange drops what is older by sequence number.
constexpr int64_t kChangesKept = 4096;

using plat::sqlite::Stmt;
using plat::sqlite::Transaction;

// A full store is a full medium, as for the contacts' pictures.
HRESULT FromSqlite(int rc) { return plat::sqlite::ToHresult(rc, STG_E_MEDIUMFULL); }

bool Exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

// The column order is a contract with ReadRecord, which reads by position: oid at 0, the text
// fields from 1, then the five others.
std::string SelectColumns()
{
    std::string s = "oid";
    for (auto* c : kColumns) s += std::string(", ") + c;
    s += ", birthday, anniversary, ringtone, has_picture, file_as_auto";
    return s;
}

// Strips space, tab, CR and LF at both ends and nothing else. A string of only these comes back
// empty, which is how callers tell a blank field.
std::u16string Trimmed(const std::u16string& s)
{
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == u' ' || s[b] == u'\t' || s[b] == u'\r' || s[b] == u'\n')) ++b;
    while (e > b && (s[e - 1] == u' ' || s[e - 1] == u'\t' || s[e - 1] == u'\r' || s[e - 1] == u'\n')) --e;
    return s.substr(b, e - b);
}

// Lower-cases ASCII and Latin-1 one unit at a time, as with É (0xC9) to é (0xE9). The
// multiplication sign 0xD7 sits among the capitals and is left out, since adding 32 would turn it
// into the division sign. Letters of other scripts pass unchanged.
char16_t FoldChar(char16_t c)
{
    if (c >= u'A' && c <= u'Z') return char16_t(c + 32);
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return char16_t(c + 32);
    return c;
}

bool EqualFolded(const std::u16string& a, const std::u16string& b)
{
    // Folding maps one unit to one unit, so strings of different length cannot be equal.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldChar(a[i]) != FoldChar(b[i])) return false;
    return true;
}

// Numbers match on digits: equal, or, when both have 7 or more digits after their leading
// zeros (trunk and international prefixes), equal in their last n digits, n being the shorter
// of those lengths capped at 10; so country codes and trunk prefixes do not matter.
bool DigitsMatch(const std::u16string& want, const std::u16string& have)
{
    if (want.empty() || have.empty()) return false;
    if (want == have) return true;
    size_t wz = want.find_first_not_of(u'0'), hz = have.find_first_not_of(u'0');
    // A number of zeros alone has no significant digits and matches nothing but itself, which the
    // test for equality has already covered.
    if (wz == std::u16string::npos || hz == std::u16string::npos) return false;
    size_t wl = want.size() - wz, hl = have.size() - hz;
    if (wl < 7 || hl < 7) return false;
    // Example: "0012125550123" has 11 digits after its zeros and "2125550123" has 10, so n is 10
    // and both end in "2125550123". Against "5550123" n would be 7, and that matches too. As n is
    // at most either significant length, the compared tail does not reach into the leading zeros.
    size_t n = std::min<size_t>(10, std::min(wl, hl));
    return want.compare(want.size() - n, n, have, have.size() - n, n) == 0;
}

}  // namespace

// The order matters: ComputeFileAs falls back on the first number that is filled in, and
// MatchNumber prefers the earlier field when one contact has the number twice.
const Field kNumberFields[9] = {kMobile, kHome, kHome2, kHomeFax, kBusiness, kBusiness2, kBusinessFax, kPager, kCar};

const char* FieldColumn(Field f) { return kColumns[f]; }

// Builds the sort name from what is filled in: first "Ann", middle "B.", last "Lee" gives "Lee,
// Ann B."; without a last name it is "Ann B.". With no name at all the company, the e-mail
// addresses and then the numbers are tried in turn. A record with none of these gets an empty
// string.
std::u16string ComputeFileAs(const ContactRecord& r)
{
    std::u16string first = Trimmed(r.text[kFirstName]);
    std::u16string middle = Trimmed(r.text[kMiddleName]);
    std::u16string last = Trimmed(r.text[kLastName]);
    std::u16string given = first;
    if (!middle.empty()) given += (given.empty() ? u"" : u" ") + middle;
    if (!last.empty()) return given.empty() ? last : last + u", " + given;
    if (!given.empty()) return given;
    for (Field f : {kCompanyName, kEmail1, kEmail2, kEmail3}) {
        std::u16string t = Trimmed(r.text[f]);
        if (!t.empty()) return t;
    }
    for (Field f : kNumberFields) {
        std::u16string t = Trimmed(r.text[f]);
        if (!t.empty()) return t;
    }
    return std::u16string();
}

// Makes the key Ordered() sorts by; it is not meant for display. The table is indexed by c - 0xC0,
// and its '*' and '/' stand for the two arithmetic signs, which go through FoldChar like any
// character outside the range.
std::u16string FoldForSort(const std::u16string& s)
{
    // Latin-1 letters sort with their base letter: "Ünal" between "Uhl" and "Unger".
    static const char kBase[64 + 1] =
        "aaaaaaaceeeeiiii"
        "dnooooo*ouuuuyts"  // U+00C0..U+00DF (x: U+00D7, s: sharp s)
        "aaaaaaaceeeeiiii"
        "dnooooo/ouuuuyty";  // U+00E0..U+00FF
    std::u16string out;
    out.reserve(s.size());
    for (char16_t c : s) {
        if (c >= 0xC0 && c <= 0xFF && kBase[c - 0xC0] != '*' && kBase[c - 0xC0] != '/') {
            out += char16_t(kBase[c - 0xC0]);
            // The table gives one letter for sharp s, so the second is added here: "Straße"
            // becomes "strasse", and the key can be longer than the text.
            if (c == 0xDF) out += u's';
        } else {
            out += FoldChar(c);
        }
    }
    return out;
}

// Keeps the ASCII digits and drops all else, the plus sign included: "+1 (212) 555-0123" becomes
// "12125550123".
std::u16string DigitsOf(const std::u16string& s)
{
    std::u16string out;
    for (char16_t c : s)
        if (c >= u'0' && c <= u'9') out += c;
    return out;
}

std::string NotifyPathFor(const std::string& device_dir) { return device_dir + "/run/pim.notify"; }

void Store::SetOrigin(ChangeOrigin origin) { g_origin = static_cast<int>(origin); }

std::shared_ptr<Store> Store::Current(HRESULT* hr)
{
    // Set up once, on first use, and not deleted, so it stays usable while other static objects
    // are destroyed at exit.
    static plat::DeviceStore<Store>* current = new plat::DeviceStore<Store>("pim.vol", &Open);
    return current->Get(hr);
}

// Returns a store that is ready for use, or null with the failure in *hr. The caller may pass a
// null hr.
std::shared_ptr<Store> Store::Open(const std::string& path, HRESULT* hr)
{
    std::shared_ptr<Store> s(new Store());
    s->path_ = path;
    size_t slash = path.rfind('/');
    // The notify file lives beside the store: "/d/pim.vol" gives "/d/run/pim.notify". A path
    // without a slash is taken as relative to the current directory.
    s->notify_path_ = NotifyPathFor(slash == std::string::npos ? "." : path.substr(0, slash));
    HRESULT h = s->Init();
    if (FAILED(h)) {
        if (hr) *hr = h;
        return nullptr;
    }
    if (hr) *hr = S_OK;
    return s;
}

Store::~Store()
{
    // Statements go before the connection: sqlite3_close_v2 would keep a connection with live
    // statements open until they are finalized. Finalizing a null statement does nothing, so those
    // that were not prepared need no test.
    sqlite3_finalize(load_stmt_);
    sqlite3_finalize(version_stmt_);
    sqlite3_finalize(batch_stmt_);
    sqlite3_finalize(fields_stmt_);
    sqlite3_finalize(begin_stmt_);
    sqlite3_finalize(commit_stmt_);
    if (db_) sqlite3_close_v2(db_);
}

HRESULT Store::Init()
{
    plat::EnsurePrivateFile(path_);
    // Every use of the connection holds mu_: SQLite's own lock on each of its calls would only
    // be taken a second time.
    int rc = plat::sqlite::Open(path_, &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX);
    if (rc != SQLITE_OK) return FromSqlite(rc);
    // A lock held by another process is waited for up to five seconds before a call fails as busy.
    sqlite3_busy_timeout(db_, 5000);
    // With extended codes off, results are the primary codes, which the comparisons in this class
    // and the mapping to HRESULT work with.
    sqlite3_extended_result_codes(db_, 0);
    // A file that is not a database fails here, and is left as it is. Switching a new file to
    // WAL takes a lock of its own that the busy handler does not always cover: another process
    // opening the store at the same moment is waited for.
    for (int attempt = 0;; ++attempt) {
        // Sleeps up to 400 times 5 ms, two seconds in all besides any wait in the busy handler,
        // and then gives up with the last code. Errors other than busy end the loop at once.
        rc = sqlite3_exec(db_, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
        if ((rc & 0xFF) != SQLITE_BUSY || attempt >= 400) break;
        usleep(5000);
    }
    if (rc != SQLITE_OK) {
        std::fprintf(stderr, "pim: %s: %s\n", path_.c_str(), sqlite3_errmsg(db_));
        return FromSqlite(rc);
    }
    // In WAL mode this saves a sync at each commit: a power loss may undo the latest commits but
    // does not corrupt the file.
    Exec(db_, "PRAGMA synchronous=NORMAL");
    watch_.Attach(db_);
    // The test for the table and its creation share one transaction, so the tables, the first
    // categories and the oid base become visible together at the commit.
    Transaction t(db_);
    if (t.rc() != SQLITE_OK) return FromSqlite(t.rc());
    bool fresh;
    {
        Stmt q(db_, "SELECT count(*) FROM sqlite_master WHERE type='table' AND name='contacts'");
        if (!q.ok() || q.Step() != SQLITE_ROW) return FromSqlite(sqlite3_errcode(db_));
        fresh = q.ColInt(0) == 0;
    }
    if (fresh) {
        std::string sql = "CREATE TABLE contacts(oid INTEGER PRIMARY KEY AUTOINCREMENT";
        for (auto* c : kColumns) sql += std::string(", ") + c + " TEXT NOT NULL DEFAULT ''";
        sql +=
            ", birthday REAL NOT NULL DEFAULT 0, anniversary REAL NOT NULL DEFAULT 0, ringtone TEXT,"
            " has_picture INTEGER NOT NULL DEFAULT 0, file_as_auto INTEGER NOT NULL DEFAULT 1);"
            "CREATE TABLE contact_pictures(oid INTEGER PRIMARY KEY, data BLOB NOT NULL);"
            "CREATE TABLE contact_categories(name TEXT PRIMARY KEY COLLATE NOCASE);"
            "CREATE TABLE contact_changes(seq INTEGER PRIMARY KEY AUTOINCREMENT, oid INTEGER NOT NULL,"
            " kind INTEGER NOT NULL, origin INTEGER NOT NULL);"
            "INSERT INTO contact_categories(name) VALUES('Business'),('Personal');";
        rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) return FromSqlite(rc);
        // SQLite makes sqlite_sequence along with the first AUTOINCREMENT table, so this has to
        // follow the CREATE. With 0x10000 entered as the last key used, the first contact gets
        // 0x10001. AUTOINCREMENT also keeps a deleted contact's oid from being given to a new one,
        // so log entries for it stay unambiguous.
        Stmt seq(db_, "INSERT INTO sqlite_sequence(name, seq) VALUES('contacts', ?)");
        if (!seq.ok()) return FromSqlite(sqlite3_errcode(db_));
        seq.Int(1, kFirstOidBase);
        if (seq.Step() != SQLITE_DONE) return FromSqlite(sqlite3_errcode(db_));
    }
    rc = t.Commit();
    return FromSqlite(rc);
}

uint64_t Store::Version()
{
    // Asked for every item shown: prepared once.
    if (!version_stmt_ && sqlite3_prepare_v2(db_, "PRAGMA data_version", -1, &version_stmt_, nullptr) != SQLITE_OK)
        version_stmt_ = nullptr;
    int64_t v = -1;
    if (version_stmt_) {
        if (sqlite3_step(version_stmt_) == SQLITE_ROW) v = sqlite3_column_int64(version_stmt_, 0);
        // Left on its row, the statement would keep a read open and could not report a later
        // state.
        sqlite3_reset(version_stmt_);
    }
    return (uint64_t(v) << 32) ^ local_writes_;
}

namespace {

// The record of the row a statement over SelectColumns() stands on.
ContactRecord ReadRecord(sqlite3_stmt* q)
{
    // The file keeps text as UTF-8: converted here, which is much cheaper than SQLite's own
    // conversion for the many short and empty fields of a contact.
    auto text = [q](int i) {
        auto* p = reinterpret_cast<const char*>(sqlite3_column_text(q, i));
        // Asked after the text, so the count is that of the UTF-8 bytes just returned.
        int bytes = sqlite3_column_bytes(q, i);
        return p && bytes > 0 ? Utf8ToWide(p, size_t(bytes)) : std::u16string();
    };
    ContactRecord r;
    r.oid = uint32_t(sqlite3_column_int64(q, 0));
    for (int i = 0; i < kFieldCount; ++i) r.text[i] = text(1 + i);
    int c = 1 + kFieldCount;
    r.birthday = sqlite3_column_double(q, c);
    r.anniversary = sqlite3_column_double(q, c + 1);
    // NULL means no ringtone was set and leaves the field unset, which Save writes back as NULL;
    // an empty text remains a value of its own.
    if (sqlite3_column_type(q, c + 2) != SQLITE_NULL) r.ringtone = text(c + 2);
    r.has_picture = sqlite3_column_int64(q, c + 3) != 0;
    r.file_as_auto = sqlite3_column_int64(q, c + 4) != 0;
    return r;
}

// Appends UTF-8 text as UTF-16: plain ASCII, the common case, without a string of its own.
void AppendUtf8(const char* p, size_t n, std::u16string* out)
{
    size_t i = 0;
    while (i < n && static_cast<unsigned char>(p[i]) < 0x80) ++i;
    // One byte outside ASCII sends the whole text through the converter, as the number of UTF-16
    // units can no longer be told from the number of bytes.
    if (i < n) {
        *out += Utf8ToWide(p, n);
        return;
    }
    const size_t at = out->size();
    out->resize(at + n);
    // Through unsigned char, because plain char may be signed and would be sign-extended when
    // widened.
    for (size_t k = 0; k < n; ++k) (*out)[at + k] = char16_t(static_cast<unsigned char>(p[k]));
}

// One read transaction over the statements of a call, so that the file is locked once for all
// of them and they read one state of it; none when a transaction is open already.
class ReadSnapshot {
public:
    // The statements belong to the caller and are prepared on first use, then kept for later
    // snapshots. If they cannot be prepared or BEGIN fails, open_ stays false and the reads go on
    // without a common transaction.
    ReadSnapshot(sqlite3* db, sqlite3_stmt** begin, sqlite3_stmt** commit) : commit_(commit)
    {
        // With autocommit off a transaction is already running. SQLite does not nest BEGIN, and a
        // COMMIT from here would end a transaction that belongs to someone else.
        if (!sqlite3_get_autocommit(db)) return;
        if (!*begin && sqlite3_prepare_v2(db, "BEGIN", -1, begin, nullptr) != SQLITE_OK) *begin = nullptr;
        if (!*commit && sqlite3_prepare_v2(db, "COMMIT", -1, commit, nullptr) != SQLITE_OK) *commit = nullptr;
        if (!*begin || !*commit) return;
        open_ = sqlite3_step(*begin) == SQLITE_DONE;
        sqlite3_reset(*begin);
    }
    ~ReadSnapshot()
    {
        if (!open_) return;
        sqlite3_step(*commit_);
        sqlite3_reset(*commit_);
    }
    ReadSnapshot(const ReadSnapshot&) = delete;
    ReadSnapshot& operator=(const ReadSnapshot&) = delete;

private:
    sqlite3_stmt** commit_;
    bool open_ = false;
};

}  // namespace

// Tells whether the database is still at the state of the last settled read, and hands back the
// current mark for Settle. The caller must take it before reading anything. If a commit has
// happened since, or no mark can be had, the settled state and the recent records are dropped
// here, which is why the latter need no version of their own.
bool Store::Settled(plat::sqlite::CommitMark* mark, bool* marked)
{
    // Inside a transaction of this connection, what it reads may not be committed yet.
    *marked = sqlite3_get_autocommit(db_) && watch_.Read(mark);
    if (!*marked || !settled_ || settled_mark_ != *mark) {
        settled_ = false;
        ForgetRecent();
    }
    return settled_;
}

void Store::ForgetRecent()
{
    for (Recent& r : recent_) r.oid = 0;
}

// Stores the record in a ring of slots. An oid that already has a slot is refreshed there, so it
// does not appear twice, and the ring then advances only if that slot was the next one due.
void Store::KeepRecent(const ContactRecord& record)
{
    Recent* slot = &recent_[recent_next_];
    for (Recent& r : recent_)
        if (r.oid == record.oid) slot = &r;
    if (slot == &recent_[recent_next_]) recent_next_ = (recent_next_ + 1) % kRecentRecords;
    slot->oid = record.oid;
    slot->record = record;
}

// The second half of the check that Settled begins. The mark is read again after the data: if it
// still equals the one taken before, no commit fell in between and the version truly describes
// what was read. Otherwise nothing is recorded, and the next call takes the slower path.
void Store::Settle(const plat::sqlite::CommitMark& mark, bool marked, uint64_t version)
{
    plat::sqlite::CommitMark now;
    if (!marked || !watch_.Read(&now) || now != mark) return;
    if (!settled_) ForgetRecent();
    settled_ = true;
    settled_mark_ = mark;
    settled_version_ = version;
}

// Tries the recent records, then the records read ahead, then the file. The first are consulted
// only while settled.
HRESULT Store::Load(uint32_t oid, ContactRecord* out)
{
    std::lock_guard<std::recursive_mutex> lock(mu_);
    plat::sqlite::CommitMark mark;
    bool marked;
    const bool settled = Settled(&mark, &marked);
    if (settled) {
        for (const Recent& r : recent_) {
            if (r.oid == oid) {
                *out = r.record;
                return S_OK;
            }
        }
    }
    HRESULT hr;
    uint64_t version;
    if (settled) {
        // Nothing was committed since the last read that settled: the database is at the
        // version that read found, and the load's one statement reads one state of it by itself.
        version = settled_version_;
        hr = LoadAsOf(oid, version, out);
    } else {
        // The version is asked inside the snapshot, so that it and the record come from the same
        // state. Apart, a commit between them could file an old record under a new version.
        ReadSnapshot snapshot(db_, &begin_stmt_, &commit_stmt_);
        version = Version();
        hr = LoadAsOf(oid, version, out);
    }
    Settle(mark, marked, version);
    // Kept only if the read settled, because a recent record is later returned without comparing
    // versions.
    if (SUCCEEDED(hr) && settled_) KeepRecent(*out);
    return hr;
}

// The index counts in the default order and is valid for the order current at the call; one beyond
// the end gives E_INVALIDARG.
HRESULT Store::LoadAt(size_t index, ContactRecord* out)
{
    std::lock_guard<std::recursive_mutex> lock(mu_);
    plat::sqlite::CommitMark mark;
    bool marked;
    HRESULT hr;
    if (Settled(&mark, &marked) && ordered_ && cached_version_ == settled_version_ && index < ordered_->size()) {
        // A list read in order is mostly answered by the records read ahead with an earlier one.
        if (auto it = ahead_.find((*ordered_)[index]); it != ahead_.end()) {
            *out = std::move(it->second);
            ahead_.erase(it);
            // A record served from memory still advances the position, so that when the read-ahead
            // runs out, the next load is recognised as the following one and fetches a new batch.
            last_loaded_ = int(index);
            return S_OK;
        }
        // The order is that of the database as it is: the load's one statement reads it.
        hr = LoadAsOf((*ordered_)[index], cached_version_, out);
        Settle(mark, marked, cached_version_);
        return hr;
    }
    {
        ReadSnapshot snapshot(db_, &begin_stmt_, &commit_stmt_);
        // Ordered() sets cached_version_ as it checks or rebuilds the list, so the load that
        // follows is made at exactly that version.
        auto list = Ordered(&hr);
        if (!list) return hr;
        if (index >= list->size()) return E_INVALIDARG;
        hr = LoadAsOf((*list)[index], cached_version_, out);
    }
    Settle(mark, marked, cached_version_);
    return hr;
}

// Reads one record at a version the caller has established, and decides whether to fetch its
// successors too. The caller holds mu_ and, unless settled, a snapshot. Records read ahead at a
// different version are thrown away first.
HRESULT Store::LoadAsOf(uint32_t oid, uint64_t version, ContactRecord* out)
{
    if (version != ahead_version_) {
        ahead_.clear();
        ahead_version_ = version;
    }
    int pos = -1;
    if (ordered_ && cached_version_ == version) {
        auto p = position_.find(oid);
        if (p != position_.end()) pos = p->second;
    }
    // With last_loaded_ at 4, a load of position 5 continues the run. An unknown position is
    // stored as -1, so position 0 after it counts as the start of a run and is read as a batch.
    const bool next_in_order = pos >= 0 && pos == last_loaded_ + 1;
    last_loaded_ = pos;
    if (auto it = ahead_.find(oid); it != ahead_.end()) {
        *out = std::move(it->second);
        // The record was moved out, so its entry goes; asked for again, it comes from the file.
        ahead_.erase(it);
        return S_OK;
    }
    // A list read item by item in the default order has its next records read along with this
    // one; a single look-up reads one.
    std::vector<uint32_t> oids{oid};
    if (next_in_order)
        for (size_t i = size_t(pos) + 1; i < ordered_->size() && oids.size() < kReadAhead; ++i)
            oids.push_back((*ordered_)[i]);

    // The last contact of the list has no successors, so even in a run it uses the single-record
    // statement.
    sqlite3_stmt*& stmt = oids.size() == 1 ? load_stmt_ : batch_stmt_;
    if (!stmt) {
        // One record by its key; several through a list, which SQLite puts into a table of its
        // own first.
        std::string sql = "SELECT " + SelectColumns() + " FROM contacts WHERE oid ";
        if (oids.size() == 1) {
            sql += "= ?";
        } else {
            sql += "IN (?";
            for (size_t i = 1; i < kReadAhead; ++i) sql += ", ?";
            sql += ")";
        }
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
            stmt = nullptr;
            return FromSqlite(sqlite3_errcode(db_));
        }
    }
    const int params = sqlite3_bind_parameter_count(stmt);
    // The batch statement has a fixed number of parameters. Near the end of the list the spare
    // ones are bound to 0, an oid that Save does not hand out. Binding also replaces the values
    // left from the previous use.
    for (int i = 0; i < params; ++i) sqlite3_bind_int64(stmt, i + 1, size_t(i) < oids.size() ? oids[i] : 0);
    int rc;
    bool found = false;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        ContactRecord r = ReadRecord(stmt);
        // SQLite returns the rows of an IN list in an order of its choosing, so the wanted record
        // is recognised by its oid. A neighbour that no longer exists is simply not put aside.
        if (r.oid == oid) {
            *out = std::move(r);
            found = true;
        } else {
            ahead_[r.oid] = std::move(r);
        }
    }
    // A statement has to be reset before it can be bound again, and until then it may hold its
    // read open.
    sqlite3_reset(stmt);
    if (rc != SQLITE_DONE) {
        // A batch that broke off is dropped whole, so that a failed read leaves no partial run
        // behind.
        ahead_.clear();
        return FromSqlite(rc);
    }
    return found ? S_OK : HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
}

// Returns chosen fields of one contact with their texts run together and the end of each in *ends.
// For "Ann", "" and "Lee" the text is "AnnLee" and the ends are 3, 3 and 6; a field starts where
// the one before it ended. The outputs are set only on success.
HRESULT Store::LoadFieldsAt(size_t index, const std::vector<Field>& fields, uint32_t* oid, std::u16string* texts,
                            std::vector<size_t>* ends)
{
    std::lock_guard<std::recursive_mutex> lock(mu_);
    plat::sqlite::CommitMark mark;
    bool marked;
    HRESULT hr = S_OK;
    const bool settled = Settled(&mark, &marked) && ordered_ && cached_version_ == settled_version_;
    bool read = true;
    {
        // Unsettled, the order and the records are read in one state of the file.
        std::optional<ReadSnapshot> snapshot;
        if (!settled) {
            snapshot.emplace(db_, &begin_stmt_, &commit_stmt_);
            // Checks the version and rebuilds the order if needed, which also makes the comparison
            // with fields_version_ below meaningful.
            if (!Ordered(&hr)) return hr;
        }
        if (index >= ordered_->size()) return E_INVALIDARG;
        const bool ahead = fields_version_ == cached_version_ && fields == fields_ && index >= fields_from_ &&
                           index - fields_from_ < fields_ahead_.size() && fields_ahead_[index - fields_from_].read;
        // Reached when the row is not in the batch, was handed out before, or was read for other
        // fields or another version.
        if (!ahead) hr = ReadFieldsAhead(index, fields);
        // A row from memory in the settled state involved no new read, so there is nothing to
        // settle. An unsettled call did ask for the version and can settle even if the row was in
        // memory.
        read = !settled || !ahead;
    }
    if (FAILED(hr)) return hr;
    // A row read ahead while the database was settled is handed out as it is.
    if (read) Settle(mark, marked, cached_version_);
    FieldsRow& row = fields_ahead_[index - fields_from_];
    // Each row is handed out once: asked for again, it is read again.
    row.read = false;
    if (!row.oid) return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
    *oid = row.oid;
    // The ends of all rows lie in one flat array, fields.size() entries to a row, each counted
    // from the start of its own row's text.
    const size_t* end = fields_ends_.data() + (index - fields_from_) * fields.size();
    texts->assign(fields_text_, row.begin, fields.empty() ? 0 : end[fields.size() - 1]);
    ends->assign(end, end + fields.size());
    return S_OK;
}

// Fills the row buffer from the given position on. Needs ordered_ and position_ to be current, and
// index to be within the list, as the subtraction that sizes the batch would otherwise wrap
// around.
HRESULT Store::ReadFieldsAhead(size_t index, const std::vector<Field>& fields)
{
    // The statement's columns depend on the chosen fields, so it is kept as long as these stay the
    // same and prepared anew when they change.
    if (fields != fields_ || !fields_stmt_) {
        sqlite3_finalize(fields_stmt_);
        fields_stmt_ = nullptr;
        fields_ = fields;
        std::string sql = "SELECT oid";
        for (Field f : fields) sql += std::string(", ") + kColumns[f];
        sql += " FROM contacts WHERE oid IN (?";
        for (size_t i = 1; i < kFieldsBatch; ++i) sql += ", ?";
        sql += ")";
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &fields_stmt_, nullptr) != SQLITE_OK) {
            fields_stmt_ = nullptr;
            fields_.clear();
            return FromSqlite(sqlite3_errcode(db_));
        }
    }
    const std::vector<uint32_t>& order = *ordered_;
    // The list read from its start, or on from the last batch, reads a batch; any other
    // position is read alone.
    const bool in_order =
        index == 0 || (fields_version_ == cached_version_ && index == fields_from_ + fields_ahead_.size());
    const size_t count = in_order ? std::min(kFieldsBatch, order.size() - index) : 1;
    // The buffers are refilled in place, and rows start with no oid. One that the query does not
    // return keeps that state, and LoadFieldsAt reports it as not found.
    fields_ahead_.assign(count, FieldsRow{});
    fields_text_.clear();
    fields_ends_.assign(count * fields.size(), 0);
    fields_from_ = index;
    fields_version_ = cached_version_;
    for (size_t i = 0; i < kFieldsBatch; ++i)
        sqlite3_bind_int64(fields_stmt_, int(i) + 1, i < count ? order[index + i] : 0);
    int rc;
    while ((rc = sqlite3_step(fields_stmt_)) == SQLITE_ROW) {
        const uint32_t oid = uint32_t(sqlite3_column_int64(fields_stmt_, 0));
        // Rows arrive in SQLite's order and not in that of the list, so each is filed by its
        // position. With index 20, a contact at position 23 goes to row 3.
        auto p = position_.find(oid);
        if (p == position_.end() || size_t(p->second) < index || size_t(p->second) - index >= count) continue;
        FieldsRow& row = fields_ahead_[size_t(p->second) - index];
        row.oid = oid;
        row.read = true;
        // Texts are appended as the rows arrive, so neighbouring rows need not have neighbouring
        // texts; each row remembers where its own begins.
        row.begin = fields_text_.size();
        size_t* end = fields_ends_.data() + (size_t(p->second) - index) * fields.size();
        for (size_t f = 0; f < fields.size(); ++f) {
            // Most fields of a contact are empty: their text is not asked for.
            const int bytes = sqlite3_column_bytes(fields_stmt_, int(f) + 1);
            if (bytes > 0)
                AppendUtf8(reinterpret_cast<const char*>(sqlite3_column_text(fields_stmt_, int(f) + 1)), size_t(bytes),
                           &fields_text_);
            end[f] = fields_text_.size() - row.begin;
        }
    }
    sqlite3_reset(fields_stmt_);
    if (rc != SQLITE_DONE) {
        fields_ahead_.clear();
        // Set to a value that does not pass for the current version, so the emptied buffer is not
        // taken as the batch before the next one.
        fields_version_ = ~0ull;
        return FromSqlite(rc);
    }
    // A position whose record is gone reads as absent.
    for (FieldsRow& row : fields_ahead_) row.read = true;
    return S_OK;
}

// Adds one entry to the change log. Save and Delete call it inside their transaction, so a change
// and its entry are committed together.
HRESULT Store::RecordChange(uint32_t oid, ChangeKind kind)
{
    Stmt ins(db_, "INSERT INTO contact_changes(oid, kind, origin) VALUES(?, ?, ?)");
    if (!ins.ok()) return FromSqlite(sqlite3_errcode(db_));
    ins.Int(1, oid);
    ins.Int(2, int(kind));
    ins.Int(3, g_origin.load());
    if (ins.Step() != SQLITE_DONE) return FromSqlite(sqlite3_errcode(db_));
    int64_t seq = sqlite3_last_insert_rowid(db_);
    Stmt prune(db_, "DELETE FROM contact_changes WHERE seq <= ?");
    if (prune.ok()) {
        // For seq 5000 this deletes up to 904 and leaves 905 to 5000, which is 4096 entries. The
        // result is not checked: the entry itself is in, and what stays behind falls under the
        // next prune.
        prune.Int(1, seq - kChangesKept);
        prune.Step();
    }
    return S_OK;
}

// Overwrites the first byte of the notify file, so the file is modified at each call but does not
// grow. It is called after the commit, when the change can already be read. Failure is ignored
// because the change log holds the facts.
void Store::Wake()
{
    int fd = ::open(notify_path_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    char b = 1;
    if (::pwrite(fd, &b, 1, 0) < 0) {
        // Listeners still catch up at their next wake-up.
    }
    ::close(fd);
}

// Creates the contact when r->oid is 0 and otherwise updates it. A null picture leaves the stored
// one alone, an empty one deletes it, and any other replaces it. The caller's record is written to
// only after the commit, so a failed save leaves it as it was.
HRESULT Store::Save(ContactRecord* r, const std::vector<uint8_t>* picture)
{
    if (picture && picture->size() > kMaxPictureBytes) return STG_E_MEDIUMFULL;
    std::lock_guard<std::recursive_mutex> lock(mu_);
    Transaction t(db_);
    if (t.rc() != SQLITE_OK) return FromSqlite(t.rc());
    bool created = r->oid == 0;
    std::string sql;
    if (created) {
        sql = "INSERT INTO contacts(";
        for (auto* c : kColumns) sql += std::string(c) + ", ";
        sql += "birthday, anniversary, ringtone, has_picture, file_as_auto) VALUES(";
        // One placeholder per text field and five for the other columns. INSERT and UPDATE list
        // their columns in the same order, so one run of binds serves both; the UPDATE takes the
        // oid as its last parameter.
        for (int i = 0; i < kFieldCount + 5; ++i) sql += i ? ", ?" : "?";
        sql += ")";
    } else {
        sql = "UPDATE contacts SET ";
        for (auto* c : kColumns) sql += std::string(c) + " = ?, ";
        sql += "birthday = ?, anniversary = ?, ringtone = ?, has_picture = ?, file_as_auto = ? WHERE oid = ?";
    }
    // A blank name turns automatic naming on again, even if the caller had cleared the flag. With
    // it on, any text given is replaced by the computed name.
    bool auto_file_as = r->file_as_auto || Trimmed(r->text[kFileAs]).empty();
    std::u16string file_as = auto_file_as ? ComputeFileAs(*r) : r->text[kFileAs];
    bool has_picture = picture ? !picture->empty() : r->has_picture;
    if (!created) {
        // The picture flag follows the stored picture when the caller leaves it alone.
        if (!picture) {
            Stmt q(db_, "SELECT count(*) FROM contact_pictures WHERE oid = ?");
            if (!q.ok()) return FromSqlite(sqlite3_errcode(db_));
            q.Int(1, r->oid);
            if (q.Step() != SQLITE_ROW) return FromSqlite(sqlite3_errcode(db_));
            has_picture = q.ColInt(0) != 0;
        }
    }
    {
        Stmt s(db_, sql);
        if (!s.ok()) return FromSqlite(sqlite3_errcode(db_));
        int i = 1;
        for (int f = 0; f < kFieldCount; ++f) s.Text(i++, f == kFileAs ? file_as : r->text[f]);
        s.Real(i++, r->birthday);
        s.Real(i++, r->anniversary);
        if (r->ringtone)
            s.Text(i++, *r->ringtone);
        else
            s.Null(i++);
        s.Int(i++, has_picture ? 1 : 0);
        s.Int(i++, auto_file_as ? 1 : 0);
        if (!created) s.Int(i++, r->oid);
        int rc = s.Step();
        if (rc != SQLITE_DONE) return FromSqlite(rc);
        // SQLite counts the rows matched by an UPDATE, even if their values stay the same, so zero
        // means that the oid does not exist.
        if (!created && sqlite3_changes(db_) == 0) return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
    }
    uint32_t oid = r->oid;
    if (created) {
        // Taken before the inserts for the picture, the categories and the change log, each of
        // which can replace the connection's last row id.
        int64_t id = sqlite3_last_insert_rowid(db_);
        if (id <= 1 || id > kMaxOid) return STG_E_MEDIUMFULL;
        oid = uint32_t(id);
    }
    if (picture) {
        if (picture->empty()) {
            Stmt d(db_, "DELETE FROM contact_pictures WHERE oid = ?");
            if (!d.ok()) return FromSqlite(sqlite3_errcode(db_));
            d.Int(1, oid);
            if (d.Step() != SQLITE_DONE) return FromSqlite(sqlite3_errcode(db_));
        } else {
            Stmt p(db_, "INSERT OR REPLACE INTO contact_pictures(oid, data) VALUES(?, ?)");
            if (!p.ok()) return FromSqlite(sqlite3_errcode(db_));
            p.Int(1, oid);
            p.Blob(2, *picture);
            if (p.Step() != SQLITE_DONE) return FromSqlite(sqlite3_errcode(db_));
        }
    }
    // New category names become part of the same transaction, and a failure there gives up the
    // whole save.
    HRESULT hr = AddCategories(r->text[kCategories]);
    if (FAILED(hr)) return hr;
    hr = RecordChange(oid, created ? ChangeKind::kCreated : ChangeKind::kChanged);
    if (FAILED(hr)) return hr;
    int rc = t.Commit();
    if (rc != SQLITE_OK) return FromSqlite(rc);
    // The connection's own commit does not move data_version, so without this Version() would stay
    // the same and the cached order would be taken as current.
    ++local_writes_;
    r->oid = oid;
    r->has_picture = has_picture;
    r->file_as_auto = auto_file_as;
    if (auto_file_as) r->text[kFileAs] = file_as;
    Wake();
    return S_OK;
}

// Removes the contact and its picture together. An unknown oid returns ERROR_NOT_FOUND before
// anything is logged; a contact without a picture is no error.
HRESULT Store::Delete(uint32_t oid)
{
    std::lock_guard<std::recursive_mutex> lock(mu_);
    Transaction t(db_);
    if (t.rc() != SQLITE_OK) return FromSqlite(t.rc());
    {
        Stmt d(db_, "DELETE FROM contacts WHERE oid = ?");
        if (!d.ok()) return FromSqlite(sqlite3_errcode(db_));
        d.Int(1, oid);
        int rc = d.Step();
        if (rc != SQLITE_DONE) return FromSqlite(rc);
        if (sqlite3_changes(db_) == 0) return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
    }
    {
        Stmt d(db_, "DELETE FROM contact_pictures WHERE oid = ?");
        if (!d.ok()) return FromSqlite(sqlite3_errcode(db_));
        d.Int(1, oid);
        if (d.Step() != SQLITE_DONE) return FromSqlite(sqlite3_errcode(db_));
    }
    HRESULT hr = RecordChange(oid, ChangeKind::kDeleted);
    if (FAILED(hr)) return hr;
    int rc = t.Commit();
    if (rc != SQLITE_OK) return FromSqlite(rc);
    ++local_writes_;
    Wake();
    return S_OK;
}

HRESULT Store::ReadPicture(uint32_t oid, std::vector<uint8_t>* out)
{
    std::lock_guard<std::recursive_mutex> lock(mu_);
    Stmt q(db_, "SELECT data FROM contact_pictures WHERE oid = ?");
    if (!q.ok()) return FromSqlite(sqlite3_errcode(db_));
    q.Int(1, oid);
    int rc = q.Step();
    // No row means no picture is stored, which is reported apart from a failed read.
    if (rc == SQLITE_DONE) return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
    if (rc != SQLITE_ROW) return FromSqlite(rc);
    auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(q.get(), 0));
    int n = sqlite3_column_bytes(q.get(), 0);
    // Copied because SQLite's pointer lasts only until the statement moves on. A blob of zero
    // length gives a null pointer, and the result is then empty.
    out->assign(p, p + (p ? n : 0));
    return S_OK;
}

// Returns all oids in the default order, sorted by folded name. A rebuild makes a new vector, so a
// caller still holding an earlier list keeps it intact. On failure the result is null and the
// previous cache stays with its old version.
std::shared_ptr<const std::vector<uint32_t>> Store::Ordered(HRESULT* hr)
{
    std::lock_guard<std::recursive_mutex> lock(mu_);
    // Asked before the rows are read. Should another process commit in between, the list is newer
    // than its version, and the next call sees a difference and reads again; the other way round,
    // an old list would pass as current.
    uint64_t v = Version();
    if (ordered_ && v == cached_version_) {
        if (hr) *hr = S_OK;
        return ordered_;
    }
    Stmt q(db_, "SELECT oid, file_as FROM contacts");
    if (!q.ok()) {
        if (hr) *hr = FromSqlite(sqlite3_errcode(db_));
        return nullptr;
    }
    std::vector<std::pair<std::u16string, uint32_t>> rows;
    int rc;
    while ((rc = q.Step()) == SQLITE_ROW) {
        // Read as the file keeps it, UTF-8, as the records themselves are.
        auto* p = reinterpret_cast<const char*>(sqlite3_column_text(q.get(), 1));
        const int bytes = sqlite3_column_bytes(q.get(), 1);
        rows.emplace_back(FoldForSort(p && bytes > 0 ? Utf8ToWide(p, size_t(bytes)) : std::u16string()),
                          uint32_t(q.ColInt(0)));
    }
    if (rc != SQLITE_DONE) {
        if (hr) *hr = FromSqlite(rc);
        return nullptr;
    }
    // The pairs compare by key and then by oid, so contacts with the same name have a fixed order
    // that does not depend on how the rows were returned.
    std::sort(rows.begin(), rows.end());
    auto list = std::make_shared<std::vector<uint32_t>>();
    list->reserve(rows.size());
    position_.clear();
    position_.reserve(rows.size());
    for (auto& row : rows) {
        // position_ is the inverse of the list and is rebuilt along with it, so that the two agree
        // for one version.
        position_[row.second] = int(list->size());
        list->push_back(row.second);
    }
    ordered_ = list;
    cached_version_ = v;
    if (hr) *hr = S_OK;
    return ordered_;
}

// Gives -1 both for an unknown oid and when the order cannot be read.
int Store::IndexOf(uint32_t oid)
{
    std::lock_guard<std::recursive_mutex> lock(mu_);
    if (!Ordered(nullptr)) return -1;
    auto it = position_.find(oid);
    return it == position_.end() ? -1 : it->second;
}

// Joins the names with a comma and a space, a form AddCategories can split again. *out is left
// untouched on failure.
HRESULT Store::CategoryList(std::u16string* out)
{
    std::lock_guard<std::recursive_mutex> lock(mu_);
    Stmt q(db_, "SELECT name FROM contact_categories ORDER BY name COLLATE NOCASE");
    if (!q.ok()) return FromSqlite(sqlite3_errcode(db_));
    std::u16string list;
    int rc;
    while ((rc = q.Step()) == SQLITE_ROW) {
        if (!list.empty()) list += u", ";
        list += q.ColText(0);
    }
    if (rc != SQLITE_DONE) return FromSqlite(rc);
    *out = std::move(list);
    return S_OK;
}

HRESULT Store::AddCategories(const std::u16string& list)
{
    std::lock_guard<std::recursive_mutex> lock(mu_);
    size_t start = 0;
    // The bound is inclusive so that an empty last part still ends the loop in the ordinary way:
    // start then moves to one past the size. "Work,, Friends" adds "Work" and "Friends" and skips
    // the blank between them.
    while (start <= list.size()) {
        size_t comma = list.find(u',', start);
        if (comma == std::u16string::npos) comma = list.size();
        std::u16string name = Trimmed(list.substr(start, comma - start));
        if (!name.empty()) {
            // The name column compares without regard to ASCII case, so "business" is ignored when
            // "Business" is present, and the first spelling stays.
            Stmt s(db_, "INSERT OR IGNORE INTO contact_categories(name) VALUES(?)");
            if (!s.ok()) return FromSqlite(sqlite3_errcode(db_));
            s.Text(1, name);
            if (s.Step() != SQLITE_DONE) return FromSqlite(sqlite3_errcode(db_));
        }
        start = comma + 1;
    }
    return S_OK;
}

// Files each number under all its digits and, if long enough, under its last seven as well.
// MatchNumber then looks at a few candidates instead of at all contacts.
void Store::BuildNumberIndex()
{
    numbers_exact_.clear();
    numbers_suffix_.clear();
    std::string sql = "SELECT oid";
    for (Field f : kNumberFields) sql += std::string(", ") + kColumns[f];
    sql += " FROM contacts";
    Stmt q(db_, sql);
    if (!q.ok()) return;
    while (q.Step() == SQLITE_ROW) {
        uint32_t oid = uint32_t(q.ColInt(0));
        for (int i = 0; i < 9; ++i) {
            auto* p = static_cast<const char16_t*>(sqlite3_column_text16(q.get(), 1 + i));
            if (!p || !*p) continue;
            std::u16string digits;
            for (; *p; ++p)
                if (*p >= u'0' && *p <= u'9') digits += *p;
            if (digits.empty()) continue;
            NumberEntry e{oid, kNumberFields[i], digits};
            // Two different numbers match only if at least their last seven digits agree, so this
            // key misses no candidate. Shorter numbers can match only as a whole and stay out of
            // this map.
            size_t z = digits.find_first_not_of(u'0');
            if (z != std::u16string::npos && digits.size() - z >= 7)
                numbers_suffix_.emplace(digits.substr(digits.size() - 7), e);
            // The entry is moved here, so the copy for the suffix map has to be made first.
            numbers_exact_.emplace(digits, std::move(e));
        }
    }
}

// Returns the oid of the best match, or 0 when the text has no digits or nothing fits. *field is
// written only for a match.
uint32_t Store::MatchNumber(const std::u16string& text, Field* field)
{
    std::u16string want = DigitsOf(text);
    if (want.empty()) return 0;
    std::lock_guard<std::recursive_mutex> lock(mu_);
    if (!Ordered(nullptr)) return 0;
    // The index is built at the first look-up after a change of version, so saving and listing
    // contacts do not pay for it.
    if (numbers_version_ != cached_version_) {
        BuildNumberIndex();
        numbers_version_ = cached_version_;
    }
    int best_pos = -1;
    uint32_t best = 0;
    Field best_field = kMobile;
    auto consider = [&](const NumberEntry& e) {
        // The suffix map only narrows the choice: "12125550123" and "13125550123" share their last
        // seven digits, but here ten are compared and the pair is refused.
        if (!DigitsMatch(want, e.digits)) return;
        auto it = position_.find(e.oid);
        // A contact missing from the order is placed behind all the others, so it wins only if
        // none of them matches.
        int pos = it == position_.end() ? int(position_.size()) : it->second;
        // The first contact in the default order, and in it the first number field.
        bool better = best_pos < 0 || pos < best_pos;
        if (!better && pos == best_pos) {
            int have = 0, now = 0;
            for (int i = 0; i < 9; ++i) {
                if (kNumberFields[i] == best_field) have = i;
                if (kNumberFields[i] == e.field) now = i;
            }
            better = now < have;
        }
        if (better) {
            best_pos = pos;
            best = e.oid;
            best_field = e.field;
        }
    };
    auto exact = numbers_exact_.equal_range(want);
    for (auto it = exact.first; it != exact.second; ++it) consider(it->second);
    size_t z = want.find_first_not_of(u'0');
    if (z != std::u16string::npos && want.size() - z >= 7) {
        // An exact match turns up here a second time; being no better than itself, it changes
        // nothing.
        auto near = numbers_suffix_.equal_range(want.substr(want.size() - 7));
        for (auto it = near.first; it != near.second; ++it) consider(it->second);
    }
    if (best && field) *field = best_field;
    return best;
}

// Compares the text with the sort name and with first, middle and last name joined by spaces, so
// both "Lee, Ann" and "Ann Lee" find the contact. Case is ignored but accents count: "ünal" finds
// "Ünal", "unal" does not. Returns 0 if nothing matches.
uint32_t Store::MatchName(const std::u16string& text)
{
    std::u16string want = Trimmed(text);
    if (want.empty()) return 0;
    std::lock_guard<std::recursive_mutex> lock(mu_);
    if (!Ordered(nullptr)) return 0;
    Stmt q(db_, "SELECT oid, file_as, first_name, middle_name, last_name FROM contacts");
    if (!q.ok()) return 0;
    int best_pos = -1;
    uint32_t best = 0;
    while (q.Step() == SQLITE_ROW) {
        uint32_t oid = uint32_t(q.ColInt(0));
        auto it = position_.find(oid);
        int pos = it == position_.end() ? int(position_.size()) : it->second;
        // Rows come in no particular order, so the scan goes through all of them; one that stands
        // behind the best match so far is skipped before its texts are read.
        if (best_pos >= 0 && pos >= best_pos) continue;
        bool match = EqualFolded(Trimmed(q.ColText(1)), want);
        if (!match) {
            std::u16string joined;
            for (int c = 2; c <= 4; ++c) {
                std::u16string part = Trimmed(q.ColText(c));
                // Blank parts are left out, so a missing middle name does not leave two spaces in
                // the joined name.
                if (part.empty()) continue;
                if (!joined.empty()) joined += u' ';
                joined += part;
            }
            match = EqualFolded(joined, want);
        }
        if (match) {
            best_pos = pos;
            best = oid;
        }
    }
    return best;
}

// An empty log gives 0, and passing that to ChangesAfter returns the log from its beginning.
int64_t Store::LastChange()
{
    std::lock_guard<std::recursive_mutex> lock(mu_);
    return plat::sqlite::NewestChange(db_, "SELECT coalesce(max(seq), 0) FROM contact_changes");
}

// Returns the entries with a sequence number above seq, oldest first. A caller that is further
// behind than the log is long gets only those still kept. After a failure *out may hold the
// entries read up to then.
HRESULT Store::ChangesAfter(int64_t seq, std::vector<Change>* out)
{
    std::lock_guard<std::recursive_mutex> lock(mu_);
    out->clear();
    const int rc = plat::sqlite::ChangesAfter(
        db_, "SELECT seq, oid, kind, origin FROM contact_changes WHERE seq > ? ORDER BY seq", seq, [&](Stmt& q) {
            Change c;
            c.seq = q.ColInt(0);
            c.oid = uint32_t(q.ColInt(1));
            int kind = int(q.ColInt(2));
            // Any number other than 0 and 1 is read as a plain change.
            c.kind = kind == 0 ? ChangeKind::kCreated : kind == 1 ? ChangeKind::kDeleted : ChangeKind::kChanged;
            c.origin = q.ColInt(3) ? ChangeOrigin::kRemote : ChangeOrigin::kLocal;
            out->push_back(c);
        });
    return rc == SQLITE_DONE ? S_OK : FromSqlite(rc);
}

}  // namespace plat::pim
