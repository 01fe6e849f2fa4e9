// The device tool's contacts commands and sample contacts, run as a user runs them.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "pim_device.h"
#include "device_tool.h"
#include "temp_device.h"

// Checks the contacts commands by running the tool and reading its exit codes and text. The first
// test creates a device, takes its sample contacts as the starting count, then adds, shows and
// deletes contacts and compares the count again. The second feeds the commands wrong or unusable
// input on a device where create has not been run.
extern char** environ;

namespace {

using plat::testing::RunDeviceTool;

using Result = plat::testing::ProgramResult;

// The newline at the end of the output starts no extra line and empty text gives no lines, so the
// size of the result is the number of rows.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(ContactsTool, CreateSeedsTheSampleContactsAndTheCommandsEditThem)
{
    plat::testing::TempDevice device;
    std::string dir = device.dir() + "/phone";
    ASSERT_EQ(0, RunDeviceTool(dir, {"create"}).code);
    Result list = RunDeviceTool(dir, {"contacts", "list"});
    ASSERT_EQ(0, list.code) << list.out;
    auto rows = Lines(list.out);
    EXPECT_GE(rows.size(), 35u);
    EXPECT_NE(std::string::npos, list.out.find("\tBusiness"));
    EXPECT_NE(std::string::npos, list.out.find("\tPersonal"));
    // The same rows as JSON, in the same order.
    Result json = plat::testing::RunDeviceToolJson(
        dir, "contacts list --json",
        "'\\n'.join('%d\\t%s\\t%s\\t%s' % (c['oid'], c['name'], c['mobile'], c['categories']) for c in d)");
    // The expression rebuilds the tab separated rows from the JSON objects, so a field or an order
    // that differs between the two forms shows up here.
    EXPECT_EQ(json.out, list.out);

    std::string picture = device.dir() + "/face.png";
    {
        // picture= takes a path, so the image has to exist as a file before the contact is added.
        std::vector<uint8_t> png = plat::pim::SampleAvatarPng(64, 48, 3);
        FILE* f = std::fopen(picture.c_str(), "wb");
        ASSERT_NE(nullptr, f);
        std::fwrite(png.data(), 1, png.size(), f);
        std::fclose(f);
    }
    Result add = RunDeviceTool(dir, {"contacts", "add", "first=Zoë", "last=Öztürk", "mobile=+90 212 555 0101",
                                     "birthday=1990-02-03", "categories=Personal", "picture=" + picture});
    ASSERT_EQ(0, add.code) << add.out;
    // The first line that add prints is the new contact's oid, which show and delete take. at(0)
    // throws on empty output instead of reading past the end.
    std::string oid = Lines(add.out).at(0);
    Result show = RunDeviceTool(dir, {"contacts", "show", oid});
    ASSERT_EQ(0, show.code) << show.out;
    EXPECT_NE(std::string::npos, show.out.find("File as: Öztürk, Zoë")) << show.out;
    EXPECT_NE(std::string::npos, show.out.find("Mobile: +90 212 555 0101")) << show.out;
    EXPECT_NE(std::string::npos, show.out.find("Birthday: 1990-02-03")) << show.out;
    EXPECT_NE(std::string::npos, show.out.find("Picture: ")) << show.out;
    EXPECT_EQ(rows.size() + 1, Lines(RunDeviceTool(dir, {"contacts", "list"}).out).size());

    // Text from the store reaches the terminal with its control characters escaped.
    Result odd = RunDeviceTool(dir, {"contacts", "add", "last=Red\x1b[31m",
                                     "mobile=555\r01\xc2\x9b"
                                     "00",
                                     "notes=line one\nline two\x07", "categories=Personal"});
    ASSERT_EQ(0, odd.code) << odd.out;
    const std::string odd_oid = Lines(odd.out).at(0);
    list = RunDeviceTool(dir, {"contacts", "list"});
    // The number went in as 555, a carriage return, 01, the bytes C2 9B and 00. The pair C2 9B is
    // one character, U+009B, so it comes out as one escape, \x9B, and not as two.
    EXPECT_NE(std::string::npos, list.out.find(odd_oid + "\tRed\\x1B[31m\t555\\x0D01\\x9B00\tPersonal\n")) << list.out;
    show = RunDeviceTool(dir, {"contacts", "show", odd_oid});
    // show keeps the line break inside the notes and escapes only the bell character, which is why
    // the search below leaves out the newline.
    EXPECT_NE(std::string::npos, show.out.find("Notes: line one\nline two\\x07\n")) << show.out;
    for (const Result* r : {&list, &show})
        for (char c : {'\x1b', '\r', '\x07'}) EXPECT_EQ(std::string::npos, r->out.find(c)) << int(c);
    EXPECT_EQ(std::string::npos, list.out.find("\xc2\x9b"));
    // This contact has to go as well, or the final count would not match the starting one.
    ASSERT_EQ(0, RunDeviceTool(dir, {"contacts", "delete", odd_oid}).code);

    EXPECT_EQ(0, RunDeviceTool(dir, {"contacts", "delete", oid}).code);
    // With the contact gone, the same oid is still well formed but names nothing, so delete and
    // show fail with 1 rather than 2.
    EXPECT_EQ(1, RunDeviceTool(dir, {"contacts", "delete", oid}).code);
    EXPECT_EQ(1, RunDeviceTool(dir, {"contacts", "show", oid}).code);
    EXPECT_EQ(rows.size(), Lines(RunDeviceTool(dir, {"contacts", "list"}).out).size());
}

TEST(ContactsTool, WrongUseAndBadInputHaveTheirExitCodes)
{
    plat::testing::TempDevice device;
    // Code 2 means the arguments themselves are wrong, such as an oid with a letter after it, an
    // empty value or 30 February. Code 1 means they are well formed but the work failed: the
    // picture file is missing or no contact has that oid. Listing still succeeds without any
    // sample contacts.
    struct Case {
        std::vector<std::string> args;
        int code;
    } cases[] = {
        {{"contacts"}, 2},
        {{"contacts", "bogus"}, 2},
        {{"contacts", "show"}, 2},
        {{"contacts", "show", "1"}, 2},
        {{"contacts", "show", "65536x"}, 2},
        {{"contacts", "add"}, 2},
        {{"contacts", "add", "first"}, 2},
        {{"contacts", "add", "first="}, 2},
        {{"contacts", "add", "first=Al", "email="}, 2},
        {{"contacts", "add", "nickname=Al"}, 2},
        {{"contacts", "add", "birthday=1990-02-30"}, 2},
        {{"contacts", "add", "picture=/nonexistent/face.png"}, 1},
        {{"contacts", "delete", "123456"}, 1},
        {{"contacts", "list"}, 0},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        Result r = RunDeviceTool(device.dir(), args);
        std::string label;
        for (auto& a : c.args) label += a + " ";
        EXPECT_EQ(c.code, r.code) << label << "\n" << r.out;
        // Only failures must carry a message that begins with the program's name; the successful
        // listing is judged by its code alone.
        if (c.code != 0) {
            EXPECT_NE(std::string::npos, r.out.find("dorvane-device-tool: ")) << label;
        }
    }
}

}  // namespace
