// dorvane-device-server: the window system and shell of one device.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "desktop_window.h"
#include "plat/device.h"
#include "plat/state.h"

namespace {

// Gives the signal handler, which receives only a signal number, its way to the server. It is null
// before Open has succeeded and after Run has returned, and the handler then does nothing.
plat::device::DeviceServer* g_server = nullptr;

void OnSignal(int)
{
    if (g_server) g_server->Stop();
}

// Returns the given code so that main can print and leave in one statement: 0 on stdout for help,
// 2 on stderr for a bad argument.
int Usage(FILE* out, int code)
{
    std::fprintf(out,
                 "usage: dorvane-device-server [--device DIR] [--idle-exit SECONDS] [--headless|--desktop]\n"
                 "  --device DIR        the device directory (default $DORVANE_DEVICE, else ./device)\n"
                 "  --idle-exit SECONDS exit once no program but the start-up programs has been\n"
                 "                      connected for this long, ending those\n"
                 "  --headless          never open a desktop window\n"
                 "  --desktop           show the screen in a desktop window\n");
    return code;
}

}  // namespace

int main(int argc, char** argv)
{
    plat::device::ServerOptions options;
    bool headless = false, desktop = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") return Usage(stdout, 0);
        // An option that needs a value but comes last fails this test and ends up in the unknown
        // argument branch.
        if (a == "--device" && i + 1 < argc) {
            plat::SetDeviceDir(argv[++i]);
        } else if (a == "--idle-exit" && i + 1 < argc) {
            char* end = nullptr;
            long v = std::strtol(argv[++i], &end, 10);
            // Text left after the number is refused, so "10x" is an error. The upper limit is one
            // day in seconds, which also keeps the cast to int exact.
            if (!end || *end || v < 0 || v > 86400) {
                std::fprintf(stderr, "dorvane-device-server: bad --idle-exit value '%s'\n", argv[i]);
                return 2;
            }
            options.idle_exit_seconds = int(v);
        } else if (a == "--headless") {
            headless = true;
        } else if (a == "--desktop") {
            desktop = true;
        } else {
            std::fprintf(stderr, "dorvane-device-server: unknown argument '%s'\n", a.c_str());
            return Usage(stderr, 2);
        }
    }
    std::string error;
    // Runs after the argument loop so that a directory given with --device is already set.
    if (!plat::EnsureDevice(&error)) {
        std::fprintf(stderr, "dorvane-device-server: %s\n", error.c_str());
        return 1;
    }
    options.device_dir = plat::DeviceDir();
    options.publish_clock = true;
    options.start_programs = true;
    // A desktop window when asked for, or by default when a display is present.
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // --headless wins over --desktop, and a display variable that is set but empty counts as no
    // display.
    if (!headless && (desktop || (display && *display) || (wayland && *wayland)))
        options.desktop = plat::device::OpenDesktopWindow;
    plat::device::DeviceServer server;
    if (!server.Open(options, &error)) {
        std::fprintf(stderr, "dorvane-device-server: %s\n", error.c_str());
        return 1;
    }
    // A device made on first use, not by the device tool, gets its phone-state values too.
    if (!plat::EnsureStateDefaults(&error)) std::fprintf(stderr, "dorvane-device-server: %s\n", error.c_str());
    // Set before the handlers are installed, so the first signal they catch already finds the
    // server.
    g_server = &server;
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGINT, OnSignal);
    // With SIGPIPE ignored, a write to a connection whose other end has closed returns an error
    // instead of killing the server.
    std::signal(SIGPIPE, SIG_IGN);
    // What the device's programs ring sounds on the desktop's audio output.
    std::unique_ptr<plat::device::DesktopAudio> audio;
    if (plat::device::DesktopAudioEnabled()) audio = std::make_unique<plat::device::DesktopAudio>();
    server.Run();
    // Audio ends while the server object still exists; the server itself is destroyed when main
    // returns.
    audio.reset();
    g_server = nullptr;
    return 0;
}
