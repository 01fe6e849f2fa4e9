/*
 * Runs the device tool's commands against a temporary directory and compares their exit codes and
 * printed text, error lines included. The codes follow one scheme throughout: 0 for success or
 * help, 2 for a wrong command line, 1 for a well-formed command that could not be carried out.
 * Each test begins with a directory that holds no device, so a test that needs one runs `create`
 * first, and later commands build on what earlier ones stored there. Some tests then alter the
 * device's files directly, or start a server in this process, to see how the tool copes.
 */
#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "plat/device.h"
#include "plat/server.h"
#include "device_tool.h"
#include "temp_device.h"

namespace {

using plat::testing::RunDeviceTool;
using plat::testing::RunDeviceToolLine;

using Result = plat::testing::ProgramResult;

class DeviceToolTest : public ::testing::Test {
protected:
    // Must stay declared before dir_, whose initializer calls scratch_.dir(): members are
    // initialized in the order of their declaration. The fixture is built anew for each test, so
    // no device is carried over from one to the next.
    plat::testing::TempDevice scratch_;
    // A directory where no device exists yet.
    std::string dir_ = scratch_.dir() + "/phone";
};

// With no device in dir_, the exit code shows how far a command got: 2 means that its words were
// refused, 1 that they were accepted and the device was then found missing. So `state signal 101`
// gives 2 and `state signal 40` gives 1.
TEST_F(DeviceToolTest, CommandLineErrors)
{
    struct Case {
        const char* args;
        int code;
        // A part of the expected output, not the whole of it, so help texts can grow without
        // breaking a case.
        const char* says;
    } cases[] = {
        {"--help", 0, "registry get|set|list|delete"},
        {"", 2, "no command given"},
        {"bogus", 2, "unknown command 'bogus'"},
        {"--frobnicate info", 2, "unknown option '--frobnicate'"},
        {"--device", 2, "needs a directory"},
        {"info", 1, "no device at"},
        {"registry", 2, "registry needs get, set, list or delete"},
        {"registry frob", 2, "unknown registry command 'frob'"},
        {"registry get 'HKXX\\Soft' V", 2, "does not start with a hive"},
        {"registry set 'HKCU\\T' V dword twelve", 2, "one number"},
        {"registry set 'HKCU\\T' V binary 0g", 2, "not a hexadecimal byte"},
        {"registry set 'HKCU\\T' V qword 1", 2, "unknown type 'qword'"},
        {"state signal 101", 2, "0 to 100"},
        {"state battery full", 2, "0 to 100"},
        {"state time tomorrow", 2, "YYYY-MM-DD"},
        {"state radio maybe", 2, "on or off"},
        {"create --force", 2, "unknown argument '--force'"},
        {"create --screen big", 2, "--screen needs qvga or vga"},
        {"create --orientation", 2, "--orientation needs portrait or landscape"},
        {"call --help", 0, "--late-name MS"},
        {"call --help", 0, "--answer-after MS"},
        {"lookup --help", 0, "--home OWN_NUMBER"},
        {"calllog --help", 0, "calllog clear"},
        {"--version", 0, "dorvane-device-tool (Dorvane 1.4.5)"},
        {"registry --help", 0, "usage: dorvane-device-tool registry"},
        {"registry get 'HKCU\\Software' V", 1, "no device at"},
        {"state", 1, "no device at"},
        {"state signal 40", 1, "no device at"},
        // A wrong command line is said before the device is looked for.
        {"call answer now", 2, "call answer takes no arguments"},
        {"call status -v", 2, "takes no arguments but --json"},
        {"call incoming 555 --oid", 2, "--oid needs a contact id"},
        {"call end", 1, "no device at"},
        {"contacts add first=", 2, "field 'first' needs a value"},
        {"contacts add first=Ann mobile=", 2, "field 'mobile' needs a value"},
        {"contacts add nickname=Al", 2, "unknown field 'nickname'"},
        {"contacts add birthday=1990-02-30", 2, "birthday must be a date"},
        {"contacts add first=Ann", 1, "no device at"},
        {"contacts list", 1, "no device at"},
        {"wait --timeout", 2, "--timeout needs a value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        Result r = RunDeviceToolLine(dir_, c.args);
        EXPECT_EQ(c.code, r.code) << r.out;
        EXPECT_NE(std::string::npos, r.out.find(c.says)) << r.out;
    }
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/registry.db"));  // errors made no device
}

// `key --help` names every key that `key` takes, and `key` takes every name it lists.
TEST_F(DeviceToolTest, KeyHelpListsEveryKeyName)
{
    Result help = RunDeviceToolLine(dir_, "key --help");
    ASSERT_EQ(0, help.code) << help.out;
    // Has to be an ASSERT: if the heading were missing, find would give npos and the substr below
    // would throw.
    ASSERT_NE(std::string::npos, help.out.find("key names:")) << help.out;
    std::vector<std::string> listed;
    std::istringstream in(help.out.substr(help.out.find("key names:")));
    std::string line;
    // Drops the heading itself, so that the loop sees just the rows under it.
    std::getline(in, line);
    // A name row is indented by two spaces and its name ends at the next space: in "  soft1 ..."
    // that space is at 7, so 7 - 2 = 5 characters are taken from position 2. A row with no further
    // space is taken to its end, as substr cuts an overlong count. The "any one character" row
    // describes a kind of key and is no name to try.
    while (std::getline(in, line))
        if (line.rfind("  ", 0) == 0 && line.find("any one character") == std::string::npos)
            listed.push_back(line.substr(2, line.find(' ', 2) - 2));
    // These names are written out so that an empty or badly parsed listing fails here; the loop
    // below would pass over an empty list without checking anything.
    for (const char* name : {"left", "soft1", "right", "soft2", "talk", "send", "end", "up", "down", "left-arrow",
                             "right-arrow", "enter", "action", "back", "space", "escape"})
        EXPECT_NE(std::find(listed.begin(), listed.end(), name), listed.end()) << name << "\n" << help.out;
    for (const std::string& name : listed) {
        // Known names get past the check of the command line to the missing server.
        Result r = RunDeviceToolLine(dir_, "key " + name);
        EXPECT_EQ(1, r.code) << name << "\n" << r.out;
        EXPECT_NE(std::string::npos, r.out.find("no device server")) << name << "\n" << r.out;
    }
    // The counterpart of the loop: a name that is not listed is refused as a wrong command line,
    // with 2 and not 1.
    EXPECT_EQ(2, RunDeviceToolLine(dir_, "key soft3").code);
}

// One device goes through all the steps in order: made, refused a second time, changed, held by a
// server, then replaced twice. Later steps rely on the values that earlier ones left.
TEST_F(DeviceToolTest, CreateThenInfoShowsTheState)
{
    Result r = RunDeviceToolLine(dir_, "create");
    ASSERT_EQ(0, r.code) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("created device at " + dir_)) << r.out;
    r = RunDeviceToolLine(dir_, "create");
    EXPECT_EQ(1, r.code);
    EXPECT_NE(std::string::npos, r.out.find("already exists")) << r.out;

    r = RunDeviceToolLine(dir_, "info");
    ASSERT_EQ(0, r.code) << r.out;
    // The spaces count: each label is padded to 14 columns, so "signal" is followed by eight
    // spaces and "missed calls" by two.
    for (const char* line : {"device        ", "format        1", "signal        80", "radio         on",
                             "busy          no", "missed calls  0", "unread sms    0", "battery       80%"})
        EXPECT_NE(std::string::npos, r.out.find(line)) << line << "\n" << r.out;

    // Set each state value, then see it.
    for (const char* set :
         {"state battery 45 charging", "state signal 55", "state operator 'Anna Net'", "state radio off",
          "state busy yes", "state missed 3", "state unread 2", "state time 2027-01-02 03:04"})
        ASSERT_EQ(0, RunDeviceToolLine(dir_, set).code) << set;
    // The clock runs on after it is set to 03:04, so the expected time stops at "03:0" and still
    // matches until 03:09.
    r = RunDeviceToolLine(dir_, "state");
    ASSERT_EQ(0, r.code);
    for (const char* line : {"battery       45%, on mains power, charging", "signal        55",
                             "operator      \"Anna Net\"", "radio         off", "busy          yes", "missed calls  3",
                             "unread sms    2", "time          2027-01-02 03:0"})
        EXPECT_NE(std::string::npos, r.out.find(line)) << line << "\n" << r.out;
    // The second argument is a Python expression over the parsed output, d. The first 15
    // characters of the clock again leave out the last digit of the minutes. Busy is a number in
    // the JSON: the `yes` set above comes back as 2.
    r = plat::testing::RunDeviceToolJson(dir_, "state show --json",
                                         "d['battery'], d['signal'], d['operator'], d['radio'], d['busy'], "
                                         "d['missed_calls'], d['unread_sms'], d['clock'][:15]");
    EXPECT_EQ(r.out, "{'percent': 45, 'ac': True, 'charging': True} 55 Anna Net off 2 3 2 2027-01-02 03:0\n");

    // Not while programs use the device.
    plat::SetDeviceDir(dir_);
    std::string error;
    // The server runs in this process and serves the directory given to SetDeviceDir, so that call
    // has to come first.
    ASSERT_TRUE(plat::StartInProcessServer(&error)) << error;
    r = RunDeviceToolLine(dir_, "create --replace");
    EXPECT_EQ(1, r.code);
    EXPECT_NE(std::string::npos, r.out.find("is in use")) << r.out;
    // The server has to be stopped before the next `create --replace`, which would otherwise be
    // refused as the one above was.
    plat::StopInProcessServer();
    plat::SetDeviceDir(scratch_.dir());

    r = RunDeviceToolLine(dir_, "create --replace --screen vga --orientation landscape");
    EXPECT_EQ(0, r.code) << r.out;
    // GetDeviceSetting reads the device that this process is pointed at, not the one named to the
    // tool, so the directory is switched for the two checks and then put back.
    plat::SetDeviceDir(dir_);
    EXPECT_EQ("vga", plat::GetDeviceSetting("screen"));
    EXPECT_EQ("landscape", plat::GetDeviceSetting("orientation"));
    plat::SetDeviceDir(scratch_.dir());
    // A device made afresh starts with the default screen again.
    r = RunDeviceToolLine(dir_, "create --replace");
    EXPECT_EQ(0, r.code) << r.out;
    // Neither the settings nor the state outlive a replacement: the vga screen of the previous
    // device is gone, and the signal set to 55 earlier is 80 again.
    EXPECT_EQ(std::string::npos, RunDeviceToolLine(dir_, "info").out.find("screen = vga"));
    EXPECT_NE(std::string::npos, RunDeviceToolLine(dir_, "state").out.find("signal        80"));
}

// A new device starts its home screen and Dialcore with its server: both are in its start-up
// folder.
TEST_F(DeviceToolTest, NewDeviceStartsItsHomeScreenAndDialcore)
{
    ASSERT_EQ(0, RunDeviceToolLine(dir_, "create").code);
    for (const char* program : {"home", "Dialcore"}) {
        std::ifstream in(dir_ + "/fs/windows/startup/" + program + ".lnk");
        // The extra parentheses around the first iterator keep this from being parsed as a
        // function declaration. A shortcut that cannot be opened gives an empty string, which
        // fails the check below.
        std::string shortcut((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Just the text from the # on is compared, for example #"\windows\home.exe"; whatever
        // stands before it is left open.
        EXPECT_NE(std::string::npos, shortcut.find(std::string("#\"\\windows\\") + program + ".exe\"")) << shortcut;
    }
}

// The suite is installed on a new device: the shell's contacts entry names Contacts, as its own
// registration makes it, with the platform's command kept for a restore.
TEST_F(DeviceToolTest, NewDeviceHasContactsAsItsContactsProgram)
{
    ASSERT_EQ(0, RunDeviceToolLine(dir_, "create").code);
    // The single quotes keep the key one argument when the line is split, and the space at the end
    // lets a value name be appended directly.
    const std::string key = "'HKLM\\Software\\Microsoft\\Shell\\Rai\\:MSCONTACTS' ";
    EXPECT_EQ("\"\\windows\\kuvocontacts.exe\" -c\n", RunDeviceToolLine(dir_, "registry get " + key + "1").out);
    EXPECT_EQ("\"\\windows\\poutlook.exe\" contacts\n",
              RunDeviceToolLine(dir_, "registry get " + key + "KuvoLocation").out);
    // The home screen's key names the shell's entry, so that it opens the program.
    EXPECT_EQ(":MSCONTACTS\n",
              RunDeviceToolLine(dir_, "registry get 'HKCU\\Software\\Microsoft\\Today\\Keys\\113' Open").out);
}

// A registry that cannot be read fails every listing of the state with one error line of the
// tool's own that says what failed; it never lists the values as not set.
TEST_F(DeviceToolTest, AnUnreadableRegistryFailsTheStateListingsInOneLine)
{
    ASSERT_EQ(0, RunDeviceToolLine(dir_, "create").code);
    // The database's shared-memory file is a FIFO: every open of the registry fails with an
    // I/O error.
    std::filesystem::remove(dir_ + "/registry.db-wal");
    // mkfifo fails if its path already exists, so the file has to go first; remove merely returns
    // false if there is none.
    std::filesystem::remove(dir_ + "/registry.db-shm");
    ASSERT_EQ(0, mkfifo((dir_ + "/registry.db-shm").c_str(), 0600));
    // Ends with the newline, so comparing whole outputs with it also shows that nothing is printed
    // after the error.
    const std::string why = "cannot read the registry: cannot read " + dir_ + "/registry.db: disk I/O error\n";
    for (const char* args : {"state", "state show --json", "call status", "call status --json", "tapi show", "info"}) {
        SCOPED_TRACE(args);
        Result r = RunDeviceToolLine(dir_, args);
        EXPECT_EQ(1, r.code) << r.out;
        EXPECT_EQ(std::string::npos, r.out.find("(not set)")) << r.out;
        EXPECT_EQ(std::string::npos, r.out.find("null")) << r.out;
        EXPECT_EQ(std::string::npos, r.out.find("dorvane: registry")) << r.out;
        // info shows the device and its settings first; the others nothing but the error.
        const std::string last = r.out.substr(r.out.rfind('\n', r.out.size() - 2) + 1);
        // The search for the last line starts two characters before the end, to step over the
        // final newline. If there is no earlier newline, npos + 1 is 0 and the whole output is
        // taken.
        EXPECT_EQ("dorvane-device-tool: " + why, std::string(args) == "info" ? last : r.out);
    }
    // A write fails as well, with its own wording in front of the same cause; the substr below
    // cuts the reading prefix off `why` to reuse the rest.
    Result set = RunDeviceToolLine(dir_, "state signal 40");
    EXPECT_EQ(1, set.code);
    EXPECT_EQ(
        "dorvane-device-tool: cannot write Signal Strength Raw: its file cannot be written (registry error "
        "1013): " +
            why.substr(std::string("cannot read the registry: ").size()),
        set.out);
}

// Error lines repeat their arguments, and `lookup` its number, with control characters and
// direction overrides escaped, as the listings show text from the stores.
TEST_F(DeviceToolTest, ErrorLinesLookupAndListingsShowTextEscaped)
{
    ASSERT_EQ(0, RunDeviceToolLine(dir_, "create").code);
    // The arguments go as a list here, so the raw bytes need no quoting. The literal is broken
    // before "Eve" because E is a hexadecimal digit and would be taken into the escape \xae.
    ASSERT_EQ(0, RunDeviceTool(dir_, {"contacts", "add",
                                      "first=\xe2\x80\xae"
                                      "Eve\x1b[2J",
                                      "mobile=5550100"})
                     .code);
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* says;
    } cases[] = {
        {{"bogus\x1b[2J"}, 2, "dorvane-device-tool: unknown command 'bogus\\x1B[2J'\n"},
        {{"--frob\xe2\x80\xae"}, 2, "dorvane-device-tool: unknown option '--frob\\u202E'\n"},
        {{"sms", "list",
          "in\xe2\x81\xa6"
          "box\xc2\x9b"},
         2,
         "unknown folder 'in\\u2066box\\x9B'"},
        {{"registry", "get", "HKCU\\No\x07Key", "V"}, 1, "dorvane-device-tool: key HKCU\\No\\x07Key: not found\n"},
        {{"lookup", "+1 617 555 0155\x1b[31m\xe2\x80\x8f"}, 0, "number:      +1 617 555 0155\\x1B[31m\\u200F ("},
        {{"contacts", "list"}, 0, "\\u202EEve\\x1B[2J\t5550100"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        Result r = RunDeviceTool(dir_, c.args);
        EXPECT_EQ(c.code, r.code) << r.out;
        EXPECT_NE(std::string::npos, r.out.find(c.says)) << r.out;
        // Every raw sequence is looked for in every case, not just those that the case passes in.
        for (const char* raw : {"\x1b", "\x07", "\xc2\x9b", "\xe2\x80\xae", "\xe2\x80\x8f", "\xe2\x81\xa6"})
            EXPECT_EQ(std::string::npos, r.out.find(raw)) << r.out;
    }
    // JSON escapes them too, and gives the same text.
    Result json = RunDeviceTool(dir_, {"contacts", "list", "--json"});
    EXPECT_NE(std::string::npos, json.out.find("\\u202eEve\\u001b[2J")) << json.out;
    // The JSON is parsed back to show that escaping lost nothing. The expected name is built with
    // chr() to keep raw control characters out of the command, and the single True also shows that
    // exactly one contact has this number.
    json = plat::testing::RunDeviceToolJson(
        dir_, "contacts list --json",
        "[chr(0x202e) + 'Eve' + chr(27) + '[2J' in c['name'] for c in d if c['mobile'] == '5550100']");
    EXPECT_EQ("[True]\n", json.out);
}

TEST_F(DeviceToolTest, DamagedRegistryAndForeignDirectoriesAreReported)
{
    ASSERT_EQ(0, RunDeviceToolLine(dir_, "create").code);
    {
        std::FILE* f = std::fopen((dir_ + "/registry.db").c_str(), "wb");
        ASSERT_NE(nullptr, f);
        // Overwrites the whole database, as "wb" empties the file first; the size of 5000 is
        // checked again at the end to show that the tool left it alone.
        std::fputs(std::string(5000, 'z').c_str(), f);
        std::fclose(f);
    }
    // The database's side files are removed too, so that the overwritten file is all there is to
    // read.
    std::filesystem::remove(dir_ + "/registry.db-wal");
    std::filesystem::remove(dir_ + "/registry.db-shm");
    Result r = RunDeviceToolLine(dir_, "info");
    EXPECT_EQ(1, r.code);
    EXPECT_NE(std::string::npos, r.out.find("registry.db is damaged")) << r.out;
    r = RunDeviceToolLine(dir_, "registry get 'HKLM\\System\\State\\Phone' Status");
    EXPECT_EQ(1, r.code);
    EXPECT_NE(std::string::npos, r.out.find("damaged")) << r.out;
    EXPECT_EQ(5000u, std::filesystem::file_size(dir_ + "/registry.db"));  // left for the user to rescue

    // A directory that is not a device is never cleared.
    const std::string other = scratch_.dir() + "/papers";
    std::filesystem::create_directories(other);
    {
        std::FILE* f = std::fopen((other + "/letter.txt").c_str(), "w");
        std::fclose(f);
    }
    // Even --replace, which may clear a device, is refused here, and the letter must survive it.
    r = RunDeviceToolLine(other, "create --replace");
    EXPECT_EQ(1, r.code);
    EXPECT_NE(std::string::npos, r.out.find("is not a device")) << r.out;
    EXPECT_TRUE(std::filesystem::exists(other + "/letter.txt"));
}

TEST_F(DeviceToolTest, RegistryCommandsRoundTrip)
{
    ASSERT_EQ(0, RunDeviceToolLine(dir_, "create").code);
    // Names are set in one case and read in another, such as D and d, as is the key's path, so
    // lookups must ignore case. The output is compared whole: -1 is kept in 32 bits and reads as
    // 4294967295, the bytes "01 02ff" may be grouped freely and print as three pairs, and a
    // multi_sz prints one string to a line.
    struct Case {
        const char* set;
        const char* get;
        const char* printed;
    } cases[] = {
        {"D dword 0x10", "d", "16\n"},
        {"N dword -1", "N", "4294967295\n"},
        {"S sz 'caf\xc3\xa9 au lait'", "s", "caf\xc3\xa9 au lait\n"},
        {"B binary 01 02ff", "B", "01 02 ff\n"},
        {"M multi_sz one 'two words'", "M", "one\ntwo words\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set);
        ASSERT_EQ(0, RunDeviceToolLine(dir_, std::string("registry set 'HKCU\\Software\\Test' ") + c.set).code);
        Result r = RunDeviceToolLine(dir_, std::string("registry get 'hkcu\\software\\TEST' ") + c.get);
        EXPECT_EQ(0, r.code);
        EXPECT_EQ(c.printed, r.out);
    }
    Result r = RunDeviceToolLine(dir_, "registry list 'HKCU\\Software\\Test'");
    EXPECT_NE(std::string::npos, r.out.find("D                            REG_DWORD     16 (0x00000010)")) << r.out;
    // S was set before B, so a listing sorted by name would fail here. The newline and the space
    // tie each match to a whole name at the start of a line.
    EXPECT_LT(r.out.find("\nS "), r.out.find("\nB "));  // creation order

    // Deleting a key is not recursive: Software still holds Test, so it is refused. With a value
    // name added, as in the next line, just that value goes.
    EXPECT_EQ(1, RunDeviceToolLine(dir_, "registry delete 'HKCU\\Software'").code);  // has subkeys
    EXPECT_EQ(0, RunDeviceToolLine(dir_, "registry delete 'HKCU\\Software\\Test' D").code);
    r = RunDeviceToolLine(dir_, "registry get 'HKCU\\Software\\Test' D");
    EXPECT_EQ(1, r.code);
    EXPECT_NE(std::string::npos, r.out.find("not found")) << r.out;
}

}  // namespace
