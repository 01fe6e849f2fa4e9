// Start-up, logon and sessions: the stores table and opening a store.
#include <atomic>
#include <mutex>

#include "mapi_internal.h"
#include "mapitags.h"
#include "mapix.h"
#include "plat/com_object.h"

namespace plat::mapi {

namespace {

std::atomic<int> g_initialized{0};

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
        if (ref.uid != store_->uid()) return MAPI_E_NOT_FOUND;
        *out = NewMsgStore(store_, ref.store);
        return *out ? S_OK : MAPI_E_NOT_ENOUGH_MEMORY;
    }
    STDMETHODIMP Logoff(ULONG_PTR ui, ULONG flags, ULONG reserved) override { return S_OK; }

private:
    std::shared_ptr<MessageStore> store_;
};

}  // namespace

}  // namespace plat::mapi

HRESULT MAPIInitialize(LPVOID lpMapiInit)
{
    ++plat::mapi::g_initialized;
    return S_OK;
}

void MAPIUninitialize()
{
    int n = plat::mapi::g_initialized.load();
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
    if (!store) return hr == MAPI_E_CORRUPT_STORE ? hr : MAPI_E_LOGON_FAILED;
    *lppSession = new (std::nothrow) plat::mapi::Session(std::move(store));
    return *lppSession ? S_OK : MAPI_E_NOT_ENOUGH_MEMORY;
}
