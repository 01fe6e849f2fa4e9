// Message stores: their properties, entries and change notices (Advise).
#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include "mapi_internal.h"
#include "mapitags.h"
#include "mapix.h"
#include "plat/com_object.h"
#include "plat/wake_file.h"

namespace plat::mapi {

namespace {

// One Advise registration: a watcher of the device's wake-up file that reports the store's
// changes after the last one it reported, filtered by the registration's target and events.
class Connection {
public:
    // Takes its own reference on the sink, held until destruction, so the client may release its
    // pointer after Advise.
    Connection(std::shared_ptr<MessageStore> store, int store_id, EntryRef target, bool whole_store, ULONG mask,
               IMAPIAdviseSink* sink)
        : store_(std::move(store)), store_id_(store_id), target_(target), whole_store_(whole_store), mask_(mask),
          sink_(sink)
    {
        sink_->AddRef();
        // The starting point is taken before the watcher runs. A change committed between the two
        // has a higher number and is picked up by the next delivery.
        last_ = store_->LastChange();
    }
    ~Connection()
    {
        // The watcher goes first, since its callback uses both this object and the sink.
        watcher_.reset();
        sink_->Release();
    }
    bool Start(const std::string& notify_path)
    {
        watcher_ = plat::WakeFileWatcher::Start(notify_path, [this] { Deliver(); });
        return watcher_ != nullptr;
    }
    // Whether the caller runs on this connection's watcher thread (inside OnNotify).
    bool OnOwnThread() const { return std::this_thread::get_id() == thread_.load(); }
    // Only clears a flag. Deliver tests it before each change, so a call to OnNotify already under
    // way still finishes.
    void Stop() { active_ = false; }

private:
    // The change log is shared by both stores, so the store is compared first. A folder target
    // then matches changes to messages in that folder, and a message target matches by message id.
    bool Wanted(const Change& c) const
    {
        if (c.store != store_id_) return false;
        if (whole_store_) return true;
        if (target_.kind == EntryKind::kFolder) return c.folder == target_.folder;
        return c.message == target_.message;
    }
    void Deliver()
    {
        // Set before anything can call the sink, so that OnOwnThread gives the right answer when
        // OnNotify calls Unadvise.
        thread_ = std::this_thread::get_id();
        if (!active_) return;
        std::vector<Change> changes;
        // last_ is untouched on failure, so the next wake-up asks for the same changes again.
        if (FAILED(store_->ChangesAfter(last_, &changes))) return;
        const uint64_t uid = store_->uid();
        for (const Change& c : changes) {
            // Moves on before the filter and before the sink is called, so a change is neither
            // read nor reported twice. With last_ at 7, change 8 in the other store and a wanted
            // change 9, only 9 is reported and last_ ends at 9.
            last_ = c.seq;
            if (!active_) return;
            if (!Wanted(c)) continue;
            EntryRef message{EntryKind::kMessage, uid, c.store, c.folder, c.message};
            // The notifications point into id and parent rather than owning copies. Both must live
            // until OnNotify returns, and the pointers mean nothing after that.
            std::vector<uint8_t> id = EncodeEntryId(message);
            std::vector<uint8_t> parent = FolderEntryId(uid, c.store, c.folder);
            std::vector<NOTIFICATION> out;
            auto object = [&](ULONG event) {
                NOTIFICATION n{};
                n.ulEventType = event;
                n.info.obj.cbEntryID = ULONG(id.size());
                n.info.obj.lpEntryID = reinterpret_cast<LPENTRYID>(id.data());
                n.info.obj.ulObjType = MAPI_MESSAGE;
                n.info.obj.cbParentID = ULONG(parent.size());
                n.info.obj.lpParentID = reinterpret_cast<LPENTRYID>(parent.data());
                out.push_back(n);
            };
            if (c.kind == ChangeKind::kCreated) {
                // A message created in the received folder can yield two notifications in one
                // OnNotify call, new mail first and then object created, if the mask asks for
                // both.
                if ((mask_ & fnevNewMail) && c.folder == Folder::kReceived) {
                    NOTIFICATION n{};
                    n.ulEventType = fnevNewMail;
                    n.info.newmail.cbEntryID = ULONG(id.size());
                    n.info.newmail.lpEntryID = reinterpret_cast<LPENTRYID>(id.data());
                    n.info.newmail.cbParentID = ULONG(parent.size());
                    n.info.newmail.lpParentID = reinterpret_cast<LPENTRYID>(parent.data());
                    n.info.newmail.ulFlags = MAPI_UNICODE;
                    n.info.newmail.lpszMessageClass =
                        const_cast<LPWSTR>(c.store == kSmsStore ? u"IPM.SMStext" : u"IPM.Note");
                    out.push_back(n);
                }
                if (mask_ & fnevObjectCreated) object(fnevObjectCreated);
            } else if (c.kind == ChangeKind::kDeleted) {
                if (mask_ & fnevObjectDeleted) object(fnevObjectDeleted);
            } else if (mask_ & fnevObjectModified) {
                object(fnevObjectModified);
            }
            // Nothing is sent when the change passed the target filter but the mask does not ask
            // for its kind.
            if (!out.empty()) sink_->OnNotify(ULONG(out.size()), out.data());
        }
    }

    std::shared_ptr<MessageStore> store_;
    int store_id_;
    EntryRef target_;
    bool whole_store_;
    ULONG mask_;
    IMAPIAdviseSink* sink_;
    int64_t last_ = 0;
    // Atomic because the thread that ends the connection clears it while the watcher thread reads
    // it.
    std::atomic<bool> active_{true};
    std::atomic<std::thread::id> thread_{};
    std::unique_ptr<plat::WakeFileWatcher> watcher_;
};

// One store as seen by a client: a store id over the shared MessageStore, plus the Advise
// registrations made through this object. mu_ guards connections_ and next_connection_.
class StoreObject : public ReadOnlyProps<plat::Exposes<IMsgStore, IMAPIProp>> {
public:
    StoreObject(std::shared_ptr<MessageStore> store, int store_id) : store_(std::move(store)), store_id_(store_id) {}
    ~StoreObject() override
    {
        std::map<ULONG_PTR, std::unique_ptr<Connection>> all;
        {
            std::lock_guard<std::mutex> lock(mu_);
            all.swap(connections_);
        }
        for (auto& [id, c] : all) End(std::move(c));
    }

    STDMETHODIMP GetProps(LPSPropTagArray tags, ULONG flags, ULONG* count, LPSPropValue* out) override
    {
        const uint64_t uid = store_->uid();
        std::u16string name;
        for (const StoreName& s : kStores)
            if (s.id == store_id_) name = s.name;
        // The property list is built afresh on each call and PackProps picks the wanted tags from
        // it. The two outgoing tags name the same folder.
        PropList p = {Prop::Binary(PR_ENTRYID, StoreEntryId(uid, store_id_)),
                      Prop::Text(PR_DISPLAY_NAME, name),
                      Prop::Long(PR_OBJECT_TYPE, MAPI_STORE),
                      Prop::Binary(PR_CE_IPM_INBOX_ENTRYID, FolderEntryId(uid, store_id_, Folder::kReceived)),
                      Prop::Binary(PR_CE_IPM_OUTGOING_ENTRYID, FolderEntryId(uid, store_id_, Folder::kOutgoing)),
                      Prop::Binary(PR_IPM_OUTBOX_ENTRYID, FolderEntryId(uid, store_id_, Folder::kOutgoing)),
                      Prop::Binary(PR_IPM_SENTMAIL_ENTRYID, FolderEntryId(uid, store_id_, Folder::kSent))};
        return PackProps(p, tags, count, out);
    }
    STDMETHODIMP Advise(ULONG cb, LPENTRYID eid, ULONG mask, LPMAPIADVISESINK sink, ULONG_PTR* connection) override
    {
        if (!sink || !connection || mask == 0) return MAPI_E_INVALID_PARAMETER;
        EntryRef target;
        // A null entry id and the id of the store itself both mean the whole store; target then
        // plays no part in the filter.
        bool whole = !eid;
        if (eid) {
            if (!DecodeEntryId(cb, eid, &target) || target.store != store_id_) return MAPI_E_INVALID_ENTRYID;
            if (target.uid != store_->uid()) return MAPI_E_NOT_FOUND;
            whole = target.kind == EntryKind::kStore;
        }
        auto c = std::make_unique<Connection>(store_, store_id_, target, whole, mask, sink);
        // Derives the wake-up file from the database path, "/data/sms.vol" giving
        // "/data/run/sms.notify" and a bare "sms.vol" giving "./run/sms.notify". It must stay the
        // same path as MessageStore::Open builds, or commits would wake nobody.
        size_t slash = store_->path().rfind('/');
        std::string dir = slash == std::string::npos ? "." : store_->path().substr(0, slash);
        // On failure the connection is destroyed on return, which also drops its reference on the
        // sink.
        if (!c->Start(dir + "/run/sms.notify")) return MAPI_E_NOT_ENOUGH_RESOURCES;
        std::lock_guard<std::mutex> lock(mu_);
        // Numbers count up from 1 instead of taking over those of ended connections.
        ULONG_PTR id = ++next_connection_;
        connections_[id] = std::move(c);
        *connection = id;
        return S_OK;
    }
    STDMETHODIMP Unadvise(ULONG_PTR connection) override
    {
        std::unique_ptr<Connection> c;
        {
            std::lock_guard<std::mutex> lock(mu_);
            auto it = connections_.find(connection);
            if (it == connections_.end()) return MAPI_E_NOT_FOUND;
            // Taken out of the map under the lock but ended after it is released. Ending may wait
            // for the watcher thread, and that thread may itself be waiting for mu_ inside an
            // Advise or Unadvise made from OnNotify.
            c = std::move(it->second);
            connections_.erase(it);
        }
        End(std::move(c));
        return S_OK;
    }
    STDMETHODIMP OpenEntry(ULONG cb, LPENTRYID eid, LPCIID iface, ULONG flags, ULONG* type, LPUNKNOWN* out) override
    {
        return OpenEntryOf(store_, store_id_, cb, eid, iface, flags, type, out);
    }

private:
    // A connection ended from inside its own OnNotify cannot wait for its thread: it stops
    // reporting at once and is freed by a helper thread.
    static void End(std::unique_ptr<Connection> c)
    {
        // Comes first, so that a delivery in progress stops at its next change instead of working
        // through the rest while the caller waits.
        c->Stop();
        if (c->OnOwnThread())
            std::thread([c = std::move(c)]() mutable { c.reset(); }).detach();
        else
            c.reset();
    }

    std::shared_ptr<MessageStore> store_;
    int store_id_;
    std::mutex mu_;
    std::map<ULONG_PTR, std::unique_ptr<Connection>> connections_;
    ULONG_PTR next_connection_ = 0;
};

}  // namespace

IMsgStore* NewMsgStore(std::shared_ptr<MessageStore> store, int store_id)
{
    return new (std::nothrow) StoreObject(std::move(store), store_id);
}

}  // namespace plat::mapi
