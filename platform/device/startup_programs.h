// The programs a device starts with, as the phone's start-up folder starts them, each started
// again when it ends without being asked to.
//
// The list is the device's \windows\startup folder: every NAME.lnk file in it, in the order of
// the names, is a shortcut as the platform writes them: "<count>#<command>", for example
// 24#"\windows\Dialcore.exe" (the count is not checked). The command is the program's device
// path, in double quotes when it holds blanks, then its command line. The program is found as
// CreateProcessW finds it, among the device's programs.
//
// A program is started again when it is killed by a signal other than SIGTERM or SIGINT, or
// exits with a code other than 0; ending with 0 (its own quit) or by SIGTERM or SIGINT is being
// asked to end. One that ended within a second of its start waits before its next start, a
// quarter of a second doubled with each such end up to 30 seconds, so that a program that
// cannot start does not spin.
#pragma once

#include <poll.h>

#include <chrono>
#include <string>
#include <vector>

namespace plat::device {

struct Shortcut {
    std::string file;        // the shortcut's file name
    std::u16string program;  // device path or name of the program
    std::u16string command_line;
};

// Reads a shortcut's text; false for one that names no program.
bool ParseShortcut(const std::string& text, Shortcut* out);
// The shortcuts of the current device's start-up folder; each damaged one is described in
// *problems and left out.
std::vector<Shortcut> ReadStartupFolder(std::vector<std::string>* problems);

class StartupPrograms {
public:
    using Clock = std::chrono::steady_clock;

    StartupPrograms() = default;
    ~StartupPrograms();
    StartupPrograms(const StartupPrograms&) = delete;
    StartupPrograms& operator=(const StartupPrograms&) = delete;

    // Reads the start-up folder of the current device and starts every program in it.
    void StartAll();
    // Adds what waits for the programs to end to a poll set.
    void AddPollFds(std::vector<pollfd>* fds) const;
    // Notes the programs that ended and starts again those that were not asked to end, now
    // or once their delay is over.
    void Service(Clock::time_point now);
    // Milliseconds until a delayed start is due; -1 when none waits.
    int TimeoutMs(Clock::time_point now) const;
    // From now on no program that ends is started again (the device is being stopped).
    void StopRestarting() { restarting_ = false; }
    // Asks every program still running to end (SIGTERM): those the stop could not reach, as one
    // still starting has no window yet. Without it, such a program would find no server and
    // start one of its own for the stopped device.
    void EndRunning();
    // The process of a running program, 0 when it does not run (tests).
    int PidOf(const std::string& shortcut_file) const;
    // Whether pid is the process of one of the running programs.
    bool Runs(int pid) const;

private:
    struct Program {
        Shortcut shortcut;
        std::string host_path;
        int pid = 0;
        int pidfd = -1;
        Clock::time_point started;
        bool waiting = false;  // to be started again at `due`
        Clock::time_point due;
        int quick_ends = 0;  // ends within a second of the start, in a row
    };
    void Launch(Program& p);
    void Ended(Program& p, int status, Clock::time_point now);

    std::vector<Program> programs_;
    bool restarting_ = true;
};

}  // namespace plat::device
