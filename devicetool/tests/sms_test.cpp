// The device tool's sms commands, run as a user runs them.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "device_tool.h"
#include "temp_device.h"

// Runs the tool as a separate process against a newly made device in a temporary folder, then
// checks its exit status and what it printed. The device's state lies in that folder, so one
// command sees what earlier ones did, and `create` has to come before the rest. Ids and unread
// counts are read back through the tool's own listings, while two tests spoil the store's files
// directly to see how the commands fail. Statuses follow one scheme: 0 for success, 1 for a
// command that could not be carried out, 2 for wrong arguments.
extern char** environ;

namespace {

using Result = plat::testing::ProgramResult;

// The tool with its standard output on `out`: its exit status and what it wrote to standard
// error.
Result ToolWritingTo(int out, const std::string& device, std::vector<std::string> args)
{
    args.insert(args.begin(), {DORVANE_DEVICE_TOOL, "--device", device});
    std::vector<char*> argv;
    // The pointers lead into the strings of `args`, so `args` must not change between here and the
    // spawn. The null after them ends the list, as posix_spawn requires.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int err[2];
    Result r;
    // With close-on-exec the child does not inherit the pipe's two original descriptors. The dup2
    // actions below give it copies without that flag, as its streams 1 and 2.
    if (pipe2(err, O_CLOEXEC) != 0) return r;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's writing end has to go before the loop: while it is open, read would wait for
    // more instead of reporting the end.
    close(err[1]);
    char buf[4096];
    // Standard error is drained before waitpid, since a child that filled the pipe would block and
    // never exit.
    for (ssize_t n; spawned == 0 && (n = read(err[0], buf, sizeof buf)) > 0;) r.out.append(buf, size_t(n));
    close(err[0]);
    int status = 0;
    // A child ended by a signal has no exit status, so `code` then keeps its initial value.
    if (spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) r.code = WEXITSTATUS(status);
    return r;
}

class SmsTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = device.dir() + "/phone";
        // A fatal failure here makes the framework skip the test body, so no test runs without a
        // device.
        ASSERT_EQ(0, Tool({"create"}).code);
    }
    Result Tool(std::vector<std::string> args) { return plat::testing::RunDeviceTool(dir, std::move(args)); }
    // The ids that `sms list` shows, in its order.
    std::vector<std::string> Ids(const std::string& folder = "all")
    {
        std::vector<std::string> ids;
        std::istringstream in(Tool({"sms", "list", folder}).out);
        // Lines that start with a digit are taken as messages and the id is what precedes the
        // first space; headings and blank lines drop out.
        for (std::string line; std::getline(in, line);)
            if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0])))
                ids.push_back(line.substr(0, line.find(' ')));
        return ids;
    }
    std::string Unread()
    {
        std::string out = Tool({"state"}).out;
        size_t at = out.find("unread sms");
        // The label has 10 characters and 4 more separate it from the value, hence 14; the value
        // runs to the end of the line. A missing label gives "?", which fails a comparison with
        // any count.
        return at == std::string::npos ? "?" : out.substr(at + 14, out.find('\n', at) - at - 14);
    }

    plat::testing::TempDevice device;
    std::string dir;
};

TEST_F(SmsTool, AMessageArrivesIsListedReadAndDeleted)
{
    EXPECT_EQ("0", Unread());
    // The text comes as six arguments, which the tool joins with single spaces.
    Result in = Tool({"sms", "incoming", "+1 (617) 555-0155", "Running", "late,", "see", "you", "at", "8"});
    ASSERT_EQ(0, in.code) << in.out;
    EXPECT_NE(std::string::npos, in.out.find("unread messages: 1")) << in.out;
    ASSERT_EQ(0, Tool({"sms", "incoming", "+16175550166", "Second"}).code);
    EXPECT_EQ("2", Unread());

    Result list = Tool({"sms", "list"});
    ASSERT_EQ(0, list.code) << list.out;
    EXPECT_NE(std::string::npos, list.out.find("+1 (617) 555-0155")) << list.out;
    EXPECT_NE(std::string::npos, list.out.find("Running late, see you at 8")) << list.out;
    auto ids = Ids();
    // The newest message comes first: ids[0] is "Second" and ids[1] is "Running late, see you at
    // 8".
    ASSERT_EQ(2u, ids.size());

    // Reading shows it whole and makes it read.
    Result read = Tool({"sms", "read", ids[1]});
    ASSERT_EQ(0, read.code) << read.out;
    EXPECT_NE(std::string::npos, read.out.find("\nRunning late, see you at 8\n")) << read.out;
    EXPECT_EQ("1", Unread());
    EXPECT_NE(std::string::npos, Tool({"sms", "list", "received"}).out.find("read  "));

    // Deleting one id leaves the other.
    Result del = Tool({"sms", "delete", ids[0]});
    ASSERT_EQ(0, del.code) << del.out;
    EXPECT_EQ((std::vector<std::string>{ids[1]}), Ids());
    EXPECT_EQ("0", Unread());
    // A well-formed id that matches no message gives 1, unlike a malformed one, which gives 2.
    EXPECT_EQ(1, Tool({"sms", "delete", ids[0]}).code) << "gone already";
    EXPECT_EQ(1, Tool({"sms", "read", "999999"}).code);
    EXPECT_TRUE(Ids("sent").empty());
}

TEST_F(SmsTool, OddInputIsTakenLiterallyOrRefusedWithoutLosingAnything)
{
    ASSERT_EQ(0, Tool({"sms", "incoming", "+15550001", "keep me"}).code);
    // Quotes and shell characters are text.
    const std::string odd = "\"; rm -rf / $(reboot) `id` 'x' | > <";
    Result r = Tool({"sms", "incoming", "\"$(id)\"", odd});
    ASSERT_EQ(0, r.code) << r.out;
    // The first id is the message just delivered. Reading it marks it read, which the unread count
    // at the end relies on.
    Result shown = Tool({"sms", "read", Ids()[0]});
    EXPECT_NE(std::string::npos, shown.out.find(odd)) << shown.out;
    EXPECT_NE(std::string::npos, shown.out.find("\"$(id)\"")) << shown.out;

    // A text of 10,000 characters arrives whole.
    std::string long_text(10000, 'y');
    ASSERT_EQ(0, Tool({"sms", "incoming", "+15550002", long_text}).code);
    EXPECT_NE(std::string::npos, Tool({"sms", "read", Ids()[0]}).out.find(long_text));

    // These are refused as wrong usage, before anything is stored or deleted: the id "1 OR 1=1" is
    // not cut down to 1.
    struct Case {
        std::vector<std::string> args;
        int code;
    } cases[] = {
        {{"sms"}, 2},
        {{"sms", "incoming", "+15550003"}, 2},
        {{"sms", "incoming", "", "no sender"}, 2},
        {{"sms", "incoming", std::string(65, '1'), "sender too long"}, 2},
        {{"sms", "incoming", "+1555\t0003", "control character"}, 2},
        {{"sms", "incoming", "+15550003", std::string(40001, 'z')}, 2},
        {{"sms", "list", "drafts"}, 2},
        {{"sms", "read"}, 2},
        {{"sms", "read", "-1"}, 2},
        {{"sms", "delete", "1 OR 1=1"}, 2},
        {{"sms", "send", "x"}, 2},
    };
    for (const Case& c : cases) {
        Result bad = Tool(c.args);
        EXPECT_EQ(c.code, bad.code) << bad.out;
        EXPECT_FALSE(bad.out.empty());
    }
    EXPECT_EQ(3u, Ids().size());
    EXPECT_EQ("1", Unread()) << "two of the three were read";
}

// A message's text reaches the terminal with its control characters escaped: its escape
// sequences do nothing there. Reading keeps its lines.
TEST_F(SmsTool, ControlCharactersOfAMessageAreShownEscaped)
{
    // The literal is split before "2J" because a hex escape takes in every hex digit that follows,
    // so "\x9b2" would be one escape. The bytes C2 9B are the UTF-8 form of the control character
    // U+009B.
    ASSERT_EQ(0, Tool({"sms", "incoming", "+15550001",
                       "Hi\x1b]0;pwned\x07 there\r\nsecond\tline \xc2\x9b"
                       "2J"})
                     .code);
    const std::string id = Ids().at(0);
    Result read = Tool({"sms", "read", id});
    ASSERT_EQ(0, read.code) << read.out;
    // Reading keeps the line feed and the tab but spells out the carriage return as \x0D. The list
    // needs one line, so there the carriage return, line feed and tab each become a space, which
    // makes two spaces before "second".
    EXPECT_NE(std::string::npos, read.out.find("\nHi\\x1B]0;pwned\\x07 there\\x0D\nsecond\tline \\x9B2J\n"))
        << read.out;
    Result list = Tool({"sms", "list"});
    EXPECT_NE(std::string::npos, list.out.find("Hi\\x1B]0;pwned\\x07 there  second line \\x9B2J")) << list.out;
    for (const Result* r : {&read, &list}) {
        for (char c : {'\x1b', '\x07', '\r'}) EXPECT_EQ(std::string::npos, r->out.find(c)) << int(c);
        EXPECT_EQ(std::string::npos, r->out.find("\xc2\x9b"));
    }
}

TEST_F(SmsTool, ADamagedStoreIsReportedAndKept)
{
    const std::string path = dir + "/sms.vol";
    {
        // The inner block closes the stream, so the bytes are in the file before the tool opens
        // it.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << std::string(3000, '#');
    }
    // One command reads the store and the other adds to it; neither may replace the damaged file
    // with a new one. The first list names its type so that the type of `args` can be deduced.
    for (auto args : {std::vector<std::string>{"sms", "list"}, {"sms", "incoming", "+15550001", "hello"}}) {
        Result r = Tool(args);
        EXPECT_EQ(1, r.code) << r.out;
        EXPECT_NE(std::string::npos, r.out.find("damaged")) << r.out;
    }
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(3000, '#'), std::string((std::istreambuf_iterator<char>(in)), {}));
}

// A listing whose output cannot be written fails: a reader that went away, a descriptor that
// takes no writing.
TEST_F(SmsTool, OutputThatCannotBeWrittenIsAFailure)
{
    ASSERT_EQ(0, Tool({"sms", "incoming", "+15550001", "hello"}).code);
    int gone[2];
    ASSERT_EQ(0, pipe2(gone, O_CLOEXEC));
    // With no reader left, a write to gone[1] fails with EPIPE.
    close(gone[0]);
    const std::string file = device.dir() + "/listing";
    std::ofstream(file) << "";
    const int read_only = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(read_only, 0);
    struct Case {
        int fd;
        const char* says;
    } cases[] = {{gone[1], "Broken pipe"}, {read_only, "Bad file descriptor"}};
    for (const Case& c : cases) {
        for (auto args : {std::vector<std::string>{"sms", "list", "all"}, {"sms", "list", "--json"}}) {
            Result r = ToolWritingTo(c.fd, dir, args);
            // The tool must exit by itself: death by SIGPIPE would leave no exit status to
            // compare.
            EXPECT_EQ(1, r.code) << c.says << "\n" << r.out;
            EXPECT_EQ(std::string("dorvane-device-tool: cannot write the output: ") + c.says + "\n", r.out);
        }
    }
    close(gone[1]);
    close(read_only);
    EXPECT_EQ(1u, Ids().size());
}

// `sms list --json` gives the same messages as the listing, with their whole texts.
TEST_F(SmsTool, TheListAsJsonHoldsTheSameFacts)
{
    ASSERT_EQ(0, Tool({"sms", "incoming", "+15550001", "First"}).code);
    const std::string text = "Hi \"you\"\nline two \xe2\x80\xae" + std::string(60, 'x');
    ASSERT_EQ(0, Tool({"sms", "incoming", "+15550002", text}).code);
    // This reads "First", the older message, so the JSON holds one read and one unread message.
    ASSERT_EQ(0, Tool({"sms", "read", Ids()[1]}).code);
    // The whole text, its quotes, line break and direction override as they were.
    Result r = plat::testing::RunDeviceToolJson(
        dir, "sms list --json",
        "[m['id'] for m in d], [(m['folder'], m['read'], m['from'], m['to']) for m in d], "
        "d[0]['text'] == 'Hi ' + chr(34) + 'you' + chr(34) + chr(10) + 'line two ' + chr(0x202e) + 'x' * 60, "
        "len(d[0]['time'])");
    const std::vector<std::string> ids = Ids();
    ASSERT_EQ(2u, ids.size());
    EXPECT_EQ("[" + ids[0] + ", " + ids[1] +
                  "] [('received', False, '+15550002', []), ('received', True, '+15550001', [])] "
                  "True 16\n",
              r.out);
    EXPECT_EQ("[]\n", Tool({"sms", "list", "sent", "--json"}).out);
    // The raw output carries the direction override as an ASCII escape, so it cannot reorder text
    // on a terminal, yet a JSON parser gets the character back.
    EXPECT_NE(std::string::npos, Tool({"sms", "list", "--json"}).out.find("line two \\u202e")) << "escaped";
    EXPECT_EQ(2, Tool({"sms", "list", "drafts", "--json"}).code);
}

// A store that cannot be opened is reported with what the command was doing and why.
TEST_F(SmsTool, AStoreThatCannotBeOpenedIsReportedInWords)
{
    // The store's shared-memory file is a FIFO: the database fails with an I/O error.
    std::filesystem::remove(dir + "/sms.vol-wal");
    std::filesystem::remove(dir + "/sms.vol-shm");
    ASSERT_EQ(0, mkfifo((dir + "/sms.vol-shm").c_str(), 0600));
    struct Case {
        std::vector<std::string> args;
        const char* doing;
    } cases[] = {
        {{"sms", "incoming", "+15550001", "hello"}, "deliver the message"},
        {{"sms", "list"}, "list the messages"},
        {{"sms", "delete", "1"}, "delete message 1"},
    };
    for (const Case& c : cases) {
        Result r = Tool(c.args);
        EXPECT_EQ(1, r.code) << r.out;
        // The whole output is compared, so a second message or a partial result would fail the
        // test.
        EXPECT_EQ(std::string("dorvane-device-tool: cannot ") + c.doing +
                      ": the SMS store (sms.vol) cannot be opened: its file could not be read or written "
                      "(0x80004005)\n",
                  r.out);
    }
}

}  // namespace
