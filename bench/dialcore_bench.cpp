// Dialcore across processes: from the phone's "Status" change to the incoming-call screen's
// completed first paint on the framebuffer, and Dialcore's memory while it waits for calls.
//
// Dialcore is found through $DORVANE_DIALCORE, else beside the build's bench folder
// (../Dialcore/Dialcore).
#include <benchmark/benchmark.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <windows.h>

#include "pim_device.h"
#include "program_probe.h"
#include "plat/server.h"
#include "plat/sound.h"
#include "temp_device.h"

extern char** environ;

namespace {

using bench_program::BlankScreen;
using bench_program::Clock;
using bench_program::Percentile;
using bench_program::WaitFor;

std::string DialcorePath() { return bench_program::ProgramPath("DORVANE_DIALCORE", "Dialcore", "Dialcore"); }

bool InCallShown()
{
    for (const plat::WindowInfo& w : plat::ListWindows())
        if (w.class_name == u"ClassCheekGuard") return w.visible;
    return false;
}

void SetPhoneValue(const WCHAR* name, DWORD type, const void* data, DWORD size)
{
    HKEY key;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"System\\State\\Phone", 0, nullptr, 0, 0, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return;
    RegSetValueExW(key, name, 0, type, (const BYTE*)data, size);
    RegCloseKey(key);
}

void SetStatus(DWORD status) { SetPhoneValue(u"Status", REG_DWORD, &status, sizeof(status)); }

// One device with Dialcore running on it, shared by the benchmarks of this program.
class Phone {
public:
    Phone()
    {
        std::string error;
        if (!plat::StartInProcessServer(&error)) {
            Fail(error);
            return;
        }
        if (!plat::pim::SeedSampleContacts(&error) || !plat::InstallSoundDefaults(&error)) {
            Fail(error);
            return;
        }
        std::string program = DialcorePath();
        char* argv[] = {program.data(), nullptr};
        if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv, environ) != 0) {
            Fail("cannot start " + program);
            return;
        }
        if (!WaitFor([] {
                for (const plat::WindowInfo& w : plat::ListWindows())
                    if (w.class_name == u"ClassCheekGuard") return true;
                return false;
            })) {
            Fail("Dialcore did not start");
            return;
        }
        ok_ = true;
    }
    // Ends Dialcore through its quit command and stops the server.
    void Close()
    {
        if (pid_) {
            if (HWND main = FindWindowW(u"ClassDialcore", nullptr)) PostMessageW(main, WM_COMMAND, 32771, 0);
            int status = 0;
            if (!WaitFor([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, 10000)) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
            }
            pid_ = 0;
        }
        plat::StopInProcessServer();
        ok_ = false;
        error_ = "closed";
    }
    // At exit the window system's per-thread state is gone already: Dialcore is only stopped.
    ~Phone()
    {
        if (pid_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool ok() const { return ok_; }
    const std::string& error() const { return error_; }
    pid_t pid() const { return pid_; }

private:
    void Fail(const std::string& e) { error_ = e; }
    plat::testing::TempDevice device_;
    pid_t pid_ = 0;
    bool ok_ = false;
    std::string error_;
};

Phone*& TheSharedPhone()
{
    static Phone* phone = nullptr;
    return phone;
}

// Made on first use and taken down at exit, before the window system's own globals go.
Phone& SharedPhone()
{
    Phone*& phone = TheSharedPhone();
    if (!phone) {
        phone = new Phone();
        std::atexit([] {
            delete TheSharedPhone();
            TheSharedPhone() = nullptr;
        });
    }
    return *phone;
}

// Points the first paint of the incoming-call screen surely changes: inside the status bar and
// inside the IGNORE key (QVGA layout).
const bench_program::Probe kProbes[] = {{120, 2}, {200, 300}};
bool Painted() { return bench_program::Painted(kProbes); }

void BM_StatusToFirstPaint(benchmark::State& state)
{
    Phone& phone = SharedPhone();
    if (!phone.ok()) {
        state.SkipWithError(phone.error().c_str());
        return;
    }
    const WCHAR number[] = u"+1 (617) 555-0155";
    const WCHAR name[] = u"Ava Brown";
    std::vector<double> samples;
    for (auto _ : state) {
        SetStatus(0);
        if (!WaitFor([] { return !InCallShown(); })) {
            state.SkipWithError("the screen did not go away");
            return;
        }
        BlankScreen();
        if (Painted()) {
            state.SkipWithError("the screen cannot be blanked");
            return;
        }
        SetPhoneValue(u"Incoming Caller Number", REG_SZ, number, sizeof(number));
        SetPhoneValue(u"Incoming Caller Name", REG_SZ, name, sizeof(name));
        DWORD one = 1;
        SetPhoneValue(u"Active Call Count", REG_DWORD, &one, sizeof(one));
        auto start = Clock::now();
        SetStatus(0x10000);
        if (!WaitFor(Painted)) {
            state.SkipWithError("the incoming-call screen was not painted");
            return;
        }
        double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        samples.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
    }
    SetStatus(0);
    state.counters["median_ms"] = Percentile(samples, 0.5);
    state.counters["p99_ms"] = Percentile(samples, 0.99);
}
BENCHMARK(BM_StatusToFirstPaint)->UseManualTime()->Iterations(40)->Unit(benchmark::kMillisecond);

long ProcStatusKib(pid_t pid, const char* field)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    size_t n = std::strlen(field);
    while (std::getline(in, line))
        if (line.compare(0, n, field) == 0) return std::atol(line.c_str() + n + 1);
    return -1;
}

void BM_DialcoreIdleMemory(benchmark::State& state)
{
    Phone& phone = SharedPhone();
    if (!phone.ok()) {
        state.SkipWithError(phone.error().c_str());
        return;
    }
    SetStatus(0);
    WaitFor([] { return !InCallShown(); });
    long rss = 0, peak = 0;
    for (auto _ : state) {
        rss = ProcStatusKib(phone.pid(), "VmRSS:");
        peak = ProcStatusKib(phone.pid(), "VmHWM:");
        benchmark::DoNotOptimize(rss);
    }
    state.counters["rss_kib"] = double(rss);
    state.counters["peak_rss_kib"] = double(peak);
    phone.Close();  // the last benchmark of the program
}
BENCHMARK(BM_DialcoreIdleMemory)->Iterations(1);

}  // namespace
