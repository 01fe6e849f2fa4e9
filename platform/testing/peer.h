// Helper processes for tests: the test program runs itself again as a peer that executes one
// registered mode and exits with its answer. The peer shares the test's device (the
// environment carries DORVANE_DEVICE).
#pragma once

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "files.h"
#include "wait.h"

namespace peer {

using Mode = std::function<int(const std::vector<std::string>& args)>;

inline std::map<std::string, Mode>& Modes()
{
    static std::map<std::string, Mode> modes;
    return modes;
}

struct Register {
    Register(const std::string& name, Mode mode) { Modes()[name] = std::move(mode); }
};

// Runs the peer mode named by $DORVANE_TEST_PEER before any test, and exits with its answer.
class Dispatcher : public ::testing::Environment {
public:
    void SetUp() override
    {
        const char* mode = std::getenv("DORVANE_TEST_PEER");
        if (!mode) return;
        std::vector<std::string> args;
        if (const char* a = std::getenv("DORVANE_TEST_PEER_ARGS")) {
            std::stringstream ss(a);
            std::string item;
            while (std::getline(ss, item, '\x1f')) args.push_back(item);
        }
        auto it = Modes().find(mode);
        int code = it == Modes().end() ? 99 : it->second(args);
        std::fflush(nullptr);
        _exit(code);
    }
};
inline ::testing::Environment* const kDispatcher = ::testing::AddGlobalTestEnvironment(new Dispatcher);

// Starts this program as a peer in `mode`.
inline pid_t Spawn(const std::string& mode, const std::vector<std::string>& args = {})
{
    std::string joined;
    for (size_t i = 0; i < args.size(); ++i) joined += (i ? "\x1f" : "") + args[i];
    // The environment is made before the fork: the test has other threads, and a child that
    // allocates before exec can hang on a lock one of them held.
    std::vector<std::string> env{"DORVANE_TEST_PEER=" + mode, "DORVANE_TEST_PEER_ARGS=" + joined};
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "DORVANE_TEST_PEER=", 18) && std::strncmp(*e, "DORVANE_TEST_PEER_ARGS=", 23))
            env.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    char self[] = "peer";
    char* argv[] = {self, nullptr};
    pid_t pid = fork();
    if (pid == 0) {
        // The peer's own test banner is of no interest.
        int devnull = open("/dev/null", O_WRONLY);
        if (devnull >= 0) dup2(devnull, 1);
        execve("/proc/self/exe", argv, envp.data());
        _exit(127);
    }
    return pid;
}

using plat::testing::ReadFile;

}  // namespace peer
