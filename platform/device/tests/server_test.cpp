// The device server: one per device, its screen configuration, bad input, regions.
#include <gtest/gtest.h>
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
