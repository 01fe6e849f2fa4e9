// Folders: their properties, contents tables, new messages and deletions by entry id.
#include "mapi_internal.h"
#include "mapitags.h"
#include "mapix.h"
#include "plat/com_object.h"

namespace plat::mapi {

namespace {

// The messages of a folder, by delivery time, from a snapshot of their ids; each row is read
// when it is asked for.
class Contents : public RowSource {
public:
    // The table shares ownership of the store, so it stays usable after the folder object that
    // made it is released.
    Contents(std::shared_ptr<MessageStore> store, int store_id, Folder folder)
        : store_(std::move(store)), store_id_(store_id), folder_(folder)
    {
    }
    // This is where a direction recorded by Sort takes effect: the ids are listed anew in that
    // order.
    HRESULT Refresh() override { return store_->List(store_id_, folder_, descending_, &ids_); }
    size_t Count() const override { return ids_.size(); }
    HRESULT Row(size_t index, PropList* out) override
    {
        if (index >= ids_.size()) return MAPI_E_NOT_FOUND;
        Message m;
        // Only the id comes from the snapshot. The message is loaded at each call, so a row shows
        // its present subject and flags, and a message that can no longer be loaded gives the
        // store's error.
        HRESULT hr = store_->Load(ids_[index], &m);
        if (FAILED(hr)) return hr;
        // Moved elsewhere since the snapshot: no longer a row of this folder.
        if (m.store != store_id_ || m.folder != folder_) return MAPI_E_NOT_FOUND;
        *out = MessageProps(m, store_->uid());
        return S_OK;
    }
    HRESULT Sort(ULONG tag, bool descending) override
    {
        // Delivery time is the one key the store's listing is asked to order by. Comparing ids
        // ignores the type half of the tag. Only the direction is noted here; ids_ keeps its old
        // order until the next Refresh.
        if (PROP_ID(tag) != PROP_ID(PR_MESSAGE_DELIVERY_TIME)) return MAPI_E_NO_SUPPORT;
        descending_ = descending;
        return S_OK;
    }

private:
    std::shared_ptr<MessageStore> store_;
    int store_id_;
    Folder folder_;
    bool descending_ = false;
    // Fixed between refreshes, so an index keeps naming the same message while others arrive or
    // leave.
    std::vector<int64_t> ids_;
};

// Holds no folder contents, only the shared store and the pair that names the folder. Every count,
// listing or deletion goes to the store, so two objects for one folder cannot disagree through
// stale copies.
class FolderObject : public ReadOnlyProps<plat::Exposes<IMAPIFolder, IMAPIContainer, IMAPIProp>> {
public:
    FolderObject(std::shared_ptr<MessageStore> store, int store_id, Folder folder)
        : store_(std::move(store)), store_id_(store_id), folder_(folder)
    {
    }

    STDMETHODIMP GetProps(LPSPropTagArray tags, ULONG flags, ULONG* count, LPSPropValue* out) override
    {
        ULONG total = 0, unread = 0;
        // Counted at each call, before any property is built; a failure here returns without
        // packing anything.
        HRESULT hr = store_->Count(store_id_, folder_, &total, &unread);
        if (FAILED(hr)) return hr;
        PropList p = {Prop::Binary(PR_ENTRYID, FolderEntryId(store_->uid(), store_id_, folder_)),
                      Prop::Binary(PR_PARENT_ENTRYID, StoreEntryId(store_->uid(), store_id_)),
                      Prop::Long(PR_OBJECT_TYPE, MAPI_FOLDER),
                      Prop::Text(PR_DISPLAY_NAME, FolderName(folder_)),
                      Prop::Long(PR_CONTENT_COUNT, LONG(total)),
                      Prop::Long(PR_CONTENT_UNREAD, LONG(unread))};
        return PackProps(p, tags, count, out);
    }
    STDMETHODIMP GetContentsTable(ULONG flags, LPMAPITABLE* out) override
    {
        if (!out) return MAPI_E_INVALID_PARAMETER;
        *out = NewTable(
            std::make_unique<Contents>(store_, store_id_, folder_),
            {PR_ENTRYID, PR_MESSAGE_CLASS, PR_SENDER_NAME, PR_SUBJECT, PR_MESSAGE_DELIVERY_TIME, PR_MESSAGE_FLAGS});
        return *out ? S_OK : MAPI_E_NOT_ENOUGH_MEMORY;
    }
    STDMETHODIMP OpenEntry(ULONG cb, LPENTRYID eid, LPCIID iface, ULONG flags, ULONG* type, LPUNKNOWN* out) override
    {
        return OpenEntryOf(store_, store_id_, cb, eid, iface, flags, type, out);
    }
    // Nothing reaches the store here. The message exists only in the returned object until its
    // SaveChanges or SubmitMessage adds it.
    STDMETHODIMP CreateMessage(LPCIID iface, ULONG flags, IMessage** out) override
    {
        if (!out) return MAPI_E_INVALID_PARAMETER;
        Message m;
        m.store = store_id_;
        m.folder = folder_;
        m.message_class = store_id_ == kSmsStore ? u"IPM.SMStext" : u"IPM.Note";
        // A message made in the received folder starts with no flags, so it counts as unread. In
        // any other folder it starts as the user's own: read, from the user and not yet sent.
        m.flags = folder_ == Folder::kReceived ? 0 : ULONG(MSGFLAG_READ | MSGFLAG_FROMME | MSGFLAG_UNSENT);
        *out = NewMessage(store_, std::move(m), true, true);
        return *out ? S_OK : MAPI_E_NOT_ENOUGH_MEMORY;
    }
    STDMETHODIMP DeleteMessages(LPENTRYLIST list, ULONG_PTR ui, LPVOID progress, ULONG flags) override
    {
        // An empty list may come without an array; a null array is refused only when the count
        // says there are entries.
        if (!list || (list->cValues && !list->lpbin)) return MAPI_E_INVALID_PARAMETER;
        std::vector<int64_t> ids;
        for (ULONG i = 0; i < list->cValues; ++i) {
            EntryRef ref;
            // Only an id of a message of this very folder of this store file names something here.
            if (DecodeEntryId(list->lpbin[i].cb, list->lpbin[i].lpb, &ref) && ref.kind == EntryKind::kMessage &&
                ref.uid == store_->uid() && ref.store == store_id_ && ref.folder == folder_)
                ids.push_back(ref.message);
        }
        size_t deleted = 0;
        HRESULT hr = store_->Delete(store_id_, folder_, ids, &deleted);
        if (FAILED(hr)) return hr;
        // Ids skipped above still count as asked for. With three ids, one of them from another
        // folder, at most two are deleted, and 2 against 3 gives the partial-completion warning
        // rather than an error.
        return deleted == list->cValues ? S_OK : MAPI_W_PARTIAL_COMPLETION;
    }

private:
    std::shared_ptr<MessageStore> store_;
    int store_id_;
    Folder folder_;
};

}  // namespace

IMAPIFolder* NewFolder(std::shared_ptr<MessageStore> store, int store_id, Folder folder)
{
    // The non-throwing new gives null when memory runs out, which OpenEntryOf turns into
    // MAPI_E_NOT_ENOUGH_MEMORY.
    return new (std::nothrow) FolderObject(std::move(store), store_id, folder);
}

HRESULT OpenEntryOf(const std::shared_ptr<MessageStore>& store, int store_id, ULONG cb, LPENTRYID eid, LPCIID iface,
                    ULONG flags, ULONG* type, LPUNKNOWN* out)
{
    if (!out) return MAPI_E_INVALID_PARAMETER;
    *out = nullptr;
    EntryRef ref;
    // A store's own id is refused as well: this opens only what lies inside a store. The store id
    // must match too, so an SMS folder cannot be opened through the mail store.
    if (!eid || !DecodeEntryId(cb, eid, &ref) || ref.store != store_id || ref.kind == EntryKind::kStore)
        return MAPI_E_INVALID_ENTRYID;
    // An id of another store file (one that was replaced) names nothing here.
    if (ref.uid != store->uid()) return MAPI_E_NOT_FOUND;
    IUnknown* object = nullptr;
    ULONG object_type;
    if (ref.kind == EntryKind::kFolder) {
        object = NewFolder(store, store_id, ref.folder);
        object_type = MAPI_FOLDER;
    } else {
        Message m;
        HRESULT hr = store->Load(ref.message, &m);
        if (FAILED(hr)) return hr;
        // A message's entry id includes the folder it was in when the id was made. Once the
        // message has moved, the old id no longer opens it, and the caller needs a fresh one.
        if (m.store != ref.store || m.folder != ref.folder) return MAPI_E_NOT_FOUND;
        // Without one of these two flags the message opens read-only, and its SetProps,
        // ModifyRecipients, SaveChanges and SubmitMessage answer MAPI_E_NO_ACCESS.
        object = NewMessage(store, std::move(m), false, (flags & (MAPI_MODIFY | MAPI_BEST_ACCESS)) != 0);
        object_type = MAPI_MESSAGE;
    }
    if (!object) return MAPI_E_NOT_ENOUGH_MEMORY;
    if (iface) {
        void* asked = nullptr;
        // A successful QueryInterface takes a reference of its own, so the one from creation is
        // dropped either way. On failure that was the last one, and the new object goes with it.
        HRESULT hr = object->QueryInterface(*iface, &asked);
        object->Release();
        if (FAILED(hr)) return hr;
        object = static_cast<IUnknown*>(asked);
    }
    // The type is written only on success, so after an error the caller's variable is unchanged.
    if (type) *type = object_type;
    *out = object;
    return S_OK;
}

}  // namespace plat::mapi
