// The SQLite store behind the registry API: one connection per process, opened on first use
// in the device directory and reopened when the device changes.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "change_marks.h"
#include "windef.h"

namespace plat::registry {

// Fixed ids of the predefined roots in the keys table.
constexpr int64_t kRootClasses = 1;
constexpr int64_t kRootUser = 2;
constexpr int64_t kRootMachine = 3;

// Every store operation runs with this lock held.
std::recursive_mutex& StoreMutex();

// The open database for the current device, or null with *error set (a registry error code).
sqlite3* Db(LONG* error);
// Generation of the device the current connection belongs to.
unsigned StoreGeneration();
// The change marks of the store's keys (change_marks.h); null when they cannot be had. The
// caller holds the lock and has the database open.
ChangeMarks* StoreMarks();

// A prepared statement with bound parameters. Statements are prepared once per connection
// and SQL text (pass string literals) and reset on destruction.
class Stmt {
public:
    Stmt(sqlite3* db, const char* sql);
    ~Stmt();
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    bool ok() const { return stmt_ != nullptr; }
    Stmt& bind(int i, int64_t v);
    Stmt& bind_blob(int i, const void* data, size_t size);
    Stmt& bind_u16(int i, const std::u16string& s) { return bind_blob(i, s.data(), s.size() * 2); }
    int step();  // SQLITE_ROW, SQLITE_DONE or an error
    int64_t col_int(int i);
    std::vector<BYTE> col_blob(int i);
    std::u16string col_u16(int i);

private:
    sqlite3_stmt* stmt_ = nullptr;
    bool cached_ = false;
};

// Maps an SQLite result to a registry error code.
LONG ErrorFromSqlite(int rc);

// Runs statements without results ("BEGIN IMMEDIATE", "COMMIT"...).
int Exec(sqlite3* db, const char* sql);

}  // namespace plat::registry
