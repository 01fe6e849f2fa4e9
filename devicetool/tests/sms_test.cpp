// The device tool's sms commands, run as a user runs them.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "device_tool.h"
#include "temp_device.h"

namespace {

using Result = plat::testing::ProgramResult;

class SmsTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = device.dir() + "/phone";
        ASSERT_EQ(0, Tool({"create"}).code);
    }
    Result Tool(std::vector<std::string> args) { return plat::testing::RunDeviceTool(dir, std::move(args)); }
    // The ids that `sms list` shows, in its order.
    std::vector<std::string> Ids(const std::string& folder = "all")
    {
        std::vector<std::string> ids;
        std::istringstream in(Tool({"sms", "list", folder}).out);
        for (std::string line; std::getline(in, line);)
            if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0])))
                ids.push_back(line.substr(0, line.find(' ')));
        return ids;
    }
    std::string Unread()
    {
        std::string out = Tool({"state"}).out;
        size_t at = out.find("unread sms");
        return at == std::string::npos ? "?" : out.substr(at + 14, out.find('\n', at) - at - 14);
    }

    plat::testing::TempDevice device;
    std::string dir;
};

TEST_F(SmsTool, AMessageArrivesIsListedReadAndDeleted)
{
    EXPECT_EQ("0", Unread());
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
    Result shown = Tool({"sms", "read", Ids()[0]});
    EXPECT_NE(std::string::npos, shown.out.find(odd)) << shown.out;
    EXPECT_NE(std::string::npos, shown.out.find("\"$(id)\"")) << shown.out;

    // A text of 10,000 characters arrives whole.
    std::string long_text(10000, 'y');
    ASSERT_EQ(0, Tool({"sms", "incoming", "+15550002", long_text}).code);
    EXPECT_NE(std::string::npos, Tool({"sms", "read", Ids()[0]}).out.find(long_text));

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
    ASSERT_EQ(0, Tool({"sms", "incoming", "+15550001",
                       "Hi\x1b]0;pwned\x07 there\r\nsecond\tline \xc2\x9b"
                       "2J"})
                     .code);
    const std::string id = Ids().at(0);
    Result read = Tool({"sms", "read", id});
    ASSERT_EQ(0, read.code) << read.out;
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
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << std::string(3000, '#');
    }
    for (auto args : {std::vector<std::string>{"sms", "list"}, {"sms", "incoming", "+15550001", "hello"}}) {
        Result r = Tool(args);
        EXPECT_EQ(1, r.code) << r.out;
        EXPECT_NE(std::string::npos, r.out.find("damaged")) << r.out;
    }
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(3000, '#'), std::string((std::istreambuf_iterator<char>(in)), {}));
}

}  // namespace
