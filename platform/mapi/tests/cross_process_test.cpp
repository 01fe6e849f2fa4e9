// Changes made to the message store by another process reach this one: the change notices of
// Advise and the unread count in the phone state.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "mapi_internal.h"
#include "mapitags.h"
#include "mapiutil.h"
#include "plat/com_object.h"
#include "plat/device.h"
#include "program_scenario.h"
#include "run_program.h"
#include "temp_device.h"
#include "snapi.h"
#include "windows.h"

using plat::testing::WaitFor;

namespace {

// Runs a peer program as a second process and checks that its changes to the message store become
// visible here in two ways: notices at an Advise sink and the unread count in the registry. Sink
// copies the notices into a locked list, which the test polls with WaitFor while they come in. The
// order of steps matters: the sink is registered before the peer delivers, the id the peer prints
// is handed back to it for the read mark, and Unadvise precedes the last delivery. The list is
// never cleared, so positions 0, 1 and 2 are one running history.
struct Seen {
    ULONG event;
    std::vector<uint8_t> eid;
};

class Sink : public plat::ComObject<IMAPIAdviseSink> {
public:
    STDMETHODIMP_(ULONG) OnNotify(ULONG n, LPNOTIFICATION list) override
    {
        std::lock_guard<std::mutex> lock(mu);
        for (ULONG i = 0; i < n; ++i) {
            const NOTIFICATION& x = list[i];
            // New mail fills info.newmail and the object events fill info.obj, so the id and its
            // length must come from the same union member.
            const auto* id = reinterpret_cast<const uint8_t*>(x.ulEventType == fnevNewMail ? x.info.newmail.lpEntryID
                                                                                           : x.info.obj.lpEntryID);
            ULONG cb = x.ulEventType == fnevNewMail ? x.info.newmail.cbEntryID : x.info.obj.cbEntryID;
            // The bytes are copied because the list belongs to the caller, and the test opens a
            // message by this id after the call has returned.
            seen.push_back({x.ulEventType, std::vector<uint8_t>(id, id + cb)});
        }
        return 0;
    }
    std::vector<Seen> Events()
    {
        // Returns a copy made under the lock, so a caller can index it while OnNotify goes on
        // adding.
        std::lock_guard<std::mutex> lock(mu);
        return seen;
    }
    std::mutex mu;
    std::vector<Seen> seen;
};

DWORD UnreadCount()
{
    DWORD v = 0;
    RegistryGetDWORD(SN_MESSAGINGSMSUNREAD_ROOT, SN_MESSAGINGSMSUNREAD_PATH, SN_MESSAGINGSMSUNREAD_VALUE, &v);
    return v;
}

std::string Peer(const std::vector<std::string>& args)
{
    std::vector<std::string> argv = {MAPI_TEST_PEER};
    argv.insert(argv.end(), args.begin(), args.end());
    auto r = plat::testing::RunProgram(argv, false);
    // A non-zero exit fails the test and shows the peer's output, but the output is still returned
    // and the test goes on.
    EXPECT_EQ(0, r.code) << r.out;
    return r.out;
}

TEST(MapiCrossProcess, AnotherProcesssArrivalsAndReadMarksAreNoticedHere)
{
    plat::testing::TempDevice device;
    ASSERT_EQ(S_OK, MAPIInitialize(nullptr));
    IMAPISession* session = nullptr;
    ASSERT_EQ(S_OK, MAPILogonEx(0, nullptr, nullptr, 0, &session));
    auto store = plat::mapi::MessageStore::Current();
    std::vector<uint8_t> store_id = plat::mapi::StoreEntryId(store->uid(), plat::mapi::kSmsStore);
    IMsgStore* mdb = nullptr;
    ASSERT_EQ(S_OK, session->OpenMsgStore(0, ULONG(store_id.size()), reinterpret_cast<LPENTRYID>(store_id.data()),
                                          nullptr, 0, &mdb));
    std::vector<uint8_t> inbox =
        plat::mapi::FolderEntryId(store->uid(), plat::mapi::kSmsStore, plat::mapi::Folder::kReceived);
    auto* sink = new Sink;
    ULONG_PTR connection = 0;
    ASSERT_EQ(S_OK,
              mdb->Advise(ULONG(inbox.size()), reinterpret_cast<LPENTRYID>(inbox.data()),
                          fnevNewMail | fnevObjectCreated | fnevObjectModified | fnevObjectDeleted, sink, &connection));

    const std::string id = Peer({"deliver", "+16175550155", "Running late"});
    // One arrival gives two notices, new mail and then created, so both must be in before
    // events[0] and events[1] are read.
    ASSERT_TRUE(WaitFor([&] { return sink->Events().size() >= 2; })) << "no notice of the arrival";
    auto events = sink->Events();
    EXPECT_EQ(ULONG(fnevNewMail), events[0].event);
    EXPECT_EQ(ULONG(fnevObjectCreated), events[1].event);
    EXPECT_TRUE(WaitFor([] { return UnreadCount() == 1; }));

    // The id in the notice opens the message that arrived.
    ULONG type = 0;
    IUnknown* unk = nullptr;
    ASSERT_EQ(S_OK, mdb->OpenEntry(ULONG(events[0].eid.size()), reinterpret_cast<LPENTRYID>(events[0].eid.data()),
                                   nullptr, 0, &type, &unk));
    SizedSPropTagArray(2, tags) = {2, {PR_SUBJECT, PR_SENDER_NAME}};
    ULONG n = 0;
    LPSPropValue v = nullptr;
    ASSERT_EQ(S_OK,
              static_cast<IMessage*>(unk)->GetProps(reinterpret_cast<LPSPropTagArray>(&tags), MAPI_UNICODE, &n, &v));
    EXPECT_EQ(u"Running late", std::u16string(v[0].Value.lpszW));
    EXPECT_EQ(u"+16175550155", std::u16string(v[1].Value.lpszW));
    MAPIFreeBuffer(v);
    unk->Release();

    // The peer prints the id and a newline; the cut at the newline turns "7\n" into "7".
    Peer({"read", id.substr(0, id.find('\n'))});
    ASSERT_TRUE(WaitFor([&] { return sink->Events().size() >= 3; })) << "no notice of the change";
    EXPECT_EQ(ULONG(fnevObjectModified), sink->Events()[2].event);
    // Read without waiting: a writer publishes the count before it touches the notify file, so the
    // count is already down when the notice arrives.
    EXPECT_EQ(0u, UnreadCount());

    // After Unadvise nothing more is reported.
    ASSERT_EQ(S_OK, mdb->Unadvise(connection));
    EXPECT_EQ(MAPI_E_NOT_FOUND, mdb->Unadvise(connection));
    Peer({"deliver", "+16175550166", "Another"});
    // No further notice is expected, so the unread count is what shows that the second delivery
    // has happened before the list is checked.
    EXPECT_TRUE(WaitFor([] { return UnreadCount() == 1; }));
    EXPECT_EQ(3u, sink->Events().size());
    sink->Release();
    mdb->Release();
    session->Logoff(0, 0, 0);
    session->Release();
    MAPIUninitialize();
}

}  // namespace
