#include "program_scenario.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <ctime>
#include <thread>

#include "golden.h"
#include "plat/device.h"
#include "plat/server.h"

extern char** environ;

namespace plat::testing {

namespace {
using Clock = std::chrono::steady_clock;
}

bool SetUtcClock(int hour, int minute, int second, int year, int month, int day)
{
    if (!plat::SetDeviceSetting("timezone", "UTC")) return false;
    struct tm t = {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    time_t target = timegm(&t);
    return plat::SetDeviceSetting("clock_offset", std::to_string((long long)(target - time(nullptr))));
}

bool WaitFor(const std::function<bool()>& condition, int timeoutMs)
{
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
    return condition();
}

pid_t SpawnProgram(const std::string& path)
{
    std::string program = path;
    char* argv[] = {program.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ) != 0) return 0;
    return pid;
}

int WaitExit(pid_t pid, int timeoutMs)
{
    int status = 0;
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < deadline) {
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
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
        now = CaptureScreen(info.width, info.height);
        if (blank)
            for (int y = blank->top; y < blank->bottom && y < info.height; ++y)
                for (int x = blank->left; x < blank->right && x < info.width; ++x)
                    for (int c = 0; c < 3; ++c) now[(size_t(y) * info.width + x) * 3 + c] = 0;
        same = (!last.empty() && now == last) ? same + 1 : 0;
        last = now;
        if (same >= 4) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(intervalMs));
        return false;
    });
    return now;
}

}  // namespace plat::testing
