// Names in other scripts on a simulated phone: Greek, Cyrillic, Chinese, Japanese and Korean
// names and one with an emoji, in Contacts' list and on a contact's page, drawn with glyphs (the
// golden images); typing finds names in every script, and a name that begins with a character
// outside the basic plane is listed under that whole character.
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

// Names whose type-ahead needs more than ASCII: an accented Latin name beside its plain twin,
// Greek, Cyrillic, Hebrew, Chinese and Japanese names, an Etruscan name in letters outside the
// basic plane and one that begins with an emoji.
const Name kTypedNames[] = {
    {u"Ana", u"Lopez", u"+34 91 555 0201"},
    {u"Sof\u00eda", u"L\u00f3pez", u"+34 91 555 0202"},
    {u"Martin", u"Lowe", u"+44 20 5555 0203"},
    {u"\u039d\u03af\u03ba\u03bf\u03c2", u"\u03a0\u03b1\u03c0\u03b1\u03b4\u03cc\u03c0\u03bf\u03c5\u03bb\u03bf\u03c2",
     u"+30 21 0555 0204"},  // Νίκος Παπαδόπουλος
    {u"\u0410\u043d\u043d\u0430", u"\u041f\u0435\u0442\u0440\u043e\u0432\u0430", u"+7 495 555 0205"},  // Анна Петрова
    {u"\u0418\u0432\u0430\u043d", u"\u0421\u043e\u043a\u043e\u043b\u043e\u0432", u"+7 495 555 0206"},  // Иван Соколов
    {u"\u05d3\u05d5\u05d3", u"\u05db\u05d4\u05df", u"+972 2 555 0207"},                                // דוד כהן
    {u"\u5c0f\u660e", u"\u738b", u"+86 10 5555 0208"},                                                 // 王 小明
    {u"\u3055\u304f\u3089", u"\u7530\u4e2d", u"+81 3 5555 0209"},  // 田中 さくら
    {u"\U0001030B\U00010300\U00010313\U00010308", u"\U00010300\U00010313\U0001030D\U00010308",
     u"+39 06 5555 0210"},  // 𐌀𐌓𐌍𐌈 𐌋𐌀𐌓𐌈
    {u"Tama", u"\U0001F43E Paws", u"+1 617 555 0211"},
};

class TypeAheadScripts : public contactstest::ScenarioTest {
protected:
    void SetUp() override
    {
        StartDevice("qvga");
        ASSERT_NE(nullptr, CPoomContacts::Instance());
        for (const Name& n : kTypedNames)
            ASSERT_NE(-1, AddContact({{&IContact::put_FirstName, n.first},
                                      {&IContact::put_LastName, n.last},
                                      {&IContact::put_MobileTelephoneNumber, n.mobile}}));
        main_ = plat::testing::SpawnProgram(CONTACTS_PROGRAM, {"-c"});
        ASSERT_NE(0, main_);
        ASSERT_TRUE(WaitFor([] { return InFront(kMainClass); })) << "Contacts did not start";
    }
    // The text typed on the keyboard, each code unit a character message as the device sends it.
    static void Type(const std::u16string& text) { ASSERT_TRUE(plat::InjectText(text)); }
    // The list once the typed text has had its second on the screen and gone.
    ::testing::AssertionResult ListBecomes(const std::string& name)
    {
        plat::testing::LetTimePass(1100);
        ::testing::AssertionResult last = ::testing::AssertionFailure();
        WaitFor([&] {
            last = ScreenMatches(name);
            return bool(last);
        });
        return last;
    }
};

TEST_F(TypeAheadScripts, TypedTextFindsNamesInEveryScript)
{
    // Each script's names under headings of their own first letters; the headings of the names
    // that begin outside the basic plane (at the list's end) are their whole first characters.
    EXPECT_TRUE(ListBecomes("qvga_scripts_typed_start"));
    const struct {
        const char16_t* typed;
        const char* golden;  // the list with the contact found at its top
    } cases[] = {
        {u"l\u00f3", "qvga_scripts_typed_lopez"},                    // López, not Lopez or Lowe
        {u"\u03c0\u03b1\u03c0", "qvga_scripts_typed_greek"},         // παπ: Παπαδόπουλος
        {u"\u0441\u043e", "qvga_scripts_typed_cyrillic"},            // со: Соколов, not Петрова
        {u"\u05db", "qvga_scripts_typed_hebrew"},                    // כ: כהן
        {u"\u738b", "qvga_scripts_typed_chinese"},                   // 王
        {u"\u7530\u4e2d", "qvga_scripts_typed_japanese"},            // 田中
        {u"\U00010300\U00010313", "qvga_scripts_typed_old_italic"},  // 𐌀𐌓: 𐌀𐌓𐌍𐌈
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.golden);
        Type(c.typed);
        EXPECT_TRUE(ListBecomes(c.golden));
    }
}

}  // namespace
