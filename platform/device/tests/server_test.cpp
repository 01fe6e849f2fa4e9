// The device server: one per device, its screen configuration, bad input, regions.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include <windows.h>

#include "device_server.h"
#include "plat/device.h"
#include "plat/server.h"
#include "region.h"
#include "temp_device.h"
#include "wait.h"

using namespace plat::wire;

namespace {

int RawConnect()
{
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, SocketPath(plat::DeviceDir()).c_str());
    int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

TEST(DeviceServer, OneServerPerDevice)
{
    plat::testing::TempDevice device;
    ASSERT_TRUE(plat::StartInProcessServer());
    plat::device::DeviceServer second;
    plat::device::ServerOptions o;
    o.device_dir = device.dir();
    std::string error;
    EXPECT_FALSE(second.Open(o, &error));
    EXPECT_NE(error.find("already runs"), std::string::npos) << error;
    EXPECT_FALSE(plat::StartInProcessServer(&error));
    plat::StopInProcessServer();
    EXPECT_FALSE(plat::IsServerRunning());
}

TEST(DeviceServer, ScreenComesFromTheDeviceSettings)
{
    struct Case {
        const char* screen;
        const char* orientation;
        const char* depth;
        int w, h, bpp, icon;
    } cases[] = {
        {"qvga", "", "", 240, 320, 16, 32},
        {"vga", "portrait", "24", 480, 640, 24, 64},
        {"vga", "landscape", "32", 640, 480, 32, 64},
        {"qvga", "landscape", "16", 320, 240, 16, 32},
        {"something", "sideways", "7", 240, 320, 16, 32},  // odd settings: the default device
    };
    for (const Case& c : cases) {
        plat::testing::TempDevice device;
        plat::SetDeviceSetting("screen", c.screen);
        plat::SetDeviceSetting("orientation", c.orientation);
        plat::SetDeviceSetting("depth", c.depth);
        ASSERT_TRUE(plat::StartInProcessServer());
        plat::ScreenInfo s;
        ASSERT_TRUE(plat::GetScreenInfo(&s));
        EXPECT_EQ(s.width, c.w) << c.screen << c.orientation << c.depth;
        EXPECT_EQ(s.height, c.h);
        EXPECT_EQ(s.bpp, c.bpp);
        // The programs' metrics agree with the screen.
        EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), c.w);
        EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), c.h);
        EXPECT_EQ(GetSystemMetrics(SM_CXICON), c.icon);
        // Drawing through the screen DC lands in the framebuffer at any depth.
        HDC dc = GetDC(nullptr);
        RECT r{3, 4, 5, 6};
        HBRUSH b = CreateSolidBrush(RGB(0, 255, 0));
        FillRect(dc, &r, b);
        DeleteObject(b);
        ReleaseDC(nullptr, dc);
        uint32_t px = 0;
        ASSERT_TRUE(plat::ReadScreenPixel(4, 5, &px));
        EXPECT_EQ(px, c.bpp == 16 ? 0x00FC00u : 0x00FF00u);
        plat::StopInProcessServer();
    }
}

TEST(DeviceServer, DamagedRequestsAreIgnoredAndTheServerGoesOn)
{
    plat::testing::TempDevice device;
    ASSERT_TRUE(plat::StartInProcessServer());
    int fd = RawConnect();
    ASSERT_GE(fd, 0);
    const uint8_t junk[][12] = {{1}, {3, 0, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF, 0xFF}};
    for (const auto& j : junk) send(fd, j, sizeof j, MSG_NOSIGNAL);
    // A create request whose strings claim more bytes than the packet holds.
    Writer w(kCreateWindow, 9);
    w.u32(1).u64(0).u32(1000000);
    send(fd, w.data().data(), w.data().size(), MSG_NOSIGNAL);
    close(fd);
    // Still serving, with no window made by the junk.
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"AfterJunk";
    ASSERT_NE(RegisterClassW(&wc), 0);
    HWND h = CreateWindowExW(0, u"AfterJunk", u"t", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(plat::ListWindows().size(), 1u);
    DestroyWindow(h);
    UnregisterClassW(u"AfterJunk", nullptr);
    plat::StopInProcessServer();
}

TEST(DeviceServer, StartsOnDemandAsItsOwnProcessAndStops)
{
    plat::testing::TempDevice device;
    EXPECT_FALSE(plat::IsServerRunning());
    std::string error;
    ASSERT_TRUE(plat::StartServerProcess(false, &error)) << error;
    EXPECT_TRUE(plat::IsServerRunning());
    // Starting again finds it running.
    EXPECT_TRUE(plat::StartServerProcess(false, &error));
    EXPECT_GT(GetSystemMetrics(SM_CXSCREEN), 0);
    EXPECT_TRUE(plat::StopServer());
    EXPECT_FALSE(plat::IsServerRunning());
    EXPECT_FALSE(plat::StopServer());
}

// A device made on first use has never seen the device tool's create step: the server
// program gives it its phone-state values and keeps the clock's value current.
TEST(DeviceServer, ServerProgramPublishesStateValuesOfANewDevice)
{
    plat::testing::TempDevice device;
    std::string error;
    ASSERT_TRUE(plat::StartServerProcess(false, &error)) << error;
    WCHAR op[64] = {};
    SYSTEMTIME published{};
    const bool ready = plat::testing::WaitFor([&] {
        DWORD size = sizeof(published), type = 0;
        HKEY k = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"System\\State\\DateTime", 0, KEY_READ, &k) != ERROR_SUCCESS)
            return false;
        const bool read =
            RegQueryValueExW(k, u"Time", nullptr, &type, reinterpret_cast<BYTE*>(&published), &size) == ERROR_SUCCESS &&
            type == REG_BINARY && size == sizeof(published);
        RegCloseKey(k);
        return read;
    });
    ASSERT_TRUE(ready) << "no clock value";
    SYSTEMTIME now{};
    GetLocalTime(&now);
    EXPECT_EQ(now.wYear, published.wYear);
    EXPECT_EQ(0, published.wSecond);
    HKEY k = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"System\\State\\Phone", 0, KEY_READ, &k));
    DWORD size = sizeof(op);
    EXPECT_EQ(ERROR_SUCCESS,
              RegQueryValueExW(k, u"Current Operator Name", nullptr, nullptr, reinterpret_cast<BYTE*>(op), &size));
    RegCloseKey(k);
    EXPECT_NE(u"", std::u16string(op));
    EXPECT_TRUE(plat::StopServer());
}

TEST(Regions, SubtractAndAdd)
{
    struct Case {
        Rect a, b;
        int pieces;
        int area;
    } cases[] = {
        {{0, 0, 10, 10}, {20, 20, 30, 30}, 1, 100},  // apart
        {{0, 0, 10, 10}, {0, 0, 10, 10}, 0, 0},      // all of it
        {{0, 0, 10, 10}, {2, 2, 8, 8}, 4, 64},       // a hole
        {{0, 0, 10, 10}, {5, -5, 15, 15}, 1, 50},    // the right half
        {{0, 0, 10, 10}, {10, 0, 20, 10}, 1, 100},   // touching only
    };
    auto area = [](const std::vector<Rect>& v) {
        int n = 0;
        for (auto& r : v) n += (r.right - r.left) * (r.bottom - r.top);
        return n;
    };
    for (const Case& c : cases) {
        std::vector<Rect> out;
        Subtract(c.a, c.b, &out);
        EXPECT_EQ(int(out.size()), c.pieces);
        EXPECT_EQ(area(out), c.area);
        // Adding b back gives the union without overlap.
        std::vector<Rect> u = out;
        Add(&u, Intersect(c.a, c.b));
        EXPECT_EQ(area(u), 100);
    }
    std::vector<Rect> region;
    Add(&region, {0, 0, 10, 10});
    Add(&region, {5, 5, 15, 15});
    EXPECT_EQ(area(region), 175);
    Rect b = Bounds(region);
    EXPECT_EQ(b.right, 15);
    EXPECT_EQ(b.bottom, 15);
}

// Another user's process is turned away even where the files would let it in.
TEST(DeviceServer, OnlyTheUsersOwnProcessesAreServed)
{
    if (geteuid() != 0) GTEST_SKIP() << "needs to run as root to act as another user";
    plat::testing::TempDevice device;
    ASSERT_TRUE(plat::StartInProcessServer());
    std::string sock = SocketPath(device.dir());
    chmod(device.dir().c_str(), 0777);
    chmod((device.dir() + "/run").c_str(), 0777);
    chmod(sock.c_str(), 0777);
    // The server's thread runs here: the child of the fork allocates nothing.
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, sock.c_str());
    Writer hello(kHello, 1);
    hello.i32(1);
    const std::vector<uint8_t> packet = hello.data();
    pid_t child = fork();
    if (child == 0) {
        if (setuid(65534) != 0) _exit(10);
        int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
        if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) _exit(11);
        send(fd, packet.data(), packet.size(), MSG_NOSIGNAL);
        char buf[64];
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        _exit(n > 0 ? 1 : 0);  // no answer: refused
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The user's own processes still are.
    EXPECT_TRUE(plat::ListWindows().empty());
    EXPECT_TRUE(plat::IsServerRunning());
    plat::StopInProcessServer();
}

// A test that forgets to stop its server does not block the next one on another device.
TEST(DeviceServer, InProcessServerOfAnotherDeviceMakesRoom)
{
    {
        plat::testing::TempDevice first;
        ASSERT_TRUE(plat::StartInProcessServer());
        EXPECT_TRUE(plat::IsServerRunning());
    }
    plat::testing::TempDevice second;
    std::string error;
    ASSERT_TRUE(plat::StartInProcessServer(&error)) << error;
    EXPECT_TRUE(plat::IsServerRunning());
    EXPECT_FALSE(plat::StartInProcessServer(&error));  // same device: one server
    plat::StopInProcessServer();
}

// The home screen's window stays at the bottom of the window order whatever is asked of it, so
// that no stale picture shows where no program's window is.
TEST(DeviceServer, HomeScreenStaysAtTheBottom)
{
    plat::testing::TempDevice device;
    ASSERT_TRUE(plat::StartInProcessServer());
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"DesktopExplorerWindow";
    ASSERT_NE(RegisterClassW(&wc), 0);
    wc.lpszClassName = u"AnyProgram";
    ASSERT_NE(RegisterClassW(&wc), 0);
    auto make = [](const char16_t* cls, const char16_t* title, DWORD ex) {
        return CreateWindowExW(ex, cls, title, WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr, nullptr, nullptr);
    };
    auto bottom = [] {
        auto windows = plat::ListWindows();
        return windows.empty() ? std::u16string() : windows.back().title;
    };
    HWND home = make(u"DesktopExplorerWindow", u"Home", WS_EX_TOPMOST);
    ASSERT_NE(home, nullptr);
    HWND a = make(u"AnyProgram", u"A", 0);
    EXPECT_EQ(bottom(), u"Home") << "asked to be top-most";
    EXPECT_TRUE(SetForegroundWindow(home));
    EXPECT_EQ(GetForegroundWindow(), home);
    EXPECT_EQ(bottom(), u"Home") << "brought to the foreground";
    SetWindowPos(home, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(bottom(), u"Home") << "raised";
    SetWindowPos(home, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(bottom(), u"Home") << "made top-most";
    EXPECT_FALSE(plat::ListWindows().back().topmost);
    SetWindowPos(a, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(bottom(), u"Home") << "another window sent to the bottom";
    HWND b = make(u"AnyProgram", u"B", 0);
    ShowWindow(home, SW_SHOW);
    EXPECT_EQ(bottom(), u"Home") << "shown again";
    auto windows = plat::ListWindows();
    ASSERT_EQ(windows.size(), 3u);
    EXPECT_EQ(windows[0].title, u"B");
    EXPECT_EQ(windows[1].title, u"A");
    DestroyWindow(b);
    DestroyWindow(a);
    DestroyWindow(home);
    UnregisterClassW(u"AnyProgram", nullptr);
    UnregisterClassW(u"DesktopExplorerWindow", nullptr);
    plat::StopInProcessServer();
}

namespace {

// A connection of its own to the device's server, as any process may open one: it sends
// requests as they are and reads their answers.
class RawPeer {
public:
    RawPeer() : fd_(RawConnect()) {}
    ~RawPeer()
    {
        if (fd_ >= 0) close(fd_);
    }
    bool connected() const { return fd_ >= 0; }
    void Send(const Writer& packet) { send(fd_, packet.data().data(), packet.data().size(), MSG_NOSIGNAL); }
    // A ping, answered once everything sent before it has been served; false when the server
    // does not answer (it is gone).
    bool Ping()
    {
        const uint32_t seq = ++seq_;
        Send(Pack(kPing, seq, PingRequest{}));
        std::vector<uint8_t> buf(kMaxPacket);
        for (;;) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, plat::testing::kWaitLimitMs) <= 0) return false;
            ssize_t n = recv(fd_, buf.data(), buf.size(), 0);
            if (n <= 0) return false;
            Reader head(buf.data(), size_t(n));
            if (head.type() == kPing && head.seq() == seq) return true;
        }
    }
    uint32_t NextSeq() { return ++seq_; }

private:
    int fd_;
    uint32_t seq_ = 100;
};

std::vector<std::pair<UINT, LPARAM>> g_pen;

LRESULT CALLBACK RecordPen(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_LBUTTONDOWN || msg == WM_MOUSEMOVE || msg == WM_LBUTTONUP) g_pen.emplace_back(msg, lParam);
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace

// A peer's request with a value beyond its range (a point or a window edge two thousand million
// pixels away, a pen that is neither down, moving nor up) is refused as a damaged one: nothing
// of it is done or answered, and the server goes on serving. This process's own calls refuse
// such values before they send them.
TEST(DeviceServer, ValuesBeyondTheirRangeAreRefused)
{
    plat::testing::TempDevice device;
    std::string error;
    ASSERT_TRUE(plat::StartServerProcess(false, &error)) << error;
    WNDCLASSW wc{};
    wc.lpfnWndProc = RecordPen;
    wc.lpszClassName = u"PenWindow";
    ASSERT_NE(RegisterClassW(&wc), 0);
    HWND w = CreateWindowExW(0, u"PenWindow", u"Pen", WS_VISIBLE, 70, 40, 100, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    g_pen.clear();

    RawPeer peer;
    ASSERT_TRUE(peer.connected());
    // The pen goes down on the window: the window is the pen's until it goes up.
    peer.Send(Pack(kInjectPen, peer.NextSeq(), InjectPenRequest{kPenDown, 100, 60}));
    ASSERT_TRUE(peer.Ping());
    const uint64_t hwnd = uint64_t(reinterpret_cast<uintptr_t>(w));
    const struct {
        const char* what;
        Writer packet;
    } refused[] = {
        {"a pen far to the left", Pack(kInjectPen, peer.NextSeq(), InjectPenRequest{kPenMove, -2147483638, 60})},
        {"a pen far below", Pack(kInjectPen, peer.NextSeq(), InjectPenRequest{kPenMove, 100, 2147483647})},
        {"a pen of no kind", Pack(kInjectPen, peer.NextSeq(), InjectPenRequest{7, 100, 60})},
        {"a window moved to the far left",
         Pack(kSetRect, peer.NextSeq(), SetRectRequest{hwnd, Rect{-2147483647 - 1, 40, 170, 140}})},
        {"a window made far to the right",
         Pack(kCreateWindow, peer.NextSeq(),
              CreateWindowRequest{1, 0, u"PenWindow", u"Far", Rect{0, 0, 2147483647, 320}, WS_VISIBLE, 0})},
    };
    for (const auto& r : refused) {
        peer.Send(r.packet);
        ASSERT_TRUE(peer.Ping()) << "the server went away after " << r.what;
    }
    // What the window takes next is as it would have been without them.
    peer.Send(Pack(kInjectPen, peer.NextSeq(), InjectPenRequest{kPenMove, 75, 60}));
    peer.Send(Pack(kInjectPen, peer.NextSeq(), InjectPenRequest{kPenUp, 75, 60}));
    ASSERT_TRUE(peer.Ping());
    ASSERT_TRUE(plat::testing::PumpUntil([] { return !g_pen.empty() && g_pen.back().first == WM_LBUTTONUP; }));
    const std::vector<std::pair<UINT, LPARAM>> expected{
        {WM_LBUTTONDOWN, MAKELPARAM(30, 20)}, {WM_MOUSEMOVE, MAKELPARAM(5, 20)}, {WM_LBUTTONUP, MAKELPARAM(5, 20)}};
    EXPECT_EQ(g_pen, expected);
    EXPECT_EQ(FindWindowW(nullptr, u"Far"), nullptr);
    const auto windows = plat::ListWindows();
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0].rect.left, 70);
    EXPECT_EQ(windows[0].rect.right, 170);

    // The process's own calls do not send them.
    EXPECT_FALSE(plat::InjectPen(plat::PenAction::Move, -2147483638, 60));
    SetLastError(0);
    EXPECT_EQ(CreateWindowExW(0, u"PenWindow", u"Far", 0, 2147483000, 0, 1000, 10, nullptr, nullptr, nullptr, nullptr),
              nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(MoveWindow(w, -2147483647, 40, 100, 100, FALSE));
    EXPECT_FALSE(SetWindowPos(w, nullptr, 2147483000, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER));
    RECT r{};
    GetWindowRect(w, &r);
    EXPECT_EQ(r.left, 70);
    EXPECT_EQ(plat::ListWindows().at(0).rect.left, 70);
    EXPECT_TRUE(plat::InjectPen(plat::PenAction::Down, 100, 60));
    EXPECT_TRUE(plat::InjectPen(plat::PenAction::Up, 100, 60));
    EXPECT_TRUE(peer.Ping());
    DestroyWindow(w);
    UnregisterClassW(u"PenWindow", nullptr);
    EXPECT_TRUE(plat::StopServer());
}
