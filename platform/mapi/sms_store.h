// The device's message stores: sms.vol beside the contacts store, a SQLite database with the
// stores "SMS" and "ActiveSync", each with its received, outgoing and sent folders. Every
// writer, in any process, records its changes in the database, publishes the unread count of
// the SMS store's received folder (HKCU "System\State\Messages\SMS\Unread" "Count") and then
// touches run/sms.notify, which wakes the Advise listeners of every process.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "windef.h"

struct sqlite3;
struct sqlite3_stmt;

namespace plat::mapi {

// Store ids; the order of the stores table.
constexpr int kSmsStore = 1;
constexpr int kMailStore = 2;
struct StoreName {
    int id;
    const char16_t* name;
};
extern const StoreName kStores[2];
// The store id of a name ("SMS", "ActiveSync"; exact), 0 when there is none.
int StoreIdOf(const std::u16string& name);

enum class Folder : int {
    kReceived = 1,
    kOutgoing = 2,
    kSent = 3
};
bool IsFolder(int value);
const char16_t* FolderName(Folder f);

// Longest text a message may hold (the longest concatenated SMS), and longest address.
constexpr size_t kMaxTextChars = 40000;
constexpr size_t kMaxAddressChars = 256;
constexpr size_t kMaxRecipients = 100;

struct Recipient {
    int32_t type = 1;  // MAPI_TO
    std::u16string name;
    std::u16string address;
};

struct Message {
    int64_t id = 0;  // 0 until stored
    int store = kSmsStore;
    Folder folder = Folder::kReceived;
    std::u16string message_class = u"IPM.SMStext";
    std::u16string sender_name;
    std::u16string sender_address;
    std::u16string subject;
    std::u16string body;
    uint64_t delivery = 0;  // FILETIME, UTC
    uint32_t flags = 0;     // MSGFLAG_*
    std::vector<Recipient> recipients;
};

enum class ChangeKind : int {
    kCreated = 0,
    kDeleted = 1,
    kModified = 2
};
struct Change {
    int64_t seq = 0;
    int64_t message = 0;
    int store = 0;
    Folder folder = Folder::kReceived;
    ChangeKind kind = ChangeKind::kModified;
};

// Whether a text may be stored as a message's text or address: bounded, no NUL.
bool IsStorableText(const std::u16string& s, size_t max_chars);

// One connection to sms.vol, shared by the process. Errors are HRESULTs; a damaged file gives
// MAPI_E_CORRUPT_STORE and is never changed.
class MessageStore {
public:
    // The store of the current device, reopened after plat::SetDeviceDir.
    static std::shared_ptr<MessageStore> Current(HRESULT* hr = nullptr);
    static std::shared_ptr<MessageStore> Open(const std::string& path, HRESULT* hr);
    ~MessageStore();

    const std::string& path() const { return path_; }
    // Random at creation: entry ids of another store file never name a message here.
    uint64_t uid() const { return uid_; }

    // Message ids of a folder, by delivery time (newest first when `newest_first`), ties by id.
    HRESULT List(int store, Folder folder, bool newest_first, std::vector<int64_t>* ids);
    // MAPI_E_NOT_FOUND when there is no such message.
    HRESULT Load(int64_t id, Message* out);
    // Stores a new message (m->id 0) and gives it its id.
    HRESULT Add(Message* m);
    // Rewrites the stored fields of a message, recipients included.
    HRESULT Update(const Message& m);
    HRESULT SetFlags(int64_t id, uint32_t flags);
    // Deletes those of `ids` that are messages of that store and folder; *deleted counts them.
    HRESULT Delete(int store, Folder folder, const std::vector<int64_t>& ids, size_t* deleted);
    HRESULT Count(int store, Folder folder, ULONG* total, ULONG* unread);

    int64_t LastChange();
    HRESULT ChangesAfter(int64_t seq, std::vector<Change>* out);

private:
    MessageStore() = default;
    HRESULT Init();
    HRESULT Record(int64_t message, int store, Folder folder, ChangeKind kind);
    HRESULT WriteRecipients(int64_t id, const std::vector<Recipient>& recipients);
    // After a commit: the unread count published and the listeners woken.
    void Committed();
    HRESULT Fail(int rc);

    std::string path_;
    std::string lock_path_;
    std::string notify_path_;
    uint64_t uid_ = 0;
    sqlite3* db_ = nullptr;
    std::recursive_mutex mu_;
    sqlite3_stmt* load_stmt_ = nullptr;
    sqlite3_stmt* recipients_stmt_ = nullptr;
};

// The network delivers a text message to the SMS store's received folder, unread, at the
// device's current time. E_INVALIDARG for an empty or unusable sender or a text that is too long.
HRESULT DeliverIncoming(const std::u16string& from, const std::u16string& text, int64_t* id);

}  // namespace plat::mapi
