// The device tool's window commands against a server of their own, as a user runs them.
#include <sched.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "one_processor.h"
#include "window_fixture.h"
#include "plat/device.h"
#include "plat/server.h"
#include "device_tool.h"
#include "wait.h"

namespace {

using Result = plat::testing::ProgramResult;

Result Tool(const std::string& args) { return plat::testing::RunDeviceToolLine(plat::DeviceDir(), args); }

mode_t Mode(const std::string& path, bool follow = false)
{
    struct stat st {};
    if ((follow ? stat(path.c_str(), &st) : lstat(path.c_str(), &st)) != 0) return 0;
    return st.st_mode;
}

bool IsPng(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    char head[8] = {};
    in.read(head, 8);
    return in && std::memcmp(head, "\x89PNG\r\n\x1a\n", 8) == 0;
}

}  // namespace

TEST(WindowTool, ServerLifecycleAndWrongUse)
{
    plat::testing::TempDevice device;
    struct Case {
        const char* args;
        int code;
        const char* says;
    } cases[] = {
        {"server status", 1, "not running"},
        {"windows", 1, "dorvane-device-tool: windows: no device server runs"},
        {"type abc", 1, "no device server runs"},
        {"tap 1 2", 1, "no device server runs"},
        {"server start", 0, "started"},
        {"server start", 0, "already runs"},
        {"server status", 0, "screen 240x320, 16 bits"},
        {"windows", 0, "(no windows)"},
        {"windows --json", 0, "[]"},
        {"windows --wide", 2, "windows takes no arguments but --json"},
        {"wait", 0, ""},
        {"wait --timeout 100", 0, ""},
        {"wait --timeout soon", 2, "--timeout needs MS"},
        {"wait now", 2, "unknown argument 'now'"},
        {"wait --timeout", 2, "--timeout needs a value"},
        // Points off the 240x320 screen are refused; its edges are on it.
        {"tap 240 10", 2, "240, 10 is outside the screen (0, 0 to 239, 319)"},
        {"tap 10 320", 2, "outside the screen"},
        {"tap -1 0", 2, "outside the screen"},
        {"tap 239 319", 0, ""},
        {"drag 10 10 10 400", 2, "10, 400 is outside the screen"},
        {"drag -5 10 100 10", 2, "outside the screen"},
        {"drag 0 0 239 319", 0, ""},
        {"tap 1", 2, "dorvane-device-tool: tap needs X Y"},
        {"tap x 2", 2, "Try 'dorvane-device-tool tap --help'"},
        {"drag 1 2 3", 2, "dorvane-device-tool: drag needs X1 Y1 X2 Y2"},
        {"key", 2, "dorvane-device-tool: key needs NAME"},
        {"key talk nonsense", 2, "unknown key 'nonsense'"},
        {"key talk end left right up down enter a 5 '*'", 0, ""},
        {"server frobnicate", 2, "dorvane-device-tool: unknown server action"},
        {"screenshot", 2, "dorvane-device-tool: screenshot needs FILE.png"},
        {"type", 2, "dorvane-device-tool: type needs one TEXT"},
        {"type 'Ann Lee'", 0, ""},
        {"screenshot /nonexistent-dir/x.png", 1, "cannot write"},
        {"server stop", 0, "stopped"},
        {"server status", 1, "not running"},
        {"server stop", 0, "no device server runs"},
        {"wait", 1, "dorvane-device-tool: wait: no device server runs"},
    };
    for (const Case& c : cases) {
        Result r = Tool(c.args);
        EXPECT_EQ(r.code, c.code) << c.args << "\n" << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << c.args << "\n" << r.out;
    }
}

using usertest::WindowTest;

TEST_F(WindowTest, ToolListsWindowsAndDrivesThePenAndKeys)
{
    using namespace usertest;
    HWND back = Make(u"Kuvo Contacts", WS_VISIBLE, {0, 0, 240, 320});
    HWND top = Make(u"Menu", WS_VISIBLE, {20, 30, 120, 80}, WS_EX_TOPMOST);
    Settle();
    Result r = Tool("windows");
    ASSERT_EQ(r.code, 0) << r.out;
    // Front first: the top-most menu, then the main window.
    size_t menu = r.out.find("\"Menu\""), main = r.out.find("\"Kuvo Contacts\"");
    ASSERT_NE(menu, std::string::npos) << r.out;
    ASSERT_NE(main, std::string::npos) << r.out;
    EXPECT_LT(menu, main);
    EXPECT_NE(r.out.find("\"TestWindow\""), std::string::npos);
    EXPECT_NE(r.out.find("20,30 100x50"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("visible top-most foreground"), std::string::npos) << r.out;
    // The same as JSON, front first.
    r = plat::testing::RunDeviceToolJson(
        plat::DeviceDir(), "windows --json",
        "[(w['title'], w['class'], w['rect'], w['visible'], w['topmost'], w['foreground']) for w in d]");
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(r.out,
              "[('Menu', 'TestWindow', {'left': 20, 'top': 30, 'width': 100, 'height': 50}, True, True, True), "
              "('Kuvo Contacts', 'TestWindow', {'left': 0, 'top': 0, 'width': 240, 'height': 320}, True, False, "
              "False)]\n");

    Log().clear();
    EXPECT_EQ(Tool("tap 25 35").code, 0);
    EXPECT_EQ(Tool("drag 200 300 100 300").code, 0);
    EXPECT_EQ(Tool("key talk q").code, 0);
    ASSERT_TRUE(PumpUntil([&] { return Count(top, WM_CHAR) == 1; }));
    auto first = [&](UINT msg) {
        for (auto& x : Log())
            if (x.msg == msg) return x;
        return Received{};
    };
    EXPECT_EQ(first(WM_LBUTTONDOWN).hwnd, top);
    EXPECT_EQ(first(WM_LBUTTONDOWN).lParam, MAKELPARAM(5, 5));
    EXPECT_EQ(Count(back, WM_MOUSEMOVE), 8);
    EXPECT_EQ(Count(back, WM_LBUTTONUP), 1);
    EXPECT_EQ(first(WM_KEYDOWN).wParam, WPARAM(VK_F3));
    EXPECT_EQ(first(WM_CHAR).wParam, WPARAM('q'));

    std::string png = device_.dir() + "/shot.png";
    // What lies at a temporary name beside the file is not written through.
    const std::string victim = device_.dir() + "/victim";
    {
        std::ofstream(victim) << "keep";
    }
    std::filesystem::create_symlink(victim, png + ".tmp");
    r = Tool("screenshot " + png);
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_GT(std::filesystem::file_size(png), 100u);
    EXPECT_FALSE(std::filesystem::is_symlink(png));
    EXPECT_EQ(4u, std::filesystem::file_size(victim));
}

// `type` takes any text and types all of it, or refuses it and types none of it.
TEST_F(WindowTest, ToolTypesAllOfATextOrNoneOfIt)
{
    using namespace usertest;
    HWND w = Make(u"Composer", WS_VISIBLE, {0, 0, 240, 320});
    Settle();
    auto typed = [&] {
        std::u16string chars;
        for (auto& x : Log())
            if (x.hwnd == w && x.msg == WM_CHAR) chars.push_back(char16_t(x.wParam));
        return chars;
    };
    struct Case {
        std::string text;
        int code;
        std::u16string chars;  // what arrives, with a line break's Enter as '\r'
    } cases[] = {
        {"+1 (617) 555-0155", 0, u"+1 (617) 555-0155"},
        {"[x]", 0, u"[x]"},
        {" [a", 0, u" [a"},
        {"\xC2\xBFqu\xC3\xA9 tal? \xE4\xBD\xA0\xE5\xA5\xBD \xF0\x9F\x98\x80", 0,
         u"\u00BFqu\u00E9 tal? \u4F60\u597D \U0001F600"},
        {"Hello, Ava.\nBye", 0, u"Hello, Ava.\rBye"},
        {"tab\there", 0, u"tab\there"},
        // Refused whole: nothing before the bad character is typed.
        {"ab\x01"
         "c",
         2, u""},
        {" [a\x7F", 2, u""},
        {"caf\xE9", 2, u""},  // not UTF-8
        {std::string(4097, 'a'), 2, u""},
    };
    for (const Case& c : cases) {
        Log().clear();
        plat::testing::ProgramResult r = plat::testing::RunDeviceTool(plat::DeviceDir(), {"type", c.text});
        EXPECT_EQ(c.code, r.code) << c.text << "\n" << r.out;
        if (c.code == 0) {
            ASSERT_TRUE(PumpUntil([&] { return typed().size() >= c.chars.size(); })) << c.text;
        } else {
            EXPECT_NE(r.out.find("dorvane-device-tool: "), std::string::npos) << r.out;
        }
        // A round trip more: anything typed after what was awaited has arrived by then.
        Settle();
        EXPECT_EQ(c.chars, typed()) << c.text;
    }
}

// A screenshot is written to a regular file or a new one, through a link only to a regular
// file (replaced at its target, the link kept), and is its owner's alone. A FIFO, a socket, a
// directory or a link to one of them, or to nothing, is refused and left as it was.
TEST_F(WindowTest, AScreenshotReplacesOnlyARegularFile)
{
    const std::string dir = device_.dir() + "/shots";
    std::filesystem::create_directories(dir);
    {
        std::ofstream(dir + "/old.png") << "old";
        std::ofstream(dir + "/target.png") << "old";
    }
    chmod((dir + "/old.png").c_str(), 0644);
    ASSERT_EQ(0, mkfifo((dir + "/fifo").c_str(), 0644));
    std::filesystem::create_directories(dir + "/folder");
    int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string sock_path = dir + "/socket";
    ASSERT_LT(sock_path.size(), sizeof addr.sun_path);
    std::strcpy(addr.sun_path, sock_path.c_str());
    ASSERT_EQ(0, bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr));
    std::filesystem::create_symlink(dir + "/fifo", dir + "/to-fifo");
    std::filesystem::create_symlink(dir + "/nothing", dir + "/to-nothing");
    std::filesystem::create_symlink(dir + "/target.png", dir + "/link.png");

    struct Case {
        const char* file;
        int code;
        const char* says;
    } refused[] = {
        {"fifo", 1, "it is a FIFO"},
        {"socket", 1, "it is a socket"},
        {"folder", 1, "it is a directory"},
        {"to-fifo", 1, "it is a symbolic link to a FIFO"},
        {"to-nothing", 1, "it is a symbolic link to nothing"},
    };
    for (const Case& c : refused) {
        Result r = Tool("screenshot '" + dir + "/" + c.file + "'");
        EXPECT_EQ(c.code, r.code) << c.file << "\n" << r.out;
        EXPECT_NE(std::string::npos, r.out.find("dorvane-device-tool: screenshot: cannot write")) << r.out;
        EXPECT_NE(std::string::npos, r.out.find(c.says)) << r.out;
    }
    EXPECT_TRUE(S_ISFIFO(Mode(dir + "/fifo")));
    EXPECT_TRUE(S_ISSOCK(Mode(dir + "/socket")));
    EXPECT_TRUE(S_ISDIR(Mode(dir + "/folder")));
    EXPECT_TRUE(S_ISLNK(Mode(dir + "/to-fifo")));
    EXPECT_TRUE(S_ISLNK(Mode(dir + "/to-nothing")));
    EXPECT_FALSE(std::filesystem::exists(dir + "/nothing"));
    close(sock);

    for (const char* file : {"new.png", "old.png", "link.png"}) {
        Result r = Tool("screenshot '" + dir + "/" + file + "'");
        EXPECT_EQ(0, r.code) << file << "\n" << r.out;
    }
    for (const char* file : {"new.png", "old.png", "target.png"}) {
        EXPECT_TRUE(S_ISREG(Mode(dir + "/" + file))) << file;
        EXPECT_EQ(0600u, Mode(dir + "/" + file) & 07777) << file;
        EXPECT_TRUE(IsPng(dir + "/" + file)) << file;
    }
    EXPECT_TRUE(S_ISLNK(Mode(dir + "/link.png")));
    EXPECT_EQ(std::filesystem::path(dir + "/target.png"), std::filesystem::read_symlink(dir + "/link.png"));
    // Nothing was left behind beside them.
    const auto entries = std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator());
    EXPECT_EQ(9, entries);
}

namespace {

// The processes for which `matches(its /proc folder)` holds.
template <typename Matches>
std::vector<pid_t> ProcessesWhere(Matches matches)
{
    std::vector<pid_t> found;
    std::error_code ec;
    for (const auto& proc : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = proc.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        if (matches(proc.path())) found.push_back(pid_t(std::stol(name)));
    }
    return found;
}

// The process that holds a device's server lock, or 0.
pid_t LockHolder(const std::string& lock)
{
    const std::vector<pid_t> holders = ProcessesWhere([&](const std::filesystem::path& proc) {
        std::error_code ec;
        for (const auto& fd : std::filesystem::directory_iterator(proc / "fd", ec)) {
            std::error_code link_ec;
            if (std::filesystem::read_symlink(fd.path(), link_ec) == lock) return true;
        }
        return false;
    });
    return holders.empty() ? 0 : holders.front();
}

// The processes that run on the device in `dir`: those whose environment names it.
std::vector<pid_t> DeviceProcesses(const std::string& dir)
{
    const std::string entry = "DORVANE_DEVICE=" + dir;
    return ProcessesWhere([&](const std::filesystem::path& proc) {
        std::ifstream in(proc / "environ", std::ios::binary);
        for (std::string var; std::getline(in, var, '\0');)
            if (var == entry) return true;
        return false;
    });
}

}  // namespace

// A server started on demand (by a program that found none) ends once nothing but its own
// start-up programs has been connected for its idle time, and ends them with it. The device is
// one made by `create`, whose server starts the home screen and Dialcore: neither leaves by itself.
TEST(WindowTool, AServerStartedOnDemandEndsWithItsStartUpPrograms)
{
    plat::testing::TempDevice scratch;
    const std::string dir = scratch.dir() + "/phone";
    ASSERT_EQ(0, plat::testing::RunDeviceTool(dir, {"create"}).code);
    setenv("DORVANE_PHONE", DORVANE_PHONE_PROGRAM, 1);
    const std::string device = std::filesystem::canonical(dir).string();
    plat::SetDeviceDir(device);
    std::string error;
    ASSERT_TRUE(plat::StartServerProcess(false, &error)) << error;
    const pid_t server = LockHolder(device + "/run/server.lock");
    EXPECT_NE(0, server) << "no process holds the device's lock";
    auto programs = [&] {
        std::vector<pid_t> found = DeviceProcesses(device);
        found.erase(std::remove(found.begin(), found.end(), getpid()), found.end());
        found.erase(std::remove(found.begin(), found.end(), server), found.end());
        return found;
    };
    EXPECT_TRUE(plat::testing::WaitFor([&] { return programs().size() == 2; }))
        << programs().size() << " start-up programs run";
    // Looked for from outside: a connection of this test would count as a program's.
    auto server_runs = [&] { return LockHolder(device + "/run/server.lock") != 0; };
    EXPECT_TRUE(plat::testing::WaitFor([&] { return !server_runs() && programs().empty(); }))
        << "the server " << (server_runs() ? "still runs" : "ended") << " and " << programs().size()
        << " start-up programs still run";
    EXPECT_FALSE(plat::IsServerRunning());
    unsetenv("DORVANE_PHONE");
}

// `server stop` returns once the old server has let go of the device: a start right after it
// always starts. The device is one made by `create`, whose server starts the home screen and
// Dialcore each time, and a call is played on the phone in each round. The server has its
// desktop window and sound, which it closes as it ends; once its socket is gone, the rest of its
// ending runs on one processor at the lowest priority beside a busy loop, as on a busy phone.
TEST(WindowTool, AServerStartRightAfterAStopAlwaysStarts)
{
    plat::testing::TempDevice scratch;
    const std::string dir = scratch.dir() + "/phone";
    ASSERT_EQ(0, plat::testing::RunDeviceTool(dir, {"create"}).code);
    setenv("DORVANE_PHONE", DORVANE_PHONE_PROGRAM, 1);
    setenv("DISPLAY", ":dorvane-test", 1);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("DORVANE_AUDIO", "1", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    auto run = [&](int cycle, const std::vector<std::string>& step) {
        Result r = plat::testing::RunDeviceTool(dir, step);
        EXPECT_EQ(0, r.code) << "cycle " << cycle << ": " << step[0] << " " << step[1] << "\n" << r.out;
    };
    const std::string run_dir = std::filesystem::canonical(dir).string() + "/run";
    run(0, {"server", "start"});
    for (int cycle = 0; cycle < 20 && !::testing::Test::HasFailure(); ++cycle) {
        run(cycle, {"call", "incoming", "5550100"});
        run(cycle, {"call", "end"});
        const pid_t server = LockHolder(run_dir + "/server.lock");
        ASSERT_NE(0, server) << "no process holds the device's lock";
        std::atomic<bool> answered{false};
        std::thread stop([&] {
            run(cycle, {"server", "stop"});
            answered = true;
        });
        std::error_code ec;
        while (!answered && std::filesystem::exists(run_dir + "/server.sock", ec)) {}
        const int cpu = sched_getcpu();
        plat::testing::BusyProcessor busy(cpu);
        plat::testing::OneProcessor slow(server, cpu, true);
        stop.join();
        run(cycle, {"server", "start"});
    }
    run(-1, {"server", "stop"});
    // Nothing of the device outlives the stop: a start-up program that was still starting when
    // it came (no window yet) ends too, and starts no server of its own.
    const std::string device = std::filesystem::canonical(dir).string();
    EXPECT_TRUE(plat::testing::WaitFor([&] { return DeviceProcesses(device).empty(); }))
        << DeviceProcesses(device).size() << " processes of the device still run";
    for (const char* name : {"DORVANE_PHONE", "DISPLAY", "SDL_VIDEODRIVER", "DORVANE_AUDIO", "SDL_AUDIODRIVER"})
        unsetenv(name);
}
