// Detached start of device programs (the device server, the phone stand-in).
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "plat/process.h"

namespace plat {

bool SpawnDetached(const std::string& program, const std::vector<std::string>& args,
                   const std::vector<std::string>* env, bool keep_stderr, std::string* error)
{
    // Everything exec needs is made before the fork: the child only calls async-signal-safe
    // functions.
    std::vector<std::string> arg_store = args.empty() ? std::vector<std::string>{program} : args;
    std::vector<char*> argv;
    for (auto& a : arg_store) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_store;
    std::vector<char*> envp;
    if (env) {
        env_store = *env;
        for (auto& e : env_store) envp.push_back(e.data());
        envp.push_back(nullptr);
    }
    pid_t child = fork();
    if (child < 0) {
        if (error) *error = "cannot start " + program;
        return false;
    }
    if (child == 0) {
        // A grandchild that is nobody's zombie and has no terminal.
        setsid();
        if (fork() != 0) _exit(0);
        int devnull = open("/dev/null", O_RDWR);
        if (devnull >= 0) {
            dup2(devnull, 0);
            dup2(devnull, 1);
            if (!keep_stderr) dup2(devnull, 2);
        }
        for (int fd = 3; fd < 1024; ++fd) close(fd);
        if (env)
            execve(program.c_str(), argv.data(), envp.data());
        else
            execv(program.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    return true;
}

}  // namespace plat
