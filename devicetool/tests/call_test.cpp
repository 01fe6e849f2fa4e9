// The device tool's call and calllog commands, run as a user runs them, against the phone
// program on a device whose server runs in this test.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "plat/device.h"
#include "plat/phone_standin.h"
#include "plat/server.h"
#include "device_tool.h"
#include "temp_device.h"

extern char** environ;

namespace {

using Result = plat::testing::ProgramResult;

class CallTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("DORVANE_PHONE", DORVANE_PHONE_PROGRAM, 1);
        dir_ = device_.dir() + "/phone";
        ASSERT_EQ(0, Tool({"create"}).code);
        plat::SetDeviceDir(dir_);
        std::string error;
        ASSERT_TRUE(plat::StartInProcessServer(&error)) << error;
    }
    void TearDown() override
    {
        EXPECT_TRUE(plat::phone::StopPhone());
        plat::StopInProcessServer();
        unsetenv("DORVANE_PHONE");
    }

    Result Tool(std::vector<std::string> args) { return plat::testing::RunDeviceTool(dir_, std::move(args)); }
    bool Has(const Result& r, const std::string& text) { return r.out.find(text) != std::string::npos; }

    plat::testing::TempDevice device_;
    std::string dir_;
};

TEST_F(CallTool, WrongCommandLinesExitTwoWithAMessage)
{
    const std::vector<std::vector<std::string>> cases = {
        {"call"},
        {"call", "dial", "555"},
        {"call", "incoming"},
        {"call", "incoming", "--name", "Ann"},
        {"call", "incoming", "five-five-five"},
        {"call", "incoming", "555;reboot"},
        {"call", "incoming", std::string(300, '5')},
        {"call", "incoming", "555", "--name"},
        {"call", "incoming", "555", "--name", "two\nlines"},
        {"call", "incoming", "555", "--oid", "0"},
        {"call", "incoming", "555", "--oid", "-3"},
        {"call", "incoming", "555", "--late-oid", "soon"},
        {"call", "incoming", "555", "--late-name", "99999999"},
        {"call", "incoming", "555", "--answer-after", "5"},
        {"call", "outgoing", "555", "--oid", "65537"},
        {"call", "outgoing", "555", "--no-answer", "--answer-after", "5"},
        {"call", "answer", "now"},
        {"call", "status", "-v"},
        {"calllog"},
        {"calllog", "show"},
        {"calllog", "list", "all"},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const auto& w : c) line += w.substr(0, 20) + " ";
        Result r = Tool(c);
        EXPECT_EQ(2, r.code) << line << "\n" << r.out;
        EXPECT_TRUE(Has(r, "dorvane-device-tool: ")) << line << "\n" << r.out;
    }
    // None of them started a call.
    EXPECT_FALSE(plat::phone::IsPhoneRunning());
    Result answer = Tool({"call", "answer"});
    EXPECT_EQ(1, answer.code);
    EXPECT_TRUE(Has(answer, "there is no call")) << answer.out;
}

TEST_F(CallTool, AUserPlaysCallsAndReadsThemInTheCallLog)
{
    Result in = Tool({"call", "incoming", "+1 (604) 555-0153", "--name", "Ann Lee"});
    ASSERT_EQ(0, in.code) << in.out;
    Result status = Tool({"call", "status"});
    ASSERT_EQ(0, status.code) << status.out;
    EXPECT_TRUE(Has(status, "incoming, ringing, +1 (604) 555-0153, \"Ann Lee\"")) << status.out;
    EXPECT_TRUE(Has(status, "0x00010000 incoming")) << status.out;
    EXPECT_TRUE(Has(status, "Incoming Caller Name           \"Ann Lee\"")) << status.out;
    EXPECT_TRUE(Has(status, "Active Call Count              1")) << status.out;
    // The same as JSON.
    Result json =
        plat::testing::RunDeviceToolJson(dir_, "call status --json",
                                         "d['phone_running'], len(d['calls']), d['calls'][0].split(', ')[:3], "
                                         "d['status'], d['incoming'], d['connected'], d['incoming_caller_name'], "
                                         "d['active_call_count'], d['caller_number']");
    EXPECT_EQ(json.out, "True 1 ['incoming', 'ringing', '+1 (604) 555-0153'] 65536 True False Ann Lee 1 None\n");

    // A second caller cannot ring over the first.
    Result busy = Tool({"call", "incoming", "5550000"});
    EXPECT_EQ(1, busy.code);
    EXPECT_TRUE(Has(busy, "refused")) << busy.out;

    ASSERT_EQ(0, Tool({"call", "end"}).code);
    ASSERT_EQ(0, Tool({"call", "outgoing", "5551234", "--no-answer"}).code);
    status = Tool({"call", "status"});
    EXPECT_TRUE(Has(status, "outgoing, dialling, 5551234")) << status.out;
    EXPECT_TRUE(Has(status, "0x00020000 calling")) << status.out;
    EXPECT_TRUE(Has(status, "Caller Number                  \"5551234\"")) << status.out;
    ASSERT_EQ(0, Tool({"call", "hangup"}).code);

    Result log = Tool({"calllog", "list"});
    ASSERT_EQ(0, log.code) << log.out;
    EXPECT_TRUE(Has(log, "\toutgoing-unanswered\t0\t5551234\t")) << log.out;
    EXPECT_TRUE(Has(log, "\trejected\t0\t+1 (604) 555-0153\tAnn Lee\t")) << log.out;
    EXPECT_LT(log.out.find("outgoing-unanswered"), log.out.find("rejected"));  // newest first

    ASSERT_EQ(0, Tool({"calllog", "clear"}).code);
    log = Tool({"calllog", "list"});
    EXPECT_EQ(0, log.code);
    EXPECT_TRUE(Has(log, "(no calls)")) << log.out;
}

}  // namespace
