// Windows of two processes on one device.
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <regext.h>

#include "window_fixture.h"
#include "peer.h"

using namespace usertest;

namespace {

std::string g_out;  // the peer's file prefix

void Append(const std::string& suffix, const std::string& line)
{
    std::ofstream(g_out + suffix, std::ios::app) << line << "\n";
}

// The message wait source of the "source" peer: a thread of its own takes a report and holds
// it before posting it to the window, as the registry's receiving thread does when it is
// scheduled out between the two, until a thread that waits for the source asks for it.
struct HeldReport {
    std::mutex in_hand;  // held from the take to the post, as the receiver holds its lock
    std::mutex m;
    std::condition_variable cv;
    bool take = false, taken = false, asked = false;
    int handled = 0;
    HWND to = nullptr;
};
HeldReport g_held;

void HoldReports()
{
    for (;;) {
        {
            std::unique_lock<std::mutex> lk(g_held.m);
            g_held.cv.wait(lk, [] { return g_held.take; });
            g_held.take = false;
        }
        std::lock_guard<std::mutex> hand(g_held.in_hand);
        std::unique_lock<std::mutex> lk(g_held.m);
        g_held.taken = true;
        g_held.cv.notify_all();
        g_held.cv.wait_for(lk, std::chrono::milliseconds(plat::testing::kWaitLimitMs), [] { return g_held.asked; });
        PostMessageW(g_held.to, WM_USER + 31, 0, 0);
    }
}

// The source's `ready`: what another thread holds is delivered when this returns.
void AskForHeldReport(int)
{
    {
        std::lock_guard<std::mutex> lk(g_held.m);
        g_held.asked = true;
        g_held.cv.notify_all();
    }
    std::lock_guard<std::mutex> hand(g_held.in_hand);
}

LRESULT CALLBACK PeerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_USER + 30: {
        // The source's thread takes a report for this window; answered once it holds it.
        std::unique_lock<std::mutex> lk(g_held.m);
        g_held.take = true;
        g_held.taken = g_held.asked = false;
        g_held.cv.notify_all();
        g_held.cv.wait(lk, [] { return g_held.taken; });
        return 1;
    }
    case WM_USER + 31: ++g_held.handled; return 0;
    case WM_USER + 32: return g_held.handled;
    case WM_COPYDATA: {
        auto* cds = reinterpret_cast<COPYDATASTRUCT*>(lParam);
        std::ofstream(g_out + ".copydata", std::ios::binary)
            .write(static_cast<const char*>(cds->lpData), std::streamsize(cds->cbData));
        return LRESULT(0x1000 + cds->dwData);
    }
    case WM_USER + 5: return LRESULT(wParam * 3);
    case WM_USER + 8: return IsWindowVisible(hwnd);
    case WM_USER + 6: return SendMessageW(HWND(lParam), WM_USER + 7, wParam, 0) + 1;
    case WM_ACTIVATE: Append(".events", "activate " + std::to_string(LOWORD(wParam))); break;
    case WM_HOTKEY: Append(".events", "hotkey " + std::to_string(HIWORD(lParam))); break;
    case WM_KEYDOWN: Append(".events", "keydown " + std::to_string(wParam)); break;
    case WM_CLOSE: Append(".events", "close"); return 0;  // stays, as the suite's main windows do
    case WM_USER + 9:
        // A handler still busy while the test waits, leaving a paint to do: it ends only once
        // the waiting thread has answered a message sent to its window (lParam), which it does
        // inside its wait.
        SendMessageW(HWND(lParam), WM_NULL, 0, 0);
        Append(".events", "slow");
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_USER + 12: {
        // Writes a value whose change the sender has asked to have posted to this window, and
        // answers once the sender, still waiting for the answer, has posted it.
        HKEY k = nullptr;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, u"Test", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr)) return 0;
        DWORD v = DWORD(wParam);
        RegSetValueExW(k, u"Ping", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), sizeof v);
        RegCloseKey(k);
        MSG m;
        return plat::testing::WaitFor([&] { return PeekMessageW(&m, hwnd, WM_USER + 13, WM_USER + 13, PM_REMOVE); })
                   ? LRESULT(m.wParam)
                   : 0;
    }
    case WM_USER + 10: SetTimer(hwnd, 3, 1, nullptr); return 0;
    case WM_USER + 11: SetTimer(hwnd, 4, 40, nullptr); return 0;  // an animation of a few frames
    case WM_TIMER: {
        if (wParam == 4) {
            static int frames = 0;
            InvalidateRect(hwnd, nullptr, FALSE);
            if (++frames == 12) {
                KillTimer(hwnd, 4);
                Append(".events", "animated");
            }
            return 0;
        }
        static bool ticked = false;
        if (!ticked) Append(".events", "tick");
        ticked = true;
        // Busy until the timer is due again, so that one is always due.
        plat::testing::WaitFor([] { return (GetQueueStatus(QS_TIMER) & QS_TIMER) != 0; });
        return 0;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        Append(".events", "paint");
        return 0;
    }
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// args: class, title, file prefix, "hotkey" to register TALK, "stubborn" or "source" (a
// message wait source whose reports another thread holds, HeldReport).
const peer::Register kWindowPeer("window", [](const std::vector<std::string>& a) {
    g_out = a[2];
    std::u16string cls(a[0].begin(), a[0].end()), title(a[1].begin(), a[1].end());
    WNDCLASSW wc{};
    wc.lpfnWndProc = PeerProc;
    wc.lpszClassName = cls.c_str();
    if (!RegisterClassW(&wc)) return 90;
    HWND h =
        CreateWindowExW(0, cls.c_str(), title.c_str(), WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr, nullptr, nullptr);
    if (!h) return 91;
    if (a.size() > 3 && a[3] == "hotkey" && !RegisterHotKey(h, 7, 0x2001, VK_F3)) return 92;
    if (a.size() > 3 && a[3] == "source") {
        // Never readable: its reports are only ever taken by the other thread.
        const int fd = eventfd(0, EFD_CLOEXEC);
        if (fd < 0) return 93;
        g_held.to = h;
        plat::SetMessageWaitSource(fd, AskForHeldReport);
        std::thread(HoldReports).detach();
    }
    std::ofstream(g_out + ".ready") << reinterpret_cast<uintptr_t>(h);
    // "stubborn": WM_QUIT does not end it.
    const bool stubborn = a.size() > 3 && a[3] == "stubborn";
    MSG m;
    for (;;) {
        while (GetMessageW(&m, nullptr, 0, 0)) {
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
        if (!stubborn) return 100 + int(m.wParam);
        Append(".events", "quit ignored");
    }
});

class CrossProcessTest : public WindowTest {
protected:
    void TearDown() override
    {
        for (pid_t p : peers_) {
            kill(p, SIGKILL);
            plat::testing::WaitExit(p, 2000);
        }
        WindowTest::TearDown();
    }
    // Starts a window peer and waits until its window exists.
    HWND StartPeer(const std::string& cls, const std::string& title, bool hotkey = false, const char* how = nullptr)
    {
        prefix_ = device_.dir() + "/peer-" + std::to_string(peers_.size());
        std::vector<std::string> args{cls, title, prefix_};
        if (hotkey || how) args.push_back(hotkey ? "hotkey" : how);
        pid_t pid = peer::Spawn("window", args);
        peers_.push_back(pid);
        // Ready, or ended before it was: a peer that never gets there says how it ended.
        int status = 0;
        pid_t ended = 0;
        const bool ready = plat::testing::WaitFor([&] {
            if (!peer::ReadFile(prefix_ + ".ready").empty()) return true;
            ended = waitpid(pid, &status, WNOHANG);
            return ended == pid;
        });
        if (!ready || ended == pid || peer::ReadFile(prefix_ + ".ready").empty()) {
            ADD_FAILURE() << "the peer " << title << " made no window: "
                          << (ended == pid
                                  ? "it ended with " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1)
                                  : std::string("it still runs"))
                          << "\nwindows: " << plat::testing::WindowList();
            return nullptr;
        }
        return HWND(uintptr_t(std::stoull(peer::ReadFile(prefix_ + ".ready"))));
    }
    int WaitPeer()
    {
        int code = plat::testing::WaitExit(peers_.back());
        peers_.pop_back();
        return code;
    }
    std::string Events() { return peer::ReadFile(prefix_ + ".events"); }
    // Waits until `ended`. Threads that wait for ever cannot be joined: the test then ends the
    // process, and its peers with it, saying what was left.
    void EndUnless(const std::function<bool()>& ended, const std::function<std::string()>& left)
    {
        if (plat::testing::WaitFor(ended, 60000)) return;
        std::fprintf(stderr, "%s\n", left().c_str());
        for (pid_t p : peers_) kill(p, SIGKILL);
        std::abort();
    }

    std::vector<pid_t> peers_;
    std::string prefix_;
};

}  // namespace

TEST_F(CrossProcessTest, FindWindowSeesTheOtherProcessAndPostedQuitEndsItsLoop)
{
    HWND theirs = StartPeer("PeerClass", "Peer Title");
    ASSERT_NE(theirs, nullptr);
    EXPECT_EQ(FindWindowW(u"PeerClass", u"Peer Title"), theirs);
    EXPECT_EQ(FindWindowW(u"PeerClass", nullptr), theirs);
    EXPECT_EQ(FindWindowW(nullptr, u"Peer Title"), theirs);
    EXPECT_EQ(FindWindowW(u"PeerClass", u"Peer"), nullptr);
    WCHAR title[64];
    EXPECT_EQ(GetWindowTextW(theirs, title, 64), 10);
    EXPECT_EQ(std::u16string(title), u"Peer Title");
    EXPECT_EQ(GetWindowTextW(theirs, title, 5), 4);
    EXPECT_EQ(std::u16string(title), u"Peer");
    EXPECT_TRUE(IsWindow(theirs));
    EXPECT_EQ(SendMessageW(theirs, WM_USER + 5, 14, 0), 42);

    ASSERT_TRUE(PostMessageW(theirs, WM_CLOSE, 0, 0));
    ASSERT_TRUE(PostMessageW(theirs, WM_QUIT, 0, 0));
    EXPECT_EQ(WaitPeer(), 100);
    EXPECT_NE(Events().find("close"), std::string::npos);
    EXPECT_TRUE(plat::testing::WaitFor([&] { return !IsWindow(theirs); }));
}

TEST_F(CrossProcessTest, CopyDataBytesArriveIntact)
{
    HWND theirs = StartPeer("PeerClass", "Copy");
    ASSERT_NE(theirs, nullptr);
    // A short block after a long one gets none of the long one's bytes: the receiving buffer
    // is used again as it is.
    std::string bytes;
    for (size_t size : {size_t(5000), size_t(200000), size_t(7)}) {
        SCOPED_TRACE(size);
        bytes.clear();
        for (size_t i = 0; i < size; ++i) bytes.push_back(char(((i + size) * 7) & 0xFF));  // zeros included
        COPYDATASTRUCT cds{0x22, DWORD(bytes.size()), bytes.data()};
        EXPECT_EQ(SendMessageW(theirs, WM_COPYDATA, 0, LPARAM(&cds)), 0x1022);
        EXPECT_EQ(peer::ReadFile(prefix_ + ".copydata"), bytes);
    }
    COPYDATASTRUCT cds{0x22, DWORD(bytes.size()), bytes.data()};
    // Empty data, and data that cannot be sent.
    COPYDATASTRUCT empty{1, 0, nullptr};
    EXPECT_EQ(SendMessageW(theirs, WM_COPYDATA, 0, LPARAM(&empty)), 0x1001);
    EXPECT_EQ(peer::ReadFile(prefix_ + ".copydata"), "");
    COPYDATASTRUCT broken{1, 10, nullptr};
    EXPECT_EQ(SendMessageW(theirs, WM_COPYDATA, 0, LPARAM(&broken)), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(PostMessageW(theirs, WM_COPYDATA, 0, LPARAM(&cds)));
}

TEST_F(CrossProcessTest, ASenderServesMessagesSentBackWhileItWaits)
{
    HWND mine = Make(u"mine", 0);
    Hook() = [&](HWND, UINT msg, WPARAM w, LPARAM, LRESULT* r) {
        if (msg != WM_USER + 7) return false;
        *r = LRESULT(w + 10);
        return true;
    };
    HWND theirs = StartPeer("PeerClass", "Back");
    ASSERT_NE(theirs, nullptr);
    EXPECT_EQ(SendMessageW(theirs, WM_USER + 6, 5, LPARAM(mine)), 16);
}

// What a message sent back during the wait does may ask the server in turn: its answer comes
// while the first request still waits for its own.
TEST_F(CrossProcessTest, AMessageSentBackWhileItWaitsMayAskTheServer)
{
    HWND mine = Make(u"mine", 0);
    HWND theirs = nullptr;
    Hook() = [&](HWND, UINT msg, WPARAM w, LPARAM, LRESULT* r) {
        if (msg != WM_USER + 7) return false;
        *r = LRESULT(w + 10 + (IsWindowVisible(theirs) ? 1 : 0) + (GetForegroundWindow() == theirs ? 2 : 0));
        return true;
    };
    theirs = StartPeer("PeerClass", "Back");
    ASSERT_NE(theirs, nullptr);
    ASSERT_TRUE(SetForegroundWindow(theirs));
    EXPECT_EQ(SendMessageW(theirs, WM_USER + 6, 5, LPARAM(mine)), 19);
}

// Threads of one process ask the server at once, each waiting for its own answer while another
// thread may be the one that takes it from the connection, and the peer's messages keep coming.
TEST_F(CrossProcessTest, ThreadsAskingAtOnceEachGetTheirAnswer)
{
    HWND theirs = StartPeer("PeerClass", "Busy");
    ASSERT_NE(theirs, nullptr);
    constexpr int kThreads = 4, kCalls = 300;
    std::atomic<int> done{0}, wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kCalls; ++i) {
                if (t % 2 ? !IsWindowVisible(theirs) : SendMessageW(theirs, WM_USER + 5, WPARAM(i), 0) != 3 * i)
                    ++wrong;
            }
            ++done;
        });
    // Every thread ends: none is left waiting for an answer another one took.
    EndUnless([&] { return done == kThreads; },
              [&] { return std::to_string(kThreads - done.load()) + " threads still wait for their answers"; });
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong, 0);
}

// A change report taken while a thread waits for the server is delivered on that thread; its
// delivery asks the server about the window it posts to, while the first request still waits.
TEST_F(CrossProcessTest, AChangeReportTakenWhileItWaitsMayAskTheServer)
{
    HWND theirs = StartPeer("PeerClass", "Ping");
    ASSERT_NE(theirs, nullptr);
    HREGNOTIFY h = nullptr;
    ASSERT_EQ(S_OK, RegistryNotifyWindow(HKEY_CURRENT_USER, u"Test", u"Ping", theirs, WM_USER + 13, 0, nullptr, &h));
    std::atomic<int> done{0};
    std::thread watch([&] {
        EndUnless(
            [&] { return done == 5; },
            [&] { return "a request still waits for its answer after " + std::to_string(done.load()) + " rounds"; });
    });
    for (int i = 1; i <= 5; ++i) {
        EXPECT_EQ(SendMessageW(theirs, WM_USER + 12, WPARAM(i), 0), LRESULT(i));
        ++done;
    }
    watch.join();
    EXPECT_EQ(S_OK, RegistryCloseNotification(h));
}

TEST_F(CrossProcessTest, WindowsOfAProcessThatDiedDisappear)
{
    HWND theirs = StartPeer("Doomed", "Doomed");
    ASSERT_NE(theirs, nullptr);
    kill(peers_.back(), SIGKILL);
    WaitPeer();
    EXPECT_TRUE(plat::testing::WaitFor([&] { return FindWindowW(u"Doomed", nullptr) == nullptr; }));
    EXPECT_FALSE(IsWindow(theirs));
    for (auto& w : plat::ListWindows()) EXPECT_NE(w.hwnd, theirs);
    // A send to it fails instead of waiting for ever.
    EXPECT_EQ(SendMessageW(theirs, WM_USER + 5, 1, 0), 0);
}

TEST_F(CrossProcessTest, ForegroundAndVisibilityAcrossProcesses)
{
    HWND mine = Make(u"Phone");
    HWND theirs = StartPeer("Dialog", "Phone - Incoming");
    ASSERT_NE(theirs, nullptr);
    ASSERT_TRUE(SetForegroundWindow(mine));
    ASSERT_TRUE(SetForegroundWindow(HWND(reinterpret_cast<uintptr_t>(theirs) | 1)));
    EXPECT_EQ(GetForegroundWindow(), theirs);
    WCHAR title[64];
    GetWindowTextW(GetForegroundWindow(), title, 64);
    EXPECT_EQ(std::u16string(title), u"Phone - Incoming");
    EXPECT_TRUE(plat::testing::WaitFor([&] { return Events().find("activate 1") != std::string::npos; }));
    // Our window heard that it lost the foreground.
    EXPECT_TRUE(PumpUntil([&] {
        for (auto& r : Log())
            if (r.hwnd == mine && r.msg == WM_ACTIVATE && LOWORD(r.wParam) == WA_INACTIVE) return true;
        return false;
    }));
    EXPECT_TRUE(IsWindowVisible(theirs));
    ShowWindow(theirs, SW_HIDE);
    EXPECT_FALSE(IsWindowVisible(theirs));
    EXPECT_EQ(GetForegroundWindow(), mine);
    // The owner sees what we did to its window.
    EXPECT_EQ(SendMessageW(theirs, WM_USER + 8, 0, 0), FALSE);
    EXPECT_FALSE(ShowWindow(theirs, SW_SHOWNA));
    EXPECT_EQ(SendMessageW(theirs, WM_USER + 8, 0, 0), TRUE);
    EXPECT_EQ(GetForegroundWindow(), mine);
}

TEST_F(CrossProcessTest, HotKeyRuleAcrossProcesses)
{
    HWND theirs = StartPeer("Contacts", "Contacts", true);
    ASSERT_NE(theirs, nullptr);
    HWND mine = Make(u"Dialcore");
    ASSERT_TRUE(RegisterHotKey(mine, 7, 0x2001, VK_F3));
    Pump();
    Log().clear();
    // The later registration, ours, takes the user's TALK.
    plat::InjectKeyPress(VK_F3);
    ASSERT_TRUE(PumpUntil([&] { return Count(mine, WM_HOTKEY) == 1; }));
    // Synthesised TALK goes to the foreground window, never to a hot key.
    SetForegroundWindow(theirs);
    keybd_event(VK_F3, 0x45, KEYEVENTF_EXTENDEDKEY, 0);
    keybd_event(VK_F3, 0x45, KEYEVENTF_EXTENDEDKEY | KEYEVENTF_KEYUP, 0);
    EXPECT_TRUE(plat::testing::WaitFor([&] { return Events().find("keydown 114") != std::string::npos; }));
    // Once our window is gone, its registration is too: the other one gets the key.
    DestroyWindow(mine);
    plat::InjectKeyPress(VK_F3);
    EXPECT_TRUE(plat::testing::WaitFor([&] { return Events().find("hotkey 114") != std::string::npos; }));
    Pump();
    EXPECT_EQ(Count(mine, WM_HOTKEY), 1);
    EXPECT_EQ(Events().find("hotkey 114"), Events().rfind("hotkey 114"));
}

TEST_F(CrossProcessTest, InputIdleWaitsUntilThePeerHasHandledAndPaintedEverything)
{
    HWND theirs = StartPeer("PeerClass", "Idle");
    ASSERT_NE(theirs, nullptr);
    ASSERT_TRUE(plat::WaitInputIdle(theirs, 30000));
    // A posted message whose handler is slow and leaves a paint: idle once both are done.
    HWND mine = Make(u"Mine", 0);
    ASSERT_NE(mine, nullptr);
    ASSERT_TRUE(PostMessageW(theirs, WM_USER + 9, 0, LPARAM(mine)));
    ASSERT_TRUE(plat::WaitInputIdle(theirs, 30000));
    const std::string events = Events();
    ASSERT_NE(events.find("slow\n"), std::string::npos) << events;
    EXPECT_NE(events.find("paint\n", events.find("slow\n")), std::string::npos) << events;
    // Input injected before the wait is handled before it ends.
    ASSERT_TRUE(SetForegroundWindow(theirs));
    ASSERT_TRUE(plat::InjectKeyPress('K'));
    ASSERT_TRUE(plat::WaitInputIdle(theirs, 30000));
    EXPECT_NE(Events().find("keydown 75"), std::string::npos);
    // A thread that always has a timer due is never idle. Until the timer's first tick is due
    // the thread has nothing to do, and a probe that arrived with the message may find it idle.
    ASSERT_TRUE(PostMessageW(theirs, WM_USER + 10, 0, 0));
    ASSERT_TRUE(plat::testing::WaitFor([&] { return Events().find("tick\n") != std::string::npos; }));
    EXPECT_FALSE(plat::WaitInputIdle(theirs, 500));
    // Nor is a window that is gone.
    kill(peers_.back(), SIGKILL);
    WaitPeer();
    EXPECT_FALSE(plat::WaitInputIdle(theirs, 500));
}

// A change report that another thread of the process has taken from the message wait source
// but not yet posted is handled before the window's thread counts as idle: the phone program
// waits for that before it shows its window, which must come behind the call screen.
TEST_F(CrossProcessTest, InputIdleWaitsForAReportAnotherThreadHasTaken)
{
    HWND theirs = StartPeer("PeerClass", "Held", false, "source");
    ASSERT_NE(theirs, nullptr);
    for (int report = 1; report <= 3; ++report) {
        SCOPED_TRACE("report " + std::to_string(report));
        ASSERT_EQ(SendMessageW(theirs, WM_USER + 30, 0, 0), 1);
        ASSERT_TRUE(plat::WaitInputIdle(theirs, 30000));
        ASSERT_EQ(SendMessageW(theirs, WM_USER + 32, 0, 0), report) << "idle before the report was handled";
    }
}

// args: how many windows "Early <n>" to wait for; each gets WM_USER + 20 (wParam n) the
// moment the peer finds it.
const peer::Register kEarlyPoster("early-poster", [](const std::vector<std::string>& a) {
    const int count = std::stoi(a[0]);
    for (int i = 0; i < count; ++i) {
        std::string t = "Early " + std::to_string(i);
        std::u16string title(t.begin(), t.end());
        HWND h = nullptr;
        if (!plat::testing::WaitFor([&] { return (h = FindWindowW(u"EarlyWindow", title.c_str())) != nullptr; }))
            return 10;
        if (!PostMessageW(h, WM_USER + 20, WPARAM(i), 0)) return 11;
    }
    return 0;
});

// A message posted by another process the moment a new window appears in the window list
// reaches the window: the window is the process's own before any later event is taken.
TEST_F(CrossProcessTest, MessagePostedAsSoonAsTheWindowExistsArrives)
{
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"EarlyWindow";
    ASSERT_NE(RegisterClassW(&wc), 0);
    constexpr int kWindows = 150;
    peers_.push_back(peer::Spawn("early-poster", {std::to_string(kWindows)}));
    int lost = 0;
    for (int i = 0; i < kWindows; ++i) {
        std::string t = "Early " + std::to_string(i);
        std::u16string title(t.begin(), t.end());
        HWND h = CreateWindowExW(0, u"EarlyWindow", title.c_str(), 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(h, nullptr);
        bool arrived = plat::testing::WaitFor([&] {
            MSG m;
            while (PeekMessageW(&m, h, WM_USER + 20, WM_USER + 20, PM_REMOVE))
                if (m.wParam == WPARAM(i)) return true;
            return false;
        });
        DestroyWindow(h);
        if (!arrived) {
            lost = i + 1;
            break;
        }
    }
    EXPECT_EQ(lost, 0) << "the message to new window " << lost - 1 << " was lost";
    if (lost == 0) {
        EXPECT_EQ(WaitPeer(), 0);
    }
    UnregisterClassW(u"EarlyWindow", nullptr);
}

TEST_F(CrossProcessTest, ScreenSettlesOnceEveryProgramHasPaintedAndItsAnimationEnded)
{
    HWND theirs = StartPeer("PeerClass", "Settle");
    ASSERT_NE(theirs, nullptr);
    ASSERT_TRUE(PostMessageW(theirs, WM_USER + 11, 0, 0));
    ASSERT_TRUE(plat::WaitScreenSettled(30000));
    const std::string events = Events();
    ASSERT_NE(events.find("animated\n"), std::string::npos) << events;
    EXPECT_NE(events.find("paint\n", events.find("animated\n")), std::string::npos) << events;
    // A slow handler that leaves a paint behind it.
    HWND mine = Make(u"Mine", 0);
    ASSERT_NE(mine, nullptr);
    ASSERT_TRUE(PostMessageW(theirs, WM_USER + 9, 0, LPARAM(mine)));
    ASSERT_TRUE(plat::WaitScreenSettled(30000));
    const std::string later = Events();
    ASSERT_NE(later.find("slow\n"), std::string::npos) << later;
    EXPECT_NE(later.find("paint\n", later.find("slow\n")), std::string::npos) << later;
    // An animation that never ends never settles; the busy program is named.
    ASSERT_TRUE(PostMessageW(theirs, WM_USER + 10, 0, 0));
    std::vector<int> busy;
    EXPECT_FALSE(plat::WaitScreenSettled(500, &busy));
    EXPECT_EQ(busy, std::vector<int>{peers_.back()});
}

// args: file prefix. A full-screen red window whose first paint holds its DC, with the clip it
// read, until the file <prefix>.go exists.
const peer::Register kSlowPainter("slow-painter", [](const std::vector<std::string>& a) {
    g_out = a[0];
    WNDCLASSW wc{};
    wc.lpfnWndProc = [](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (msg != WM_PAINT) return DefWindowProcW(hwnd, msg, wParam, lParam);
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        static bool first = true;
        if (first) {
            Append(".events", "painting");
            plat::testing::WaitFor([] { return !peer::ReadFile(g_out + ".go").empty(); });
        }
        first = false;
        HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
        RECT r{0, 0, 240, 320};
        FillRect(dc, &r, red);
        DeleteObject(red);
        EndPaint(hwnd, &ps);
        Append(".events", "painted");
        return 0;
    };
    wc.lpszClassName = u"SlowPainter";
    if (!RegisterClassW(&wc)) return 90;
    HWND h =
        CreateWindowExW(0, u"SlowPainter", u"Slow", WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr, nullptr, nullptr);
    if (!h) return 91;
    std::ofstream(g_out + ".ready") << reinterpret_cast<uintptr_t>(h);
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0)) DispatchMessageW(&m);
    return 100;
});

// A process that paints with the clip it had when a window came over its own draws over that
// window: the window is painted again afterwards, so that the display shows what is in front.
TEST_F(CrossProcessTest, WindowDrawnOverByAnotherProcessIsPaintedAgain)
{
    prefix_ = device_.dir() + "/slow";
    peers_.push_back(peer::Spawn("slow-painter", {prefix_}));
    ASSERT_TRUE(plat::testing::WaitFor([&] { return Events().find("painting") != std::string::npos; }));
    Hook() = [](HWND hwnd, UINT msg, WPARAM, LPARAM, LRESULT* r) {
        if (msg != WM_PAINT) return false;
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
        FillRect(dc, &ps.rcPaint, blue);
        DeleteObject(blue);
        EndPaint(hwnd, &ps);
        *r = 0;
        return true;
    };
    auto blue_at = [](int x, int y) {
        uint32_t rgb = 0;
        return plat::ReadScreenPixel(x, y, &rgb) && (rgb & 0xFF) > 0x80 && (rgb >> 16) < 0x80;
    };
    HWND mine = Make(u"Mine", WS_VISIBLE, {20, 40, 220, 300});
    ASSERT_NE(mine, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return blue_at(120, 160); }));
    std::ofstream(prefix_ + ".go") << "go";
    ASSERT_TRUE(plat::testing::WaitFor([&] { return Events().find("painted") != std::string::npos; }));
    EXPECT_TRUE(PumpUntil([&] { return blue_at(120, 160) && blue_at(21, 41) && blue_at(218, 298); }))
        << "the window in front was left drawn over";
    uint32_t rgb = 0;
    ASSERT_TRUE(plat::ReadScreenPixel(5, 5, &rgb));
    EXPECT_GT(rgb >> 16, 0x80u) << "the window behind lost its own paint";
}

TEST_F(CrossProcessTest, StopEndsEveryProgramNewestFirstThenTheServer)
{
    HWND mine = Make(u"Mine");
    ASSERT_NE(mine, nullptr);
    ASSERT_NE(StartPeer("Stubborn", "Oldest", false, "stubborn"), nullptr);
    const std::string stubborn_events = prefix_ + ".events";
    ASSERT_NE(StartPeer("PeerClass", "Older"), nullptr);
    const std::string older_events = prefix_ + ".events";
    ASSERT_NE(StartPeer("PeerClass", "Newest"), nullptr);
    const std::vector<pid_t> started = peers_;

    std::vector<plat::EndedProgram> ended;
    ASSERT_TRUE(plat::StopServer(1000, &ended));
    EXPECT_FALSE(plat::IsServerRunning());
    ASSERT_EQ(ended.size(), 3u);
    EXPECT_EQ(ended[0].pid, started[2]);
    EXPECT_EQ(ended[1].pid, started[1]);
    EXPECT_EQ(ended[2].pid, started[0]);
    EXPECT_EQ(ended[0].how, plat::EndedProgram::How::Itself);
    EXPECT_EQ(ended[1].how, plat::EndedProgram::How::Itself);
    EXPECT_EQ(ended[2].how, plat::EndedProgram::How::Terminated);
    EXPECT_FALSE(ended[0].name.empty());
    // Each was asked as a second start asks: WM_CLOSE, then WM_QUIT.
    EXPECT_NE(Events().find("close\n"), std::string::npos) << Events();
    EXPECT_NE(peer::ReadFile(older_events).find("close\n"), std::string::npos);
    const std::string stubborn = peer::ReadFile(stubborn_events);
    EXPECT_NE(stubborn.find("quit ignored\n", stubborn.find("close\n")), std::string::npos) << stubborn;
    EXPECT_EQ(plat::testing::WaitExit(started[2]), 100);
    EXPECT_EQ(plat::testing::WaitExit(started[1]), 100);
    EXPECT_EQ(plat::testing::WaitExit(started[0]), -1);
    peers_.clear();
}
