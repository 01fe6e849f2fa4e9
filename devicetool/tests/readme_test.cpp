// The README tells the truth: every example command it shows runs, every device-tool command
// it lists exists and every one that exists is listed, and each environment variable and device
// setting it names is read by the code.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "plat/phone_standin.h"
#include "run_program.h"
#include "temp_device.h"

namespace {

namespace fs = std::filesystem;

std::string SourceDir()
{
    const char* root = std::getenv("DORVANE_SOURCE_DIR");
    return root ? root : ".";
}

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Readme() { return ReadAll(fs::path(SourceDir()) / "README.md"); }

// The example commands: the lines of the README's indented code blocks.
std::vector<std::string> ExampleCommands()
{
    std::vector<std::string> commands;
    std::stringstream in(Readme());
    for (std::string line; std::getline(in, line);)
        if (line.rfind("    ", 0) == 0 && line.size() > 4 && line[4] != ' ' && line[4] != '-')
            commands.push_back(line.substr(4));
    return commands;
}

// All the source text of the tree (programs, platform, scripts), to find what the code reads.
const std::string& SourceText()
{
    static const std::string text = [] {
        std::string all;
        for (const char* dir : {"platform", "framework", "services", "devicetool", "Dialcore", "Zonefinder", "scripts",
                                "bench", "tools"}) {
            fs::path root = fs::path(SourceDir()) / dir;
            for (const auto& entry : fs::recursive_directory_iterator(root)) {
                const std::string ext = entry.path().extension().string();
                if (entry.is_regular_file() && (ext == ".cpp" || ext == ".h" || ext == ".sh" || ext == ".py"))
                    all += ReadAll(entry.path());
            }
        }
        return all;
    }();
    return text;
}

using Result = plat::testing::ProgramResult;

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

TEST(Readme, EveryExampleCommandRuns)
{
    plat::testing::TempDevice device;
    setenv("DORVANE_PHONE", DORVANE_PHONE_PROGRAM, 1);
    const std::string build = std::getenv("DORVANE_BUILD_DIR") ? std::getenv("DORVANE_BUILD_DIR") : ".";
    const std::vector<std::string> commands = ExampleCommands();
    ASSERT_GT(commands.size(), 10u);
    int tool = 0;
    for (const std::string& command : commands) {
        SCOPED_TRACE(command);
        std::string line;
        if (command.rfind("dorvane-device-tool ", 0) == 0) {
            // On the device of this test, in its folder (screenshots land there).
            line = "cd " + Quoted(device.dir()) + " && DORVANE_DEVICE=" + Quoted(device.dir()) + " " +
                   Quoted(DORVANE_DEVICE_TOOL) + command.substr(std::string("dorvane-device-tool").size());
            ++tool;
        } else if (command.rfind("bash scripts/run.sh", 0) == 0) {
            // It builds the whole suite: here it is read, in full, by the shell, and its options
            // are checked as it checks them before it builds.
            line = "cd " + Quoted(SourceDir()) + " && bash -n scripts/run.sh && bash scripts/demo.sh --check" +
                   command.substr(std::string("bash scripts/run.sh").size());
        } else if (command.rfind("bash scripts/", 0) == 0 || command.rfind("bash bench/", 0) == 0) {
            // The scripts build the whole suite: here they are only read, in full, by the shell.
            line = "cd " + Quoted(SourceDir()) + " && bash -n" + command.substr(4);
        } else if (command.rfind("ctest ", 0) == 0) {
            // The test selection is listed, not run (this test is one of the tests).
            line = std::regex_replace(command, std::regex("--test-dir [^ ]+"), "--test-dir " + Quoted(build)) + " -N";
        } else {
            ADD_FAILURE() << "an example of a kind this test does not know: " << command;
            continue;
        }
        Result r = plat::testing::RunCommandLine(line + " 2>&1");
        EXPECT_EQ(r.code, 0) << line << "\n" << r.out;
        if (command.rfind("ctest ", 0) == 0) {
            std::smatch m;
            ASSERT_TRUE(std::regex_search(r.out, m, std::regex("Total Tests: ([0-9]+)"))) << r.out;
            EXPECT_GT(std::stoi(m[1]), 0) << "the label selects no test";
        }
    }
    EXPECT_GT(tool, 10);
    EXPECT_TRUE(fs::exists(device.dir() + "/screen.png"));
    plat::phone::StopPhone();
    unsetenv("DORVANE_PHONE");
}

TEST(Readme, ListsEveryDeviceToolCommandAndNoOther)
{
    Result help = plat::testing::RunCommandLine(Quoted(DORVANE_DEVICE_TOOL) + " --help");
    ASSERT_EQ(help.code, 0);
    std::set<std::string> tool;
    std::stringstream in(help.out);
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (std::regex_match(line, m, std::regex("  ([a-z]+)( .*)?"))) tool.insert(m[1]);
    }
    ASSERT_GT(tool.size(), 10u);
    const std::string readme = Readme();
    const size_t start = readme.find("| command | does |"), end = readme.find("An example session");
    ASSERT_NE(start, std::string::npos);
    const std::string table = readme.substr(start, end - start);
    std::set<std::string> listed;
    std::stringstream rows(table);
    for (std::string row; std::getline(rows, row);) {
        if (row.rfind("| `", 0) != 0) continue;
        std::string first = row.substr(0, row.find(" | ", 2));
        const std::regex pattern1("`([a-z]+)");
        for (std::sregex_iterator it(first.begin(), first.end(), pattern1), e; it != e; ++it) listed.insert((*it)[1]);
    }
    for (const std::string& c : tool) EXPECT_TRUE(listed.count(c)) << "the README does not list " << c;
    for (const std::string& c : listed) EXPECT_TRUE(tool.count(c)) << "the README lists " << c << ", the tool has none";
}

// The options (--word) of the README's command table, and of every command's own --help.
TEST(Readme, ListsEveryOptionOfEveryCommandAndNoOther)
{
    const std::regex option("--[a-z][a-z-]*");
    auto options = [&](const std::string& text, std::set<std::string>* out) {
        for (std::sregex_iterator it(text.begin(), text.end(), option), e; it != e; ++it) out->insert(it->str());
    };
    Result help = plat::testing::RunCommandLine(Quoted(DORVANE_DEVICE_TOOL) + " --help");
    ASSERT_EQ(help.code, 0);
    std::set<std::string> tool;
    std::stringstream in(help.out);
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (!std::regex_match(line, m, std::regex("  ([a-z]+)( .*)?"))) continue;
        Result own = plat::testing::RunCommandLine(Quoted(DORVANE_DEVICE_TOOL) + " " + std::string(m[1]) + " --help");
        EXPECT_EQ(own.code, 0) << m[1];
        options(own.out, &tool);
    }
    // The tool's own options, which some commands' help names, are not the commands'.
    for (const char* own : {"--help", "--device", "--version"}) tool.erase(own);
    ASSERT_GT(tool.size(), 10u);
    const std::string readme = Readme();
    const size_t start = readme.find("| command | does |"), end = readme.find("An example session");
    ASSERT_NE(start, std::string::npos);
    std::set<std::string> listed;
    std::stringstream rows(readme.substr(start, end - start));
    for (std::string row; std::getline(rows, row);)
        if (row.rfind("| `", 0) == 0) options(row.substr(0, row.find(" | ", 2)), &listed);
    for (const std::string& o : tool) EXPECT_TRUE(listed.count(o)) << "the README's commands do not list " << o;
    for (const std::string& o : listed) EXPECT_TRUE(tool.count(o)) << "the README lists " << o << ", no command has it";
}

TEST(Readme, EveryVariableAndSettingItNamesIsRead)
{
    const std::string readme = Readme();
    std::set<std::string> variables;
    const std::regex pattern2("`(DORVANE_[A-Z_]+)`");
    for (std::sregex_iterator it(readme.begin(), readme.end(), pattern2), e; it != e; ++it) variables.insert((*it)[1]);
    ASSERT_GT(variables.size(), 10u);
    for (const std::string& v : variables)
        EXPECT_NE(SourceText().find(v), std::string::npos) << v << " is named in the README but read nowhere";

    const size_t start = readme.find("Device settings (`device.conf`");
    ASSERT_NE(start, std::string::npos);
    const std::string paragraph = readme.substr(start, readme.find("\n\n", start) - start);
    // A setting is read by GetDeviceSetting, or by ScriptedAnswer after its variable.
    const std::string& code = SourceText();
    std::set<std::string> read;
    const std::regex pattern4(
        "GetDeviceSetting\\(\"([a-z_]+)\"|ScriptedAnswer\\(\"DORVANE_[A-Z_]+\", \"([a-z_]+)\"\\)");
    for (std::sregex_iterator it(code.begin(), code.end(), pattern4), e; it != e; ++it)
        read.insert((*it)[1].matched ? (*it)[1].str() : (*it)[2].str());
    int settings = 0;
    const std::regex pattern3("`([a-z_]+)`");
    for (std::sregex_iterator it(paragraph.begin(), paragraph.end(), pattern3), e; it != e; ++it) {
        const std::string name = (*it)[1];
        if (name == "qvga" || name == "vga" || name == "portrait" || name == "landscape") continue;  // values
        ++settings;
        EXPECT_TRUE(read.count(name)) << "the device setting " << name << " is read nowhere";
    }
    EXPECT_GT(settings, 10);
    // And every device setting the code reads is there.
    for (const std::string& name : read)
        EXPECT_NE(paragraph.find("`" + name + "`"), std::string::npos)
            << "the README does not name the device setting " << name;
}

}  // namespace
