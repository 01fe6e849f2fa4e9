// The SMS store: listing a folder of 1,000 messages newest first the way the suite lists it
// (one session, the store found by name, one row per QueryRows), and the time from one arrival
// to the unread count seen by another process's window (that process is this program again,
// "--child": on each change of the count it takes the time and writes it back).
#include <windows.h>

#include <benchmark/benchmark.h>
#include <regext.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "bench_peer.h"
#include "mapitags.h"
#include "mapiutil.h"
#include "plat/device.h"
#include "plat/server.h"
#include "reference.h"
#include "mapi_internal.h"
#include "snapi.h"
#include "temp_device.h"

namespace {

// Fills the received folder with `n` messages a minute apart.
void Seed(int n)
{
    auto store = plat::mapi::MessageStore::Current();
    for (int i = 0; i < n; ++i) {
        plat::mapi::Message m;
        m.sender_name = m.sender_address = u"+1617555" + std::u16string(1, char16_t(u'0' + i % 10)) + u"000";
        m.subject = u"Message number " + std::u16string(1, char16_t(u'a' + i % 26)) + u", about something to say";
        m.delivery = 133500000000000000ull + uint64_t(i) * 600000000ull;
        m.flags = i % 3 ? MSGFLAG_READ : 0;
        store->Add(&m);
    }
}

// One listing of the received folder, newest first; answers the number of rows read.
size_t ListReceived()
{
    size_t count = 0;
    MAPIInitialize(nullptr);
    IMAPISession* session = nullptr;
    if (SUCCEEDED(MAPILogonEx(0, nullptr, nullptr, 0, &session))) {
        IMsgStore* store = plat::mapi::OpenStoreNamed(session, u"SMS", 0);
        IMAPIFolder* folder = plat::mapi::OpenFolderOf(store, PR_CE_IPM_INBOX_ENTRYID, 0);
        IMAPITable* table = nullptr;
        if (folder && SUCCEEDED(folder->GetContentsTable(0, &table))) {
            SizedSSortOrderSet(1, order) = {1, 0, 0, {{PR_MESSAGE_DELIVERY_TIME, TABLE_SORT_DESCEND}}};
            table->SortTable(reinterpret_cast<LPSSortOrderSet>(&order), 0);
            SizedSPropTagArray(5, columns) = {
                5, {PR_ENTRYID, PR_SENDER_NAME, PR_SUBJECT, PR_MESSAGE_DELIVERY_TIME, PR_MESSAGE_FLAGS}};
            table->SetColumns(reinterpret_cast<LPSPropTagArray>(&columns), 0);
            for (;;) {
                LPSRowSet row = nullptr;
                if (FAILED(table->QueryRows(1, 0, &row)) || row->cRows == 0) {
                    FreeProws(row);
                    break;
                }
                std::u16string text = row->aRow[0].lpProps[2].Value.lpszW;
                benchmark::DoNotOptimize(text);
                ++count;
                FreeProws(row);
            }
            table->Release();
        }
        if (folder) folder->Release();
        if (store) store->Release();
        session->Logoff(0, 0, 0);
        session->Release();
    }
    MAPIUninitialize();
    return count;
}

void BM_ListReceivedNewestFirst(benchmark::State& state)
{
    plat::testing::TempDevice device;
    Seed(int(state.range(0)));
    bool listed = true;
    const double ns = bench::TimedLoop(state, [&] { listed = listed && ListReceived() == size_t(state.range(0)); });
    if (!listed) return state.SkipWithError("not every message was listed");
    // Held against reading the store's file whole.
    bench::VsFileRead(state, plat::DeviceDir() + "/sms.vol", ns);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ListReceivedNewestFirst)->Arg(1000)->Unit(benchmark::kMillisecond);

// ---- one arrival to the unread count in another process ----

void BM_ArrivalToUnreadCountInAnotherProcess(benchmark::State& state)
{
    plat::testing::TempDevice device;
    std::string error;
    if (!plat::StartInProcessServer(&error)) return state.SkipWithError(error.c_str());
    std::vector<double> ms;
    {
        bench_peer::PongListener listener;
        plat::mapi::MessageStore::Current();  // the store file exists before the first arrival
        bench_peer::Child child;
        if (!bench_peer::Start("sms_bench", &child)) {
            bench_peer::Stop(&child);
            plat::StopInProcessServer();
            return state.SkipWithError("the child process did not start");
        }
        uint64_t expected = 0;
        for (auto _ : state) {
            ++expected;
            listener.Arm();
            const int64_t t0 = bench_peer::NowNanos();
            int64_t id = 0;
            if (FAILED(plat::mapi::DeliverIncoming(u"+16175550155", u"Are you there?", &id))) {
                state.SkipWithError("the message did not arrive");
                break;
            }
            bench_peer::Stamp s;
            if (!listener.Wait(expected, &s)) {
                state.SkipWithError("the other process did not see the count");
                break;
            }
            ms.push_back(double(s.nanos - t0) / 1e6);
        }
        bench_peer::Stop(&child);
    }
    plat::StopInProcessServer();
    if (!ms.empty()) bench::ReportLatencies(state, ms);
}
BENCHMARK(BM_ArrivalToUnreadCountInAnotherProcess)->UseRealTime()->Iterations(200);

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--child") == 0)
        return bench_peer::RunEchoChild(SN_MESSAGINGSMSUNREAD_ROOT, SN_MESSAGINGSMSUNREAD_PATH,
                                        SN_MESSAGINGSMSUNREAD_VALUE);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
