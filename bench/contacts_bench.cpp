// Contacts: from its start to the first paint of its window on the framebuffer (the program as
// its own process); one tab switch with the highlight's slide; and the Contacts tab with 5,000
// contacts (the window in this process): opening it with the store, scrolling one screen and a
// letter jump on the index bar (their frames' median, 99th percentile and slowest), and the
// selected contact's picture appearing.
//
// Contacts is found through $DORVANE_CONTACTS, else in the build (Contacts/Contacts).
#include <benchmark/benchmark.h>

#include <pimstore.h>

#include <string>
#include <vector>

#include <windows.h>

#include "ContactListView.h"
#include "ContactsWnd.h"
#include "contacts_window.h"
#include "device_programs.h"
#include "many_contacts.h"
#include "pim_device.h"
#include "program_scenario.h"
#include "reference.h"
#include "screen_fixture.h"
#include "temp_device.h"
#include "wait.h"

namespace {

// Inside the tab bar's light band and inside the view (QVGA portrait).
const POINT kProbes[] = {{90, 283}, {120, 100}};

bool Painted()
{
    for (const POINT& p : kProbes) {
        uint32_t rgb = 0;
        if (!plat::ReadScreenPixel(p.x, p.y, &rgb) || bench::IsBlank(rgb)) return false;
    }
    return true;
}

bool MainShown() { return bench::HasWindow(u"ClassContacts", true); }

void BM_StartToFirstPaint(benchmark::State& state)
{
    plat::testing::TempDevice device;
    std::string error;
    if (!bench_screen::StartServer(device, 0, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    const std::string program = bench::BuiltProgram("DORVANE_CONTACTS", "Contacts/Contacts");
    std::vector<double> samples;
    {
        bench::BlankScreen blank;
        for (auto _ : state) {
            blank.Show();
            if (Painted()) {
                state.SkipWithError("the screen cannot be blanked");
                break;
            }
            const auto start = bench::Clock::now();
            const pid_t pid = bench::StartProgram(program, {"-f"});
            if (!pid) {
                state.SkipWithError(("cannot start " + program).c_str());
                break;
            }
            const bool painted = bench::WaitFor([] { return MainShown() && Painted(); });
            const double ms = bench::NanosSince(start) / 1e6;
            if (HWND main = FindWindowW(u"ClassContacts", nullptr)) PostMessageW(main, WM_QUIT, 0, 0);
            bench::EndedWithin(pid, 10000);
            if (!painted) {
                state.SkipWithError("Contacts did not paint");
                break;
            }
            samples.push_back(ms);
            state.SetIterationTime(ms / 1000.0);
        }
    }
    bench::ReportLatencies(state, samples);
    plat::StopInProcessServer();
}
BENCHMARK(BM_StartToFirstPaint)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

// The main window on the Favorites tab with the device's own contacts.
struct Window {
    bool Start(int64_t vga, std::string* error) { return w.StartServer(vga, error) && w.Open(VIEW_FAVORITES, error); }
    bench::ContactsWindow w;
};

// Favorites to History and back, two tabs each way: the slide takes 2 x 700 / 3 ms by design
// (its reference), the rest is the switch and the repaint.
void BM_TabSwitchWithSlide(benchmark::State& state)
{
    Window f;
    if (!bench_screen::StartOrSkip(f, state)) return;
    CContactsWnd& window = *f.w.window;
    int target = VIEW_HISTORY;
    long frames = 0;
    std::vector<double> ms;
    for (auto _ : state) {
        const RECT& r = window.TabBar().TabRect(target);
        const auto start = bench::Clock::now();
        f.w.Tap(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
        ms.push_back(bench::NanosSince(start) / 1e6);
        state.SetIterationTime(ms.back() / 1000.0);
        if (window.GetCurrentViewIndex() != target) {
            state.SkipWithError("the tab did not switch");
            break;
        }
        frames += window.TabBar().LastSlideFrames();
        target = target == VIEW_HISTORY ? VIEW_FAVORITES : VIEW_HISTORY;
        // The next tap waits out the ignore period after a slide.
        const DWORD until = window.TabBar().IgnoreUntil();
        while (LONG(until - GetTickCount()) >= 0) Sleep(5);
    }
    constexpr double kSlideMs = 2 * 700 / 3.0;
    bench::ReportSpread(state, ms, "ms", {{"vs_slide", 0.5, 1.0 / kSlideMs}});
    state.counters["slide_us"] = kSlideMs * 1000.0;
    state.counters["frames_per_slide"] = benchmark::Counter(double(frames), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_TabSwitchWithSlide)->Arg(0)->Arg(1)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

// ---- the Contacts tab with 5,000 contacts ------------------------------------------------------

constexpr int kContacts = 5000;

// A photograph as the camera stores it, for the three contacts with pictures.
constexpr int kPhotoWidth = 640, kPhotoHeight = 480;

// Saves a contact with names and a picture; its oid, 0 when it could not be made.
LONG AddPicturedContact(IPOutlookApp* app, const char* first, const char* last, const std::vector<uint8_t>& png)
{
    IContact* c = nullptr;
    if (FAILED(app->CreateItem(olContactItem, reinterpret_cast<IUnknown**>(&c))) || !c) return 0;
    for (auto [set, text] : {std::pair{&IContact::put_FirstName, first}, std::pair{&IContact::put_LastName, last}}) {
        const std::u16string w = bench::Wide(text);
        BSTR b = SysAllocStringLen(w.data(), UINT(w.size()));
        (c->*set)(b);
        SysFreeString(b);
    }
    const LONG oid = bench::SaveWithPicture(c, png);
    c->Release();
    return oid;
}

// The tab in the default order (by last name) with 5,000 contacts: 4,997 with numbers, e-mail
// and company across every letter, and first of all "Aaron Abbott", "Aaron Acker" and "Aaron
// Adair", the only three with pictures (the first is selected when the tab opens, and its
// picture is faded in before the benchmark starts).
struct ContactList {
    bool Start(int64_t vga, std::string* error)
    {
        if (!w.StartServer(vga, error)) return false;
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        IPOutlookApp* app = nullptr;
        if (SUCCEEDED(CoCreateInstance(CLSID_Application, nullptr, CLSCTX_INPROC_SERVER, IID_IPOutlookApp,
                                       reinterpret_cast<void**>(&app))) &&
            app && SUCCEEDED(app->Logon(0))) {
            const char* last[3] = {"Abbott", "Acker", "Adair"};
            seeded = true;
            for (int i = 0; i < 3; ++i) {
                pictured[i] = AddPicturedContact(app, "Aaron", last[i],
                                                 plat::pim::SampleAvatarPng(kPhotoWidth, kPhotoHeight, 2 + 2 * i));
                seeded = seeded && pictured[i];
            }
            seeded = seeded && bench::AddManyContacts(app, kContacts - 3);
            app->Logoff();
        }
        if (app) app->Release();
        CoUninitialize();
        if (!seeded) {
            *error = "the contacts could not be stored";
            return false;
        }
        if (!w.Open(VIEW_CONTACTS, error)) return false;
        if (Count() != kContacts) {
            *error = "the list does not hold every contact";
            return false;
        }
        if (!plat::testing::PumpUntil([&] {
                return Selected() == pictured[0] && List().Loader().HasPicture(pictured[0]) &&
                       List().PicturesShown() > 0 && plat::testing::Painted(w.hwnd());
            })) {
            *error = "the first contact's picture was not shown";
            return false;
        }
        return true;
    }
    CContactListView& List() { return w.window->ContactList(); }
    int Count()
    {
        int n = 0;
        for (int i = 0; i < List().GetCount(); ++i) n += List().ContactAt(i) ? 1 : 0;
        return n;
    }
    LONG Selected()
    {
        const ContactSummary* s = List().ContactAt(List().GetSelection());
        return s ? s->oid : 0;
    }
    // The middle of the index bar at the height of a letter.
    POINT Letter(WCHAR letter)
    {
        const RECT& bar = List().IndexBarRect();
        const RECT& letters = List().LettersRect();
        return POINT{(letters.left + bar.right) / 2,
                     letters.top + (letter - 'A') * List().LetterHeight() + List().LetterHeight() / 2};
    }

    bench::ContactsWindow w;
    LONG pictured[3] = {0, 0, 0};
    bool seeded = false;
};

// Contacts opening on this tab: its window made, which opens the store with a session bound to
// it, reads every contact and paints the list on the screen. The selected contact's picture then
// arrives from the loader's thread and fades in over 500 ms by design while the list can already
// be used (a tap ends the fade); that is reported beside it ("picture_ms", from the start to the
// picture shown whole), untimed. The window and the store's session are ended between openings,
// untimed. Target: under 100 ms in the release build.
void BM_OpenContactsTab(benchmark::State& state)
{
    ContactList c;
    if (!bench_screen::StartOrSkip(c, state)) return;
    std::vector<double> ms, picture;
    std::string error;
    for (auto _ : state) {
        c.w.Close();
        const auto start = bench::Clock::now();
        if (!c.w.Show(VIEW_CONTACTS, &error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        if (!plat::testing::Painted(c.w.hwnd()) || c.Count() != kContacts) {
            state.SkipWithError("the list was not painted whole");
            break;
        }
        ms.push_back(bench::NanosSince(start) / 1e6);
        state.SetIterationTime(ms.back() / 1000.0);
        const int shown = c.List().PicturesShown();
        if (!plat::testing::PumpUntil([&] { return c.List().PicturesShown() > shown; })) {
            state.SkipWithError("the selected contact's picture was not shown");
            break;
        }
        picture.push_back(bench::NanosSince(start) / 1e6);
    }
    if (c.Count() != kContacts || c.Selected() != c.pictured[0]) state.SkipWithError("the list was not read whole");
    bench::ReportAgainstBudget(state, ms, 100);
    state.counters["picture_ms"] = bench::Percentile(picture, 0.5);
    state.counters["contacts"] = double(c.Count());
}
BENCHMARK(BM_OpenContactsTab)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("vga")
    ->UseManualTime()
    ->Iterations(12)
    ->Unit(benchmark::kMillisecond);

// One screen further down the list, painted (the end of the list starts again from the top).
void BM_ScrollOneScreen(benchmark::State& state)
{
    ContactList c;
    if (!bench_screen::StartOrSkip(c, state)) return;
    CContactListView& list = c.List();
    const int screen = list.m_rcItems.bottom - list.m_rcItems.top;
    const int before = list.GetOffset();
    bench::TimedFrames(state, [&] {
        if (list.GetOffset() >= list.MaxOffset()) {
            list.ScrollTo(0, TRUE);
            list.Invalidate();
        } else {
            list.ScrollBy(-screen);
        }
    });
    if (list.GetOffset() == before && list.MaxOffset() > 0) state.SkipWithError("the list did not scroll");
}
BENCHMARK(BM_ScrollOneScreen)->Arg(0)->Arg(1)->ArgName("vga")->Unit(benchmark::kMicrosecond);

// A tap on a letter of the index bar: its bubble, the jump to the first contact of the letter
// and the list painted there. The letters B to Z are taken in a shuffled order, so that every
// tap moves to another letter.
void BM_LetterJump(benchmark::State& state)
{
    ContactList c;
    if (!bench_screen::StartOrSkip(c, state)) return;
    int k = 0;
    bench::TimedFrames(state, [&] {
        const WCHAR letter = WCHAR('B' + (k++ * 7) % 25);
        c.w.Tap(c.Letter(letter));
        const ContactSummary* s = c.List().ContactAt(c.List().GetSelection());
        // The default order is by last name.
        if (!s || !s->pLastName || s->pLastName[0] != letter) state.SkipWithError("the jump missed its letter");
    });
}
BENCHMARK(BM_LetterJump)->Arg(0)->Arg(1)->ArgName("vga")->Unit(benchmark::kMillisecond);

// Dispatches this thread's messages one at a time until `condition` holds, looking before each;
// false after the waiting limit.
template <typename Condition>
bool DispatchUntil(Condition condition)
{
    const auto deadline = bench::Clock::now() + std::chrono::milliseconds(plat::testing::kWaitLimitMs);
    while (!condition()) {
        if (bench::Clock::now() > deadline) return false;
        MSG msg;
        if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        } else {
            MsgWaitForMultipleObjectsEx(0, nullptr, 1, QS_ALLINPUT, 0);
        }
    }
    return true;
}

// The selection moves to another contact with a picture (key presses) and its picture appears:
// "ready_ms" until the worker has read, scaled, masked and framed it, "shown_ms" until its fade
// (500 ms by design) has ended and it stands whole in the row.
//
// The worker takes at most one request every 600 ms, counted from the last request it was
// handed; a request sooner is deferred by a timer to the end of those 600 ms. Unthrottled
// (throttled:0), each selection comes 600 ms after the last request, so the interval never
// delays it: the selection moves between the first and the second contact. Throttled
// (throttled:1), the selection passes the second contact on its way between the first and the
// third with two presses at once: the second's request is handed to the worker, the third's (or
// the first's) is measured and waits out the rest of the interval.
void BM_SelectedPictureAppears(benchmark::State& state)
{
    ContactList c;
    if (!bench_screen::StartOrSkip(c, state)) return;
    const bool throttled = state.range(1) != 0;
    CContactListView& list = c.List();
    auto press = [&](UINT key) { SendMessageW(c.w.hwnd(), WM_KEYDOWN, key, 0); };
    // The keys go to the list, not to the tab bar.
    c.w.window->TabBar().KillFocus(1);
    plat::testing::PumpMessages();
    std::vector<double> ready, shown;
    DWORD lastRequest = GetTickCount();
    bool down = true;
    for (auto _ : state) {
        const LONG target = c.pictured[down ? (throttled ? 2 : 1) : 0];
        const UINT key = down ? VK_DOWN : VK_UP;
        while (LONG(GetTickCount() - lastRequest) <= PICTURE_REQUEST_INTERVAL) Sleep(5);
        const auto start = bench::Clock::now();
        press(key);
        if (throttled) press(key);
        if (c.Selected() != target) {
            state.SkipWithError("the selection did not move");
            break;
        }
        const bool made = DispatchUntil([&] { return list.Loader().HasPicture(target) != 0; });
        ready.push_back(bench::NanosSince(start) / 1e6);
        // The picture's request was handed to the worker by now.
        lastRequest = GetTickCount();
        const int before = list.PicturesShown();
        const bool faded = DispatchUntil([&] {
            return list.PicturesShown() > before && list.Loader().HasPicture(target) &&
                   plat::testing::Painted(c.w.hwnd());
        });
        shown.push_back(bench::NanosSince(start) / 1e6);
        state.SetIterationTime(shown.back() / 1000.0);
        if (!made || !faded) {
            state.SkipWithError("the picture did not appear");
            break;
        }
        down = !down;
    }
    bench::ReportLatencies(state, ready);
    state.counters["ready_ms"] = bench::Percentile(ready, 0.5);
    state.counters["shown_ms"] = bench::Percentile(shown, 0.5);
    state.counters["interval_ms"] = PICTURE_REQUEST_INTERVAL;
}
BENCHMARK(BM_SelectedPictureAppears)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"vga", "throttled"})
    ->UseManualTime()
    ->Iterations(12)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
