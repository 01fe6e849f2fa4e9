// The message composer: its command line and recipients, and the program on a device, started
// the way the suite starts it, sending into the SMS store.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <windows.h>

#include "composer.h"
#include "device_programs.h"
#include "plat/device.h"
#include "plat/server.h"
#include "program_scenario.h"
#include "sent_messages.h"
#include "sms_store.h"
#include "device_test.h"

namespace {

using plat::testing::WaitFor;

// Each row runs one command line through ParseCommandLine and compares the three fields. Values
// come back without their outer quotes, and the empty line still yields the service SMS, so that
// default comes from a fresh Request.
TEST(ComposerCommandLine, IsReadAsOptionsAndValues)
{
    // In rows with ok false the three texts are not compared; only an error text is required
    // there.
    struct Case {
        const char16_t* line;
        bool ok;
        const char16_t* service;
        const char16_t* to;
        const char16_t* body;
    } cases[] = {
        {u"-service \"SMS\" -to \"+1 (617) 555-0155\"", true, u"SMS", u"+1 (617) 555-0155", u""},
        {u"-service \"SMS\" -to \"\"", true, u"SMS", u"", u""},
        {u"-service \"ActiveSync\" -to \"ann@example.com\"", true, u"ActiveSync", u"ann@example.com", u""},
        // Quotes inside the text stay part of it.
        {u"-service \"SMS\" -to \"555\" -body \"I said \"no\" twice\"", true, u"SMS", u"555", u"I said \"no\" twice"},
        {u"-service \"SMS\" -to \"555\" -body \"I'm busy, I'll call you back.\"", true, u"SMS", u"555",
         u"I'm busy, I'll call you back."},
        // Shell characters are text.
        {u"-to \"555; rm -rf / $(reboot)\" -service SMS", true, u"SMS", u"555; rm -rf / $(reboot)", u""},
        {u"-service \"SMS\" -body \"no end quote", true, u"SMS", u"", u"no end quote"},
        {u"", true, u"SMS", u"", u""},
        {u"-service \"SMS\" -cc \"555\"", false, u"", u"", u""},
        {u"-service", false, u"", u"", u""},
        {u"-service -to \"555\"", false, u"", u"", u""},
        {u"hello", false, u"", u"", u""},
    };
    // A new Request and error for each row keep one row's values from leaking into the next.
    for (const Case& c : cases) {
        tmail::Request r;
        std::u16string error;
        bool ok = tmail::ParseCommandLine(c.line, &r, &error);
        EXPECT_EQ(c.ok, ok) << std::string(c.line, c.line + std::char_traits<char16_t>::length(c.line));
        // This also skips a row that was meant to parse but did not, since its fields would only
        // add follow-on failures.
        if (!c.ok || !ok) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        EXPECT_EQ(c.service, r.service);
        EXPECT_EQ(c.to, r.to);
        EXPECT_EQ(c.body, r.body);
    }
}

// Several recipients may be separated by a semicolon or a comma, as the rows with count 2 show.
// The same kind of text is judged by a different rule for each service, so "Ann" fails as a number
// and "ann@example" fails as an address for want of a dot.
TEST(ComposerRecipients, AreCheckedForTheService)
{
    struct Case {
        const char16_t* service;
        const char16_t* to;
        size_t count;  // 0: refused
    } cases[] = {
        {u"SMS", u"+1 (617) 555-0155", 1},
        {u"SMS", u"5550101; +44 20 7946 0958", 2},
        {u"SMS", u"*86#", 1},
        {u"SMS", u"", 0},
        {u"SMS", u"\"; rm -rf /", 0},
        {u"SMS", u"555\"0101", 0},
        {u"SMS", u"61+7", 0},
        {u"SMS", u"Ann", 0},
        {u"ActiveSync", u"ann@example.com, bob@example.org", 2},
        {u"ActiveSync", u"ann@example", 0},
        {u"ActiveSync", u"\"ann\"@example.com", 0},
        {u"ActiveSync", u"a b@example.com", 0},
    };
    // A count of 0 stands for refusal, so one column checks both the result and the size of the
    // list.
    for (const Case& c : cases) {
        std::vector<std::u16string> out;
        std::u16string error;
        bool ok = tmail::ParseRecipients(c.service, c.to, &out, &error);
        EXPECT_EQ(c.count != 0, ok);
        EXPECT_EQ(c.count, out.size());
        // Success has to leave the error untouched, and a refusal has to fill it.
        EXPECT_EQ(ok, error.empty());
    }
}

// The composer on a device of its own, started by name as the suite starts it.
class ComposerProgram : public plat::testing::DeviceTest, public ::testing::WithParamInterface<const char*> {
protected:
    ComposerProgram() : DeviceTest({.screen = GetParam()}) {}
    // Ends a composer that is still open, as after an assertion that stopped the test early, and
    // waits until its window is gone before the base class takes the device down.
    void TearDown() override
    {
        if (HWND w = FindWindowW(u"ComposerWindow", nullptr)) PostMessageW(w, WM_QUIT, 0, 0);
        WaitFor([] { return !FindWindowW(u"ComposerWindow", nullptr); });
        DeviceTest::TearDown();
    }
    // Returns only once the composer's window is in front, so that keys injected afterwards reach
    // it.
    void Start(const char16_t* line)
    {
        ASSERT_TRUE(standins_testing::Start(u"tmail.exe", line));
        ASSERT_FALSE(standins_testing::InFront(u"ComposerWindow").empty()) << "the composer did not show";
    }
    std::vector<plat::mapi::Message> Sent() { return plat::testing::SentMessages(); }
    ::testing::AssertionResult Matches(const std::string& name)
    {
        // The screen size is part of the picture's name, such as composer_qvga.png, so a new size
        // needs its own set of pictures.
        return plat::testing::SettledScreenMatches("platform/standins/tests/golden/" + name + "_" + GetParam() +
                                                   ".png");
    }
    // Injects the text one character at a time; each char is widened as it stands, so the text
    // should be plain ASCII.
    static void Type(const char* text)
    {
        for (const char* p = text; *p; ++p) plat::InjectChar(char16_t(*p));
    }
};

INSTANTIATE_TEST_SUITE_P(Resolutions, ComposerProgram, ::testing::Values("qvga", "vga"));

TEST_P(ComposerProgram, SendsTheTypedMessageIntoTheSentFolder)
{
    // With a recipient given, the composer starts in its message field, so the typed text is added
    // after "On my way" instead of landing in the number.
    Start(u"-service \"SMS\" -to \"+1 (617) 555-0155\" -body \"On my way\"");
    Type(", see you at 8");
    EXPECT_TRUE(Matches("composer"));
    ASSERT_TRUE(plat::InjectKeyPress(VK_F1));
    // The composer handles the key in its own time, so the test polls the store rather than
    // reading it once.
    ASSERT_TRUE(WaitFor([this] { return Sent().size() == 1; })) << "nothing was sent";
    auto sent = Sent();
    // For SMS the composer stores the text as the subject, not as the body.
    EXPECT_EQ(u"On my way, see you at 8", sent[0].subject);
    ASSERT_EQ(1u, sent[0].recipients.size());
    EXPECT_EQ(u"+1 (617) 555-0155", sent[0].recipients[0].address);
    EXPECT_TRUE(WaitFor([] { return !FindWindowW(u"ComposerWindow", nullptr); })) << "the composer stayed";
}

TEST_P(ComposerProgram, ARecipientThatIsNoNumberIsRefusedAndCancelSendsNothing)
{
    // After C++ unescaping the recipient is \"; rm -rf / $(id). The inner quote is followed by a
    // semicolon, not by an option, so it does not end the value. The recipient check then splits
    // at the semicolon and refuses the first piece, \".
    Start(u"-service \"SMS\" -to \"\\\"; rm -rf / $(id)\" -body \"hello\"");
    ASSERT_TRUE(plat::InjectKeyPress(VK_F1));
    // Refused: the composer stays with its message, and nothing is sent.
    EXPECT_TRUE(Matches("composer_refused"));
    EXPECT_TRUE(FindWindowW(u"ComposerWindow", nullptr));
    ASSERT_TRUE(plat::InjectKeyPress(VK_F2));
    EXPECT_TRUE(WaitFor([] { return !FindWindowW(u"ComposerWindow", nullptr); }));
    EXPECT_TRUE(Sent().empty());
}

TEST_P(ComposerProgram, AnUnknownServiceSaysSoAndSendsNothing)
{
    // No store is named Fax, so the composer offers only Close on the right key, and the left one
    // does nothing.
    Start(u"-service \"Fax\" -to \"555\"");
    ASSERT_TRUE(plat::InjectKeyPress(VK_F1));
    EXPECT_TRUE(FindWindowW(u"ComposerWindow", nullptr)) << "Send is not offered";
    ASSERT_TRUE(plat::InjectKeyPress(VK_F2));
    EXPECT_TRUE(WaitFor([] { return !FindWindowW(u"ComposerWindow", nullptr); }));
    EXPECT_TRUE(Sent().empty());
}

}  // namespace
