// The help viewer: the names it accepts, the pages it reads, and the program on a device with
// the help pages of the suite.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include <windows.h>

#include "device_programs.h"
#include "help_document.h"
#include "help_pages.h"
#include "plat/device.h"
#include "plat/server.h"
#include "program_scenario.h"
#include "device_test.h"

namespace {

using plat::testing::WaitFor;

// Checks the help viewer from its parts up to the running program. The name filter, the HTML
// parser and the text decoder are called directly; then the suite's pages are installed on a
// temporary device and loaded by name. The HelpViewer tests start the real program with a command
// line, read its window's title and compare the screen with golden images. They close each viewer
// before opening the next, because the window is looked up by its class and an old one would
// answer with the old title.
TEST(HelpFileName, OnlyAPlainHelpFileNameIsTaken)
{
    // The first four lines are taken: outer blanks and quotes go, a part from '#' on is cut off,
    // and the letters keep their case. Each later line breaks one rule, such as a path separator,
    // a drive, another extension or a control character.
    struct Case {
        const char16_t* line;
        const char16_t* name;  // null: refused
    } cases[] = {
        {u"contactshelp.htm", u"contactshelp.htm"},
        {u"  \"incominghelp.htm\" ", u"incominghelp.htm"},
        {u"zonefinderhelp.htm#Main_Contents", u"zonefinderhelp.htm"},
        {u"Notes.HTML", u"Notes.HTML"},
        {u"", nullptr},
        {u"..\\..\\registry.db", nullptr},
        {u"..htm", nullptr},
        {u"\\windows\\contactshelp.htm", nullptr},
        {u"/etc/passwd", nullptr},
        {u"c:contactshelp.htm", nullptr},
        {u"contactshelp.txt", nullptr},
        {u"a\x01.htm", nullptr},
    };
    for (const Case& c : cases) {
        std::u16string name, error;
        bool ok = peghelp::HelpFileName(c.line, &name, &error);
        // Each UTF-16 unit is cut to one char so that the line can be printed; the cases are
        // ASCII, so nothing is lost.
        EXPECT_EQ(c.name != nullptr, ok) << std::string(c.line, c.line + std::char_traits<char16_t>::length(c.line));
        // A refused case has a null name, which must not reach the string comparison.
        if (c.name && ok) {
            EXPECT_EQ(c.name, name);
        }
        if (!ok) {
            EXPECT_FALSE(error.empty());
        }
    }
}

TEST(HelpPage, IsReadAsHeadingsParagraphsAndItems)
{
    // Style and script contents must vanish and the title must stay out of the blocks. What
    // remains is six blocks: h1, p, two items, h2 and the bare text after it.
    peghelp::Document d = peghelp::ParseHtml(
        u"<html><head><title>Some &amp; Help</title><style>p { color: red }</style></head><body>"
        u"<h1>Top</h1><p>One   two\nthree &lt;four&gt; &#233;&#x41;&bogus;</p>"
        u"<ul><li>first</li><li>second<br>line</li></ul><script>alert('x')</script><h2>Next</h2>tail</body></html>");
    EXPECT_EQ(u"Some & Help", d.title);
    // Fatal on a mismatch, since the lines below index up to block 5.
    ASSERT_EQ(6u, d.blocks.size());
    EXPECT_EQ(peghelp::Block::kHeading1, d.blocks[0].kind);
    EXPECT_EQ(u"Top", d.blocks[0].text);
    // Runs of blanks and line breaks shrink to one blank. Decimal 233 is é and hexadecimal 41 is
    // A, while an unknown entity stays as it was written.
    EXPECT_EQ(u"One two three <four> \u00e9A&bogus;", d.blocks[1].text);
    EXPECT_EQ(peghelp::Block::kItem, d.blocks[2].kind);
    EXPECT_EQ(u"second\nline", d.blocks[3].text);
    EXPECT_EQ(peghelp::Block::kHeading2, d.blocks[4].kind);
    EXPECT_EQ(u"tail", d.blocks[5].text);

    // Text in any of the encodings a help file comes in.
    EXPECT_EQ(u"caf\u00e9", peghelp::DecodeText("caf\xc3\xa9"));
    // The byte order mark is dropped. The literal is split because the c and a of "caf" are hex
    // digits and would be read as part of \xbf.
    EXPECT_EQ(u"caf\u00e9", peghelp::DecodeText("\xef\xbb\xbf"
                                                "caf\xc3\xa9"));
    EXPECT_EQ(u"caf\u00e9", peghelp::DecodeText("caf\xe9"));  // not UTF-8: Windows-1252
    // The length is given because the text holds zero bytes: a two-byte mark and two UTF-16 units
    // make 6.
    EXPECT_EQ(u"hi", peghelp::DecodeText(std::string("\xff\xfeh\0i\0", 6)));
}

TEST(HelpPages, EveryProgramsPageIsOnTheDeviceAndReadable)
{
    plat::testing::TempDevice device;
    std::string error;
    ASSERT_TRUE(peghelp::InstallHelpPages(&error)) << error;
    for (const char16_t* name : {u"contactshelp.htm", u"incominghelp.htm", u"zonefinderhelp.htm"}) {
        peghelp::Document d;
        std::u16string why;
        ASSERT_TRUE(peghelp::LoadHelp(name, &d, &why));
        EXPECT_FALSE(d.title.empty());
        // A lower bound, so the wording of a page may change without breaking the test.
        EXPECT_GE(d.blocks.size(), 8u);
    }
    // A damaged or oversized file is refused with a message.
    {
        // The stream's own scope closes and flushes the file before LoadHelp reads it. One byte
        // over the limit is the smallest size that must be refused.
        std::ofstream big(device.fs("windows/big.htm"), std::ios::binary);
        big << std::string(peghelp::kMaxHelpBytes + 1, 'x');
    }
    {
        std::ofstream empty(device.fs("windows/empty.htm"));
    }
    // The last name was never created, so absence is covered beside the two bad files.
    for (const char16_t* name : {u"big.htm", u"empty.htm", u"missing.htm"}) {
        peghelp::Document d;
        std::u16string why;
        EXPECT_FALSE(peghelp::LoadHelp(name, &d, &why));
        EXPECT_FALSE(why.empty());
    }
}

// The pages describe the screens as they are: where the tab bar lies, the block list's buttons,
// and the facts the area-code view shows.
TEST(HelpPages, PagesDescribeTheScreensAsTheyAre)
{
    plat::testing::TempDevice device;
    std::string error;
    ASSERT_TRUE(peghelp::InstallHelpPages(&error)) << error;
    struct Case {
        const char16_t* page;
        std::vector<std::u16string> says, never;
    } cases[] = {
        {u"contactshelp.htm", {u"along the bottom of the screen", u"left side"}, {u"at the top"}},
        {u"incominghelp.htm", {u"+ New", u"+ Contact"}, {u"with the menu"}},
        {u"zonefinderhelp.htm", {u"state or province"}, {u"cities"}},
    };
    for (const Case& c : cases) {
        peghelp::Document d;
        std::u16string why;
        ASSERT_TRUE(peghelp::LoadHelp(c.page, &d, &why));
        std::u16string all;
        // The blocks are joined so that a phrase is found wherever it stands on the page, even
        // across a line break or two blocks.
        for (const peghelp::Block& b : d.blocks) all += b.text + u"\n";
        // Line breaks of the file are blanks to the reader.
        for (char16_t& ch : all)
            if (ch == u'\n') ch = u' ';
        for (const std::u16string& text : c.says)
            EXPECT_NE(all.find(text), std::u16string::npos) << std::string(text.begin(), text.end());
        for (const std::u16string& text : c.never)
            EXPECT_EQ(all.find(text), std::u16string::npos) << std::string(text.begin(), text.end());
    }
}

class HelpViewer : public plat::testing::DeviceTest, public ::testing::WithParamInterface<const char*> {
protected:
    // GetParam is static and set before the fixture is built, so it can be used while the base
    // class is constructed.
    HelpViewer() : DeviceTest({.screen = GetParam()}) {}
    void PrepareDevice() override
    {
        std::string error;
        ASSERT_TRUE(peghelp::InstallHelpPages(&error)) << error;
    }
    void TearDown() override
    {
        // A test that stopped early may leave its viewer running, so it is closed while the device
        // is still there.
        Close();
        DeviceTest::TearDown();
    }
    // Starts the viewer as the suite does and answers its window's title.
    std::u16string Open(const char16_t* line)
    {
        // Only EXPECT can be used here, because the fatal checks need a function that returns
        // void.
        EXPECT_TRUE(standins_testing::Start(u"peghelp", line));
        std::u16string title = standins_testing::InFront(u"HelpViewerWindow");
        EXPECT_FALSE(title.empty()) << "the help viewer did not show";
        return title;
    }
    void Close()
    {
        // Without a window nothing is sent, so calling this twice, as a test and then TearDown do,
        // is harmless.
        if (FindWindowW(u"HelpViewerWindow", nullptr)) {
            plat::InjectKeyPress(VK_F2);
            WaitFor([] { return !FindWindowW(u"HelpViewerWindow", nullptr); });
        }
    }
    ::testing::AssertionResult Matches(const std::string& name)
    {
        return plat::testing::SettledScreenMatches("platform/standins/tests/golden/" + name + "_" + GetParam() +
                                                   ".png");
    }
};

INSTANTIATE_TEST_SUITE_P(Resolutions, HelpViewer, ::testing::Values("qvga", "vga"));

TEST_P(HelpViewer, ShowsAPageAndScrollsThroughIt)
{
    EXPECT_EQ(u"Contacts Help", Open(u"contactshelp.htm"));
    EXPECT_TRUE(Matches("help"));
    int w = 0, h = 0;
    std::vector<uint8_t> top = plat::testing::SettledScreen(300, nullptr, &w, &h);
    for (int i = 0; i < 4; ++i) plat::InjectKeyPress(VK_DOWN);
    EXPECT_TRUE(Matches("help_scrolled"));
    // Guards against keys that do nothing: the golden images alone would not show that the two
    // views differ.
    EXPECT_NE(top, plat::testing::SettledScreen(300, nullptr, &w, &h));
    Close();
    EXPECT_EQ(u"Dialrules Help", Open(u"incominghelp.htm"));
    Close();
    EXPECT_EQ(u"Zonefinder Help", Open(u"zonefinderhelp.htm"));
}

TEST_P(HelpViewer, AnythingButAHelpFileNameGetsAMessage)
{
    {
        // A file outside the help folder that a path would reach.
        std::ofstream secret(device_.dir() + "/fs/secret.htm");
        secret << "<h1>Secret</h1>";
    }
    // Three lines try to reach the file by a path, one is a proper name with no page, and one is
    // empty. All must still bring up a window, with the message as its title.
    for (const char16_t* line : {u"..\\secret.htm", u"\\secret.htm", u"../secret.htm", u"nosuchhelp.htm", u""}) {
        EXPECT_EQ(u"Help not available", Open(line));
        Close();
    }
    Open(u"..\\secret.htm");
    EXPECT_TRUE(Matches("help_refused"));
}

}  // namespace
