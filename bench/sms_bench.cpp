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
#include "plat/server.h"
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
    for (auto _ : state)
        if (ListReceived() != size_t(state.range(0))) return state.SkipWithError("not every message was listed");
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ListReceivedNewestFirst)->Arg(1000)->Unit(benchmark::kMillisecond);

// ---- one arrival to the unread count in another process ----

constexpr UINT kCount = WM_USER + 1;
constexpr UINT kPong = WM_USER + 2;

struct Stamp {
    DWORD count;
    int64_t nanos;  // CLOCK_MONOTONIC, shared by every process of the machine
};

using bench_peer::NowNanos;

HKEY g_bench_key = nullptr;

LRESULT CALLBACK ChildProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == kCount) {
        Stamp s{DWORD(wParam), NowNanos()};
        RegSetValueExW(g_bench_key, u"Pong", 0, REG_BINARY, reinterpret_cast<BYTE*>(&s), sizeof(s));
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

int RunChild()
{
    WNDCLASSW wc{};
    wc.lpfnWndProc = ChildProc;
    wc.lpszClassName = u"SmsBenchChild";
    if (!RegisterClassW(&wc)) return 3;
    HWND hwnd = CreateWindowExW(0, u"SmsBenchChild", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    if (!hwnd) return 4;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, u"Bench", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &g_bench_key, nullptr))
        return 5;
    HREGNOTIFY h = nullptr;
    if (FAILED(RegistryNotifyWindow(SN_MESSAGINGSMSUNREAD_ROOT, SN_MESSAGINGSMSUNREAD_PATH, SN_MESSAGINGSMSUNREAD_VALUE,
                                    hwnd, kCount, 0, nullptr, &h)))
        return 6;
    std::printf("ready\n");
    std::fflush(stdout);
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
    return 0;
}

bool g_pong = false;

LRESULT CALLBACK ParentProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == kPong) {
        g_pong = true;
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

void BM_ArrivalToUnreadCountInAnotherProcess(benchmark::State& state)
{
    plat::testing::TempDevice device;
    std::string error;
    if (!plat::StartInProcessServer(&error)) return state.SkipWithError(error.c_str());
    WNDCLASSW wc{};
    wc.lpfnWndProc = ParentProc;
    wc.lpszClassName = u"SmsBenchParent";
    RegisterClassW(&wc);
    HWND hwnd = CreateWindowExW(0, u"SmsBenchParent", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_CURRENT_USER, u"Bench", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    HREGNOTIFY h = nullptr;
    RegistryNotifyWindow(HKEY_CURRENT_USER, u"Bench", u"Pong", hwnd, kPong, 0, nullptr, &h);
    plat::mapi::MessageStore::Current();  // the store file exists before the first arrival

    bench_peer::Child child;
    if (!bench_peer::Start("sms_bench", &child)) {
        bench_peer::Stop(&child);
        return state.SkipWithError("the child process did not start");
    }

    std::vector<double> micros;
    DWORD expected = 0;
    for (auto _ : state) {
        ++expected;
        g_pong = false;
        const int64_t t0 = NowNanos();
        int64_t id = 0;
        if (FAILED(plat::mapi::DeliverIncoming(u"+16175550155", u"Are you there?", &id))) {
            state.SkipWithError("the message did not arrive");
            break;
        }
        Stamp s{};
        bench_peer::PumpUntil([&] {
            DWORD size = sizeof(s);
            return g_pong && !RegQueryValueExW(key, u"Pong", nullptr, nullptr, reinterpret_cast<BYTE*>(&s), &size) &&
                   s.count == expected;
        });
        if (s.count != expected) {
            state.SkipWithError("the other process did not see the count");
            break;
        }
        micros.push_back(double(s.nanos - t0) / 1000.0);
    }
    bench_peer::Stop(&child);
    RegistryCloseNotification(h);
    RegCloseKey(key);
    DestroyWindow(hwnd);
    UnregisterClassW(u"SmsBenchParent", nullptr);
    plat::StopInProcessServer();
    if (micros.empty()) return;
    std::sort(micros.begin(), micros.end());
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
}
BENCHMARK(BM_ArrivalToUnreadCountInAnotherProcess)->UseRealTime()->Iterations(200);

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--child") == 0) return RunChild();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
