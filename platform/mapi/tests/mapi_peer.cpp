// A second process for the message-store tests, on the device that DORVANE_DEVICE names:
//   mapi_peer deliver FROM TEXT   the network delivers a text message; prints its id
//   mapi_peer read ID             marks a received message read through the library, as a
//                                 program does (OpenEntry with MAPI_MODIFY, then SetProps)
#include <cstdio>
#include <cstdlib>
#include <string>

#include "mapi_internal.h"
#include "mapitags.h"
#include "mapiutil.h"
#include "plat/text.h"

namespace {

int Read(int64_t id)
{
    using namespace plat::mapi;
    if (FAILED(MAPIInitialize(nullptr))) return 1;
    IMAPISession* session = nullptr;
    HRESULT hr = MAPILogonEx(0, nullptr, nullptr, 0, &session);
    if (SUCCEEDED(hr)) {
        auto store = MessageStore::Current();
        std::vector<uint8_t> store_id = StoreEntryId(store->uid(), kSmsStore);
        IMsgStore* mdb = nullptr;
        hr = session->OpenMsgStore(0, ULONG(store_id.size()), reinterpret_cast<LPENTRYID>(store_id.data()), nullptr, 0,
                                   &mdb);
        if (SUCCEEDED(hr)) {
            Message m;
            m.id = id;
            m.store = kSmsStore;
            m.folder = Folder::kReceived;
            std::vector<uint8_t> eid = MessageEntryId(store->uid(), m);
            ULONG type = 0;
            IUnknown* unk = nullptr;
            hr = mdb->OpenEntry(ULONG(eid.size()), reinterpret_cast<LPENTRYID>(eid.data()), nullptr, MAPI_MODIFY, &type,
                                &unk);
            if (SUCCEEDED(hr)) {
                auto* msg = static_cast<IMessage*>(unk);
                SPropValue v{};
                v.ulPropTag = PR_MESSAGE_FLAGS;
                v.Value.l = MSGFLAG_READ;
                hr = msg->SetProps(1, &v, nullptr);
                msg->Release();
            }
            mdb->Release();
        }
        session->Logoff(0, 0, 0);
        session->Release();
    }
    MAPIUninitialize();
    return FAILED(hr) ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::string(argv[1]) == "deliver") {
        int64_t id = 0;
        HRESULT hr = plat::mapi::DeliverIncoming(plat::Utf8ToWide(argv[2]), plat::Utf8ToWide(argv[3]), &id);
        if (FAILED(hr)) return 1;
        std::printf("%lld\n", static_cast<long long>(id));
        return 0;
    }
    if (argc == 3 && std::string(argv[1]) == "read") return Read(std::strtoll(argv[2], nullptr, 10));
    return 2;
}
