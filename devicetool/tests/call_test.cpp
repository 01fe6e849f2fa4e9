// The device tool's call and calllog commands, run as a user runs them, against the phone
// program on a device whose server runs in this test.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "phone.h"
#include "plat/device.h"
#include "plat/phone_standin.h"
#include "plat/server.h"
#include "device_tool.h"
#include "device_test.h"
#include "wait.h"

// Checks the call and calllog commands from both sides: by the exit code and text of each tool
// run, and by reading the call log directly through plat::phone. The fixture creates a device with
// the tool and points this process at the same directory, so both sides see the same store. A call
// started by one command is still there for the next, because the phone keeps it between tool
// runs. The tests therefore depend on the order of their commands, and each call has to be ended
// before the next can start.
extern char** environ;

namespace {

using Result = plat::testing::ProgramResult;

// The device is one the tool creates, in a folder of the temporary one.
class CallTool : public plat::testing::DeviceTest {
protected:
    // DORVANE_PHONE is set before the first tool run so that the tool's process inherits it. The
    // switch to dir_ comes after create has made the device there; from then on direct calls such
    // as ListCalls and ClearCalls work on the device the tool uses.
    void PrepareDevice() override
    {
        setenv("DORVANE_PHONE", DORVANE_PHONE_PROGRAM, 1);
        dir_ = device_.dir() + "/phone";
        ASSERT_EQ(0, Tool({"create"}).code);
        plat::SetDeviceDir(dir_);
    }
    void TearDown() override
    {
        // The phone outlives the command that started it, so it is stopped here, before the base
        // class tears down the device. EXPECT rather than ASSERT lets the rest of the teardown run
        // even if stopping fails.
        EXPECT_TRUE(plat::phone::StopPhone());
        DeviceTest::TearDown();
        unsetenv("DORVANE_PHONE");
    }

    Result Tool(std::vector<std::string> args) { return plat::testing::RunDeviceTool(dir_, std::move(args)); }
    bool Has(const Result& r, const std::string& text) { return r.out.find(text) != std::string::npos; }

    std::string dir_;
};

TEST_F(CallTool, WrongCommandLinesExitTwoWithAMessage)
{
    // Each line is refused as wrong usage, exit code 2. Some fail only in combination:
    // --answer-after is accepted for an outgoing call but not for an incoming one, nor together
    // with --no-answer.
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
        // Each word is cut to 20 characters so that the number of 300 digits does not flood the
        // failure message.
        for (const auto& w : c) line += w.substr(0, 20) + " ";
        Result r = Tool(c);
        EXPECT_EQ(2, r.code) << line << "\n" << r.out;
        EXPECT_TRUE(Has(r, "dorvane-device-tool: ")) << line << "\n" << r.out;
    }
    // None of them started a call.
    EXPECT_FALSE(plat::phone::IsPhoneRunning());
    // This command line is well formed but there is nothing to answer, so it counts as a failed
    // operation, 1, and not as wrong usage, 2.
    Result answer = Tool({"call", "answer"});
    EXPECT_EQ(1, answer.code);
    EXPECT_TRUE(Has(answer, "there is no call")) << answer.out;
}

// Plays one incoming and one outgoing call through the tool, comparing the plain and JSON views
// along the way, then adds a third record directly and reads all three back from the log. The
// later checks rely on exactly these records being there.
TEST_F(CallTool, AUserPlaysCallsAndReadsThemInTheCallLog)
{
    Result in = Tool({"call", "incoming", "+1 (604) 555-0153", "--name", "Ann Lee"});
    ASSERT_EQ(0, in.code) << in.out;
    EXPECT_EQ("call 1\n", in.out);  // the phone's number of the call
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
    // The expression is evaluated in Python with d as the parsed output, hence True and None.
    // 65536 is the same status that the plain text shows as 0x00010000.
    EXPECT_EQ(json.out, "True 1 ['incoming', 'ringing', '+1 (604) 555-0153'] 65536 True False Ann Lee 1 None\n");

    // A second caller cannot ring over the first.
    Result busy = Tool({"call", "incoming", "5550000"});
    EXPECT_EQ(1, busy.code);
    EXPECT_TRUE(Has(busy, "refused")) << busy.out;

    // Ending a call that still rings turns the caller away, which the log lists below as rejected.
    // The refused second caller leaves no record, since the JSON list below has just three
    // entries.
    ASSERT_EQ(0, Tool({"call", "end"}).code);
    // With --no-answer the call stays in the dialling state, so the status read next cannot find
    // it already connected.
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

    // Control characters of a record are shown escaped.
    plat::phone::CallRecord odd;
    // Equal start and end times give the 0 in the seconds column. The start also lies before the
    // calls just made, which puts this record last, at d[2], in a list that runs newest first.
    odd.start = odd.end = 133800000000000000ull;
    odd.iom = IOM_MISSED;
    odd.has_number = odd.has_name = true;
    odd.number = u"555\x1b[2J";
    // In UTF-16 the last character is the single unit 0x9B; as UTF-8 it would be the bytes C2 9B,
    // which is why the raw text is searched for that pair below.
    odd.name = u"Eve\r\x9b";
    ASSERT_EQ(S_OK, plat::phone::AppendCall(&odd));
    log = Tool({"calllog", "list"});
    EXPECT_TRUE(Has(log, "\tmissed\t0\t555\\x1B[2J\tEve\\x0D\\x9B\t-\t0\n")) << log.out;
    EXPECT_FALSE(Has(log, "\x1b") || Has(log, "\r") || Has(log, "\xc2\x9b")) << log.out;
    // The same calls as JSON, newest first, the texts as they are.
    json = plat::testing::RunDeviceToolJson(
        dir_, "calllog list --json",
        "[(c['kind'], c['seconds'], c['number'], c['private'], c['name'], c['contact'] > 0) for c in d], "
        "d[2]['number'] == '555' + chr(27) + '[2J', d[2]['name'] == 'Eve' + chr(13) + chr(0x9b), "
        "d[2]['number_type'], len(d[2]['time'])");
    // Python's own quoting produces the escapes in this text. The two comparisons with chr() prove
    // that the parsed strings hold the real control characters, not escaped copies of them.
    EXPECT_EQ(json.out,
              "[('outgoing-unanswered', 0, '5551234', False, None, False), "
              "('rejected', 0, '+1 (604) 555-0153', False, 'Ann Lee', True), "
              "('missed', 0, '555\\x1b[2J', False, 'Eve\\r\\x9b', False)] True True None 19\n");
    // --json belongs to the listing forms, so clear refuses it as wrong usage.
    EXPECT_EQ(2, Tool({"calllog", "clear", "--json"}).code);

    ASSERT_EQ(0, Tool({"calllog", "clear"}).code);
    log = Tool({"calllog", "list"});
    EXPECT_EQ(0, log.code);
    EXPECT_TRUE(Has(log, "(no calls)")) << log.out;
}

// A call that either party ends, answered or not, ends normally in the call log; only one that
// rang unanswered is missed.
TEST_F(CallTool, EitherPartyEndsACallNormally)
{
    // Each row gives the command that starts the call, whether it is answered from the device, the
    // command that ends it, and the iom and flags expected in the log. The last two rows differ
    // only in the ending: end leaves an incoming call marked ended, hangup leaves a missed call
    // with no flags.
    struct Case {
        std::vector<std::string> start;
        bool answer;
        const char* end;
        uint32_t iom, flags;
    } cases[] = {
        {{"call", "incoming", "5550100"},
         true,
         "end",
         IOM_INCOMING,
         plat::phone::kCallConnected | plat::phone::kCallEnded},
        {{"call", "incoming", "5550100"},
         true,
         "hangup",
         IOM_INCOMING,
         plat::phone::kCallConnected | plat::phone::kCallEnded},
        {{"call", "outgoing", "5550100", "--answer-after", "0"},
         false,
         "hangup",
         IOM_OUTGOING,
         plat::phone::kCallOutgoing | plat::phone::kCallConnected | plat::phone::kCallEnded},
        {{"call", "outgoing", "5550100", "--no-answer"},
         false,
         "hangup",
         IOM_OUTGOING,
         plat::phone::kCallOutgoing | plat::phone::kCallEnded},
        {{"call", "incoming", "5550100"}, false, "end", IOM_INCOMING, plat::phone::kCallEnded},
        {{"call", "incoming", "5550100"}, false, "hangup", IOM_MISSED, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start[1] + std::string(c.answer ? " answered, " : ", ") + c.end);
        // The log is emptied for each row, so that the single record found afterwards must come
        // from this call.
        ASSERT_EQ(S_OK, plat::phone::ClearCalls());
        ASSERT_EQ(0, Tool(c.start).code);
        if (c.answer) {
            ASSERT_EQ(0, Tool({"call", "answer"}).code);
        }
        // & binds tighter than &&, so this tests both flags. The other side answers an outgoing
        // call on its own time, even with a delay of 0; without the wait, hangup could come first
        // and the record would lack kCallConnected.
        if (c.flags & plat::phone::kCallOutgoing && c.flags & plat::phone::kCallConnected) {
            ASSERT_TRUE(plat::testing::WaitFor([&] { return Has(Tool({"call", "status"}), "connected"); }));
        }
        Result end = Tool({"call", c.end});
        ASSERT_EQ(0, end.code) << end.out;
        std::vector<plat::phone::CallRecord> calls;
        ASSERT_EQ(S_OK, plat::phone::ListCalls(&calls));
        ASSERT_EQ(1u, calls.size());
        EXPECT_EQ(c.iom, calls[0].iom);
        EXPECT_EQ(c.flags, calls[0].flags);
    }
}

// A call whose record the call log cannot take still ends, and the command that ended it says
// the record is lost.
TEST_F(CallTool, ALostCallLogRecordIsReported)
{
    // The log is emptied before the trigger goes in, so the empty list at the end shows that not
    // one record got through.
    ASSERT_EQ(S_OK, plat::phone::ClearCalls());
    {
        // The store refuses every new record, as a full disk does.
        sqlite3* db = nullptr;
        ASSERT_EQ(SQLITE_OK, sqlite3_open((dir_ + "/pim.vol").c_str(), &db));
        // The trigger is stored in the database file, so it also applies to the phone's own
        // connection and stays after this one closes. It aborts inserts only; reading the log
        // still works. EXPECT is used so that a failure does not skip the close.
        EXPECT_EQ(SQLITE_OK, sqlite3_exec(db,
                                          "CREATE TRIGGER refuse_calls BEFORE INSERT ON calllog "
                                          "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END;",
                                          nullptr, nullptr, nullptr));
        sqlite3_close(db);
    }
    struct Case {
        bool answer;
        const char* end;
    } cases[] = {{false, "end"}, {false, "hangup"}, {true, "end"}, {true, "hangup"}};
    // All four combinations of answered or ringing with end or hangup run against the same
    // refusing store. Each call must really end, or the next incoming one would be refused.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.answer ? "answered, " : "ringing, ") + c.end);
        ASSERT_EQ(0, Tool({"call", "incoming", "5550100"}).code);
        if (c.answer) {
            ASSERT_EQ(0, Tool({"call", "answer"}).code);
        }
        Result end = Tool({"call", c.end});
        // The call did end, but the lost record still makes the command fail with 1.
        EXPECT_EQ(1, end.code) << end.out;
        EXPECT_TRUE(Has(end, "dorvane-device-tool: the call ended, but the call log did not take it")) << end.out;
        // The call is over all the same.
        EXPECT_TRUE(Has(Tool({"call", "status"}), "calls 0")) << Tool({"call", "status"}).out;
    }
    std::vector<plat::phone::CallRecord> calls;
    ASSERT_EQ(S_OK, plat::phone::ListCalls(&calls));
    EXPECT_TRUE(calls.empty());
}

}  // namespace
