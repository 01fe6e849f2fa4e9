/*
 * Sets a device's clock, starts and ends programs, and turns the screen into RGB bytes that can be
 * compared with a golden image. A settled screen comes from a polling loop: wait until the shown
 * windows are idle, copy the screen, zero the excluded rectangle, and compare with the look
 * before. A started program is a child of the test, so it must be reaped, which the quitting
 * function does while it polls.
 */
#include "program_scenario.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <ctime>
#include <fstream>

#include "golden.h"
#include "plat/device.h"
#include "plat/server.h"

extern char** environ;

namespace plat::testing {

bool SetUtcClock(int hour, int minute, int second, int year, int month, int day)
{
    if (!plat::SetDeviceSetting("timezone", "UTC")) return false;
    struct tm t = {};
    // struct tm counts years from 1900 and months from 0: January 2026 is stored as 126 and 0.
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    // timegm reads the fields as UTC, so the time zone of the machine that runs the test does not
    // matter.
    time_t target = timegm(&t);
    // The setting is a distance in seconds from the host's clock, not a time: a target ten minutes
    // ahead of the host is stored as "600".
    return plat::SetDeviceSetting("clock_offset", std::to_string((long long)(target - time(nullptr))));
}

pid_t SpawnProgram(const std::string& path) { return SpawnProgram(path, {}); }

pid_t SpawnProgram(const std::string& path, const std::vector<std::string>& args,
                   const std::vector<std::string>& extraEnvironment, const std::string& stderrPath)
{
    std::vector<std::string> argStore{path};
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers are taken only after argStore has its final size, because growing the vector
    // would move the strings. The environment below is built the same way.
    for (std::string& a : argStore) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The additions first: the first of two equal names is the one a program sees.
    std::vector<std::string> envStore(extraEnvironment.begin(), extraEnvironment.end());
    for (char** e = environ; *e; ++e) envStore.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!stderrPath.empty())
        posix_spawn_file_actions_addopen(&actions, 2, stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn reports failure through its result and not through errno; the pid is only
    // meaningful when that result is 0.
    return rc == 0 ? pid : 0;
}

int QuitProgram(pid_t pid, const char16_t* className, int timeoutMs)
{
    int code = -1;
    // The clock's epoch stands for "not asked yet", so the first look posts the request without
    // waiting half a second.
    auto asked = std::chrono::steady_clock::time_point{};
    const bool ended = WaitFor(
        [&] {
            if (std::chrono::steady_clock::now() - asked >= std::chrono::milliseconds(500)) {
                if (HWND running = FindWindowW(className, nullptr)) PostMessageW(running, WM_QUIT, 0, 0);
                asked = std::chrono::steady_clock::now();
            }
            int status = 0;
            // WNOHANG keeps the loop turning while the program still runs. Once this call returns
            // the pid, the child is reaped and its status cannot be fetched again.
            if (waitpid(pid, &status, WNOHANG) != pid) return false;
            code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return true;
        },
        timeoutMs);
    if (!ended) WaitExit(pid, 0);  // ends it
    return code;
}

bool InstallArgumentRecorder(const std::string& programsDir, const std::string& name, const std::string& logPath)
{
    // The result is not checked, since the directory may exist already; if it could not be made,
    // opening the file below fails.
    mkdir(programsDir.c_str(), 0755);
    const std::string path = programsDir + "/" + name;
    {
        // The enclosing block closes the stream, and so writes out its buffer, before the file is
        // made executable.
        std::ofstream out(path);
        // The log path is the test's own; it is quoted for the shell that runs the recorder.
        out << "#!/bin/sh\nprintf '%s' \"$1\" > '" << logPath << "'\n";
        if (!out) return false;
    }
    return chmod(path.c_str(), 0755) == 0;
}

bool ShownWindowsIdle(int timeoutMs)
{
    bool idle = true;
    // A window may close before or during the wait, which is no failure, so IsWindow is asked
    // again after a failed wait. The time-out applies to each window in turn, not to the whole
    // list.
    for (const plat::WindowInfo& w : plat::ListWindows())
        if (w.visible && IsWindow(w.hwnd) && !WaitIdle(w.hwnd, timeoutMs) && IsWindow(w.hwnd)) idle = false;
    return idle;
}

std::vector<uint8_t> CaptureScreen(int w, int h)
{
    std::vector<uint8_t> rgb;
    rgb.reserve(size_t(w) * h * 3);
    HDC screen = GetDC(nullptr);
    TestDib dib(w, h, 24);
    BitBlt(dib.dc, 0, 0, w, h, screen, 0, 0, SRCCOPY);
    ReleaseDC(nullptr, screen);
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = dib.row(y);
        for (int x = 0; x < w; ++x) {
            // A 24-bit DIB stores blue, green, red: the bytes 10 20 30 become 30 20 10 here.
            rgb.push_back(row[x * 3 + 2]);
            rgb.push_back(row[x * 3 + 1]);
            rgb.push_back(row[x * 3]);
        }
    }
    return rgb;
}

std::vector<uint8_t> SettledScreen(int intervalMs, const RECT* blank, int* width, int* height)
{
    plat::ScreenInfo info;
    if (!plat::GetScreenInfo(&info)) {
        ADD_FAILURE() << "no screen";
        *width = *height = 0;
        return {};
    }
    *width = info.width;
    *height = info.height;
    std::vector<uint8_t> last, now;
    int same = 0;
    WaitFor([&] {
        if (!ShownWindowsIdle()) {
            ADD_FAILURE() << "a program on the screen is never idle";
            return true;
        }
        now = CaptureScreen(info.width, info.height);
        if (blank)
            for (int y = blank->top; y < blank->bottom && y < info.height; ++y)
                for (int x = blank->left; x < blank->right && x < info.width; ++x)
                    for (int c = 0; c < 3; ++c) now[(size_t(y) * info.width + x) * 3 + c] = 0;
        // Counts the looks in a row that equal the one before, so 4 means five equal looks. The
        // looks A B B B B B give 0 0 1 2 3 4, and any change starts again from 0.
        same = (!last.empty() && now == last) ? same + 1 : 0;
        last = now;
        if (same >= 4) return true;
        LetTimePass(intervalMs);  // room for an animation's next step
        return false;
    });
    // When a program was never idle, this is the look before the failure, or empty if there was
    // none.
    return now;
}

::testing::AssertionResult SettledScreenMatches(const std::string& golden)
{
    int w = 0, h = 0;
    std::vector<uint8_t> rgb = SettledScreen(300, nullptr, &w, &h);
    return MatchesGoldenRgb(w, h, rgb, golden);
}

}  // namespace plat::testing
