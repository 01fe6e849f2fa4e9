#include "registry_store.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "change_marks.h"
#include "plat/device.h"
#include "plat/registry.h"
#include "plat/sqlite.h"
#include "winerror.h"

namespace plat::registry {
namespace {

constexpr int64_t kFormatVersion = 1;

// Prepared statements, kept per connection and SQL text (all use is under the store lock).
struct CachedStmt {
    sqlite3* db;
    const char* sql;
    sqlite3_stmt* stmt;
    bool busy;
};

// Never destroyed: the connection closes at exit after other statics are gone.
std::vector<CachedStmt>& StmtCache()
{
    static auto* cache = new std::vector<CachedStmt>;
    return *cache;
}

void CloseDb(sqlite3* db)
{
    auto& cache = StmtCache();
    for (auto it = cache.begin(); it != cache.end();) {
        if (it->db == db) {
            sqlite3_finalize(it->stmt);
            it = cache.erase(it);
        } else {
            ++it;
        }
    }
    sqlite3_close_v2(db);
}

struct Connection {
    sqlite3* db = nullptr;
    // Null when the marks file cannot be mapped: reads then keep nothing, writes are refused.
    std::unique_ptr<ChangeMarks> marks;
    unsigned generation = ~0u;
    pid_t pid = 0;
    std::string dir;
    LONG status = ERROR_SUCCESS;
    std::string message;
    bool reported = false;

    Connection() = default;
    Connection& operator=(Connection&&) = default;
    ~Connection()
    {
        if (db && pid == getpid()) CloseDb(db);
    }
};

Connection& Conn()
{
    static Connection c;
    return c;
}

const char* const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS meta(name TEXT PRIMARY KEY, value INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS keys(id INTEGER PRIMARY KEY AUTOINCREMENT, parent INTEGER NOT NULL,"
    " name BLOB NOT NULL, fold BLOB NOT NULL, UNIQUE(parent, fold))",
    "CREATE TABLE IF NOT EXISTS vals(id INTEGER PRIMARY KEY AUTOINCREMENT, key INTEGER NOT NULL,"
    " name BLOB NOT NULL, fold BLOB NOT NULL, type INTEGER NOT NULL, data BLOB NOT NULL,"
    " UNIQUE(key, fold))",
    "INSERT OR IGNORE INTO meta(name, value) VALUES('format', 1)",
    "INSERT OR IGNORE INTO meta(name, value) VALUES('sequence', 0)",
};

// Root keys carry their fixed ids and a parent of 0; their names are never enumerated.
const struct {
    int64_t id;
    const char16_t* name;
} kRoots[] = {
    {kRootClasses, u"HKEY_CLASSES_ROOT"}, {kRootUser, u"HKEY_CURRENT_USER"}, {kRootMachine, u"HKEY_LOCAL_MACHINE"}};

void Fail(Connection& c, LONG status, const std::string& message)
{
    c.status = status;
    c.message = message;
    if (!c.reported) {
        c.reported = true;
        std::fprintf(stderr, "dorvane: registry: %s\n", message.c_str());
    }
}

bool Damaged(int rc) { return (rc & 0xff) == SQLITE_CORRUPT || (rc & 0xff) == SQLITE_NOTADB; }

// The format recorded in the file, 0 when it has none yet (a new file).
int ReadFormat(sqlite3* db, int64_t* format)
{
    *format = 0;
    Stmt table(db, "SELECT 1 FROM sqlite_master WHERE type='table' AND name='meta'");
    int rc = table.step();
    if (rc == SQLITE_DONE) return SQLITE_OK;
    if (rc != SQLITE_ROW) return sqlite3_errcode(db);
    Stmt ver(db, "SELECT value FROM meta WHERE name='format'");
    if (!ver.ok()) return sqlite3_errcode(db);
    rc = ver.step();
    if (rc == SQLITE_ROW) *format = ver.col_int(0);
    return rc == SQLITE_ROW || rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// Another process holds the lock this call needs: every writer holds it for a moment only (one
// value), so it is asked again soon, and less often the longer it stays held, for up to 10 s.
// SQLite's own timeout first sleeps a whole millisecond, longer than most writes take.
int WaitWhileBusy(void*, int attempt)
{
    static constexpr useconds_t kSteps[] = {20, 50, 100, 200, 500};
    static constexpr useconds_t kLongest = 2000;
    static constexpr int64_t kGiveUpUs = 10 * 1000 * 1000;
    thread_local int64_t waited_us = 0;
    if (attempt == 0) waited_us = 0;
    if (waited_us >= kGiveUpUs) return 0;
    const size_t n = sizeof kSteps / sizeof kSteps[0];
    const useconds_t us = size_t(attempt) < n ? kSteps[attempt] : kLongest;
    usleep(us);
    waited_us += us;
    return 1;
}

// Opens and checks registry.db; leaves c.db null and c.status set on failure.
void Open(Connection& c)
{
    std::string error;
    if (!plat::EnsureDevice(&error)) {
        Fail(c, ERROR_CANTOPEN, "cannot lay out the device directory: " + error);
        return;
    }
    const std::string path = c.dir + "/registry.db";
    plat::EnsurePrivateFile(path);
    sqlite3* db = nullptr;
    // Every use of the connection holds the store lock: SQLite's own lock on each of its calls
    // would only be taken a second time.
    int rc = plat::sqlite::Open(path, &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX);
    if (rc != SQLITE_OK) {
        Fail(c, ERROR_CANTOPEN, "cannot open " + path + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
        CloseDb(db);
        return;
    }
    sqlite3_busy_handler(db, WaitWhileBusy, nullptr);
    sqlite3_extended_result_codes(db, 1);

    auto damaged = [&](const std::string& what) {
        Fail(c, ERROR_REGISTRY_CORRUPT,
             path + " is damaged (" + what +
                 "); the registry was left as it is: move the file away to start with an empty registry");
        CloseDb(db);
    };
    auto wrong_format = [&](int64_t format) {
        Fail(c, ERROR_BADDB,
             path + " has registry format " + std::to_string(format) + ", this build reads format " +
                 std::to_string(kFormatVersion) + "; the registry was left as it is");
        CloseDb(db);
    };

    {
        Stmt check(db, "PRAGMA quick_check(1)");
        rc = check.ok() ? check.step() : sqlite3_errcode(db);
        if (rc != SQLITE_ROW) {
            if (Damaged(rc)) return damaged(sqlite3_errmsg(db));
            Fail(c, ErrorFromSqlite(rc), std::string("cannot read ") + path + ": " + sqlite3_errmsg(db));
            CloseDb(db);
            return;
        }
        std::vector<BYTE> verdict = check.col_blob(0);
        std::string text(verdict.begin(), verdict.end());
        for (char& ch : text)
            if (ch == '\n') ch = ' ';
        if (text != "ok") return damaged(text);
    }

    // A registry of another format is refused before anything is written to it (switching
    // the journal mode rewrites the file's header).
    {
        int64_t format = 0;
        rc = ReadFormat(db, &format);
        if (rc != SQLITE_OK) {
            if (Damaged(rc)) return damaged(sqlite3_errmsg(db));
            Fail(c, ErrorFromSqlite(rc), std::string("cannot read ") + path + ": " + sqlite3_errmsg(db));
            CloseDb(db);
            return;
        }
        if (format != 0 && format != kFormatVersion) return wrong_format(format);
    }

    // journal_mode needs a lock of its own; busy handlers do not cover every case of it.
    for (int attempt = 0;; ++attempt) {
        Stmt wal(db, "PRAGMA journal_mode=WAL");
        rc = wal.ok() ? wal.step() : sqlite3_errcode(db);
        if (rc == SQLITE_ROW) break;
        if (Damaged(rc)) return damaged(sqlite3_errmsg(db));
        if ((rc & 0xff) != SQLITE_BUSY || attempt > 200) {
            Fail(c, ErrorFromSqlite(rc), std::string("cannot open ") + path + ": " + sqlite3_errmsg(db));
            CloseDb(db);
            return;
        }
        usleep(5000);
    }
    Exec(db, "PRAGMA synchronous=NORMAL");

    // Another process may have made the file meanwhile: the format is read again under the
    // write lock, before the tables and roots are put in.
    rc = Exec(db, "BEGIN IMMEDIATE");
    int64_t format = 0;
    if (rc == SQLITE_OK) rc = ReadFormat(db, &format);
    if (rc == SQLITE_OK && format != 0 && format != kFormatVersion) {
        Exec(db, "ROLLBACK");
        return wrong_format(format);
    }
    for (const char* sql : kSchema)
        if (rc == SQLITE_OK) rc = Exec(db, sql);
    for (const auto& root : kRoots) {
        if (rc != SQLITE_OK) break;
        std::u16string name = root.name;
        std::u16string fold = FoldName(name);
        Stmt ins(db, "INSERT OR IGNORE INTO keys(id, parent, name, fold) VALUES(?, 0, ?, ?)");
        ins.bind(1, root.id).bind_u16(2, name).bind_u16(3, fold);
        rc = ins.step() == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(db);
    }
    if (rc == SQLITE_OK) rc = ReadFormat(db, &format);
    if (rc == SQLITE_OK)
        rc = Exec(db, "COMMIT");
    else
        Exec(db, "ROLLBACK");
    if (rc != SQLITE_OK) {
        if (Damaged(rc)) return damaged(sqlite3_errmsg(db));
        Fail(c, ErrorFromSqlite(rc), std::string("cannot set up ") + path + ": " + sqlite3_errmsg(db));
        CloseDb(db);
        return;
    }
    if (format != kFormatVersion) return wrong_format(format);
    c.db = db;
    auto marks = std::make_unique<ChangeMarks>();
    std::string why;
    if (marks->Attach(c.dir + "/registry.marks", &why))
        c.marks = std::move(marks);
    else
        std::fprintf(stderr, "dorvane: registry: %s; registry writes are refused\n", why.c_str());
}

}  // namespace

std::recursive_mutex& StoreMutex()
{
    static std::recursive_mutex m;
    return m;
}

namespace {

// This process's id, asked of the kernel once and again in a forked child: every store call
// checks it.
pid_t ThisProcess()
{
    static std::atomic<pid_t> pid{0};
    static std::once_flag watch;
    std::call_once(watch, [] { pthread_atfork(nullptr, nullptr, [] { pid.store(0); }); });
    pid_t id = pid.load();
    if (!id) {
        id = getpid();
        pid.store(id);
    }
    return id;
}

}  // namespace

sqlite3* Db(LONG* error)
{
    Connection& c = Conn();
    const unsigned generation = plat::DeviceGeneration();
    const pid_t pid = ThisProcess();
    if (c.generation != generation || c.pid != pid) {
        // A connection inherited across fork() belongs to the parent: leave it alone.
        if (c.db && c.pid == pid) CloseDb(c.db);
        c.db = nullptr;
        c = Connection{};
        c.generation = generation;
        c.pid = pid;
        c.dir = plat::DeviceDir();
        Open(c);
    }
    if (!c.db) {
        if (error) *error = c.status;
        return nullptr;
    }
    return c.db;
}

unsigned StoreGeneration() { return Conn().generation; }

ChangeMarks* StoreMarks()
{
    Connection& c = Conn();
    return c.db ? c.marks.get() : nullptr;
}

Stmt::Stmt(sqlite3* db, const char* sql)
{
    for (auto& c : StmtCache()) {
        if (c.db == db && c.sql == sql && !c.busy) {
            c.busy = true;
            stmt_ = c.stmt;
            cached_ = true;
            return;
        }
    }
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) {
        stmt_ = nullptr;
        return;
    }
    // PRAGMAs run once per connection; everything else is kept for the next call.
    if (std::strncmp(sql, "PRAGMA", 6) != 0) {
        StmtCache().push_back({db, sql, stmt_, true});
        cached_ = true;
    }
}

Stmt::~Stmt()
{
    if (!cached_) {
        sqlite3_finalize(stmt_);
        return;
    }
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    for (auto& c : StmtCache())
        if (c.stmt == stmt_) c.busy = false;
}

Stmt& Stmt::bind(int i, int64_t v)
{
    if (stmt_) sqlite3_bind_int64(stmt_, i, v);
    return *this;
}

Stmt& Stmt::bind_blob(int i, const void* data, size_t size)
{
    // An empty blob, never NULL: a NULL pointer would bind SQL NULL.
    static const char empty = 0;
    if (stmt_) sqlite3_bind_blob64(stmt_, i, size ? data : &empty, size, SQLITE_TRANSIENT);
    return *this;
}

int Stmt::step()
{
    if (!stmt_) return SQLITE_ERROR;
    return sqlite3_step(stmt_);
}

int64_t Stmt::col_int(int i) { return sqlite3_column_int64(stmt_, i); }

std::vector<BYTE> Stmt::col_blob(int i)
{
    const BYTE* p = static_cast<const BYTE*>(sqlite3_column_blob(stmt_, i));
    int n = sqlite3_column_bytes(stmt_, i);
    if (!p || n <= 0) return {};
    return std::vector<BYTE>(p, p + n);
}

std::u16string Stmt::col_u16(int i)
{
    std::vector<BYTE> b = col_blob(i);
    std::u16string s(b.size() / 2, u'\0');
    if (!s.empty()) std::memcpy(s.data(), b.data(), s.size() * 2);
    return s;
}

LONG ErrorFromSqlite(int rc)
{
    switch (rc & 0xff) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE: return ERROR_SUCCESS;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: return ERROR_REGISTRY_CORRUPT;
    case SQLITE_NOMEM: return ERROR_OUTOFMEMORY;
    case SQLITE_FULL: return ERROR_DISK_FULL;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return ERROR_SHARING_VIOLATION;
    case SQLITE_READONLY:
    case SQLITE_PERM: return ERROR_ACCESS_DENIED;
    case SQLITE_CANTOPEN: return ERROR_CANTOPEN;
    case SQLITE_IOERR: return ERROR_CANTWRITE;
    default: return ERROR_BADDB;
    }
}

int Exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

}  // namespace plat::registry

namespace plat {

LONG RegistryStatus(std::string* message)
{
    std::lock_guard<std::recursive_mutex> lock(registry::StoreMutex());
    LONG error = ERROR_SUCCESS;
    registry::Db(&error);
    if (message) *message = error == ERROR_SUCCESS ? std::string() : registry::Conn().message;
    return error;
}

}  // namespace plat
