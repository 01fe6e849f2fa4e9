// The registry API over the SQLite store.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "plat/device.h"
#include "plat/registry.h"
#include "registry_store.h"
#include "winreg.h"

namespace plat {

char16_t FoldNameChar(char16_t c)
{
    if (c < 0x80) return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return char16_t(c + 32);
    if (c >= 0x100 && c <= 0x137) return char16_t(c | 1);
    if (c >= 0x139 && c <= 0x148) return (c & 1) ? char16_t(c + 1) : c;
    if (c >= 0x14A && c <= 0x177) return char16_t(c | 1);
    if (c == 0x178) return 0xFF;
    if (c == 0x179 || c == 0x17B || c == 0x17D) return char16_t(c + 1);
    if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return char16_t(c + 32);
    if (c >= 0x410 && c <= 0x42F) return char16_t(c + 32);
    if (c >= 0x400 && c <= 0x40F) return char16_t(c + 80);
    return c;
}

std::u16string FoldName(const std::u16string& name)
{
    std::u16string out(name);
    for (auto& ch : out) ch = FoldNameChar(ch);
    return out;
}

std::u16string FoldKeyPath(const std::u16string& path)
{
    // Folded character by character: asked for at every read by path.
    std::u16string out;
    out.reserve(path.size());
    bool separate = false;
    for (char16_t c : path) {
        if (c == u'\\') {
            separate = !out.empty();
            continue;
        }
        if (separate) out += u'\\';
        separate = false;
        out += FoldNameChar(c);
    }
    return out;
}

}  // namespace plat

namespace {

using namespace plat::registry;

constexpr uint32_t kKeyMagic = 0x5245474b;  // "REGK"
constexpr size_t kMaxKeyNameChars = 255;
constexpr size_t kMaxValueNameChars = 16383;

struct KeyObject {
    uint32_t magic = kKeyMagic;
    int64_t id = 0;
    uint32_t root = 0;         // low 32 bits of the predefined root
    std::u16string path_fold;  // folded path below the root
    unsigned generation = 0;
};

std::unordered_set<KeyObject*>& LiveKeys()
{
    static std::unordered_set<KeyObject*> keys;
    return keys;
}

struct Target {
    int64_t id = 0;
    uint32_t root = 0;
    std::u16string path_fold;
    KeyObject* object = nullptr;  // null for a predefined root
};

uint32_t RootCode(HKEY h) { return static_cast<uint32_t>(reinterpret_cast<ULONG_PTR>(h)); }

bool PredefinedRoot(HKEY h, int64_t* id)
{
    switch (RootCode(h)) {
    case 0x80000000u: *id = kRootClasses; return reinterpret_cast<ULONG_PTR>(h) == ULONG_PTR(HKEY_CLASSES_ROOT);
    case 0x80000001u: *id = kRootUser; return reinterpret_cast<ULONG_PTR>(h) == ULONG_PTR(HKEY_CURRENT_USER);
    case 0x80000002u: *id = kRootMachine; return reinterpret_cast<ULONG_PTR>(h) == ULONG_PTR(HKEY_LOCAL_MACHINE);
    default: return false;
    }
}

// Resolves a handle to its key; the caller holds the store lock and has opened the store.
LONG Resolve(HKEY h, Target* t)
{
    int64_t id = 0;
    if (PredefinedRoot(h, &id)) {
        t->id = id;
        t->root = RootCode(h);
        return ERROR_SUCCESS;
    }
    auto* k = reinterpret_cast<KeyObject*>(h);
    if (!h || !LiveKeys().count(k) || k->magic != kKeyMagic) return ERROR_INVALID_HANDLE;
    if (k->generation != StoreGeneration()) return ERROR_INVALID_HANDLE;
    t->id = k->id;
    t->root = k->root;
    t->path_fold = k->path_fold;
    t->object = k;
    return ERROR_SUCCESS;
}

bool KeyExists(sqlite3* db, int64_t id)
{
    Stmt s(db, "SELECT 1 FROM keys WHERE id=?");
    s.bind(1, id);
    return s.step() == SQLITE_ROW;
}

std::u16string Text(LPCWSTR s)
{
    if (!s) return {};
    size_t n = 0;
    while (s[n]) ++n;
    return std::u16string(s, n);
}

// Splits a subkey path into its non-empty components; false when one is too long.
bool Components(LPCWSTR sub, std::vector<std::u16string>* parts)
{
    std::u16string path = Text(sub);
    size_t i = 0;
    while (i < path.size()) {
        size_t j = path.find(u'\\', i);
        if (j == std::u16string::npos) j = path.size();
        if (j > i) {
            if (j - i > kMaxKeyNameChars) return false;
            parts->push_back(path.substr(i, j - i));
        }
        i = j + 1;
    }
    return true;
}

std::u16string JoinPath(const std::u16string& base, const std::u16string& part)
{
    return base.empty() ? part : base + u'\\' + part;
}

// Opens the store and resolves the handle: the common start of every call.
// A call that only reads (kReads) runs its statements in one read transaction: the store's
// file is locked once for the key's check, the walk and the value, not once for each.
enum CallKind {
    kWrites,
    kReads
};

struct Call {
    std::lock_guard<std::recursive_mutex> lock{StoreMutex()};
    sqlite3* db = nullptr;
    Target target;
    LONG status = ERROR_SUCCESS;
    bool reading = false;

    explicit Call(HKEY h, bool must_exist = true, CallKind kind = kWrites)
    {
        db = Db(&status);
        if (!db) return;
        if (kind == kReads && sqlite3_get_autocommit(db)) {
            Stmt begin(db, "BEGIN");
            reading = begin.step() == SQLITE_DONE;
        }
        status = Resolve(h, &target);
        if (status == ERROR_SUCCESS && must_exist && target.object && !KeyExists(db, target.id))
            status = ERROR_KEY_DELETED;
    }
    ~Call()
    {
        if (!reading) return;
        Stmt commit(db, "COMMIT");
        commit.step();
    }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;
};

HKEY NewHandle(int64_t id, uint32_t root, std::u16string path_fold)
{
    auto* k = new KeyObject;
    k->id = id;
    k->root = root;
    k->path_fold = std::move(path_fold);
    k->generation = StoreGeneration();
    LiveKeys().insert(k);
    return reinterpret_cast<HKEY>(k);
}

int64_t FindChild(sqlite3* db, int64_t parent, const std::u16string& fold)
{
    Stmt s(db, "SELECT id FROM keys WHERE parent=? AND fold=?");
    s.bind(1, parent).bind_u16(2, fold);
    return s.step() == SQLITE_ROW ? s.col_int(0) : 0;
}

// Follows existing subkeys from `id`, extending the folded path; 0 when one is missing.
int64_t Walk(sqlite3* db, int64_t id, const std::vector<std::u16string>& parts, std::u16string* path)
{
    for (const auto& part : parts) {
        std::u16string fold = plat::FoldName(part);
        id = FindChild(db, id, fold);
        if (!id) return 0;
        if (path) *path = JoinPath(*path, fold);
    }
    return id;
}

// Copies value data for the caller: *size is the room in bytes on entry and the value's size on
// return; no buffer asks for the size only; too little room is ERROR_MORE_DATA, nothing copied.
LONG CopyData(const std::vector<BYTE>& data, LPBYTE out, LPDWORD size)
{
    const DWORD room = *size;
    *size = DWORD(data.size());
    if (!out) return ERROR_SUCCESS;
    if (room < data.size()) return ERROR_MORE_DATA;
    if (!data.empty()) std::memcpy(out, data.data(), data.size());
    return ERROR_SUCCESS;
}

// Writes go through one immediate transaction each; a failed step rolls back. Each key the
// write changes has its change mark moved on before the commit and settled once the
// transaction is over (change_marks.h), so that no process answers a value it kept of it.
class WriteTxn {
public:
    explicit WriteTxn(sqlite3* db) : db_(db), marks_(StoreMarks())
    {
        // Without the marks, the reads other processes keep would never learn of this write.
        rc_ = marks_ ? Exec(db, "BEGIN IMMEDIATE") : SQLITE_IOERR;
    }
    ~WriteTxn()
    {
        if (open()) Exec(db_, "ROLLBACK");
        Settle();
    }
    WriteTxn(const WriteTxn&) = delete;
    WriteTxn& operator=(const WriteTxn&) = delete;
    bool open() const { return rc_ == SQLITE_OK && !done_; }
    LONG error() const { return ErrorFromSqlite(rc_); }
    // A key whose values or whose being this write changes; before the commit.
    void Changing(uint32_t root, const std::u16string& path_fold)
    {
        const uint32_t slot = ChangeMarks::SlotOf(root, path_fold);
        for (const auto& b : begun_)
            if (b.first == slot) return;
        begun_.emplace_back(slot, marks_->Begin(slot));
    }
    LONG commit()
    {
        rc_ = Exec(db_, "COMMIT");
        if (rc_ != SQLITE_OK) {
            if (!sqlite3_get_autocommit(db_)) Exec(db_, "ROLLBACK");
            Settle();
            return ErrorFromSqlite(rc_);
        }
        done_ = true;
        Settle();
        return ERROR_SUCCESS;
    }

private:
    void Settle()
    {
        for (const auto& b : begun_) marks_->End(b.first, b.second);
        begun_.clear();
    }

    sqlite3* db_;
    ChangeMarks* marks_;
    int rc_;
    bool done_ = false;
    std::vector<std::pair<uint32_t, uint64_t>> begun_;  // slot, what Begin returned
};

int64_t NextSequence(sqlite3* db)
{
    Stmt up(db, "UPDATE meta SET value=value+1 WHERE name='sequence' RETURNING value");
    return up.step() == SQLITE_ROW ? up.col_int(0) : -1;
}

// Commits of this process not yet synced to disk (by RegFlushKey or a checkpoint of SQLite's).
// A commit is seen by every process at once and survives the death of any of them; only a
// crash of the machine needs the sync.
bool g_unsynced = false;

void NoteCommit() { g_unsynced = true; }

// Makes this process's committed writes durable. In WAL mode they are in the WAL file, and
// SQLite syncs the database file itself when it checkpoints. The file is synced through
// SQLite's own handle: opening and closing it here would drop every POSIX lock this process
// holds on it, and another process could then remove the WAL file while this one still writes
// into it.
LONG SyncWal()
{
    if (!g_unsynced) return ERROR_SUCCESS;
    LONG status = ERROR_SUCCESS;
    sqlite3* db = Db(&status);
    if (!db) return status;
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_JOURNAL_POINTER, &file) == SQLITE_OK && file && file->pMethods) {
        const int rc = file->pMethods->xSync(file, SQLITE_SYNC_NORMAL);
        if (rc != SQLITE_OK) return ErrorFromSqlite(rc);
    }
    g_unsynced = false;
    return ERROR_SUCCESS;
}

LONG DeleteValues(sqlite3* db, int64_t key, const std::u16string* value_fold, const Target& t,
                  std::vector<plat::RegistryChange>* changes)
{
    std::vector<std::u16string> folds;
    if (value_fold) {
        folds.push_back(*value_fold);
    } else {
        Stmt q(db, "SELECT fold FROM vals WHERE key=? ORDER BY id");
        q.bind(1, key);
        int rc;
        while ((rc = q.step()) == SQLITE_ROW) folds.push_back(q.col_u16(0));
        if (rc != SQLITE_DONE) return ErrorFromSqlite(rc);
    }
    for (const auto& fold : folds) {
        Stmt del(db, "DELETE FROM vals WHERE key=? AND fold=?");
        del.bind(1, key).bind_u16(2, fold);
        int rc = del.step();
        if (rc != SQLITE_DONE) return ErrorFromSqlite(rc);
        if (sqlite3_changes(db) == 0) return ERROR_FILE_NOT_FOUND;
        int64_t seq = NextSequence(db);
        if (seq < 0) return ErrorFromSqlite(sqlite3_errcode(db));
        plat::RegistryChange ch;
        ch.root = t.root;
        ch.key_fold = t.path_fold;
        ch.value_fold = fold;
        ch.sequence = uint64_t(seq);
        ch.deleted = true;
        changes->push_back(std::move(ch));
    }
    return ERROR_SUCCESS;
}

void Broadcast(const std::vector<plat::RegistryChange>& changes)
{
    for (const auto& ch : changes) plat::BroadcastRegistryChange(ch);
}

// Values read outside a transaction of the caller, each kept under the change mark of its key
// (change_marks.h) and answered again while that mark stays: a value of a key that nobody
// wrote since needs no transaction (and its locks, a system call each), whatever other keys
// were committed meanwhile. Used with the store lock held.
class ReadCache {
public:
    struct Entry {
        LONG status = ERROR_SUCCESS;
        plat::RegistryValue value;
        uint64_t mark = 0;
    };

    // Before a read of a value of the key in `slot`: whether a kept read may answer it and the
    // read may be kept, with *mark the slot's mark now. False inside a transaction of the
    // caller (it may hold writes not committed, and read an older state).
    bool Settled(sqlite3* db, uint32_t slot, uint64_t* mark)
    {
        if (generation_ != StoreGeneration()) {
            entries_.clear();
            generation_ = StoreGeneration();
        }
        ChangeMarks* marks = StoreMarks();
        return marks && sqlite3_get_autocommit(db) && marks->Settled(slot, mark);
    }
    // What was kept of `key` under `mark`.
    const Entry* Find(const std::u16string& key, uint64_t mark)
    {
        auto it = entries_.find(key);
        if (it == entries_.end()) return nullptr;
        if (it->second.mark == mark) return &it->second;
        entries_.erase(it);
        return nullptr;
    }
    // After the read's own transaction: keeps what it found when the slot's mark is still
    // `mark`, the one it was settled at before the read began (no commit of the key began
    // since, so the read found its last committed state).
    void Keep(uint32_t slot, uint64_t mark, const std::u16string& key, Entry entry)
    {
        ChangeMarks* marks = StoreMarks();
        uint64_t now = 0;
        if (!marks || !marks->Settled(slot, &now) || now != mark) return;
        if (entries_.size() >= kMaxEntries) entries_.clear();
        entry.mark = mark;
        entries_[key] = std::move(entry);
    }

private:
    static constexpr size_t kMaxEntries = 512;
    unsigned generation_ = ~0u;
    std::unordered_map<std::u16string, Entry> entries_;
};

ReadCache& Cache()
{
    static ReadCache cache;
    return cache;
}

// The cache's key of a value of a key (by id) and of a value by root and path.
std::u16string KeyOfValue(int64_t key, const std::u16string& value_fold)
{
    std::u16string k = u"#" + std::u16string(reinterpret_cast<const char16_t*>(&key), sizeof(key) / 2);
    k += u'\0';
    return k + value_fold;
}
std::u16string KeyOfPath(int64_t root, const std::u16string& path_fold, const std::u16string& value_fold)
{
    std::u16string k = u"/" + std::u16string(reinterpret_cast<const char16_t*>(&root), sizeof(root) / 2);
    k += path_fold;
    k += u'\0';
    return k + value_fold;
}

}  // namespace

LONG RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult)
{
    if (!phkResult) return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    Call call(hKey, true, kReads);
    if (call.status != ERROR_SUCCESS) return call.status;
    std::vector<std::u16string> parts;
    if (!Components(lpSubKey, &parts)) return ERROR_INVALID_PARAMETER;
    std::u16string path = call.target.path_fold;
    int64_t id = Walk(call.db, call.target.id, parts, &path);
    if (!id) return ERROR_FILE_NOT_FOUND;
    *phkResult = NewHandle(id, call.target.root, path);
    return ERROR_SUCCESS;
}

LONG RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR lpClass, DWORD dwOptions, REGSAM samDesired,
                     struct _SECURITY_ATTRIBUTES* lpSecurityAttributes, PHKEY phkResult, LPDWORD lpdwDisposition)
{
    if (!phkResult) return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    Call call(hKey);
    if (call.status != ERROR_SUCCESS) return call.status;
    std::vector<std::u16string> parts;
    if (!Components(lpSubKey, &parts)) return ERROR_INVALID_PARAMETER;

    // Most calls open a key that exists: find it without taking the write lock.
    {
        std::u16string path = call.target.path_fold;
        if (int64_t id = Walk(call.db, call.target.id, parts, &path)) {
            if (lpdwDisposition) *lpdwDisposition = REG_OPENED_EXISTING_KEY;
            *phkResult = NewHandle(id, call.target.root, path);
            return ERROR_SUCCESS;
        }
    }
    WriteTxn txn(call.db);
    if (!txn.open()) return txn.error();
    int64_t id = call.target.id;
    std::u16string path = call.target.path_fold;
    bool created = false;
    for (const auto& part : parts) {
        std::u16string fold = plat::FoldName(part);
        int64_t child = FindChild(call.db, id, fold);
        if (!child) {
            txn.Changing(call.target.root, JoinPath(path, fold));
            Stmt ins(call.db, "INSERT INTO keys(parent, name, fold) VALUES(?, ?, ?)");
            ins.bind(1, id).bind_u16(2, part).bind_u16(3, fold);
            int rc = ins.step();
            if (rc != SQLITE_DONE) return ErrorFromSqlite(rc);
            child = sqlite3_last_insert_rowid(call.db);
            created = true;
        }
        id = child;
        path = JoinPath(path, fold);
    }
    LONG rc = txn.commit();
    if (rc != ERROR_SUCCESS) return rc;
    NoteCommit();
    if (lpdwDisposition) *lpdwDisposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *phkResult = NewHandle(id, call.target.root, path);
    return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY hKey)
{
    std::lock_guard<std::recursive_mutex> lock(StoreMutex());
    int64_t id = 0;
    if (PredefinedRoot(hKey, &id)) return ERROR_SUCCESS;
    auto* k = reinterpret_cast<KeyObject*>(hKey);
    if (!hKey || !LiveKeys().erase(k)) return ERROR_INVALID_HANDLE;
    delete k;
    return ERROR_SUCCESS;
}

LONG RegFlushKey(HKEY hKey)
{
    Call call(hKey, false);
    if (call.status != ERROR_SUCCESS) return call.status;
    return SyncWal();
}

LONG RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                      LPDWORD lpcbData)
{
    if (lpData && !lpcbData) return ERROR_INVALID_PARAMETER;
    std::lock_guard<std::recursive_mutex> lock(StoreMutex());
    LONG status = ERROR_SUCCESS;
    sqlite3* db = Db(&status);
    if (!db) return status;
    Target target;
    status = Resolve(hKey, &target);
    if (status != ERROR_SUCCESS) return status;
    const std::u16string key = KeyOfValue(target.id, plat::FoldName(Text(lpValueName)));
    auto answer = [&](const ReadCache::Entry& e) -> LONG {
        if (e.status != ERROR_SUCCESS) return e.status;
        if (lpType) *lpType = e.value.type;
        return lpcbData ? CopyData(e.value.data, lpData, lpcbData) : ERROR_SUCCESS;
    };
    const uint32_t slot = ChangeMarks::SlotOf(target.root, target.path_fold);
    uint64_t mark = 0;
    const bool settled = Cache().Settled(db, slot, &mark);
    if (settled)
        if (const ReadCache::Entry* cached = Cache().Find(key, mark)) return answer(*cached);

    ReadCache::Entry found;
    {
        // A deleted key has no values left: only a missing value needs to know whether the key is.
        Call call(hKey, false, kReads);
        if (call.status != ERROR_SUCCESS) return call.status;
        Stmt q(call.db, "SELECT type, data FROM vals WHERE key=? AND fold=?");
        q.bind(1, call.target.id).bind_u16(2, plat::FoldName(Text(lpValueName)));
        int rc = q.step();
        if (rc == SQLITE_DONE) {
            found.status =
                call.target.object && !KeyExists(call.db, call.target.id) ? ERROR_KEY_DELETED : ERROR_FILE_NOT_FOUND;
        } else if (rc != SQLITE_ROW) {
            return ErrorFromSqlite(rc);
        } else {
            found.value.present = true;
            found.value.type = DWORD(q.col_int(0));
            found.value.data = q.col_blob(1);
        }
    }
    const LONG result = answer(found);
    if (settled) Cache().Keep(slot, mark, key, std::move(found));
    return result;
}

LONG RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData, DWORD cbData)
{
    if (cbData && !lpData) return ERROR_INVALID_PARAMETER;
    if ((dwType == REG_DWORD || dwType == REG_DWORD_BIG_ENDIAN) && cbData != 4) return ERROR_INVALID_PARAMETER;
    std::u16string name = Text(lpValueName);
    if (name.size() > kMaxValueNameChars) return ERROR_INVALID_PARAMETER;
    std::u16string fold = plat::FoldName(name);
    std::vector<BYTE> bytes(lpData, lpData + cbData);

    std::vector<plat::RegistryChange> changes;
    {
        Call call(hKey, false);
        if (call.status != ERROR_SUCCESS) return call.status;
        WriteTxn txn(call.db);
        if (!txn.open()) return txn.error();
        if (call.target.object && !KeyExists(call.db, call.target.id)) return ERROR_KEY_DELETED;

        Stmt q(call.db, "SELECT type, data FROM vals WHERE key=? AND fold=?");
        q.bind(1, call.target.id).bind_u16(2, fold);
        int rc = q.step();
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) return ErrorFromSqlite(rc);
        bool exists = rc == SQLITE_ROW;
        if (exists && DWORD(q.col_int(0)) == dwType && q.col_blob(1) == bytes) return ERROR_SUCCESS;  // unchanged

        txn.Changing(call.target.root, call.target.path_fold);
        if (exists) {
            Stmt up(call.db, "UPDATE vals SET type=?, data=? WHERE key=? AND fold=?");
            up.bind(1, dwType).bind_blob(2, bytes.data(), bytes.size()).bind(3, call.target.id).bind_u16(4, fold);
            rc = up.step();
        } else {
            Stmt ins(call.db, "INSERT INTO vals(key, name, fold, type, data) VALUES(?, ?, ?, ?, ?)");
            ins.bind(1, call.target.id).bind_u16(2, name).bind_u16(3, fold).bind(4, dwType);
            ins.bind_blob(5, bytes.data(), bytes.size());
            rc = ins.step();
        }
        if (rc != SQLITE_DONE) return ErrorFromSqlite(rc);
        int64_t seq = NextSequence(call.db);
        if (seq < 0) return ErrorFromSqlite(sqlite3_errcode(call.db));
        LONG status = txn.commit();
        if (status != ERROR_SUCCESS) return status;
        NoteCommit();

        plat::RegistryChange ch;
        ch.root = call.target.root;
        ch.key_fold = call.target.path_fold;
        ch.value_fold = fold;
        ch.sequence = uint64_t(seq);
        ch.type = dwType;
        ch.data = std::move(bytes);
        changes.push_back(std::move(ch));
    }
    Broadcast(changes);
    return ERROR_SUCCESS;
}

LONG RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName)
{
    std::vector<plat::RegistryChange> changes;
    {
        Call call(hKey, false);
        if (call.status != ERROR_SUCCESS) return call.status;
        WriteTxn txn(call.db);
        if (!txn.open()) return txn.error();
        if (call.target.object && !KeyExists(call.db, call.target.id)) return ERROR_KEY_DELETED;
        std::u16string fold = plat::FoldName(Text(lpValueName));
        txn.Changing(call.target.root, call.target.path_fold);
        LONG status = DeleteValues(call.db, call.target.id, &fold, call.target, &changes);
        if (status != ERROR_SUCCESS) return status;
        status = txn.commit();
        if (status != ERROR_SUCCESS) return status;
        NoteCommit();
    }
    Broadcast(changes);
    return ERROR_SUCCESS;
}

LONG RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey)
{
    std::vector<std::u16string> parts;
    if (!Components(lpSubKey, &parts)) return ERROR_INVALID_PARAMETER;
    if (parts.empty()) return ERROR_INVALID_PARAMETER;
    std::vector<plat::RegistryChange> changes;
    {
        Call call(hKey, false);
        if (call.status != ERROR_SUCCESS) return call.status;
        WriteTxn txn(call.db);
        if (!txn.open()) return txn.error();
        if (call.target.object && !KeyExists(call.db, call.target.id)) return ERROR_KEY_DELETED;
        Target key = call.target;
        key.object = nullptr;
        key.id = Walk(call.db, key.id, parts, &key.path_fold);
        if (!key.id) return ERROR_FILE_NOT_FOUND;
        Stmt kids(call.db, "SELECT 1 FROM keys WHERE parent=? LIMIT 1");
        kids.bind(1, key.id);
        int rc = kids.step();
        if (rc == SQLITE_ROW) return ERROR_ACCESS_DENIED;
        if (rc != SQLITE_DONE) return ErrorFromSqlite(rc);
        txn.Changing(key.root, key.path_fold);
        LONG status = DeleteValues(call.db, key.id, nullptr, key, &changes);
        if (status != ERROR_SUCCESS) return status;
        Stmt del(call.db, "DELETE FROM keys WHERE id=?");
        del.bind(1, key.id);
        rc = del.step();
        if (rc != SQLITE_DONE) return ErrorFromSqlite(rc);
        status = txn.commit();
        if (status != ERROR_SUCCESS) return status;
        NoteCommit();
    }
    Broadcast(changes);
    return ERROR_SUCCESS;
}

namespace {

// Copies a name into a caller's buffer: *cch is the room in characters on entry and the
// length without terminator on return.
LONG CopyName(const std::u16string& name, LPWSTR out, LPDWORD cch)
{
    if (!out || !cch) return ERROR_INVALID_PARAMETER;
    if (name.size() + 1 > *cch) return ERROR_MORE_DATA;
    std::memcpy(out, name.data(), name.size() * 2);
    out[name.size()] = 0;
    *cch = DWORD(name.size());
    return ERROR_SUCCESS;
}

}  // namespace

LONG RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved, LPWSTR lpClass,
                   LPDWORD lpcchClass, PFILETIME lpftLastWriteTime)
{
    Call call(hKey, true, kReads);
    if (call.status != ERROR_SUCCESS) return call.status;
    Stmt q(call.db, "SELECT name FROM keys WHERE parent=? ORDER BY id LIMIT 1 OFFSET ?");
    q.bind(1, call.target.id).bind(2, dwIndex);
    int rc = q.step();
    if (rc == SQLITE_DONE) return ERROR_NO_MORE_ITEMS;
    if (rc != SQLITE_ROW) return ErrorFromSqlite(rc);
    LONG status = CopyName(q.col_u16(0), lpName, lpcchName);
    if (status != ERROR_SUCCESS) return status;
    if (lpClass && lpcchClass && *lpcchClass) lpClass[0] = 0;
    if (lpcchClass) *lpcchClass = 0;
    if (lpftLastWriteTime) *lpftLastWriteTime = FILETIME{0, 0};
    return ERROR_SUCCESS;
}

LONG RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName, LPDWORD lpReserved,
                   LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData)
{
    if (lpData && !lpcbData) return ERROR_INVALID_PARAMETER;
    Call call(hKey, true, kReads);
    if (call.status != ERROR_SUCCESS) return call.status;
    Stmt q(call.db, "SELECT name, type, data FROM vals WHERE key=? ORDER BY id LIMIT 1 OFFSET ?");
    q.bind(1, call.target.id).bind(2, dwIndex);
    int rc = q.step();
    if (rc == SQLITE_DONE) return ERROR_NO_MORE_ITEMS;
    if (rc != SQLITE_ROW) return ErrorFromSqlite(rc);
    LONG status = CopyName(q.col_u16(0), lpValueName, lpcchValueName);
    if (status != ERROR_SUCCESS) return status;
    if (lpType) *lpType = DWORD(q.col_int(1));
    return lpcbData ? CopyData(q.col_blob(2), lpData, lpcbData) : ERROR_SUCCESS;
}

LONG RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved, LPDWORD lpcSubKeys,
                      LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen, LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen,
                      LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor, PFILETIME lpftLastWriteTime)
{
    Call call(hKey, true, kReads);
    if (call.status != ERROR_SUCCESS) return call.status;
    Stmt k(call.db, "SELECT count(*), coalesce(max(length(name)), 0) FROM keys WHERE parent=?");
    k.bind(1, call.target.id);
    int rc = k.step();
    if (rc != SQLITE_ROW) return ErrorFromSqlite(rc);
    Stmt v(call.db,
           "SELECT count(*), coalesce(max(length(name)), 0), coalesce(max(length(data)), 0) FROM vals WHERE key=?");
    v.bind(1, call.target.id);
    rc = v.step();
    if (rc != SQLITE_ROW) return ErrorFromSqlite(rc);
    if (lpClass && lpcchClass && *lpcchClass) lpClass[0] = 0;
    if (lpcchClass) *lpcchClass = 0;
    if (lpcSubKeys) *lpcSubKeys = DWORD(k.col_int(0));
    if (lpcbMaxSubKeyLen) *lpcbMaxSubKeyLen = DWORD(k.col_int(1) / 2);
    if (lpcbMaxClassLen) *lpcbMaxClassLen = 0;
    if (lpcValues) *lpcValues = DWORD(v.col_int(0));
    if (lpcbMaxValueNameLen) *lpcbMaxValueNameLen = DWORD(v.col_int(1) / 2);
    if (lpcbMaxValueLen) *lpcbMaxValueLen = DWORD(v.col_int(2));
    if (lpcbSecurityDescriptor) *lpcbSecurityDescriptor = 0;
    if (lpftLastWriteTime) *lpftLastWriteTime = FILETIME{0, 0};
    return ERROR_SUCCESS;
}

namespace {
LONG ReadUncached(sqlite3* db, int64_t id, const std::u16string& key_path, const std::u16string& value_name,
                  plat::RegistryValue* value, uint64_t* sequence);
}  // namespace

namespace plat {

LONG ReadRegistryValue(HKEY root, const std::u16string& key_path, const std::u16string& value_name,
                       RegistryValue* value, uint64_t* sequence)
{
    std::lock_guard<std::recursive_mutex> lock(StoreMutex());
    LONG status = ERROR_SUCCESS;
    sqlite3* db = Db(&status);
    if (!db) return status;
    int64_t id = 0;
    if (!PredefinedRoot(root, &id)) return ERROR_INVALID_HANDLE;
    *value = RegistryValue{};
    const std::u16string path_fold = FoldKeyPath(key_path);
    const std::u16string key = KeyOfPath(id, path_fold, FoldName(value_name));
    const uint32_t slot = registry::ChangeMarks::SlotOf(RootCode(root), path_fold);
    uint64_t mark = 0;
    const bool settled = Cache().Settled(db, slot, &mark);
    // A sequence number is that of the store now: it is read afresh with the value.
    if (settled && !sequence) {
        if (const ReadCache::Entry* cached = Cache().Find(key, mark)) {
            *value = cached->value;
            return ERROR_SUCCESS;
        }
    }
    const LONG status_read = ReadUncached(db, id, key_path, value_name, value, sequence);
    if (status_read == ERROR_SUCCESS && settled) {
        ReadCache::Entry entry;
        entry.value = *value;
        Cache().Keep(slot, mark, key, std::move(entry));
    }
    return status_read;
}

}  // namespace plat

namespace {

LONG ReadUncached(sqlite3* db, int64_t id, const std::u16string& key_path, const std::u16string& value_name,
                  plat::RegistryValue* value, uint64_t* sequence)
{
    using plat::FoldName;
    // One read transaction, so that the value and the sequence number agree (that of the
    // caller when one is open).
    const bool own = sqlite3_get_autocommit(db) != 0;
    if (own) {
        Stmt begin(db, "BEGIN");
        if (begin.step() != SQLITE_DONE) return ErrorFromSqlite(sqlite3_errcode(db));
    }
    struct End {
        sqlite3* db;
        bool own;
        ~End()
        {
            if (!own) return;
            Stmt commit(db, "COMMIT");
            commit.step();
        }
    } end{db, own};
    int rc;
    if (sequence) {
        Stmt s(db, "SELECT value FROM meta WHERE name='sequence'");
        rc = s.step();
        if (rc != SQLITE_ROW) return ErrorFromSqlite(rc);
        *sequence = uint64_t(s.col_int(0));
    }
    std::vector<std::u16string> parts;
    if (!Components(key_path.c_str(), &parts)) return ERROR_INVALID_PARAMETER;
    id = Walk(db, id, parts, nullptr);
    if (!id) return ERROR_SUCCESS;
    Stmt q(db, "SELECT type, data FROM vals WHERE key=? AND fold=?");
    q.bind(1, id).bind_u16(2, FoldName(value_name));
    rc = q.step();
    if (rc == SQLITE_ROW) {
        value->present = true;
        value->type = DWORD(q.col_int(0));
        value->data = q.col_blob(1);
    } else if (rc != SQLITE_DONE) {
        return ErrorFromSqlite(rc);
    }
    return ERROR_SUCCESS;
}

}  // namespace
