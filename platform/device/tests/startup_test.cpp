// The device's start-up programs: the shortcuts of its start-up folder, each program started
// and started again when it ends without being asked to. Programs of the host stand in for the
// device's here ($DORVANE_PROGRAMS names their folder).
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "plat/device.h"
#include "plat/server.h"
#include "startup_programs.h"
#include "temp_device.h"
#include "wait.h"

using plat::device::ParseShortcut;
using plat::device::ReadStartupFolder;
using plat::device::Shortcut;
using plat::device::StartupPrograms;

namespace {

std::string Folder(const plat::testing::TempDevice& device) { return device.fs("windows/startup"); }

void WriteShortcut(const plat::testing::TempDevice& device, const std::string& file, const std::string& text)
{
    std::filesystem::create_directories(Folder(device));
    std::ofstream(Folder(device) + "/" + file, std::ios::binary) << text;
}

// Host programs play the device's.
class HostPrograms : public ::testing::Test {
protected:
    void SetUp() override { setenv("DORVANE_PROGRAMS", "/usr/bin:/bin", 1); }
    void TearDown() override { unsetenv("DORVANE_PROGRAMS"); }

    // Notes the programs' ends and makes their delayed starts until `done` holds.
    static bool Serve(StartupPrograms& programs, const std::function<bool()>& done)
    {
        return plat::testing::WaitFor([&] {
            programs.Service(StartupPrograms::Clock::now());
            return done();
        });
    }

    std::string CommandLine(int pid)
    {
        std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (char& c : text)
            if (c == '\0') c = ' ';
        return text;
    }

    plat::testing::TempDevice device_;
};

}  // namespace

TEST(Shortcuts, TheProgramAndItsCommandLine)
{
    struct Case {
        const char* text;
        bool ok;
        const char16_t* program;
        const char16_t* command_line;
    } cases[] = {
        {"24#\"\\windows\\Dialcore.exe\"", true, u"\\windows\\Dialcore.exe", u""},
        {"21#\\windows\\phone.exe -x  2\n", true, u"\\windows\\phone.exe", u"-x  2"},
        {"#\"\\Program Files\\A b\\c.exe\" one two", true, u"\\Program Files\\A b\\c.exe", u"one two"},
        {"  home  ", true, u"home", u""},
        {"\xC3\xA9t\xC3\xA9", true, u"\u00E9t\u00E9", u""},  // UTF-8
        {"12#", false, nullptr, nullptr},
        {"", false, nullptr, nullptr},
        {"#\"\\windows\\unterminated.exe", false, nullptr, nullptr},
        {"#\"\"", false, nullptr, nullptr},
        {"#\"a\x01"
         "b\"",
         false, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        Shortcut s;
        EXPECT_EQ(ParseShortcut(c.text, &s), c.ok) << c.text;
        if (!c.ok) continue;
        EXPECT_EQ(s.program, c.program) << c.text;
        EXPECT_EQ(s.command_line, c.command_line) << c.text;
    }
}

TEST(Shortcuts, TheFolderInTheOrderOfItsNamesWithoutDamagedOnes)
{
    plat::testing::TempDevice device;
    std::string error;
    ASSERT_TRUE(plat::AddStartupProgram("home", u"\\windows\\home.exe", &error)) << error;
    ASSERT_TRUE(plat::AddStartupProgram("Dialcore", u"\\windows\\Dialcore.exe", &error)) << error;
    EXPECT_FALSE(plat::AddStartupProgram("../escape", u"x", &error));
    WriteShortcut(device, "broken.lnk", "12#");
    WriteShortcut(device, "readme.txt", "#\\windows\\readme.exe");
    WriteShortcut(device, "huge.lnk", std::string(5000, 'x'));
    std::filesystem::create_symlink("/etc/passwd", Folder(device) + "/link.lnk");
    std::vector<std::string> problems;
    std::vector<Shortcut> list = ReadStartupFolder(&problems);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].file, "Dialcore.lnk");
    EXPECT_EQ(list[0].program, u"\\windows\\Dialcore.exe");
    EXPECT_EQ(list[1].program, u"\\windows\\home.exe");
    EXPECT_EQ(problems.size(), 3u);  // broken, huge and the link; readme.txt is no shortcut
    EXPECT_TRUE(ReadStartupFolder(nullptr).size() == 2u);
}

// Killed, it is started again with its command line; asked to end (SIGTERM), it stays ended.
TEST_F(HostPrograms, KilledIsStartedAgainAndTerminatedIsNot)
{
    WriteShortcut(device_, "sleeper.lnk", "#\\windows\\sleep.exe 600");
    WriteShortcut(device_, "missing.lnk", "#\\windows\\no-such-program.exe");
    StartupPrograms programs;
    programs.StartAll();
    const int first = programs.PidOf("sleeper.lnk");
    ASSERT_GT(first, 0);
    EXPECT_EQ(programs.PidOf("missing.lnk"), 0);
    // Until its exec is done the child still shows the starter's command line.
    EXPECT_TRUE(plat::testing::WaitFor([&] { return CommandLine(first).find("sleep 600 ") != std::string::npos; }))
        << CommandLine(first);
    ASSERT_EQ(kill(first, SIGKILL), 0);
    ASSERT_TRUE(Serve(programs, [&] {
        return programs.PidOf("sleeper.lnk") > 0 && programs.PidOf("sleeper.lnk") != first;
    })) << "not started again after SIGKILL";
    const int second = programs.PidOf("sleeper.lnk");
    // Until its exec is done the child still shows the starter's command line.
    EXPECT_TRUE(plat::testing::WaitFor([&] { return CommandLine(second).find("sleep 600 ") != std::string::npos; }))
        << CommandLine(second);
    ASSERT_EQ(kill(second, SIGTERM), 0);
    ASSERT_TRUE(Serve(programs, [&] { return programs.PidOf("sleeper.lnk") == 0; }));
    EXPECT_EQ(programs.TimeoutMs(StartupPrograms::Clock::now()), -1) << "a start is planned after SIGTERM";
}

// Its own end with code 0 is asked for; an end with another code is not, and one that comes
// at once waits longer each time before the next start: a quarter second, then doubled.
TEST_F(HostPrograms, ExitCodeZeroEndsAndFailuresWaitLongerEachTime)
{
    WriteShortcut(device_, "done.lnk", "#true");
    WriteShortcut(device_, "failing.lnk", "#false");
    StartupPrograms programs;
    programs.StartAll();
    ASSERT_GT(programs.PidOf("done.lnk"), 0);
    std::vector<StartupPrograms::Clock::time_point> starts{StartupPrograms::Clock::now()};
    int last = programs.PidOf("failing.lnk");
    ASSERT_TRUE(Serve(programs, [&] {
        int pid = programs.PidOf("failing.lnk");
        if (pid > 0 && pid != last) starts.push_back(StartupPrograms::Clock::now());
        if (pid > 0) last = pid;
        return starts.size() == 4;
    }));
    for (size_t i = 1; i < starts.size(); ++i)
        EXPECT_GE(starts[i] - starts[i - 1], std::chrono::milliseconds(250 << (i - 1))) << "start " << i;
    EXPECT_EQ(programs.PidOf("done.lnk"), 0) << "a program that ended with 0 was started again";
}
