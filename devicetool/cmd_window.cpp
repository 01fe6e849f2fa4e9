// The window system from outside: the device server, the window list, the pen, the keys and
// screenshots.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "command.h"
#include "json_writer.h"
#include "plat/device.h"
#include "plat/server.h"
#include "plat/text.h"
#include "tool_text.h"
#include "windows.h"

namespace devicetool {
namespace {

// Drives and inspects the window system through the device server, with one Run function for each
// command. Apart from "server", the commands follow one order: parse all arguments, make sure a
// server runs, then ask it to act, so a usage error never reaches the device. Taps and drags are
// also checked against the server's screen size. Usage errors go through UsageError, other
// failures through Fail, and the result is the exit code. The Registrar objects near the end tie
// each function to its command name.
bool ParseInt(const std::string& s, int* out)
{
    if (s.empty()) return false;
    char* end = nullptr;
    long v = std::strtol(s.c_str(), &end, 10);
    // The whole text must be a number within the signed 16-bit range. strtol stops at the limits
    // of long on overflow, so oversized input is refused here too.
    if (!end || *end || v < -32768 || v > 32767) return false;
    *out = int(v);
    return true;
}

// The input commands act on a running server only; they never start one.
bool NeedServer(const char* command)
{
    if (plat::IsServerRunning()) return true;
    // Fail is called for its message; its result is dropped because the callers return 1
    // themselves.
    Fail(std::string(command) + ": no device server runs for " + plat::DeviceDir() + " (start it with 'server start')");
    return false;
}

// How long each program has to end when the server stops, before it is terminated.
constexpr int kProgramEndMs = 5000;

// Runs start, stop and status. Starting a running server and stopping an absent one both return 0,
// so scripts can call either without asking first.
int RunServer(const std::vector<std::string>& args)
{
    if (args.size() != 1) return UsageError("server", "server needs start, stop or status");
    const std::string device = Printable(plat::DeviceDir());
    std::string error;
    if (args[0] == "start") {
        if (plat::IsServerRunning()) {
            std::printf("the device server already runs for %s\n", device.c_str());
            return 0;
        }
        if (!plat::StartServerProcess(true, &error)) return Fail("server start: " + error);
        std::printf("device server started for %s\n", device.c_str());
        return 0;
    }
    if (args[0] == "stop") {
        std::vector<plat::EndedProgram> ended;
        // false means that there was no server to stop. Otherwise ended lists the programs with
        // how each one went, which is printed below.
        if (!plat::StopServer(kProgramEndMs, &ended)) {
            std::printf("no device server runs for %s\n", device.c_str());
            return 0;
        }
        for (const auto& p : ended) {
            const char* how = p.how == plat::EndedProgram::How::Itself       ? "ended"
                              : p.how == plat::EndedProgram::How::Terminated ? "terminated (it did not end when asked)"
                                                                             : "killed (it did not end when asked)";
            // A program without a name is still listed, told apart by its process number.
            std::printf("%s (process %d) %s\n", p.name.empty() ? "a program" : Printable(p.name).c_str(), p.pid, how);
        }
        std::printf("device server stopped\n");
        return 0;
    }
    if (args[0] == "status") {
        bool running = plat::IsServerRunning();
        std::printf("device server for %s: %s\n", device.c_str(), running ? "running" : "not running");
        if (running) {
            // The screen line is extra: if the size cannot be read it is left out, and the status
            // is still "running" with exit code 0.
            plat::ScreenInfo s;
            if (plat::GetScreenInfo(&s)) std::printf("screen %dx%d, %d bits per pixel\n", s.width, s.height, s.bpp);
        }
        // The exit code carries the answer, so a script can test it without reading the text.
        return running ? 0 : 1;
    }
    return UsageError("server", "unknown server action '" + args[0] + "' (start, stop or status)");
}

// Writes one object for each window, in the order of the list. An empty list gives an empty array,
// without the "(no windows)" line of the text form.
void PrintWindowsJson(const std::vector<plat::WindowInfo>& list)
{
    JsonWriter j;
    j.BeginArray();
    for (const auto& w : list) {
        char handle[32];
        // The handle goes out as a hexadecimal string, in the same form as the text list, so
        // values from the two can be compared.
        std::snprintf(handle, sizeof handle, "0x%llx", (unsigned long long)reinterpret_cast<uintptr_t>(w.hwnd));
        j.BeginObject()
            .Field("handle", handle)
            .Field("process", w.pid)
            .Field("z", w.z)
            .Field("class", plat::WideToUtf8(w.class_name.c_str()))
            .Field("title", plat::WideToUtf8(w.title.c_str()));
        j.Key("rect")
            .BeginObject()
            .Field("left", int(w.rect.left))
            .Field("top", int(w.rect.top))
            .Field("width", int(w.rect.right - w.rect.left))
            .Field("height", int(w.rect.bottom - w.rect.top))
            .EndObject();
        j.Field("visible", w.visible)
            .Field("topmost", w.topmost)
            .Field("foreground", w.foreground)
            .Field("enabled", w.enabled)
            .Field("fullscreen", (w.fullscreen & 0x2) != 0)
            .EndObject();
    }
    j.EndArray().Print();
}

// Takes its arguments by value because TakeJsonFlag removes the flag from the list. Whatever is
// left after that is an error.
int RunWindows(std::vector<std::string> args)
{
    const bool json = TakeJsonFlag(&args);
    if (!args.empty()) return UsageError("windows", "windows takes no arguments but --json");
    if (!NeedServer("windows")) return 1;
    auto list = plat::ListWindows();
    if (json) {
        PrintWindowsJson(list);
        return 0;
    }
    // The header widths must match the row format below. The handle column is 10 wide there as
    // well: "0x" and 8 padded digits.
    std::printf("%-10s %-7s %-3s %-20s %-24s %-21s %s\n", "handle", "process", "z", "class", "title", "rect", "flags");
    for (const auto& w : list) {
        char rect[64];
        std::snprintf(rect, sizeof rect, "%d,%d %dx%d", int(w.rect.left), int(w.rect.top),
                      int(w.rect.right - w.rect.left), int(w.rect.bottom - w.rect.top));
        std::string flags;
        flags += w.visible ? "visible" : "hidden";
        if (w.topmost) flags += " top-most";
        if (w.foreground) flags += " foreground";
        if (!w.enabled) flags += " disabled";
        if (w.fullscreen & 0x2) flags += " full-screen";  // SHFS_HIDETASKBAR asked for
        // Class and title are quoted, so an empty one shows as "" and spaces at the ends can be
        // seen. Long names are not cut; they push the later columns right.
        std::printf("0x%-8llx %-7d %-3d %-20s %-24s %-21s %s\n",
                    (unsigned long long)reinterpret_cast<uintptr_t>(w.hwnd), w.pid, w.z,
                    ("\"" + Printable(w.class_name) + "\"").c_str(), ("\"" + Printable(w.title) + "\"").c_str(), rect,
                    flags.c_str());
    }
    if (list.empty()) std::printf("(no windows)\n");
    return 0;
}

// The points of a tap or drag must lie on the device's screen: the exit code of the refusal
// (2), 1 when the screen cannot be asked, 0 when they do.
int CheckOnScreen(const char* command, const std::vector<std::pair<int, int>>& points)
{
    // The size is asked for at each call and not assumed, so the check fits whatever screen this
    // device has.
    plat::ScreenInfo screen;
    if (!plat::GetScreenInfo(&screen))
        return Fail(std::string(command) + ": the device server did not give its screen");
    for (const auto& [x, y] : points) {
        // Width and height are one past the last pixel. On a 240 by 320 screen 239, 319 is
        // accepted and 240, 319 is refused, with "0, 0 to 239, 319" in the message.
        if (x >= 0 && y >= 0 && x < screen.width && y < screen.height) continue;
        return UsageError(command, std::to_string(x) + ", " + std::to_string(y) + " is outside the screen (0, 0 to " +
                                       std::to_string(screen.width - 1) + ", " + std::to_string(screen.height - 1) +
                                       ")");
    }
    return 0;
}

// The server check has to come before CheckOnScreen, which asks the server for its screen.
int RunTap(const std::vector<std::string>& args)
{
    int x, y;
    if (args.size() != 2 || !ParseInt(args[0], &x) || !ParseInt(args[1], &y))
        return UsageError("tap", "tap needs X Y (screen pixels)");
    if (!NeedServer("tap")) return 1;
    // A result other than 0 is already the exit code, with its message given, so it is returned as
    // it stands.
    if (int refused = CheckOnScreen("tap", {{x, y}})) return refused;
    return plat::InjectTap(x, y) ? 0 : Fail("tap: the device server did not take the tap");
}

// Plays a drag as separate pen events. Both ends are checked before the pen goes down; the points
// between them lie on the line and so on the screen as well.
int RunDrag(const std::vector<std::string>& args)
{
    int x1, y1, x2, y2;
    if (args.size() != 4 || !ParseInt(args[0], &x1) || !ParseInt(args[1], &y1) || !ParseInt(args[2], &x2) ||
        !ParseInt(args[3], &y2)) {
        return UsageError("drag", "drag needs X1 Y1 X2 Y2 (screen pixels)");
    }
    if (!NeedServer("drag")) return 1;
    if (int refused = CheckOnScreen("drag", {{x1, y1}, {x2, y2}})) return refused;
    // Down, eight moves along the line, up.
    bool ok = plat::InjectPen(plat::PenAction::Down, x1, y1);
    // Each move multiplies before it divides, so short drags keep their steps: from 10 to 14, step
    // 4 gives 10 + 4 * 4 / 8 = 12, where 4 / 8 first would give 0. Step 8 lands exactly on the end
    // point. Coordinates are at most 32767, so the product fits an int.
    const int steps = 8;
    for (int i = 1; i <= steps && ok; ++i)
        ok = plat::InjectPen(plat::PenAction::Move, x1 + (x2 - x1) * i / steps, y1 + (y2 - y1) * i / steps);
    ok = ok && plat::InjectPen(plat::PenAction::Up, x2, y2);
    return ok ? 0 : Fail("drag: the device server did not take the pen");
}

// One name that "key" accepts. Several names may share a vk, as "talk" and "send" do.
struct KeyName {
    const char* name;
    UINT vk;
    const char* key;  // the key it presses, for --help
};
// RunKey looks names up here, and KeyHelp and the usage error list them in this order. "left" and
// "right" are the soft keys; the cursor keys need "left-arrow" and "right-arrow".
const KeyName kKeys[] = {
    {"left", VK_F1, "the left soft key"},
    {"soft1", VK_F1, "the left soft key"},
    {"right", VK_F2, "the right soft key"},
    {"soft2", VK_F2, "the right soft key"},
    {"talk", VK_F3, "TALK"},
    {"send", VK_F3, "TALK"},
    {"end", VK_F4, "END"},
    {"up", VK_UP, "up"},
    {"down", VK_DOWN, "down"},
    {"left-arrow", VK_LEFT, "left"},
    {"right-arrow", VK_RIGHT, "right"},
    {"enter", VK_RETURN, "the action key (Enter)"},
    {"action", VK_RETURN, "the action key (Enter)"},
    {"back", VK_BACK, "Backspace"},
    {"space", VK_SPACE, "the space bar"},
    {"escape", VK_ESCAPE, "Escape"},
};

// Every name `key` takes, one per line, for `key --help`.
std::string KeyHelp()
{
    std::string text = "key names:\n";
    for (const KeyName& k : kKeys) {
        std::string name = std::string("  ") + k.name;
        // Pads to column 21 so the descriptions line up. resize also cuts, so a name has to stay
        // under 19 characters to remain whole with a gap after it; "right-arrow" takes 13 with its
        // indent.
        name.resize(21, ' ');
        text += name + k.key + "\n";
    }
    return text + "  any one character  that character, as the keyboard types it\n";
}

// Works in two passes: the first turns each argument into a press, the second sends them. One
// unknown name therefore stops the command before any key is pressed.
int RunKey(const std::vector<std::string>& args)
{
    if (args.empty()) {
        std::string names;
        for (const auto& k : kKeys) names += std::string(names.empty() ? "" : ", ") + k.name;
        return UsageError("key", "key needs NAME... (" + names + ", or one character)");
    }
    // Check every name before pressing anything.
    std::vector<std::pair<UINT, char16_t>> presses;
    for (const auto& a : args) {
        const KeyName* k = nullptr;
        // The table is searched before the single-character rule, so a name in it always wins.
        for (const auto& n : kKeys)
            if (a == n.name) k = &n;
        if (k) {
            presses.push_back({k->vk, 0});
            continue;
        }
        std::u16string w = plat::Utf8ToWide(a);
        // One UTF-16 unit is needed, not one byte: "é" is two bytes in UTF-8 but passes. A
        // character that takes two units, such as an emoji, is refused here.
        if (w.size() == 1) {
            presses.push_back({0, w[0]});
            continue;
        }
        return UsageError("key", "unknown key '" + a + "'");
    }
    if (!NeedServer("key")) return 1;
    // In a pair from the table vk is set and the character is 0; for a typed character vk is 0.
    // That is how the kind of press is chosen.
    for (auto& [vk, ch] : presses) {
        bool ok = vk ? plat::InjectKeyPress(vk) : plat::InjectChar(ch);
        if (!ok) {
            return Fail("key: cannot press '" + plat::WideToUtf8(&ch, ch ? 1 : 0) + "'");
        }
    }
    return 0;
}

// What a file system object is, for a refusal.
std::string KindOf(mode_t mode)
{
    // Callers have already dealt with regular files and links, so those have no wording of their
    // own here.
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

// Where a screenshot of FILE goes: FILE itself when it is a regular file or there is none yet,
// or the regular file that a symbolic link at FILE leads to (the link stays). Anything else is
// refused: a screenshot never takes the place of a FIFO, a device, a directory or a socket.
bool ScreenshotTarget(const std::string& file, std::string* target, std::string* why)
{
    struct stat st;
    // lstat looks at the name itself. stat would follow a symbolic link, and the link case below
    // could not be told from a plain file.
    if (lstat(file.c_str(), &st) != 0) {
        // ENOENT is the normal case of a new file. Any other error, such as no permission to
        // search a directory, is a refusal.
        if (errno != ENOENT) {
            *why = std::strerror(errno);
            return false;
        }
        *target = file;
        return true;
    }
    if (S_ISREG(st.st_mode)) {
        *target = file;
        return true;
    }
    if (!S_ISLNK(st.st_mode)) {
        *why = "it is " + KindOf(st.st_mode);
        return false;
    }
    // With a null buffer realpath allocates the result, which is freed below once it has been
    // copied. It fails with ENOENT on a link that leads nowhere, and such a link is refused.
    char* real = realpath(file.c_str(), nullptr);
    if (!real) {
        *why = errno == ENOENT ? "it is a symbolic link to nothing" : std::string(std::strerror(errno));
        return false;
    }
    *target = real;
    std::free(real);
    // realpath has followed the whole chain of links, so this looks at the final object, which
    // must itself be a regular file.
    if (stat(target->c_str(), &st) != 0) {
        *why = std::strerror(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        *why = "it is a symbolic link to " + KindOf(st.st_mode);
        return false;
    }
    return true;
}

// Works out the real target first, then has the picture written there. For a link the two names
// differ: the file it leads to is written.
int RunScreenshot(const std::vector<std::string>& args)
{
    if (args.size() != 1 || args[0].empty()) {
        return UsageError("screenshot", "screenshot needs FILE.png");
    }
    if (!NeedServer("screenshot")) return 1;
    std::string target, error;
    if (!ScreenshotTarget(args[0], &target, &error)) return Fail("screenshot: cannot write " + args[0] + ": " + error);
    // The picture is the owner's alone, as everything of the device is.
    umask(077);
    // The mask set above takes the group and other bits off files created from then on, so 0666
    // becomes 0600. It holds for the rest of the process.
    if (!plat::Screenshot(target, &error)) {
        return Fail("screenshot: " + error);
    }
    // Prints the name as the user gave it, not the resolved target.
    std::printf("%s\n", Printable(args[0]).c_str());
    return 0;
}

// wait: until the screen has settled.
int RunWait(const std::vector<std::string>& args)
{
    int timeout_ms = 30000;
    for (size_t i = 0; i < args.size(); ++i) {
        // Tested before the value is read, because args[i + 1] does not exist when the option
        // comes last.
        if (args[i] == "--timeout" && i + 1 == args.size()) return UsageError("wait", "--timeout needs a value (MS)");
        if (args[i] == "--timeout") {
            char* end = nullptr;
            const long v = std::strtol(args[i + 1].c_str(), &end, 10);
            // 0 is allowed, and the upper limit is ten minutes. An empty value is refused on its
            // own, since strtol would read it as 0.
            if (args[i + 1].empty() || *end || v < 0 || v > 600000)
                return UsageError("wait", "--timeout needs MS, 0 to 600000");
            timeout_ms = int(v);
            // Steps over the value, so it is not taken for an argument of its own. When the option
            // is repeated, the last one counts.
            ++i;
            continue;
        }
        return UsageError("wait", "unknown argument '" + args[i] + "'");
    }
    if (!NeedServer("wait")) return 1;
    // Filled by the wait with the processes that are still busy, for the message below. It may
    // stay empty, and then that part is left out.
    std::vector<int> busy;
    if (plat::WaitScreenSettled(timeout_ms, &busy)) return 0;
    std::string who;
    for (int pid : busy) who += (who.empty() ? "" : ", ") + std::to_string(pid);
    return Fail("wait: the screen did not settle within " + std::to_string(timeout_ms) + " ms" +
                (who.empty() ? std::string() : " (still busy: process " + who + ")"));
}

// The 5 s in this text is kProgramEndMs written out, so the two have to be changed together.
Registrar server({"server", "server start|stop|status",
                  "start, stop or show the device server; stop first ends every program of the device", RunServer,
                  "usage:\n"
                  "  server start    start the device's server (it stays until stopped)\n"
                  "  server stop     end every program that has windows, the newest first, each posted\n"
                  "                  WM_CLOSE and WM_QUIT and given 5 s before it is terminated; then\n"
                  "                  stop the server. Prints each program and how it ended\n"
                  "  server status   whether the server runs, and its screen (exit status 1 when not)\n"});
// The default of 30000 named here is the starting value of timeout_ms in RunWait; keep them equal.
Registrar wait_command({"wait", "wait [--timeout MS]",
                        "wait until the screen has settled: no program has anything left to repaint or handle, nor "
                        "an animation running (exit status 1 when it has not within MS, default 30000)",
                        RunWait});
Registrar windows({"windows", "windows [--json]",
                   "list the top-level windows of every program: handle, process, z-order, class, title, "
                   "rectangle, visible, top-most, foreground (--json: as a JSON array)",
                   RunWindows});
Registrar tap({"tap", "tap X Y", "tap the screen at X, Y", RunTap});
Registrar drag({"drag", "drag X1 Y1 X2 Y2", "drag the pen from X1, Y1 to X2, Y2", RunDrag});
// KeyHelp() runs while this object is built, before main. That works because kKeys holds only
// constants and so is ready by then.
Registrar key({"key", "key NAME...",
               "press keys, each a key name or one character ('key --help' lists the names): left, right (soft "
               "keys), talk, end, up, down, enter, back...",
               RunKey, KeyHelp()});
// type TEXT: any Unicode text, as the desktop window's keyboard types it: all of it, or none of
// it when something in it cannot be typed.
int RunType(const std::vector<std::string>& args)
{
    // All checks come before the server is asked, and the text then goes over in one call; typing
    // all or nothing rests on both.
    if (args.size() != 1 || args[0].empty()) return UsageError("type", "type needs one TEXT (quote text with spaces)");
    const std::u16string text = plat::Utf8ToWide(args[0]);
    // Converts the text back and compares it. Bytes that are not valid UTF-8 do not survive the
    // round trip unchanged, so a difference shows them.
    if (plat::WideToUtf8(text.c_str(), text.size()) != args[0]) return UsageError("type", "TEXT is not UTF-8 text");
    for (char16_t c : text)
        if ((c < 0x20 && c != '\n' && c != '\t') || (c >= 0x7F && c < 0xA0))
            return UsageError("type", "type takes no control characters");
    // The length is in UTF-16 units, so a character outside the basic plane counts as two.
    if (text.size() > 4096) return UsageError("type", "type takes at most 4096 characters at once");
    if (!NeedServer("type")) return 1;
    if (!plat::InjectText(text)) return Fail("type: the device server did not take the text (nothing was typed)");
    return 0;
}

// Stands after RunType because it names that function, which is defined just above.
Registrar type({"type", "type TEXT",
                "type TEXT, any Unicode text, as the keyboard types it (a new line is Enter): all of it, or none "
                "of it when it holds a control character",
                RunType});
Registrar screenshot({"screenshot", "screenshot FILE.png", "write the screen to a PNG file", RunScreenshot});

// A new device starts its home screen and Dialcore, as the phone's start-up folder does.
CreateStepRegistrar startup({"start-up programs", [](std::string* error) {
                                 // The second program is added only if the first one was, so error
                                 // holds the message of the step that failed.
                                 return plat::AddStartupProgram("home", u"\\windows\\home.exe", error) &&
                                        plat::AddStartupProgram("Dialcore", u"\\windows\\Dialcore.exe", error);
                             }});

}  // namespace
}  // namespace devicetool
