// Start-up, logon and sessions: the stores table and opening a store.
#include <atomic>
#include <mutex>

#include "mapi_internal.h"
#include "mapitags.h"
#include "mapiutil.h"
#include "mapix.h"
#include "plat/com_object.h"

namespace plat::mapi {

namespace {

// Counts MAPIInitialize calls not yet matched by MAPIUninitialize. MAPILogonEx refuses to log on
// while it is 0.
std::atomic<int> g_initialized{0};

// A session holds one shared MessageStore. The stores it lists and opens are views of that same
// object, told apart by their store id alone, so opening one makes a new COM object but no new
// database connection.
class Session : public plat::ComObject<IMAPISession> {
public:
    explicit Session(std::shared_ptr<MessageStore> store) : store_(std::move(store)) {}

    STDMETHODIMP GetMsgStoresTable(ULONG flags, LPMAPITABLE* out) override
    {
        if (!out) return MAPI_E_INVALID_PARAMETER;
        std::vector<PropList> rows;
        for (const StoreName& s : kStores)
            rows.push_back({Prop::Text(PR_DISPLAY_NAME, s.name),
                            Prop::Binary(PR_ENTRYID, StoreEntryId(store_->uid(), s.id)),
                            Prop::Long(PR_OBJECT_TYPE, MAPI_STORE)});
        *out = NewTable(FixedRows(std::move(rows)), {PR_DISPLAY_NAME, PR_ENTRYID, PR_OBJECT_TYPE});
        return *out ? S_OK : MAPI_E_NOT_ENOUGH_MEMORY;
    }
    STDMETHODIMP OpenMsgStore(ULONG_PTR ui, ULONG cb, LPENTRYID eid, LPCIID iface, ULONG flags, LPMDB* out) override
    {
        if (!out) return MAPI_E_INVALID_PARAMETER;
        *out = nullptr;
        EntryRef ref;
        if (!DecodeEntryId(cb, eid, &ref) || ref.kind != EntryKind::kStore) return MAPI_E_INVALID_ENTRYID;
        // An entry id carries the uid of the store file it was made from. An id from a different
        // file decodes well but names nothing here, hence a different error from a malformed one.
        if (ref.uid != store_->uid()) return MAPI_E_NOT_FOUND;
        *out = NewMsgStore(store_, ref.store);
        return *out ? S_OK : MAPI_E_NOT_ENOUGH_MEMORY;
    }
    STDMETHODIMP Logoff(ULONG_PTR ui, ULONG flags, ULONG reserved) override { return S_OK; }

private:
    std::shared_ptr<MessageStore> store_;
};

}  // namespace

// Walks the stores table until a row's name matches exactly, then opens that row's entry id. The
// caller owns the returned reference; null covers both a failure and an unknown name.
IMsgStore* OpenStoreNamed(IMAPISession* session, const std::u16string& name, ULONG flags)
{
    if (!session) return nullptr;
    IMAPITable* stores = nullptr;
    if (FAILED(session->GetMsgStoresTable(0, &stores))) return nullptr;
    // This order fixes what the loop reads: p[0] is the name and p[1] the entry id.
    SizedSPropTagArray(2, columns) = {2, {PR_DISPLAY_NAME, PR_ENTRYID}};
    IMsgStore* found = nullptr;
    if (SUCCEEDED(stores->SetColumns(reinterpret_cast<LPSPropTagArray>(&columns), 0))) {
        // Reads one row per turn. An empty row set marks the end of the table; a matching row that
        // fails to open leaves found null, so the search goes on.
        while (!found) {
            LPSRowSet rows = nullptr;
            if (FAILED(stores->QueryRows(1, 0, &rows)) || rows->cRows == 0) {
                FreeProws(rows);
                break;
            }
            const SPropValue* p = rows->aRow[0].lpProps;
            // The tags are compared before the values are read, because MAPI returns a column it
            // cannot supply under an error tag, whose value is no string or binary.
            if (p[0].ulPropTag == PR_DISPLAY_NAME && name == p[0].Value.lpszW && p[1].ulPropTag == PR_ENTRYID)
                session->OpenMsgStore(0, p[1].Value.bin.cb, reinterpret_cast<LPENTRYID>(p[1].Value.bin.lpb), nullptr,
                                      flags, &found);
            FreeProws(rows);
        }
    }
    stores->Release();
    return found;
}

IMAPIFolder* OpenFolderOf(IMsgStore* store, ULONG folder_tag, ULONG flags)
{
    if (!store) return nullptr;
    SizedSPropTagArray(1, tags) = {1, {folder_tag}};
    ULONG n = 0;
    LPSPropValue v = nullptr;
    IUnknown* unk = nullptr;
    // Tests for S_OK itself: MAPI_W_ERRORS_RETURNED also counts as success, yet means that the
    // property holds an error code instead of an entry id.
    if (store->GetProps(reinterpret_cast<LPSPropTagArray>(&tags), MAPI_UNICODE, &n, &v) == S_OK && n == 1) {
        ULONG type = 0;
        if (FAILED(store->OpenEntry(v[0].Value.bin.cb, reinterpret_cast<LPENTRYID>(v[0].Value.bin.lpb), nullptr, flags,
                                    &type, &unk)) ||
            type != MAPI_FOLDER) {
            // An object of another type is given back here, so the cast at the end sees only a
            // folder or null.
            if (unk) unk->Release();
            unk = nullptr;
        }
    }
    MAPIFreeBuffer(v);
    return static_cast<IMAPIFolder*>(unk);
}

}  // namespace plat::mapi

HRESULT MAPIInitialize(LPVOID lpMapiInit)
{
    ++plat::mapi::g_initialized;
    return S_OK;
}

void MAPIUninitialize()
{
    int n = plat::mapi::g_initialized.load();
    // Never goes below 0. If two threads both read 1, one changes it to 0; the other's exchange
    // fails, reloads 0 into n and ends the loop.
    while (n > 0 && !plat::mapi::g_initialized.compare_exchange_weak(n, n - 1)) {}
}

HRESULT MAPILogonEx(ULONG_PTR ulUIParam, LPTSTR lpszProfileName, LPTSTR lpszPassword, FLAGS flFlags,
                    LPMAPISESSION* lppSession)
{
    if (!lppSession) return MAPI_E_INVALID_PARAMETER;
    *lppSession = nullptr;
    if (plat::mapi::g_initialized.load() <= 0) return MAPI_E_NOT_INITIALIZED;
    HRESULT hr = S_OK;
    auto store = plat::mapi::MessageStore::Current(&hr);
    // Damage to the store file is reported as such; other causes are folded into a general logon
    // failure.
    if (!store) return hr == MAPI_E_CORRUPT_STORE ? hr : MAPI_E_LOGON_FAILED;
    *lppSession = new (std::nothrow) plat::mapi::Session(std::move(store));
    return *lppSession ? S_OK : MAPI_E_NOT_ENOUGH_MEMORY;
}
