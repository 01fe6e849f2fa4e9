// The History tab with 2,000 calls and 2,000 messages: opening it (the full load of the call
// log and the SMS store and the paint), and one incremental update after a new call.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include <windows.h>

#include <mapitags.h>

#include "ContactsState.h"
#include "ContactsWnd.h"
#include "HistoryView.h"
#include "contacts_window.h"
#include "plat/phone_standin.h"
#include "reference.h"
#include "sms_store.h"

namespace {

// FILETIME counts in steps of 100 nanoseconds, so ten million of them make one second.
constexpr uint64_t kSecond = 10000000ull;
constexpr int kCalls = 2000;
constexpr int kMessages = 2000;

uint64_t Now()
{
    FILETIME ft{};
    GetSystemTimeAsFileTime(&ft);
    // The two 32-bit halves are joined into one number so that times can be added and compared
    // directly.
    return (uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

bool AddCall(uint64_t start, const char16_t* number)
{
    plat::phone::CallRecord r;
    r.start = start;
    // Each call lasts 30 seconds, less than the minute between neighbouring entries made by Seed.
    r.end = start + 30 * kSecond;
    r.iom = IOM_INCOMING;
    r.flags = plat::phone::kCallConnected;
    r.has_number = true;
    r.number = number;
    return SUCCEEDED(plat::phone::AppendCall(&r));
}

// Calls and messages over the last days, a message between two calls, half of them sent.
bool Seed(uint64_t newest, std::string* error)
{
    auto store = plat::mapi::MessageStore::Current();
    if (!store) {
        *error = "no SMS store";
        return false;
    }
    // Calls lie at odd and messages at even minutes before newest: 1, 3, 5 against 2, 4, 6. No two
    // times are equal, and the oldest message is 4,000 minutes back, a little under three days.
    for (int i = 0; i < kCalls; ++i)
        if (!AddCall(newest - uint64_t(2 * i + 1) * 60 * kSecond, u"+16175550100")) {
            *error = "the call log cannot be written";
            return false;
        }
    for (int i = 0; i < kMessages; ++i) {
        plat::mapi::Message m;
        // Even messages are received and carry a sender; odd ones are sent, marked as read and
        // carry a recipient instead.
        m.folder = i % 2 ? plat::mapi::Folder::kSent : plat::mapi::Folder::kReceived;
        m.delivery = newest - uint64_t(2 * i + 2) * 60 * kSecond;
        m.subject = u"See you at the station at six, the train is late again.";
        if (m.folder == plat::mapi::Folder::kReceived) {
            m.sender_name = m.sender_address = u"+16175550101";
        } else {
            m.flags = MSGFLAG_READ;
            m.recipients.push_back({1, u"", u"+16175550102"});
        }
        if (FAILED(store->Add(&m))) {
            *error = "the SMS store cannot be written";
            return false;
        }
    }
    return true;
}

struct HistoryWindow {
    bool Start(int64_t vga, std::string* error)
    {
        // The steps run left to right and stop at the first failure. The stores are filled before
        // the window opens, so that its first load finds the entries. Seeding ends an hour ago,
        // which leaves room for newer calls.
        if (!w.StartServer(vga, error) || !Seed(Now() - 3600 * kSecond, error) || !w.Open(VIEW_HISTORY, error))
            return false;
        view = CHistoryView::Instance();
        // Of the 4,000 entries seeded the list is expected to hold 500; another count would mean
        // that a different amount of work is timed.
        if (!view || view->List().GetCount() != 500) {
            *error = "the history did not load its 500 entries";
            return false;
        }
        return true;
    }
    bench::ContactsWindow w;
    CHistoryView* view = nullptr;
};

// Everything read again and painted, as at the program's start on the History tab.
void BM_OpenHistory(benchmark::State& state)
{
    HistoryWindow w;
    if (!bench_screen::StartOrSkip(w, state)) return;
    const std::vector<double> ms = bench::TimeEach(state, [&] {
        w.view->ReloadAll();
        w.w.Paint();
    });
    bench::ReportAgainstBudget(state, ms, 100);
    state.counters["entries"] = double(w.view->List().GetCount());
}
BENCHMARK(BM_OpenHistory)->Arg(0)->Arg(1)->ArgName("vga")->Iterations(48)->Unit(benchmark::kMillisecond);

// A call ends: the missed-call message reads what is new and the list is painted.
void BM_IncrementalUpdateAfterACall(benchmark::State& state)
{
    HistoryWindow w;
    if (!bench_screen::StartOrSkip(w, state)) return;
    // Half an hour ago is later than every seeded entry. Fifty rounds of one second each keep the
    // new calls in the past, and each is the newest when it arrives.
    uint64_t start = Now() - 1800 * kSecond;
    std::vector<double> ms;
    for (auto _ : state) {
        start += kSecond;
        if (!AddCall(start, u"+16175550199")) {
            state.SkipWithError("the call log cannot be written");
            break;
        }
        // The clock starts after the call is written, so the cost of the log's append is left out.
        const auto t0 = bench::Clock::now();
        // SendMessageW returns only once the window has handled the message, and UpdateWindow then
        // paints what is invalid without waiting for the message loop, so both fall within the
        // measured span.
        SendMessageW(w.w.hwnd(), UWM_STATE_MISSEDCALLS, 1, 0);
        UpdateWindow(w.w.hwnd());
        ms.push_back(bench::NanosSince(t0) / 1e6);
        // The library expects seconds here, while the samples are in milliseconds.
        state.SetIterationTime(ms.back() / 1000.0);
    }
    bench::ReportLatencies(state, ms);
    // The view's newest call must be the last one added; otherwise the loop would have timed
    // updates that loaded nothing.
    const FILETIME newest = w.view->NewestCallTime();
    if (((uint64_t(newest.dwHighDateTime) << 32) | newest.dwLowDateTime) != start)
        state.SkipWithError("the new calls were not loaded");
}
BENCHMARK(BM_IncrementalUpdateAfterACall)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("vga")
    ->UseManualTime()
    ->Iterations(50)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
