// Names in other scripts on a simulated phone: Greek, Cyrillic, Chinese, Japanese and Korean
// names and one with an emoji, in Contacts' list and on a contact's page, drawn with glyphs (the
// golden images).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <windows.h>

#include <pimstore.h>

#include "ContactsScenario.h"
#include "ContactsAccess.h"
#include "PoomContacts.h"
#include "TestContacts.h"
#include "golden.h"
#include "program_scenario.h"

namespace {

using contactstest::AddContact;
using contactstest::kMainClass;
using plat::testing::InFront;
using plat::testing::WaitFor;

struct Name {
    const char16_t* first;
    const char16_t* last;
    const char16_t* mobile;
};

const Name kNames[] = {
    {u"\u0395\u03BB\u03AD\u03BD\u03B7", u"\u03A0\u03B1\u03C0\u03AC", u"+30 21 0555 0101"},       // Greek
    {u"\u0418\u0432\u0430\u043D", u"\u041F\u0435\u0442\u0440\u043E\u0432", u"+7 495 555 0102"},  // Cyrillic
    {u"\u5C0F\u660E", u"\u738B", u"+86 10 5555 0103"},                                           // Chinese
    {u"\u3055\u304F\u3089", u"\u7530\u4E2D", u"+81 3 5555 0104"},                                // Japanese
    {u"\uC9C0\uBBFC", u"\uAE40", u"+82 2 555 0105"},                                             // Korean
    {u"Lily \U0001F338", u"Rose", u"+1 617 555 0106"},                                           // an emoji
};

class ScriptNames : public contactstest::ScenarioTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        StartDevice(GetParam());
        ASSERT_NE(nullptr, CPoomContacts::Instance());  // this process's session, COM started
        for (const Name& n : kNames) {
            LONG oid = AddContact({{&IContact::put_FirstName, n.first},
                                   {&IContact::put_LastName, n.last},
                                   {&IContact::put_MobileTelephoneNumber, n.mobile}});
            ASSERT_NE(-1, oid);
            oids_.push_back(oid);
        }
        main_ = plat::testing::SpawnProgram(CONTACTS_PROGRAM, {"-c"});
        ASSERT_NE(0, main_);
        ASSERT_TRUE(WaitFor([] { return InFront(kMainClass); })) << "Contacts did not start";
    }
    std::string Golden(const std::string& what) const { return std::string(GetParam()) + "_scripts_" + what; }

    std::vector<LONG> oids_;
};

INSTANTIATE_TEST_SUITE_P(Resolutions, ScriptNames, ::testing::Values("qvga", "vga"));

TEST_P(ScriptNames, TheListAndAPageDrawEveryScript)
{
    EXPECT_TRUE(ScreenMatches(Golden("list")));

    // The Japanese contact's page.
    const int index = CPoomContacts::Instance()->IndexOfOid(oids_[3]);
    ASSERT_GT(index, 0);
    HWND main = FindWindowW(kMainClass, nullptr);
    ASSERT_NE(nullptr, main);
    ASSERT_TRUE(PostMessageW(main, UWM_SHOWCONTACT, WPARAM(index), 1));
    ASSERT_TRUE(WaitFor([this] {
        const auto pages = plat::testing::ShownWindowsOf(main_, u"Dialog");
        return !pages.empty() && pages.front().z == 0;
    })) << "the page did not open";
    EXPECT_TRUE(ScreenMatches(Golden("page")));
    ASSERT_TRUE(plat::InjectKeyPress(VK_F1));  // Back
    EXPECT_TRUE(WaitFor([] { return InFront(kMainClass); })) << "the page stayed";
}

}  // namespace
