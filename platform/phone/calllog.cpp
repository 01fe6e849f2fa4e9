// The call log: one table of pim.vol, on the contacts store's connection (WAL, busy timeout).
#include <sqlite3.h>

#include <mutex>
#include <string>

#include "pim_store.h"
#include "plat/phone_standin.h"
#include "winerror.h"

namespace plat::phone {
namespace {

// Folds SQLite result codes into HRESULTs. The Win32-based ones matter to the database-volume
// calls, whose SetFromHr unpacks them again into a last-error code, while E_FAIL has no Win32 code
// inside and ends up there as ERROR_BADDB.
HRESULT FromSqlite(int rc)
{
    // The low byte is the primary code. An extended code such as SQLITE_BUSY_SNAPSHOT (517 = 5 + 2
    // * 256) is masked down to 5, SQLITE_BUSY, and so needs no case of its own.
    switch (rc & 0xFF) {
    case SQLITE_OK:
    // Both step results map to S_OK, so a caller that needs one of them in particular has to
    // compare the raw code before it converts it.
    case SQLITE_DONE:
    case SQLITE_ROW: return S_OK;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION);
    case SQLITE_NOMEM: return E_OUTOFMEMORY;
    case SQLITE_FULL: return HRESULT_FROM_WIN32(ERROR_DISK_FULL);
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: return HRESULT_FROM_WIN32(ERROR_BADDB);
    case SQLITE_CANTOPEN: return HRESULT_FROM_WIN32(ERROR_CANTOPEN);
    default: return E_FAIL;
    }
}

// Owns one prepared statement. The functions below keep it as a local of the body given to
// WithStore, so it is finalized on every return path while the store is still locked.
class Stmt {
public:
    // When the prepare fails SQLite leaves the statement null, and finalizing null does nothing,
    // so the destructor needs no check.
    Stmt(sqlite3* db, const char* sql) : db_(db) { rc_ = sqlite3_prepare_v2(db, sql, -1, &s_, nullptr); }
    ~Stmt() { sqlite3_finalize(s_); }
    bool ok() const { return rc_ == SQLITE_OK; }
    HRESULT error() const { return FromSqlite(rc_ == SQLITE_OK ? sqlite3_errcode(db_) : rc_); }
    sqlite3_stmt* get() { return s_; }
    int Step() { return sqlite3_step(s_); }
    void Int(int i, int64_t v) { sqlite3_bind_int64(s_, i, v); }
    // Binds NULL for a missing text, which keeps it apart from an empty one when ColText reads it
    // back. The length is in bytes, two per UTF-16 unit, and SQLITE_TRANSIENT makes SQLite take
    // its own copy. Parameters count from 1, result columns from 0.
    void Text(int i, bool present, const std::u16string& t)
    {
        if (present)
            sqlite3_bind_text16(s_, i, t.data(), int(t.size() * 2), SQLITE_TRANSIENT);
        else
            sqlite3_bind_null(s_, i);
    }

private:
    sqlite3* db_;
    sqlite3_stmt* s_ = nullptr;
    int rc_;
};

// ReadRow fetches by position, oid at 0 through contact at 9, so a change of order here has to be
// made there too.
constexpr const char* kColumns = "oid, start_ft, end_ft, iom, flags, cidt, number, name, name_type, contact";

// The table is made once per connection (the store reopens after a device change).
HRESULT Ready(pim::Store& store)
{
    static std::mutex mu;
    static sqlite3* made_on = nullptr;
    static std::string made_path;
    std::lock_guard<std::mutex> lk(mu);
    // Pointer and path are compared together, because a connection opened later for another device
    // may land on the address of a closed one.
    if (made_on == store.db() && made_path == store.path()) return S_OK;
    // AUTOINCREMENT keeps the oid of a deleted call from being given out again, so an old key
    // cannot come to mean a newer call. The index has the same order as the sorted queries below.
    int rc = sqlite3_exec(store.db(),
                          "CREATE TABLE IF NOT EXISTS calllog ("
                          " oid INTEGER PRIMARY KEY AUTOINCREMENT,"
                          " start_ft INTEGER NOT NULL, end_ft INTEGER NOT NULL,"
                          " iom INTEGER NOT NULL, flags INTEGER NOT NULL, cidt INTEGER NOT NULL,"
                          " number TEXT, name TEXT, name_type TEXT, contact INTEGER NOT NULL DEFAULT 0);"
                          "CREATE INDEX IF NOT EXISTS calllog_order ON calllog(start_ft DESC, oid DESC);",
                          nullptr, nullptr, nullptr);
    // A failure leaves the remembered connection as it was, so the next call tries again.
    if (rc != SQLITE_OK) return FromSqlite(rc);
    made_on = store.db();
    made_path = store.path();
    return S_OK;
}

std::u16string ColText(sqlite3_stmt* s, int i, bool* present)
{
    *present = sqlite3_column_type(s, i) != SQLITE_NULL;
    // The type is asked for before the text, since the conversion to UTF-16 may change what SQLite
    // reports. The byte count follows the conversion for the same reason: "12" gives 4 bytes,
    // hence 2 units.
    if (!*present) return {};
    const void* p = sqlite3_column_text16(s, i);
    int n = sqlite3_column_bytes16(s, i);
    return p ? std::u16string(static_cast<const char16_t*>(p), size_t(n) / 2) : std::u16string();
}

void ReadRow(sqlite3_stmt* s, CallRecord* r)
{
    r->oid = uint32_t(sqlite3_column_int64(s, 0));
    r->start = uint64_t(sqlite3_column_int64(s, 1));
    r->end = uint64_t(sqlite3_column_int64(s, 2));
    r->iom = uint32_t(sqlite3_column_int64(s, 3));
    r->flags = uint32_t(sqlite3_column_int64(s, 4));
    r->cidt = uint32_t(sqlite3_column_int64(s, 5));
    r->number = ColText(s, 6, &r->has_number);
    r->name = ColText(s, 7, &r->has_name);
    r->name_type = ColText(s, 8, &r->has_name_type);
    r->contact = uint32_t(sqlite3_column_int64(s, 9));
}

// Runs `body` with the store locked and the table present.
template <typename F>
HRESULT WithStore(F body)
{
    HRESULT hr = S_OK;
    auto store = pim::Store::Current(&hr);
    // A missing store is reported as a failure even if hr was left at a success code.
    if (!store) return FAILED(hr) ? hr : E_FAIL;
    // Held until body returns, so a body can read the connection's last rowid, change count or
    // error code without another thread that takes this lock getting in between.
    std::lock_guard<std::recursive_mutex> lock(store->mutex());
    hr = Ready(*store);
    if (FAILED(hr)) return hr;
    return body(store->db());
}

// Start times are stored as signed 64-bit integers; FILETIMEs never reach the sign bit.
int64_t Signed(uint64_t v) { return v > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(v); }

}  // namespace

HRESULT AppendCall(CallRecord* record)
{
    return WithStore([&](sqlite3* db) -> HRESULT {
        Stmt q(db,
               "INSERT INTO calllog (start_ft, end_ft, iom, flags, cidt, number, name, name_type, contact)"
               " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
        if (!q.ok()) return q.error();
        // Signed caps values above INT64_MAX, so a start of 0xFFFFFFFFFFFFFFFF is stored as the
        // largest positive number and sorts as the newest, not as a negative one.
        q.Int(1, Signed(record->start));
        q.Int(2, Signed(record->end));
        q.Int(3, record->iom);
        q.Int(4, record->flags);
        q.Int(5, record->cidt);
        q.Text(6, record->has_number, record->number);
        q.Text(7, record->has_name, record->name);
        q.Text(8, record->has_name_type, record->name_type);
        q.Int(9, record->contact);
        if (q.Step() != SQLITE_DONE) return FromSqlite(sqlite3_errcode(db));
        // The oid the caller passed in is ignored; the new row's id replaces it once the insert
        // has succeeded.
        record->oid = uint32_t(sqlite3_last_insert_rowid(db));
        return S_OK;
    });
}

HRESULT ListCalls(std::vector<CallRecord>* out)
{
    // Cleared before the store is opened, so a failure leaves no old entries. An error in mid-read
    // leaves the rows fetched so far.
    out->clear();
    return WithStore([&](sqlite3* db) -> HRESULT {
        std::string sql = std::string("SELECT ") + kColumns + " FROM calllog ORDER BY start_ft DESC, oid DESC";
        Stmt q(db, sql.c_str());
        if (!q.ok()) return q.error();
        int rc;
        while ((rc = q.Step()) == SQLITE_ROW) {
            CallRecord r;
            ReadRow(q.get(), &r);
            out->push_back(std::move(r));
        }
        return rc == SQLITE_DONE ? S_OK : FromSqlite(rc);
    });
}

HRESULT CallAt(uint32_t index, CallRecord* out)
{
    return WithStore([&](sqlite3* db) -> HRESULT {
        std::string sql =
            std::string("SELECT ") + kColumns + " FROM calllog ORDER BY start_ft DESC, oid DESC LIMIT 1 OFFSET ?";
        Stmt q(db, sql.c_str());
        if (!q.ok()) return q.error();
        // Index 0 is the newest call. An index past the end yields no row and gives S_FALSE with
        // out untouched; SUCCEEDED() accepts S_FALSE, so callers must test for it.
        q.Int(1, index);
        int rc = q.Step();
        if (rc == SQLITE_DONE) return S_FALSE;
        if (rc != SQLITE_ROW) return FromSqlite(rc);
        ReadRow(q.get(), out);
        return S_OK;
    });
}

HRESULT CallAtOrAfter(const CallKey& key, CallRecord* out)
{
    return WithStore([&](sqlite3* db) -> HRESULT {
        // Finds the first row at or behind the key in newest-first order; the key need not exist.
        // With rows (200, 7), (200, 5) and (100, 6), the key (200, 6) passes over oid 7 and
        // returns (200, 5).
        std::string sql = std::string("SELECT ") + kColumns +
                          " FROM calllog WHERE start_ft < ?1 OR (start_ft = ?1 AND oid <= ?2)"
                          " ORDER BY start_ft DESC, oid DESC LIMIT 1";
        Stmt q(db, sql.c_str());
        if (!q.ok()) return q.error();
        q.Int(1, Signed(key.start));
        q.Int(2, key.oid);
        int rc = q.Step();
        if (rc == SQLITE_DONE) return S_FALSE;
        if (rc != SQLITE_ROW) return FromSqlite(rc);
        ReadRow(q.get(), out);
        return S_OK;
    });
}

HRESULT CallCount(uint32_t* count)
{
    return WithStore([&](sqlite3* db) -> HRESULT {
        Stmt q(db, "SELECT COUNT(*) FROM calllog");
        if (!q.ok()) return q.error();
        // COUNT gives one row even for an empty table, so no row means an error here.
        if (q.Step() != SQLITE_ROW) return FromSqlite(sqlite3_errcode(db));
        *count = uint32_t(sqlite3_column_int64(q.get(), 0));
        return S_OK;
    });
}

HRESULT DeleteCall(uint32_t oid)
{
    return WithStore([&](sqlite3* db) -> HRESULT {
        Stmt q(db, "DELETE FROM calllog WHERE oid = ?");
        if (!q.ok()) return q.error();
        q.Int(1, oid);
        if (q.Step() != SQLITE_DONE) return FromSqlite(sqlite3_errcode(db));
        // No changed row means the oid was not in the log, which is S_FALSE and not an error.
        return sqlite3_changes(db) ? S_OK : S_FALSE;
    });
}

HRESULT ClearCalls()
{
    return WithStore([&](sqlite3* db) -> HRESULT {
        // The AUTOINCREMENT counter survives this: if the highest oid was 12, the next call gets
        // 13.
        int rc = sqlite3_exec(db, "DELETE FROM calllog", nullptr, nullptr, nullptr);
        return FromSqlite(rc);
    });
}

}  // namespace plat::phone
