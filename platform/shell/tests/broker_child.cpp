// Second process for the broker tests, on the device named by $DORVANE_DEVICE.
//   broker_test_child listen    a window with three registrations; prints "ready", then one
//                               line "MSG WPARAM" per notification it receives
//   broker_test_child end       as listen, and ends at the first notification; as it ends (after the
//                               platform's own clean-up) prints "receiving ended" once no thread
//                               receives changes any more, or "receiving still runs" after 30 s
//   broker_test_child write OP...  each OP is "ROOT|KEY|VALUE|dword|N", "ROOT|KEY|VALUE|sz|TEXT"
//                               or "ROOT|KEY|VALUE|delete"; ROOT is HKLM or HKCU
#include <dirent.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "regext.h"
#include "windows.h"

namespace {

bool g_endAtFirst = false;

LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg >= WM_USER) {
        std::printf("%u %lu\n", msg, static_cast<unsigned long>(wParam));
        std::fflush(stdout);
        if (g_endAtFirst) PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// The threads of this process that receive registry changes.
int ReceivingThreads()
{
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] == '.') continue;
            std::FILE* f = std::fopen(("/proc/self/task/" + std::string(e->d_name) + "/comm").c_str(), "r");
            if (!f) continue;
            char name[32] = {};
            if (std::fgets(name, sizeof(name), f)) n += std::string(name) == "regnotify\n";
            std::fclose(f);
        }
        closedir(d);
    }
    return n;
}

// Registered before the platform's own handlers, so it runs after them.
void SayWhetherReceivingEnded()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (ReceivingThreads() > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::printf(ReceivingThreads() > 0 ? "receiving still runs\n" : "receiving ended\n");
    std::fflush(stdout);
}

int Listen()
{
    WNDCLASSW wc{};
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = u"BrokerChild";
    if (!RegisterClassW(&wc)) return 3;
    HWND hwnd =
        CreateWindowExW(0, u"BrokerChild", u"Broker child", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    if (!hwnd) return 4;
    HREGNOTIFY h[3];
    NOTIFICATIONCONDITION counter{REG_CT_ANYCHANGE, 0xF, {}};
    NOTIFICATIONCONDITION named{REG_CT_NOT_EQUAL, 0, {}};
    named.TargetValue.psz = u"";
    HRESULT hr = RegistryNotifyWindow(HKEY_CURRENT_USER, u"SOFTWARE\\Quillmark\\Dorvane", u"Blocklistchanged", hwnd,
                                      1526, 0, &counter, &h[0]);
    if (SUCCEEDED(hr))
        hr = RegistryNotifyWindow(HKEY_LOCAL_MACHINE, u"System\\State\\Phone", u"Incoming Caller Name", hwnd, 1525, 0,
                                  &named, &h[1]);
    if (SUCCEEDED(hr))
        hr = RegistryNotifyWindow(HKEY_CURRENT_USER, u"Test", u"Sentinel", hwnd, 1999, 0, nullptr, &h[2]);
    if (FAILED(hr)) return 5;
    std::printf("ready\n");
    std::fflush(stdout);
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
    return 0;
}

std::vector<std::string> Split(const std::string& s)
{
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t bar = s.find('|', start);
        out.push_back(s.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) return out;
        start = bar + 1;
    }
}

int Write(int argc, char** argv)
{
    for (int i = 2; i < argc; ++i) {
        std::vector<std::string> f = Split(argv[i]);
        if (f.size() < 4) return 2;
        HKEY root = f[0] == "HKLM" ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
        std::u16string key(f[1].begin(), f[1].end()), value(f[2].begin(), f[2].end());
        HKEY k = nullptr;
        if (RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr)) return 1;
        LONG rc;
        if (f[3] == "delete") {
            rc = RegDeleteValueW(k, value.c_str());
        } else if (f[3] == "dword" && f.size() == 5) {
            DWORD v = DWORD(std::strtoul(f[4].c_str(), nullptr, 0));
            rc = RegSetValueExW(k, value.c_str(), 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4);
        } else if (f[3] == "sz" && f.size() == 5) {
            std::u16string text(f[4].begin(), f[4].end());
            rc = RegSetValueExW(k, value.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                DWORD((text.size() + 1) * 2));
        } else {
            return 2;
        }
        RegCloseKey(k);
        if (rc != ERROR_SUCCESS) return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "listen") return Listen();
    if (mode == "end") {
        g_endAtFirst = true;
        std::atexit(SayWhetherReceivingEnded);
        return Listen();
    }
    if (mode == "write") return Write(argc, argv);
    std::fprintf(stderr, "usage: broker_test_child listen | end | write OP...\n");
    return 2;
}
