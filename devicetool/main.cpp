// dorvane-device-tool: drives a simulated device from outside.
//   dorvane-device-tool [--device DIR] COMMAND [ARGS...]
//   dorvane-device-tool --help | --version | COMMAND --help
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "command.h"
#include "plat/device.h"
#include "tool_text.h"

namespace {

// Turns the command line into one call of a registered command, and its result into the exit
// status. main hands the arguments to Run, which handles the leading options, looks up the first
// other word in the command table and runs the match with the words after it. What Run returns
// goes through Finish, which flushes standard output and can turn a success into a failure. The
// device options take effect before the command runs, so it starts with the chosen directory
// already set.
const char* kProgram = "dorvane-device-tool";
const char* kVersion = "1.4.5";  // the suite's version

std::vector<const devicetool::Command*> Sorted()
{
    // The pointers lead into the command table itself, so they hold only while no further command
    // is registered.
    std::vector<const devicetool::Command*> list;
    for (const auto& c : devicetool::Commands()) list.push_back(&c);
    std::stable_sort(list.begin(), list.end(), [](auto* a, auto* b) { return a->name < b->name; });
    return list;
}

// The summary, wrapped to 72 columns under an indent.
void PrintWrapped(FILE* out, const std::string& text, const char* indent)
{
    std::string line;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        std::string word = text.substr(start, end - start);
        // The 1 is the space before the word: a line of 66 characters still takes a word of 5, as
        // 66 + 1 + 5 = 72, but not one of 6. The indent is not counted, and a word longer than 72
        // gets a line of its own, uncut.
        if (!line.empty() && line.size() + 1 + word.size() > 72) {
            std::fprintf(out, "%s%s\n", indent, line.c_str());
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        start = end + 1;
    }
    if (!line.empty()) std::fprintf(out, "%s%s\n", indent, line.c_str());
}

void PrintCommandHelp(const devicetool::Command& c)
{
    std::printf("usage: %s %s\n\n", kProgram, c.usage.c_str());
    PrintWrapped(stdout, c.summary, "");
    if (!c.details.empty()) std::printf("\n%s", c.details.c_str());
}

void PrintHelp(FILE* out)
{
    std::fprintf(out,
                 "usage: %s [--device DIR] COMMAND [ARGS...]\n"
                 "       %s --help | --version | COMMAND --help\n\n"
                 "Drives a simulated Dorvane device. The device is DIR, else $DORVANE_DEVICE, else ./device.\n\n"
                 "commands:\n",
                 kProgram, kProgram);
    for (auto* c : Sorted()) {
        std::fprintf(out, "  %s\n", c->usage.c_str());
        PrintWrapped(out, c->summary, "      ");
    }
    std::fprintf(out, "\n'%s COMMAND --help' shows the usage of every form of one command.\n", kProgram);
}

int Usage(const std::string& message)
{
    // The message can quote what the user typed, so it goes through Printable before it reaches
    // the terminal.
    std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", kProgram, devicetool::Printable(message).c_str(), kProgram);
    return 2;
}

// The command's exit status, or 1 when what it printed could not all be written (a full
// disk, a closed pipe): output cut short is no success.
int Finish(int code)
{
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    const int cause = errno;
    // ferror still reports an earlier failed write when this last flush succeeds. A code that
    // already tells of a failure is kept as it is.
    if ((flushed && !std::ferror(stdout)) || code != 0) return code;
    return devicetool::Fail(std::string("cannot write the output: ") +
                            (cause ? std::strerror(cause) : "the write failed"));
}

int Run(const std::vector<std::string>& args);

}  // namespace

int main(int argc, char** argv)
{
    // A reader that went away is a failed write, seen as such, not a signal.
    std::signal(SIGPIPE, SIG_IGN);
    return Finish(Run(std::vector<std::string>(argv + 1, argv + argc)));
}

namespace {

int Run(const std::vector<std::string>& args)
{
    size_t i = 0;
    // Only options ahead of the command are read here; those after it reach the command in rest.
    while (i < args.size() && !args[i].empty() && args[i][0] == '-') {
        const std::string& opt = args[i];
        if (opt == "--help" || opt == "-h") {
            PrintHelp(stdout);
            return 0;
        }
        if (opt == "--version") {
            std::printf("%s (Dorvane %s)\n", kProgram, kVersion);
            return 0;
        }
        if (opt == "--device" || opt == "-d") {
            if (i + 1 >= args.size() || args[i + 1].empty()) return Usage("option " + opt + " needs a directory");
            // The variable carries the choice to programs started from this one, while
            // SetDeviceDir sets it within this process.
            setenv("DORVANE_DEVICE", args[i + 1].c_str(), 1);
            plat::SetDeviceDir(args[i + 1]);
            i += 2;
            continue;
        }
        // The prefix is 9 characters long, so --device= with nothing after it falls through to the
        // unknown option message.
        if (opt.rfind("--device=", 0) == 0 && opt.size() > 9) {
            setenv("DORVANE_DEVICE", opt.c_str() + 9, 1);
            plat::SetDeviceDir(opt.substr(9));
            ++i;
            continue;
        }
        return Usage("unknown option '" + opt + "'");
    }
    if (i >= args.size()) return Usage("no command given");
    const std::string name = args[i];
    std::vector<std::string> rest(args.begin() + long(i) + 1, args.end());
    for (const auto& c : devicetool::Commands()) {
        if (c.name != name) continue;
        if (!rest.empty() && (rest[0] == "--help" || rest[0] == "-h")) {
            PrintCommandHelp(c);
            return 0;
        }
        return c.run(rest);
    }
    return Usage("unknown command '" + name + "'");
}

}  // namespace
