// The README's main job run as a user runs it, on a fresh device of its own, headless and at a
// fixed clock: every step succeeds, every screenshot it names exists and matches its golden
// image, and the phone is stopped at the end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "golden.h"
#include "plat/surface.h"
#include "run_program.h"
#include "temp_device.h"
#include "wait.h"

namespace {

namespace fs = std::filesystem;

std::string Quoted(const std::string& s) { return "'" + s + "'"; }

std::string Env(const char* name, const char* fallback)
{
    const char* v = std::getenv(name);
    return v && *v ? v : fallback;
}
const std::string kSource = Env("DORVANE_SOURCE_DIR", DORVANE_SOURCE_TREE);
const std::string kBuild = Env("DORVANE_BUILD_DIR", DORVANE_BUILD_TREE);

// The screenshots the job printed, as (name, path) in order.
std::vector<std::pair<std::string, std::string>> Screenshots(const std::string& out)
{
    std::vector<std::pair<std::string, std::string>> shots;
    std::stringstream in(out);
    const std::regex line("([a-z0-9 -]+): (/.*\\.png)");
    for (std::string l; std::getline(in, l);) {
        std::smatch m;
        if (std::regex_match(l, m, line)) shots.push_back({m[1], m[2]});
    }
    return shots;
}

// What a screenshot shows that no clock setting holds still, at QVGA (twice at VGA): the running
// call timer of the cheek guard and the post-call screen, counted from the connection.
std::vector<RECT> Moving(const std::string& stem)
{
    if (stem == "cheek-guard") return {RECT{100, 33, 200, 52}};
    if (stem == "post-call") return {RECT{190, 12, 240, 34}};
    return {};
}

// The screenshot with its moving parts taken from the golden image (when there is one), so that
// the comparison holds every other pixel.
void HoldStill(const std::string& golden, const std::vector<RECT>& areas, int scale, int w, int h,
               std::vector<uint8_t>* rgb)
{
    int gw = 0, gh = 0;
    std::vector<uint8_t> g;
    if (areas.empty() || !plat::ReadPngRgb(kSource + "/" + golden, &gw, &gh, &g) || gw != w || gh != h) return;
    for (const RECT& a : areas)
        for (int y = a.top * scale; y < a.bottom * scale && y < h; ++y)
            for (int x = a.left * scale; x < a.right * scale && x < w; ++x)
                for (int c = 0; c < 3; ++c) (*rgb)[(size_t(y) * w + x) * 3 + c] = g[(size_t(y) * w + x) * 3 + c];
}

class MainJob : public ::testing::TestWithParam<const char*> {};

TEST_P(MainJob, RunsTheWholeSuiteAndEveryScreenshotMatches)
{
    const std::string screen = GetParam();
    plat::testing::TempDevice device;
    // Beside the device: making the device afresh clears its folder.
    const std::string out = device.dir() + "-shots";
    struct Remove {
        std::string dir;
        ~Remove() { fs::remove_all(dir); }
    } remove{out};
    const std::string command = "cd " + Quoted(kSource) +
                                " && env -u DISPLAY -u WAYLAND_DISPLAY DORVANE_DEVICE=" + Quoted(device.dir()) +
                                " DORVANE_DEMO_OUT=" + Quoted(out) + " bash scripts/demo.sh --screen " + screen +
                                " --orientation portrait --clock 2026-01-15T12:34:05 " + Quoted(kBuild) + " 2>&1";
    const plat::testing::ProgramResult r = plat::testing::RunCommandLine(command);
    ASSERT_EQ(0, r.code) << r.out;

    const auto shots = Screenshots(r.out);
    std::vector<std::string> names;
    for (const auto& [name, path] : shots) names.push_back(name);
    const std::vector<std::string> expected = {"incoming-call screen", "cheek guard",   "post-call screen",
                                               "block list",           "area code 617", "favourites",
                                               "contact list",         "contact page",  "history"};
    EXPECT_EQ(expected, names) << r.out;
    for (const auto& [name, path] : shots) {
        SCOPED_TRACE(name);
        EXPECT_EQ(fs::path(path).parent_path(), fs::path(out));
        int w = 0, h = 0;
        std::vector<uint8_t> rgb;
        ASSERT_TRUE(plat::ReadPngRgb(path, &w, &h, &rgb)) << path;
        const std::string stem = fs::path(path).stem().string();
        const std::string golden = "scripts/tests/golden/" + screen + "_" + stem + ".png";
        HoldStill(golden, Moving(stem), screen == "vga" ? 2 : 1, w, h, &rgb);
        EXPECT_TRUE(plat::testing::MatchesGoldenRgb(w, h, rgb, golden));
    }
    // It ended headless, with the phone stopped.
    EXPECT_NE(r.out.find("screenshots in " + out), std::string::npos) << r.out;
    const plat::testing::ProgramResult status = plat::testing::RunCommandLine(
        "DORVANE_DEVICE=" + Quoted(device.dir()) + " " + Quoted(DORVANE_DEVICE_TOOL) + " server status");
    EXPECT_NE(0, status.code) << status.out;
}

INSTANTIATE_TEST_SUITE_P(Screens, MainJob, ::testing::Values("qvga", "vga"));

// With a display the phone stays after the job for use by hand, yet the job itself ends: whoever
// reads its output through a pipe (`scripts/run.sh | tee log`) sees the end of it while the
// phone and the Contacts it showed still run. The display is SDL's dummy one.
TEST(MainJobWithADisplay, EndsWhileThePhoneStays)
{
    plat::testing::TempDevice device;
    const std::string out = device.dir() + "-shots";
    struct Cleanup {
        std::string device, out;
        ~Cleanup()
        {
            plat::testing::RunCommandLine("DORVANE_DEVICE=" + Quoted(device) + " " + Quoted(DORVANE_DEVICE_TOOL) +
                                          " server stop >/dev/null 2>&1");
            fs::remove_all(out);
        }
    } cleanup{device.dir(), out};
    const std::string command = "cd " + Quoted(kSource) + " && exec env -u WAYLAND_DISPLAY DISPLAY=:dorvane-test " +
                                "SDL_VIDEODRIVER=dummy DORVANE_DEVICE=" + Quoted(device.dir()) +
                                " DORVANE_DEMO_OUT=" + Quoted(out) + " bash scripts/demo.sh " + Quoted(kBuild);
    int fds[2];
    ASSERT_EQ(0, pipe2(fds, O_CLOEXEC));
    const pid_t job = fork();
    ASSERT_GE(job, 0);
    if (job == 0) {
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    // The job's output until its pipe closes, and its exit status once it has ended.
    std::string text;
    int status = -1;
    bool ended = false, closed = false;
    auto read_some = [&](int timeout_ms) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, timeout_ms) <= 0) return;
        char buf[4096];
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n > 0)
            text.append(buf, size_t(n));
        else if (n == 0)
            closed = true;
    };
    // The whole job takes several minutes under sanitizers on a loaded machine. Once its output
    // has closed, its end is waited for.
    constexpr int kJobLimitMs = 600000;
    for (int i = 0; i < kJobLimitMs / 100 && !ended && !closed; ++i) {
        read_some(100);
        ended = waitpid(job, &status, WNOHANG) == job;
    }
    const int code = !ended              ? plat::testing::WaitExit(job, closed ? kJobLimitMs : 0)
                     : WIFEXITED(status) ? WEXITSTATUS(status)
                                         : -1;
    ASSERT_EQ(0, code) << "the job failed or did not end\n" << text;
    EXPECT_TRUE(plat::testing::WaitFor([&] {
        if (!closed) read_some(100);
        return closed;
    })) << "the job's output stays open after it ended\n"
        << text;
    close(fds[0]);
    EXPECT_NE(text.find("The phone stays on the desktop"), std::string::npos) << text;
    // The phone still runs, with Contacts on it; its output went to the device's logs.
    const plat::testing::ProgramResult status_now = plat::testing::RunCommandLine(
        "DORVANE_DEVICE=" + Quoted(device.dir()) + " " + Quoted(DORVANE_DEVICE_TOOL) + " server status");
    EXPECT_EQ(0, status_now.code) << status_now.out;
    const plat::testing::ProgramResult windows = plat::testing::RunCommandLine(
        "DORVANE_DEVICE=" + Quoted(device.dir()) + " " + Quoted(DORVANE_DEVICE_TOOL) + " windows");
    EXPECT_NE(windows.out.find("\"ClassContacts\""), std::string::npos) << windows.out;
    EXPECT_TRUE(fs::exists(device.dir() + "/log/Contacts.log"));
}

}  // namespace
