// create and info: a new device, and what a device holds.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "command.h"
#include "plat/device.h"
#include "plat/registry.h"
#include "plat/server.h"
#include "state_view.h"
#include "tool_text.h"

namespace devicetool {
namespace {

namespace fs = std::filesystem;

// A directory counts as a device when it holds a regular file device.version. The error_code
// overload does not throw, so an unreadable path is simply not a device.
bool IsDevice(const std::string& dir)
{
    std::error_code ec;
    return fs::is_regular_file(fs::path(dir) / "device.version", ec);
}

// A file that cannot be opened gives an empty string, which Info shows as an unknown format.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Goes from checks to changes: arguments first, then the target directory, then clearing,
// creation, settings and the registered steps. Each stage returns on failure, and nothing is
// rolled back, so a failed step leaves the device as far as it got.
int Create(const std::vector<std::string>& a)
{
    bool replace = false;
    // Device settings the new device starts with.
    std::vector<std::pair<std::string, std::string>> settings;
    for (size_t i = 0; i < a.size(); ++i) {
        const std::string& w = a[i];
        if (w == "--replace") {
            replace = true;
        } else if (w == "--screen" || w == "--orientation") {
            // The option's value is consumed here by advancing i, while w still refers to the
            // option itself. An option at the end of the line gets an empty value, which the check
            // below refuses.
            const std::string value = i + 1 < a.size() ? a[++i] : "";
            const bool ok =
                w == "--screen" ? value == "qvga" || value == "vga" : value == "portrait" || value == "landscape";
            if (!ok)
                return UsageError("create", w == "--screen" ? "--screen needs qvga or vga"
                                                            : "--orientation needs portrait or landscape");
            // Dropping the two dashes turns the option into the setting's key: "--screen" becomes
            // "screen".
            settings.push_back({w.substr(2), value});
        } else {
            return UsageError("create", "unknown argument '" + w + "'");
        }
    }
    const std::string dir = NamedDevice();
    std::error_code ec;
    // A directory that does not exist or is empty goes straight to creation. Otherwise it must be
    // a device, even with --replace, so that a mistyped path does not wipe unrelated files.
    if (fs::exists(dir, ec) && !fs::is_empty(dir, ec)) {
        if (!IsDevice(dir)) return Fail(dir + " exists and is not a device; choose another directory");
        if (!replace) return Fail("a device already exists at " + dir + " (use 'create --replace' to start it afresh)");
        // Programs on the device keep its files open; clearing it under them would lose their work.
        plat::SetDeviceDir(dir);
        if (plat::IsServerRunning())
            return Fail("the device at " + dir + " is in use (its server runs); stop it first");
        // Only the device's own entries go; the directory itself stays.
        for (const auto& entry : fs::directory_iterator(dir, ec)) fs::remove_all(entry.path(), ec);
        if (ec) return Fail("cannot clear " + dir + ": " + ec.message());
    }
    // Needed here too, because the call above is reached just when an old device is replaced.
    plat::SetDeviceDir(dir);
    std::string error;
    if (!plat::EnsureDevice(&error)) return Fail("cannot create the device at " + dir + ": " + error);
    // Written after EnsureDevice, which sets the device up, and before the steps.
    for (const auto& [key, value] : settings)
        if (!plat::SetDeviceSetting(key, value)) return Fail("cannot write the device setting " + key + " in " + dir);
    // Other commands register these steps, such as the sample contacts; the step's name goes into
    // the message when it fails.
    for (const auto& step : CreateSteps()) {
        error.clear();
        if (!step.run(&error)) return Fail("creating the device at " + dir + ": " + step.name + ": " + error);
    }
    std::printf("created device at %s\n", Printable(dir).c_str());
    return 0;
}

// Prints as it goes, so a registry that cannot be opened ends the command with status 1 after the
// format and settings are already out.
int Info(const std::vector<std::string>& a)
{
    if (!a.empty()) return UsageError("info", "info takes no arguments");
    const std::string dir = NamedDevice();
    if (!RequireDevice()) return 1;
    std::string version = ReadFile(dir + "/device.version");
    // Strips the line ending and trailing spaces, so a file holding "1\r\n" shows as 1.
    while (!version.empty() && (version.back() == '\n' || version.back() == '\r' || version.back() == ' '))
        version.pop_back();
    std::printf("device        %s\n", Printable(dir).c_str());
    std::printf("format        %s\n", version.empty() ? "(unknown)" : Printable(version).c_str());

    std::printf("settings\n");
    std::ifstream conf(dir + "/device.conf");
    std::string line;
    bool any = false;
    while (std::getline(conf, line)) {
        size_t first = line.find_first_not_of(" \t");
        // Blank lines, # comments and lines without '=' are not settings. If nothing remains, or
        // device.conf cannot be opened, the defaults line is printed instead.
        if (first == std::string::npos || line[first] == '#' || line.find('=') == std::string::npos) continue;
        std::printf("  %s\n", Printable(line.substr(first)).c_str());
        any = true;
    }
    if (!any) std::printf("  (all defaults)\n");

    if (!RequireRegistry()) return 1;
    std::printf("registry      %s/registry.db\n", Printable(dir).c_str());
    std::printf("state\n");
    // The exit status of the state listing becomes that of info.
    return PrintStateValues("  ");
}

// The registrars are built during static initialisation, so the commands are known without a
// central list to keep in step.
Registrar create({"create", "create [--replace] [--screen qvga|vga] [--orientation portrait|landscape]",
                  "make a new device (the --device directory, $DORVANE_DEVICE or ./device) with its sample data, "
                  "and with that screen and orientation (device settings screen and orientation; default qvga, "
                  "portrait)",
                  Create});
Registrar info({"info", "info", "show the device: directory, format, settings and phone state", Info});

}  // namespace
}  // namespace devicetool
