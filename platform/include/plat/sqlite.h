// Platform-internal: prepared statements, transactions and result codes over SQLite for the
// device's stores. Every value reaches SQL as a bound parameter.
#pragma once

#include <sqlite3.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "../winerror.h"

namespace plat::sqlite {

// A store that answers a full disk in its own terms passes `full`.
inline HRESULT ToHresult(int rc, HRESULT full = HRESULT_FROM_WIN32(ERROR_DISK_FULL))
{
    switch (rc & 0xFF) {
    case SQLITE_OK:
    case SQLITE_DONE:
    case SQLITE_ROW: return S_OK;
    case SQLITE_NOMEM: return E_OUTOFMEMORY;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION);
    case SQLITE_FULL: return full;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: return HRESULT_FROM_WIN32(ERROR_BADDB);
    case SQLITE_CANTOPEN: return HRESULT_FROM_WIN32(ERROR_CANTOPEN);
    case SQLITE_READONLY:
    case SQLITE_PERM: return E_ACCESSDENIED;
    default: return E_FAIL;
    }
}

// sqlite3_open_v2 for a store's file. SQLite is set up first without its count of the memory it
// holds, which nothing here asks for and which takes a process-wide lock around each of its
// allocations (a contact's record read takes about forty); once SQLite is set up, by this or any
// other open, the setting can no longer change and is left as it is.
//
// The file is read through a mapping of it: a page is then the file's own page, where a read
// copies it into memory the cache first has to be given, one page fault for each page read.
inline int Open(const std::string& path, sqlite3** db, int flags)
{
    static const int uncounted = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    (void)uncounted;
    const int rc = sqlite3_open_v2(path.c_str(), db, flags, nullptr);
    if (rc == SQLITE_OK) sqlite3_exec(*db, "PRAGMA mmap_size=268435456", nullptr, nullptr, nullptr);
    return rc;
}

// A statement prepared on construction and finalised on destruction, or one borrowed from a
// cache (reset and cleared on destruction).
class Stmt {
public:
    Stmt(sqlite3* db, const char* sql) : db_(db), owned_(true) { rc_ = sqlite3_prepare_v2(db, sql, -1, &s_, nullptr); }
    Stmt(sqlite3* db, const std::string& sql) : Stmt(db, sql.c_str()) {}
    // Borrows *cached, preparing it on first use.
    Stmt(sqlite3* db, sqlite3_stmt** cached, const char* sql) : db_(db), owned_(false)
    {
        if (!*cached && sqlite3_prepare_v2(db, sql, -1, cached, nullptr) != SQLITE_OK) *cached = nullptr;
        s_ = *cached;
        rc_ = s_ ? SQLITE_OK : sqlite3_errcode(db);
    }
    ~Stmt()
    {
        if (owned_) {
            sqlite3_finalize(s_);
        } else if (s_) {
            sqlite3_reset(s_);
            sqlite3_clear_bindings(s_);
        }
    }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    bool ok() const { return rc_ == SQLITE_OK && s_; }
    // The failure to answer when a statement could not be prepared or stepped.
    HRESULT error() const { return ToHresult(rc_ != SQLITE_OK ? rc_ : sqlite3_errcode(db_)); }
    int Step() { return sqlite3_step(s_); }
    sqlite3_stmt* get() { return s_; }

    void Int(int i, int64_t v) { sqlite3_bind_int64(s_, i, v); }
    void Real(int i, double v) { sqlite3_bind_double(s_, i, v); }
    void Null(int i) { sqlite3_bind_null(s_, i); }
    void Text(int i, const std::u16string& v)
    {
        sqlite3_bind_text16(s_, i, v.data(), int(v.size() * sizeof(char16_t)), SQLITE_TRANSIENT);
    }
    void Blob(int i, const void* data, size_t size)
    {
        sqlite3_bind_blob(s_, i, size ? data : "", int(size), SQLITE_TRANSIENT);
    }
    void Blob(int i, const std::vector<uint8_t>& v) { Blob(i, v.data(), v.size()); }

    bool ColNull(int i) { return sqlite3_column_type(s_, i) == SQLITE_NULL; }
    int64_t ColInt(int i) { return sqlite3_column_int64(s_, i); }
    double ColReal(int i) { return sqlite3_column_double(s_, i); }
    std::u16string ColText(int i)
    {
        auto* p = static_cast<const char16_t*>(sqlite3_column_text16(s_, i));
        int bytes = sqlite3_column_bytes16(s_, i);
        return p ? std::u16string(p, size_t(bytes) / sizeof(char16_t)) : std::u16string();
    }
    std::vector<uint8_t> ColBlob(int i)
    {
        auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(s_, i));
        int n = sqlite3_column_bytes(s_, i);
        return p ? std::vector<uint8_t>(p, p + n) : std::vector<uint8_t>();
    }

private:
    sqlite3* db_;
    sqlite3_stmt* s_ = nullptr;
    int rc_ = SQLITE_ERROR;
    bool owned_;
};

// BEGIN IMMEDIATE on construction; rolled back on destruction unless committed.
class Transaction {
public:
    explicit Transaction(sqlite3* db) : db_(db)
    {
        rc_ = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    }
    ~Transaction()
    {
        if (rc_ == SQLITE_OK && !done_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    int rc() const { return rc_; }
    int Commit()
    {
        done_ = true;
        int rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        return rc;
    }

private:
    sqlite3* db_;
    int rc_;
    bool done_ = false;
};

// What a database in WAL mode last committed, as its shared WAL index says: the header every
// committing connection of every process rewrites, read without a lock or a system call. Two
// equal marks mean that nothing was committed in between, so what a read found at the first
// still holds at the second.
struct CommitMark {
    uint32_t words[12] = {};
    bool operator==(const CommitMark& o) const { return std::memcmp(words, o.words, sizeof(words)) == 0; }
    bool operator!=(const CommitMark& o) const { return !(*this == o); }
};

class CommitWatch {
public:
    // Watches db's main database when its journal is a write-ahead log; else Read tells nothing.
    void Attach(sqlite3* db)
    {
        db_ = nullptr;
        sqlite3_stmt* q = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &q, nullptr) == SQLITE_OK && q &&
            sqlite3_step(q) == SQLITE_ROW) {
            const unsigned char* mode = sqlite3_column_text(q, 0);
            if (mode && std::strcmp(reinterpret_cast<const char*>(mode), "wal") == 0) db_ = db;
        }
        sqlite3_finalize(q);
    }
    void Detach() { db_ = nullptr; }

    // The mark now; false when it cannot be told (no index yet, another layout of it, or a
    // commit being written this very moment). Needs the caller's hold on the connection.
    bool Read(CommitMark* out) const
    {
        if (!db_) return false;
        sqlite3_file* file = nullptr;
        if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
            !file->pMethods || file->pMethods->iVersion < 2 || !file->pMethods->xShmMap)
            return false;
        volatile void* region = nullptr;
        if (file->pMethods->xShmMap(file, 0, kIndexPage, 0, &region) != SQLITE_OK || !region) return false;
        // The index starts with two copies of its header: a commit writes the second, then the
        // first, so copies that differ are a commit in progress.
        const volatile uint32_t* header = static_cast<const volatile uint32_t*>(region);
        uint32_t first[kWords], second[kWords];
        for (int i = 0; i < kWords; ++i) first[i] = header[i];
        std::atomic_thread_fence(std::memory_order_seq_cst);
        for (int i = 0; i < kWords; ++i) second[i] = header[kWords + i];
        if (std::memcmp(first, second, sizeof(first)) != 0) return false;
        const bool initialised = (first[3] & 0xFF) != 0;  // the byte after the change counter
        if (first[0] != kIndexVersion || !initialised) return false;
        std::memcpy(out->words, first, sizeof(first));
        return true;
    }

private:
    static constexpr int kWords = 12;                   // one copy of the header, 48 bytes
    static constexpr int kIndexPage = 32768;            // the size of the index's pages
    static constexpr uint32_t kIndexVersion = 3007000;  // the index layout this reads
    sqlite3* db_ = nullptr;
};

// A store's log of changes: a table whose rows are numbered by an ascending `seq`.

// The newest number of the log that `sql` ("SELECT coalesce(max(seq), 0) FROM ...") reads; 0 when
// the log is empty or cannot be read.
inline int64_t NewestChange(sqlite3* db, const char* sql)
{
    Stmt q(db, sql);
    return q.ok() && q.Step() == SQLITE_ROW ? q.ColInt(0) : 0;
}

// Hands take(Stmt&) every row of `sql` ("... WHERE seq > ? ORDER BY seq"), with its parameter
// bound to `seq`, in order; the result of the last step (SQLITE_DONE when all were read).
template <class Take>
int ChangesAfter(sqlite3* db, const char* sql, int64_t seq, Take take)
{
    Stmt q(db, sql);
    if (!q.ok()) return sqlite3_errcode(db) != SQLITE_OK ? sqlite3_errcode(db) : SQLITE_ERROR;
    q.Int(1, seq);
    int rc;
    while ((rc = q.Step()) == SQLITE_ROW) take(q);
    return rc;
}

}  // namespace plat::sqlite
