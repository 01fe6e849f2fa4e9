/*
 * Keeps text and mail messages in one SQLite file, with their recipients and a numbered log of
 * changes. Opening checks the file before anything is written, then creates the tables and the
 * store's uid. A write takes the cross-process writer lock, then the object's mutex, then a
 * transaction that holds both the message rows and their change records. After the commit, and
 * still under the writer lock, Committed publishes the unread count and touches the wake-up file.
 * Readers woken by that file ask ChangesAfter for what follows the last number they saw.
 */
#include "sms_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdint>
#include <random>

#include "mapicode.h"
#include "mapitags.h"
#include "plat/device.h"
#include "plat/device_store.h"
#include "plat/sqlite.h"
#include "plat/wake_file.h"
#include "snapi.h"
#include "windows.h"

namespace plat::mapi {

using plat::sqlite::Stmt;
using plat::sqlite::Transaction;

const StoreName kStores[2] = {{kSmsStore, u"SMS"}, {kMailStore, u"ActiveSync"}};

// The comparison is exact, case included. 0 is the answer for an unknown name.
int StoreIdOf(const std::u16string& name)
{
    for (const StoreName& s : kStores)
        if (name == s.name) return s.id;
    return 0;
}

// Tests a number from the database before it is cast to Folder. This relies on kReceived being the
// lowest and kSent the highest value, with no gaps; a folder added outside that range would be
// treated as no folder.
bool IsFolder(int value) { return value >= int(Folder::kReceived) && value <= int(Folder::kSent); }

const char16_t* FolderName(Folder f)
{
    switch (f) {
    case Folder::kReceived: return u"Inbox";
    case Folder::kOutgoing: return u"Outbox";
    case Folder::kSent: return u"Sent Items";
    }
    return u"";
}

// The limit counts UTF-16 units, so a character outside the basic plane counts as two. An embedded
// zero is refused because code that takes the text as zero-terminated would see only the part
// before it.
bool IsStorableText(const std::u16string& s, size_t max_chars)
{
    if (s.size() > max_chars) return false;
    for (char16_t c : s)
        if (c == 0) return false;
    return true;
}

namespace {

constexpr int kFormat = 1;
constexpr int64_t kChangesKept = 4096;

// AUTOINCREMENT keeps the number of a deleted row from being given out again. A client's old entry
// id therefore cannot come to name a newer message, and change numbers go on rising after old ones
// are pruned. The index matches the filter and the order that List uses.
const char kSchema[] =
    "CREATE TABLE IF NOT EXISTS store_info(key TEXT PRIMARY KEY, value INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS messages(id INTEGER PRIMARY KEY AUTOINCREMENT, store INTEGER NOT NULL,"
    " folder INTEGER NOT NULL, class TEXT NOT NULL DEFAULT '', sender_name TEXT NOT NULL DEFAULT '',"
    " sender_address TEXT NOT NULL DEFAULT '', subject TEXT NOT NULL DEFAULT '', body TEXT NOT NULL DEFAULT '',"
    " delivery INTEGER NOT NULL, flags INTEGER NOT NULL DEFAULT 0);"
    "CREATE INDEX IF NOT EXISTS messages_order ON messages(store, folder, delivery, id);"
    "CREATE TABLE IF NOT EXISTS recipients(message INTEGER NOT NULL, row INTEGER NOT NULL, type INTEGER NOT NULL,"
    " name TEXT NOT NULL, address TEXT NOT NULL, PRIMARY KEY(message, row));"
    "CREATE TABLE IF NOT EXISTS changes(seq INTEGER PRIMARY KEY AUTOINCREMENT, message INTEGER NOT NULL,"
    " store INTEGER NOT NULL, folder INTEGER NOT NULL, kind INTEGER NOT NULL);";

// Load reads these columns by position, so their order must match it. Init also prepares this
// statement to test a file's layout: adding a column here makes existing files without it count as
// corrupt.
const char kLoadSql[] =
    "SELECT id, store, folder, class, sender_name, sender_address, subject, body, delivery, flags"
    " FROM messages WHERE id = ?";
const char kRecipientsSql[] = "SELECT type, name, address FROM recipients WHERE message = ? ORDER BY row";

// Holds the device's message-store lock: a commit, the unread count it leads to and the
// registry write of that count happen in one piece, so that two writers never publish their
// counts in the wrong order.
class WriterLock {
public:
    explicit WriterLock(const std::string& path)
    {
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        // Waits until the lock is free. flock belongs to the open file, and each WriterLock opens
        // its own, so two threads of one process exclude each other just as two processes do.
        if (fd_ >= 0) flock(fd_, LOCK_EX);
    }
    ~WriterLock()
    {
        // Closing the descriptor releases the lock.
        if (fd_ >= 0) ::close(fd_);
    }

private:
    int fd_ = -1;
};

// Joins two 32-bit draws into 64 bits: draws of 1 and 2 give 0x0000000100000002. A result of 0
// becomes 1, so a new store's uid is never 0.
uint64_t RandomUid()
{
    std::random_device rd;
    uint64_t v = (uint64_t(rd()) << 32) ^ rd();
    return v ? v : 1;
}

}  // namespace

HRESULT MessageStore::Fail(int rc)
{
    // An extended SQLite code keeps the primary code in its low byte. 267, a kind of corruption,
    // is 0x10B and masks to 11, which is SQLITE_CORRUPT.
    int code = rc & 0xFF;
    if (code == SQLITE_CORRUPT || code == SQLITE_NOTADB) return MAPI_E_CORRUPT_STORE;
    return plat::sqlite::ToHresult(rc);
}

std::shared_ptr<MessageStore> MessageStore::Current(HRESULT* hr)
{
    // Made on the first call and not destroyed at exit, so threads still running then can go on
    // using it.
    static plat::DeviceStore<MessageStore>* current = new plat::DeviceStore<MessageStore>("sms.vol", &Open);
    return current->Get(hr);
}

std::shared_ptr<MessageStore> MessageStore::Open(const std::string& path, HRESULT* hr)
{
    std::shared_ptr<MessageStore> s(new MessageStore());
    s->path_ = path;
    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
    // The lock and wake-up files are found from the database path: "/data/sms.vol" leads to
    // "/data/run/sms.lock" and "/data/run/sms.notify". Processes that open the same path thus meet
    // at the same files.
    s->lock_path_ = dir + "/run/sms.lock";
    s->notify_path_ = dir + "/run/sms.notify";
    HRESULT h = s->Init();
    if (hr) *hr = h;
    // When Init fails, the half-open object is dropped here and its destructor closes the
    // database.
    return FAILED(h) ? nullptr : s;
}

MessageStore::~MessageStore()
{
    // The kept statements go before the connection they belong to. Finalizing null does nothing,
    // so this also works when Init failed before they were prepared.
    sqlite3_finalize(load_stmt_);
    sqlite3_finalize(recipients_stmt_);
    if (db_) sqlite3_close_v2(db_);
}

// The order of steps matters: the checks that only read come first, then the switch to WAL, then
// the tables and the uid in one transaction. Moving a write forward would alter a file that should
// have been refused.
HRESULT MessageStore::Init()
{
    int rc = sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                             nullptr);
    if (rc != SQLITE_OK) return Fail(rc);
    // Other processes write to this file too, so a statement that meets their lock waits up to 5
    // seconds before it reports busy.
    sqlite3_busy_timeout(db_, 5000);
    sqlite3_extended_result_codes(db_, 0);
    // A damaged file is found here and left as it is: nothing is written to it.
    {
        Stmt check(db_, "PRAGMA quick_check");
        if (!check.ok()) return Fail(sqlite3_errcode(db_));
        int step = check.Step();
        if (step != SQLITE_ROW) return Fail(step);
        // quick_check gives the single row "ok" for a sound file and descriptions of the damage
        // otherwise.
        if (check.ColText(0) != u"ok") return MAPI_E_CORRUPT_STORE;
    }
    // A file of another layout (a table of the same name with other columns) is not a store;
    // it is found before anything is written.
    {
        Stmt q(db_, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'messages'");
        if (!q.ok() || q.Step() != SQLITE_ROW) return Fail(sqlite3_errcode(db_));
        // A new file has no such table yet and skips the probe. For an existing one, preparing
        // kLoadSql fails if a column is absent, without running anything.
        if (q.ColInt(0) != 0) {
            Stmt probe(db_, kLoadSql);
            if (!probe.ok()) return MAPI_E_CORRUPT_STORE;
        }
    }
    // The switch to WAL needs the file to itself and can report busy at once, despite the timeout,
    // when several processes open it together. Up to 400 pauses of 5 ms add 2 seconds of patience.
    for (int attempt = 0;; ++attempt) {
        rc = sqlite3_exec(db_, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
        if ((rc & 0xFF) != SQLITE_BUSY || attempt >= 400) break;
        usleep(5000);
    }
    if (rc != SQLITE_OK) return Fail(rc);
    // In WAL mode this setting syncs at checkpoints rather than at each commit. A power cut may
    // lose the latest commits but does not damage the file.
    sqlite3_exec(db_, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    Transaction t(db_);
    if (t.rc() != SQLITE_OK) return Fail(t.rc());
    rc = sqlite3_exec(db_, kSchema, nullptr, nullptr, nullptr);
    // A plain SQL error means that the statements do not fit the tables already there, for example
    // an index on a column that does not exist.
    if ((rc & 0xFF) == SQLITE_ERROR) return MAPI_E_CORRUPT_STORE;
    if (rc != SQLITE_OK) return Fail(rc);
    {
        Stmt q(db_, "SELECT value FROM store_info WHERE key = 'uid'");
        if (!q.ok()) return MAPI_E_CORRUPT_STORE;
        if (q.Step() == SQLITE_ROW) {
            // SQLite integers are signed, so a uid with its top bit set is stored as a negative
            // number; the cast back restores the same 64 bits.
            uid_ = uint64_t(q.ColInt(0));
        } else {
            uid_ = RandomUid();
            Stmt ins(db_, "INSERT INTO store_info(key, value) VALUES('uid', ?), ('format', ?)");
            if (!ins.ok()) return MAPI_E_CORRUPT_STORE;
            ins.Int(1, int64_t(uid_));
            ins.Int(2, kFormat);
            if (ins.Step() != SQLITE_DONE) return Fail(sqlite3_errcode(db_));
        }
    }
    // CREATE TABLE IF NOT EXISTS accepts an existing table whatever its columns. Preparing these
    // statements finds a wrong layout in the other tables too, before the commit.
    for (const char* sql : {kLoadSql, kRecipientsSql, "SELECT seq, message, store, folder, kind FROM changes"}) {
        Stmt probe(db_, sql);
        if (!probe.ok()) return MAPI_E_CORRUPT_STORE;
    }
    rc = t.Commit();
    return rc == SQLITE_OK ? S_OK : Fail(rc);
}

HRESULT MessageStore::List(int store, Folder folder, bool newest_first, std::vector<int64_t>* ids)
{
    std::lock_guard<std::recursive_mutex> lock(mu_);
    // The id settles ties between equal delivery times. The order is therefore the same on each
    // call, and newest first is the exact reverse of oldest first.
    Stmt q(db_, newest_first ? "SELECT id FROM messages WHERE store = ? AND folder = ? ORDER BY delivery DESC, id DESC"
                             : "SELECT id FROM messages WHERE store = ? AND folder = ? ORDER BY delivery, id");
    if (!q.ok()) return Fail(sqlite3_errcode(db_));
    q.Int(1, store);
    q.Int(2, int(folder));
    ids->clear();
    int rc;
    while ((rc = q.Step()) == SQLITE_ROW) ids->push_back(q.ColInt(0));
    return rc == SQLITE_DONE ? S_OK : Fail(rc);
}

// Builds the message in a local and moves it to out at the end, so on failure the caller's object
// is unchanged.
HRESULT MessageStore::Load(int64_t id, Message* out)
{
    std::lock_guard<std::recursive_mutex> lock(mu_);
    Message m;
    {
        // The prepared statement is kept in load_stmt_ between calls to save parsing it again. It
        // is shared by callers on different threads, which is why mu_ must be held while it is
        // bound and stepped.
        Stmt q(db_, &load_stmt_, kLoadSql);
        if (!q.ok()) return q.error();
        q.Int(1, id);
        int rc = q.Step();
        // Finishing without a row means that there is no message with this id; other codes are
        // real errors.
        if (rc == SQLITE_DONE) return MAPI_E_NOT_FOUND;
        if (rc != SQLITE_ROW) return Fail(rc);
        m.id = q.ColInt(0);
        m.store = int(q.ColInt(1));
        int folder = int(q.ColInt(2));
        // A row that names no folder is not a message of any folder.
        if (!IsFolder(folder)) return MAPI_E_NOT_FOUND;
        m.folder = Folder(folder);
        m.message_class = q.ColText(3);
        m.sender_name = q.ColText(4);
        m.sender_address = q.ColText(5);
        m.subject = q.ColText(6);
        m.body = q.ColText(7);
        m.delivery = uint64_t(q.ColInt(8));
        m.flags = uint32_t(q.ColInt(9));
    }
    Stmt r(db_, &recipients_stmt_, kRecipientsSql);
    if (!r.ok()) return r.error();
    r.Int(1, id);
    int rc;
    while ((rc = r.Step()) == SQLITE_ROW) m.recipients.push_back({int32_t(r.ColInt(0)), r.ColText(1), r.ColText(2)});
    if (rc != SQLITE_DONE) return Fail(rc);
    *out = std::move(m);
    return S_OK;
}

// Call with mu_ held and inside the transaction that changes the message, so that the change and
// its record are committed together or not at all.
HRESULT MessageStore::Record(int64_t message, int store, Folder folder, ChangeKind kind)
{
    Stmt ins(db_, "INSERT INTO changes(message, store, folder, kind) VALUES(?, ?, ?, ?)");
    if (!ins.ok()) return Fail(sqlite3_errcode(db_));
    ins.Int(1, message);
    ins.Int(2, store);
    ins.Int(3, int(folder));
    ins.Int(4, int(kind));
    if (ins.Step() != SQLITE_DONE) return Fail(sqlite3_errcode(db_));
    Stmt prune(db_, "DELETE FROM changes WHERE seq <= ?");
    if (prune.ok()) {
        // seq is the table's rowid, so the last insert gives the newest number. After change 5000
        // the rows up to 904 go and 905 to 5000 stay, which is 4096. A reader further behind than
        // that no longer sees the oldest changes.
        prune.Int(1, sqlite3_last_insert_rowid(db_) - kChangesKept);
        prune.Step();
    }
    return S_OK;
}

// Replaces the whole list: old rows are deleted and the new ones numbered from 0 in list order,
// which the load query sorts by. For a new message the delete finds nothing. Needs the caller's
// transaction, or a failure midway would leave a partial list.
HRESULT MessageStore::WriteRecipients(int64_t id, const std::vector<Recipient>& recipients)
{
    {
        Stmt d(db_, "DELETE FROM recipients WHERE message = ?");
        if (!d.ok()) return Fail(sqlite3_errcode(db_));
        d.Int(1, id);
        if (d.Step() != SQLITE_DONE) return Fail(sqlite3_errcode(db_));
    }
    int row = 0;
    for (const Recipient& r : recipients) {
        Stmt ins(db_, "INSERT INTO recipients(message, row, type, name, address) VALUES(?, ?, ?, ?, ?)");
        if (!ins.ok()) return Fail(sqlite3_errcode(db_));
        ins.Int(1, id);
        ins.Int(2, row++);
        ins.Int(3, r.type);
        ins.Text(4, r.name);
        ins.Text(5, r.address);
        if (ins.Step() != SQLITE_DONE) return Fail(sqlite3_errcode(db_));
    }
    return S_OK;
}

namespace {

// Checked before any lock is taken, so a message with an unknown store, a text that is too long or
// too many recipients costs no wait and leaves no trace.
bool Storable(const Message& m)
{
    if (m.store != kSmsStore && m.store != kMailStore) return false;
    if (!IsStorableText(m.subject, kMaxTextChars) || !IsStorableText(m.body, kMaxTextChars)) return false;
    if (!IsStorableText(m.sender_name, kMaxAddressChars) || !IsStorableText(m.sender_address, kMaxAddressChars))
        return false;
    if (!IsStorableText(m.message_class, kMaxAddressChars) || m.recipients.size() > kMaxRecipients) return false;
    for (const Recipient& r : m.recipients)
        if (!IsStorableText(r.name, kMaxAddressChars) || !IsStorableText(r.address, kMaxAddressChars)) return false;
    // The column is a signed 64-bit integer; a larger value would turn negative and sort before
    // the others.
    return m.delivery <= uint64_t(INT64_MAX);
}

}  // namespace

HRESULT MessageStore::Add(Message* m)
{
    if (!Storable(*m)) return E_INVALIDARG;
    // Declared outside the inner block on purpose of order: it is taken before mu_ and is still
    // held when Committed runs, after mu_ and the transaction have ended. The other writing
    // methods follow the same pattern.
    WriterLock writer(lock_path_);
    {
        std::lock_guard<std::recursive_mutex> lock(mu_);
        Transaction t(db_);
        if (t.rc() != SQLITE_OK) return Fail(t.rc());
        {
            Stmt ins(db_,
                     "INSERT INTO messages(store, folder, class, sender_name, sender_address, subject, body, delivery,"
                     " flags) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)");
            if (!ins.ok()) return Fail(sqlite3_errcode(db_));
            ins.Int(1, m->store);
            ins.Int(2, int(m->folder));
            ins.Text(3, m->message_class);
            ins.Text(4, m->sender_name);
            ins.Text(5, m->sender_address);
            ins.Text(6, m->subject);
            ins.Text(7, m->body);
            ins.Int(8, int64_t(m->delivery));
            ins.Int(9, m->flags);
            if (ins.Step() != SQLITE_DONE) return Fail(sqlite3_errcode(db_));
        }
        // Must be read before the recipients and the change record are inserted, since those
        // inserts replace the connection's last row id.
        int64_t id = sqlite3_last_insert_rowid(db_);
        HRESULT hr = WriteRecipients(id, m->recipients);
        if (SUCCEEDED(hr)) hr = Record(id, m->store, m->folder, ChangeKind::kCreated);
        if (FAILED(hr)) return hr;
        int rc = t.Commit();
        if (rc != SQLITE_OK) return Fail(rc);
        // Set only after the commit, so a failed Add leaves the caller's id as it was.
        m->id = id;
    }
    Committed();
    return S_OK;
}

// Store and folder select the row and are not themselves changed, so a message cannot be moved
// this way. Recipients are replaced along with the other fields.
HRESULT MessageStore::Update(const Message& m)
{
    if (!Storable(m)) return E_INVALIDARG;
    WriterLock writer(lock_path_);
    {
        std::lock_guard<std::recursive_mutex> lock(mu_);
        Transaction t(db_);
        if (t.rc() != SQLITE_OK) return Fail(t.rc());
        {
            Stmt up(db_,
                    "UPDATE messages SET class = ?, sender_name = ?, sender_address = ?, subject = ?, body = ?,"
                    " delivery = ?, flags = ? WHERE id = ? AND store = ? AND folder = ?");
            if (!up.ok()) return Fail(sqlite3_errcode(db_));
            up.Text(1, m.message_class);
            up.Text(2, m.sender_name);
            up.Text(3, m.sender_address);
            up.Text(4, m.subject);
            up.Text(5, m.body);
            up.Int(6, int64_t(m.delivery));
            up.Int(7, m.flags);
            up.Int(8, m.id);
            up.Int(9, m.store);
            up.Int(10, int(m.folder));
            if (up.Step() != SQLITE_DONE) return Fail(sqlite3_errcode(db_));
            // SQLite counts matched rows even if their values stay the same, so 0 means that no
            // message has this id in this store and folder.
            if (sqlite3_changes(db_) == 0) return MAPI_E_NOT_FOUND;
        }
        HRESULT hr = WriteRecipients(m.id, m.recipients);
        if (SUCCEEDED(hr)) hr = Record(m.id, m.store, m.folder, ChangeKind::kModified);
        if (FAILED(hr)) return hr;
        int rc = t.Commit();
        if (rc != SQLITE_OK) return Fail(rc);
    }
    Committed();
    return S_OK;
}

HRESULT MessageStore::SetFlags(int64_t id, uint32_t flags)
{
    WriterLock writer(lock_path_);
    {
        std::lock_guard<std::recursive_mutex> lock(mu_);
        Transaction t(db_);
        if (t.rc() != SQLITE_OK) return Fail(t.rc());
        int store = 0, folder = 0;
        {
            Stmt q(db_, "SELECT store, folder, flags FROM messages WHERE id = ?");
            if (!q.ok()) return Fail(sqlite3_errcode(db_));
            q.Int(1, id);
            int rc = q.Step();
            if (rc == SQLITE_DONE) return MAPI_E_NOT_FOUND;
            if (rc != SQLITE_ROW) return Fail(rc);
            store = int(q.ColInt(0));
            folder = int(q.ColInt(1));
            if (!IsFolder(folder)) return MAPI_E_NOT_FOUND;
            // Setting the flags a message already has ends here, with no change record and no
            // wake-up: marking a message read twice gives one notice.
            if (uint32_t(q.ColInt(2)) == flags) return S_OK;
        }
        {
            Stmt up(db_, "UPDATE messages SET flags = ? WHERE id = ?");
            if (!up.ok()) return Fail(sqlite3_errcode(db_));
            up.Int(1, flags);
            up.Int(2, id);
            if (up.Step() != SQLITE_DONE) return Fail(sqlite3_errcode(db_));
        }
        HRESULT hr = Record(id, store, Folder(folder), ChangeKind::kModified);
        if (FAILED(hr)) return hr;
        int rc = t.Commit();
        if (rc != SQLITE_OK) return Fail(rc);
    }
    Committed();
    return S_OK;
}

// Deletes what matches and passes over the rest, in one transaction. With ids 4, 9 and 4, where 9
// lies in another folder, the first 4 is deleted, 9 and the second 4 match nothing, and deleted is
// 1. On an error deleted stays 0.
HRESULT MessageStore::Delete(int store, Folder folder, const std::vector<int64_t>& ids, size_t* deleted)
{
    *deleted = 0;
    if (ids.empty()) return S_OK;
    WriterLock writer(lock_path_);
    {
        std::lock_guard<std::recursive_mutex> lock(mu_);
        Transaction t(db_);
        if (t.rc() != SQLITE_OK) return Fail(t.rc());
        size_t n = 0;
        for (int64_t id : ids) {
            {
                // The id, the store and the folder must all match: an id names one message only.
                Stmt d(db_, "DELETE FROM messages WHERE id = ? AND store = ? AND folder = ?");
                if (!d.ok()) return Fail(sqlite3_errcode(db_));
                d.Int(1, id);
                d.Int(2, store);
                d.Int(3, int(folder));
                if (d.Step() != SQLITE_DONE) return Fail(sqlite3_errcode(db_));
                // Skips the steps below, so the recipients of a message in another folder are kept
                // and no deletion is recorded for it.
                if (sqlite3_changes(db_) == 0) continue;
            }
            Stmt r(db_, "DELETE FROM recipients WHERE message = ?");
            if (!r.ok()) return Fail(sqlite3_errcode(db_));
            r.Int(1, id);
            if (r.Step() != SQLITE_DONE) return Fail(sqlite3_errcode(db_));
            HRESULT hr = Record(id, store, folder, ChangeKind::kDeleted);
            if (FAILED(hr)) return hr;
            ++n;
        }
        // With no match there is nothing to commit, and watchers are not woken.
        if (n == 0) return S_OK;
        int rc = t.Commit();
        if (rc != SQLITE_OK) return Fail(rc);
        *deleted = n;
    }
    Committed();
    return S_OK;
}

HRESULT MessageStore::Count(int store, Folder folder, ULONG* total, ULONG* unread)
{
    std::lock_guard<std::recursive_mutex> lock(mu_);
    // The lowest flag bit marks a read message, so the comparison gives 1 for each unread one:
    // flags 0, 1 and 4 add up to 2. The sum over no rows is null, which coalesce turns into 0.
    Stmt q(db_, "SELECT count(*), coalesce(sum((flags & 1) = 0), 0) FROM messages WHERE store = ? AND folder = ?");
    if (!q.ok()) return Fail(sqlite3_errcode(db_));
    q.Int(1, store);
    q.Int(2, int(folder));
    int rc = q.Step();
    if (rc != SQLITE_ROW) return Fail(rc);
    if (total) *total = ULONG(q.ColInt(0));
    if (unread) *unread = ULONG(q.ColInt(1));
    return S_OK;
}

// Call after the transaction has been committed and with the writer lock still held, so that the
// count includes the change and no other writer's count comes in between.
void MessageStore::Committed()
{
    ULONG unread = 0;
    // Only the received folder of the SMS store is published; a change elsewhere leads to the same
    // count.
    if (SUCCEEDED(Count(kSmsStore, Folder::kReceived, nullptr, &unread))) {
        DWORD published = 0;
        HRESULT have = RegistryGetDWORD(SN_MESSAGINGSMSUNREAD_ROOT, SN_MESSAGINGSMSUNREAD_PATH,
                                        SN_MESSAGINGSMSUNREAD_VALUE, &published);
        // An equal value is not written again, which spares programs that watch the registry a
        // needless notice.
        if (FAILED(have) || published != unread)
            RegistrySetDWORD(SN_MESSAGINGSMSUNREAD_ROOT, SN_MESSAGINGSMSUNREAD_PATH, SN_MESSAGINGSMSUNREAD_VALUE,
                             unread);
    }
    // Comes last, so a process woken by it finds both the committed rows and the new count. It is
    // done even if the count could not be read.
    plat::TouchWakeFile(notify_path_);
}

// Gives 0 for an empty log. As numbering starts at 1, passing that 0 to ChangesAfter leaves
// nothing out.
int64_t MessageStore::LastChange()
{
    std::lock_guard<std::recursive_mutex> lock(mu_);
    return plat::sqlite::NewestChange(db_, "SELECT coalesce(max(seq), 0) FROM changes");
}

HRESULT MessageStore::ChangesAfter(int64_t seq, std::vector<Change>* out)
{
    std::lock_guard<std::recursive_mutex> lock(mu_);
    out->clear();
    const int rc = plat::sqlite::ChangesAfter(
        db_, "SELECT seq, message, store, folder, kind FROM changes WHERE seq > ? ORDER BY seq", seq, [&](Stmt& q) {
            Change c;
            c.seq = q.ColInt(0);
            c.message = q.ColInt(1);
            c.store = int(q.ColInt(2));
            int folder = int(q.ColInt(3)), kind = int(q.ColInt(4));
            // The numbers are checked before they become enum values, and a row that fits neither
            // range is skipped without failing the rest. A fourth kind of change would need this
            // limit raised.
            if (!IsFolder(folder) || kind < 0 || kind > 2) return;
            c.folder = Folder(folder);
            c.kind = ChangeKind(kind);
            out->push_back(c);
        });
    return rc == SQLITE_DONE ? S_OK : Fail(rc);
}

// The entry point for a received text message. The sender must not be empty, though the text may
// be; both are checked before the store is opened.
HRESULT DeliverIncoming(const std::u16string& from, const std::u16string& text, int64_t* id)
{
    if (from.empty() || !IsStorableText(from, kMaxAddressChars) || !IsStorableText(text, kMaxTextChars))
        return E_INVALIDARG;
    HRESULT hr;
    auto store = MessageStore::Current(&hr);
    if (!store) return hr;
    Message m;
    m.store = kSmsStore;
    m.folder = Folder::kReceived;
    m.sender_name = from;
    // The sender's address also serves as the display name, as no other name is at hand here.
    m.sender_address = from;
    // The text is placed in the subject, so a client reads a received message there rather than in
    // the body.
    m.subject = text;
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    // Joins the two halves of the system time, a count of 100 ns steps since 1601 in UTC. A high
    // part of 1 and a low part of 5 give 4294967301. List sorts by this value.
    m.delivery = (uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    // No flags means unread, so the message is included in the count that Add publishes.
    m.flags = 0;
    hr = store->Add(&m);
    if (SUCCEEDED(hr) && id) *id = m.id;
    return hr;
}

}  // namespace plat::mapi
