/*
 * Runs a program to its end and collects its output and exit code. One function spawns the program
 * directly with its output on a pipe, reads until the pipe ends and then reaps the child; the
 * other leaves the same work to popen and the shell. The output is read before the wait because a
 * child that fills the pipe blocks until someone reads.
 */
#include "run_program.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

extern char** environ;

namespace plat::testing {

ProgramResult RunProgram(const std::vector<std::string>& args, bool with_stderr)
{
    ProgramResult r;
    if (args.empty()) return r;
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    int fds[2];
    if (pipe(fds) != 0) return r;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    if (with_stderr) posix_spawn_file_actions_adddup2(&fa, fds[1], 2);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    pid_t pid;
    int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    // The parent's copy of the writing end must go before the reading starts: while it is open,
    // read never reports the end.
    close(fds[1]);
    char buf[512];
    ssize_t n;
    while (rc == 0 && (n = read(fds[0], buf, sizeof buf)) > 0) r.out.append(buf, size_t(n));
    close(fds[0]);
    int status = 0;
    if (rc == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) r.code = WEXITSTATUS(status);
    return r;
}

ProgramResult RunCommandLine(const std::string& command)
{
    ProgramResult r;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return r;
    char buf[512];
    while (size_t n = fread(buf, 1, sizeof(buf), p)) r.out.append(buf, n);
    // pclose waits for the shell and returns a wait status, which has to be decoded like that of
    // waitpid.
    int status = pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

}  // namespace plat::testing
