// Built-in libraries, the module's name, debug output and starting device programs.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "plat/process.h"
#include "temp_device.h"
#include "wait.h"
#include "windows.h"

namespace {

// Two separate functions, so that a test can tell which export it was given by address as well as
// by result.
int Answer() { return 84; }
int Named() { return 1; }

TEST(Libraries, BuiltinLibrariesByFileNameAndExports)
{
    // The resolver gets either a name or, with a null name, an ordinal. Returning null for
    // anything else is what makes GetProcAddressW report a missing export below.
    plat::RegisterBuiltinLibrary(u"\\windows\\ossvcs.dll", [](const char* name, unsigned ordinal) -> FARPROC {
        if (!name && ordinal == 84) return Answer;
        if (name && std::string(name) == "LaunchOptions") return Named;
        return nullptr;
    });
    HMODULE lib = LoadLibraryW(u"\\Windows\\OSSVCS.DLL");
    ASSERT_NE(lib, nullptr);
    // The bare file name finds the same library as the full path in another case. This load counts
    // as a second one, so two calls of FreeLibrary succeed and the third fails.
    EXPECT_EQ(LoadLibraryW(u"ossvcs.dll"), lib);
    // MAKEINTRESOURCE packs the ordinal into the name argument as a small number, not as a pointer
    // to text.
    FARPROC f = GetProcAddressW(lib, MAKEINTRESOURCE(84));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f(), 84);
    EXPECT_EQ(GetProcAddressW(lib, u"LaunchOptions"), reinterpret_cast<FARPROC>(Named));
    EXPECT_EQ(GetProcAddressW(lib, MAKEINTRESOURCE(85)), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PROC_NOT_FOUND));
    EXPECT_TRUE(FreeLibrary(lib));
    EXPECT_TRUE(FreeLibrary(lib));
    EXPECT_FALSE(FreeLibrary(lib));  // freed as often as loaded

    // A library the device does not have (the suite's Today plug-in is one it has).
    EXPECT_EQ(LoadLibraryW(u"\\windows\\nosuchplugin.dll"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));
}

TEST(Module, NameAndCommandLine)
{
    char arg0[] = "/some/dir/Contacts";
    char arg1[] = "-f";
    // Laid out like the arguments of main: writable strings and a null at the end, which the count
    // of 2 leaves out.
    char* argv[] = {arg0, arg1, nullptr};
    plat::InitProcess(2, argv);
    // The program's own name is not part of the command line here.
    EXPECT_EQ(std::u16string(GetCommandLineW()), u"-f");
    WCHAR name[MAX_PATH];
    EXPECT_EQ(GetModuleFileNameW(nullptr, name, MAX_PATH), 21u);
    EXPECT_EQ(std::u16string(name), u"\\windows\\Contacts.exe");
    EXPECT_EQ(GetModuleHandleW(nullptr), GetModuleHandleW(u"contacts.exe"));
    // Room for three characters and the terminator. The name is cut to fit, and only the error
    // code tells the caller so.
    WCHAR tiny[4];
    GetModuleFileNameW(nullptr, tiny, 4);
    EXPECT_EQ(std::u16string(tiny), u"\\wi");
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
}

TEST(Processes, DeviceProgramsGetTheCommandLineAsOneArgument)
{
    plat::testing::TempDevice device;
    // A device program that writes its arguments into the device.
    std::string dir = device.dir() + "/programs";
    mkdir(dir.c_str(), 0755);
    {
        std::ofstream script(dir + "/tmail");
        // The script writes the number of its arguments and then each argument, with a bar after
        // every one. Its exit code 3 is checked below.
        script << "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > \"$DORVANE_DEVICE/fs/args.txt\"\nexit 3\n";
    }
    // A file made through a stream has no execute permission, and without it the program could not
    // be started.
    chmod((dir + "/tmail").c_str(), 0755);
    setenv("DORVANE_PROGRAMS", dir.c_str(), 1);

    // Holds quotes, a semicolon and a command substitution. If a shell took part in the start, the
    // text would be split or run instead of arriving unchanged.
    WCHAR line[] = u"-service \"SMS\" -to \"555\"; rm -rf / $(touch x)";
    PROCESS_INFORMATION pi{};
    // Finds the file "tmail" although the name is in capitals and ends in .EXE.
    ASSERT_TRUE(CreateProcessW(u"TMAIL.EXE", line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi));
    // The script writes its file while it runs, so the test must wait for its end before reading
    // it.
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, plat::testing::kWaitLimitMs), DWORD(WAIT_OBJECT_0));
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
    EXPECT_EQ(code, 3u);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    std::ifstream in(device.fs("args.txt"));
    std::string got((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(got, "1|-service \"SMS\" -to \"555\"; rm -rf / $(touch x)|");

    // A terminated program ends with the code given to TerminateProcess.
    {
        std::ofstream script(dir + "/stuck");
        // exec puts sleep in place of the shell under the same process id, so ending the program
        // leaves no sleeping child behind.
        script << "#!/bin/sh\nexec sleep 60\n";
    }
    chmod((dir + "/stuck").c_str(), 0755);
    ASSERT_TRUE(CreateProcessW(u"stuck", nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi));
    // A wait of 0 only looks: the timeout means that the program is still running.
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 0), DWORD(WAIT_TIMEOUT));
    EXPECT_TRUE(TerminateProcess(pi.hProcess, 9));
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, plat::testing::kWaitLimitMs), DWORD(WAIT_OBJECT_0));
    ASSERT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
    EXPECT_EQ(code, 9u);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);

    // Programs are looked up among the device's programs only.
    EXPECT_FALSE(CreateProcessW(u"sh", nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    // A path that climbs with ".." must not reach a program outside the folder either.
    EXPECT_FALSE(
        CreateProcessW(u"..\\..\\bin\\sh", nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi));
    unsetenv("DORVANE_PROGRAMS");
}

// A started program keeps none of its starter's descriptors, so that a pipe the starter writes
// to (a script's output read by a terminal's tee) closes once the starter is done with it; what
// the program writes goes to its log on the device.
TEST(Processes, AStartedProgramKeepsNoneOfItsStartersDescriptors)
{
    plat::testing::TempDevice device;
    std::string dir = device.dir() + "/programs";
    mkdir(dir.c_str(), 0755);
    {
        std::ofstream script(dir + "/holder");
        // The "read" line is logged only if the program finds something on its standard input.
        // up.txt is written after all other output, so it marks the point where the log is
        // complete. The sleep then keeps the program alive while the pipe is tested.
        script << "#!/bin/sh\necho \"out $1\"\necho \"err $1\" >&2\nif read x; then echo \"read $x\"; fi\n"
                  "echo up > \"$DORVANE_DEVICE/fs/up.txt\"\nexec sleep 60\n";
    }
    chmod((dir + "/holder").c_str(), 0755);
    setenv("DORVANE_PROGRAMS", dir.c_str(), 1);
    int out[2], in[2];
    // Descriptors from pipe stay open across exec unless told otherwise, so a plain start would
    // hand both pipes on to the program.
    ASSERT_EQ(pipe(out), 0);
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(write(in[1], "typed\n", 6), 6);
    // The starter's standard input is a pipe that has a line in it.
    int saved_stdin = dup(0);
    ASSERT_GE(dup2(in[0], 0), 0);

    WCHAR line[] = u"1";
    PROCESS_INFORMATION pi{};
    // Kept in a variable instead of being asserted at once, so that standard input is put back
    // before a failure can leave the test.
    const bool started = CreateProcessW(u"holder", line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi);
    dup2(saved_stdin, 0);
    close(saved_stdin);
    ASSERT_TRUE(started);
    EXPECT_TRUE(plat::testing::WaitFor([&] { return access(device.fs("up.txt").c_str(), F_OK) == 0; }));
    // The starter lets go of its end: the pipe closes although the program still runs.
    close(out[1]);
    // While someone still holds the write end, a blocking read would hang. Now it returns -1 and
    // WaitFor can try again until its limit.
    fcntl(out[0], F_SETFL, O_NONBLOCK);
    close(in[0]);
    close(in[1]);
    EXPECT_TRUE(plat::testing::WaitFor([&] {
        char c;
        // A read of 0 bytes means end of file, which comes only once every copy of the write end
        // is closed.
        return read(out[0], &c, 1) == 0;
    })) << "the started program holds the starter's pipe";
    close(out[0]);
    // Shows that the pipe closed while the program was still running, and not because it had
    // ended.
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 0), DWORD(WAIT_TIMEOUT));
    std::ifstream log(plat::ProgramLogPath(dir + "/holder"));
    std::string logged((std::istreambuf_iterator<char>(log)), {});
    // There is no "read typed" line, so the program did not get the starter's standard input. Both
    // of its output streams end up in the one log.
    EXPECT_EQ(logged, "out 1\nerr 1\n");
    EXPECT_EQ(plat::ProgramLogPath(dir + "/holder"), device.dir() + "/log/holder.log");
    EXPECT_TRUE(TerminateProcess(pi.hProcess, 1));
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, plat::testing::kWaitLimitMs), DWORD(WAIT_OBJECT_0));
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    unsetenv("DORVANE_PROGRAMS");
}

TEST(Processes, OpenProcessWatchesAProcessUntilItEnds)
{
    // A process this one did not start through CreateProcessW: it runs until its pipe closes.
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child must drop its own copy of the write end, or its read would never see the end
        // of the pipe.
        close(pipe_fds[1]);
        char c;
        // The read returns 0 when the parent closes its end, which gives exit code 0. _exit skips
        // the cleanup and buffered output that the child copied from the test process.
        _exit(read(pipe_fds[0], &c, 1) < 0 ? 1 : 0);
    }
    close(pipe_fds[0]);
    HANDLE h = OpenProcess(0, FALSE, DWORD(child));
    ASSERT_NE(h, nullptr);
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeProcess(h, &code));
    EXPECT_EQ(code, DWORD(STILL_ACTIVE));
    EXPECT_EQ(WaitForSingleObject(h, 0), DWORD(WAIT_TIMEOUT));

    // Ended, not yet reaped by its parent: no longer running.
    close(pipe_fds[1]);
    EXPECT_EQ(WaitForSingleObject(h, 20000), DWORD(WAIT_OBJECT_0));
    ASSERT_TRUE(GetExitCodeProcess(h, &code));
    EXPECT_NE(code, DWORD(STILL_ACTIVE));
    CloseHandle(h);
    // The process id still exists at this point, but a process that has ended cannot be opened
    // anew.
    EXPECT_EQ(OpenProcess(0, FALSE, DWORD(child)), nullptr);
    int status = 0;
    // Getting the child here also proves that waiting on the handle did not reap it, which would
    // have taken the exit status from its real parent.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(OpenProcess(0, FALSE, DWORD(child)), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(OpenProcess(0, FALSE, 0), nullptr);

    // This process runs.
    h = OpenProcess(0, FALSE, GetCurrentProcessId());
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(GetExitCodeProcess(h, &code));
    EXPECT_EQ(code, DWORD(STILL_ACTIVE));
    CloseHandle(h);
}

TEST(DebugOutput, SilentUnlessTracing)
{
    const char* trace = std::getenv("DORVANE_TRACE");
    // With tracing on, the text is meant to reach standard error, so the check below would not
    // apply.
    if (trace && std::string(trace) == "1") GTEST_SKIP() << "tracing is on";
    testing::internal::CaptureStderr();
    OutputDebugStringW(u"trouble writing file x");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace

namespace {

// Where the built probe program lies, or an empty string if the variable is not set, in which case
// the tests that need it are skipped.
std::string ProbeDir()
{
    const char* build = std::getenv("DORVANE_BUILD_DIR");
    return build ? std::string(build) + "/platform/kernel" : std::string();
}

std::u16string ReadProbe(const plat::testing::TempDevice& device)
{
    FILE* f = _wfopen(u"\\windows\\probe.txt", u"rb");
    if (!f) return u"<none>";
    WCHAR line[512];
    std::u16string text = fgetws(line, 512, f) ? line : u"";
    fclose(f);
    return text;
}

TEST(WinMain, ProgramsGetTheirCommandLineWithoutTheirName)
{
    if (ProbeDir().empty()) GTEST_SKIP() << "DORVANE_BUILD_DIR is not set";
    plat::testing::TempDevice device;
    // setenv copies the text, so the temporary string may go at the end of this statement.
    setenv("DORVANE_PROGRAMS", ProbeDir().c_str(), 1);
    WCHAR line[] = u"-h  \"two words\"";
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessW(u"\\windows\\WinMain_Probe.exe", line, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               nullptr, &pi));
    ASSERT_EQ(WaitForSingleObject(pi.hProcess, plat::testing::kWaitLimitMs), DWORD(WAIT_OBJECT_0));
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    EXPECT_EQ(code, 5u);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    // The two spaces and the quotes arrive as given. The program name is in lower case although it
    // was started as WinMain_Probe.
    EXPECT_EQ(ReadProbe(device), u"\\windows\\winmain_probe.exe|-h  \"two words\"|1|1");

    // No command line at all gives the empty text.
    ASSERT_TRUE(CreateProcessW(u"winmain_probe", nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi));
    WaitForSingleObject(pi.hProcess, plat::testing::kWaitLimitMs);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    // Nothing stands between the first two bars, and the file holds this run's line, not the one
    // before.
    EXPECT_EQ(ReadProbe(device), u"\\windows\\winmain_probe.exe||1|1");

    // A device of another format stops the program before WinMain, with a message.
    {
        std::ofstream out(device.dir() + "/device.version", std::ios::trunc);
        out << "9\n";
    }
    // The earlier runs left this file behind. Without deleting it, the last check could not show
    // that the probe wrote nothing.
    ASSERT_TRUE(DeleteFileW(u"\\windows\\probe.txt"));
    // The start itself still succeeds. The refusal happens inside the new process and shows in its
    // exit code, 1 instead of the probe's 5.
    ASSERT_TRUE(CreateProcessW(u"winmain_probe", nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi));
    WaitForSingleObject(pi.hProcess, plat::testing::kWaitLimitMs);
    GetExitCodeProcess(pi.hProcess, &code);
    EXPECT_EQ(code, 1u);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    EXPECT_EQ(ReadProbe(device), u"<none>");
    unsetenv("DORVANE_PROGRAMS");
}

TEST(WinMain, TraceGoesToStandardErrorWhenSwitchedOn)
{
    if (ProbeDir().empty()) GTEST_SKIP() << "DORVANE_BUILD_DIR is not set";
    plat::testing::TempDevice device;
    std::string err = device.dir() + "/stderr.txt";
    std::string probe = ProbeDir() + "/winmain_probe";
    // Run through the shell and not CreateProcessW, which sends a program's output to its log on
    // the device. The quotes keep paths with spaces whole.
    std::string on = "DORVANE_TRACE=1 '" + probe + "' x 2>'" + err + "'";
    // system returns a wait status, not the exit code itself, so WEXITSTATUS has to take the 5 out
    // of it.
    ASSERT_EQ(WEXITSTATUS(std::system(on.c_str())), 5);
    std::ifstream in(err);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, "probe started\n");
    // A value of 0 must count as off, so it is not enough that the variable is set. The
    // redirection empties the file first, so the line from the first run cannot remain.
    std::string off = "DORVANE_TRACE=0 '" + probe + "' x 2>'" + err + "'";
    ASSERT_EQ(WEXITSTATUS(std::system(off.c_str())), 5);
    std::ifstream again(err);
    std::string quiet((std::istreambuf_iterator<char>(again)), {});
    EXPECT_EQ(quiet, "");
}

}  // namespace
