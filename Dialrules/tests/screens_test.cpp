// Dialrules' screens in this process: the rule rows of damaged calling-rule files, the rows
// after a removal, the hour texts, a contact name longer than any buffer, categories of every
// length through the category picker, and lists whose files cannot be read.
#include <gtest/gtest.h>
#include <windows.h>

#include <strsafe.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "modal_steps.h"
#include "skin_screen_test.h"
#include "test_contacts.h"
#include "DialrulesShared.h"
#include "DialrulesSkin.h"
#include "BlockList.h"
#include "CallOptionList.h"
#include "DlgBlockList.h"
#include "DlgCallingRules.h"
#include "DlgRingtones.h"
#include "DlgSelectCategory.h"
#include "DlgSelectContact.h"
#include "DlgTimeSlot.h"
#include "PoomContacts.h"
#include "QorColorScheme.h"
#include "RingtoneRuleList.h"
#include "plat/server.h"
#include "resource.h"

namespace {

std::string Record(uint32_t kind, const std::u16string& text, uint32_t oid, uint32_t from, uint32_t to)
{
    std::string r(528, '\0');
    auto put = [&r](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) r[at + i] = char((v >> (8 * i)) & 0xFF);
    };
    put(0, kind);
    for (size_t i = 0; i < text.size() && i < 256; ++i) {
        r[4 + 2 * i] = char(text[i] & 0xFF);
        r[5 + 2 * i] = char(text[i] >> 8);
    }
    put(516, oid);
    put(520, from);
    put(524, to);
    return r;
}

std::vector<std::u16string> Rows()
{
    std::vector<std::u16string> rows;
    CQorScrollList& list = DialrulesList();
    for (int i = 0; i < list.GetCount(); ++i) rows.push_back(list.GetItem(i)->text);
    return rows;
}

class CBelowWnd : public CQorSkinWnd {
public:
    std::function<void()> onTimer;
    LRESULT OnTimer(HWND, WPARAM, LPARAM) override
    {
        if (onTimer) onTimer();
        return 1;
    }
};

class DialrulesScreensTest : public skinscreen::SkinScreenTest {
protected:
    void SetUp() override
    {
        QorSetSkinProgram(&DialrulesSkin);
        CDlgSelectContact::SetListImages(IDG_ICON_STRIP, IDG_SELECTION_BAR);
        StartDevice("qvga");
        InitSharedResources(GetDesktopWindow(), module_);
    }
    void TearDown() override
    {
        ReleaseSharedResources();
        CDlgSelectContact::ReleaseShared();
        CPoomContacts::Release();
        QorSetSkinProgram(nullptr);
        SkinScreenTest::TearDown();
    }
    std::string RulesPath() const { return device_.fs("windows/kuvo_calloptionlist.dat"); }
    void WriteRules(const std::string& bytes)
    {
        std::ofstream out(RulesPath(), std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    std::string ReadRules() const
    {
        std::ifstream in(RulesPath(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

// Damaged files show every whole rule, with texts cut at their array, and opening them changes
// nothing in the file.
TEST_F(DialrulesScreensTest, DamagedRuleFilesShowEveryWholeRule)
{
    const std::u16string full(256, u'x');  // no terminator in the record
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::u16string> rows;
    } cases[] = {
        {"no bytes", "", {}},
        {"a partial record at the end",
         Record(CO_PhoneOffBusy, u"", 0, 0, 0) + Record(CO_AllowCategoryAlways, u"Work", 0, 0, 0) +
             std::string(100, '\x7f'),
         {u"Ignore during busy appointments", u"Always: Work"}},
        {"unterminated texts, hours and kinds out of range",
         Record(CO_AllowCategoryNever, full, 0, 0, 0) + Record(CO_RingerOffTime, full, 0, 99, 300) +
             Record(9, u"?", 0, 0, 0) + Record(CO_AllowContactAlways, full, 0x10005, 0, 0),
         {u"Never: " + std::u16string(255, u'x'), u"Ringer off: 3 am - 12 pm",
          u"Always: " + std::u16string(255, u'x')}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteRules(c.bytes);
        CDlgCallingRules screen;
        screen.Fill(0);
        EXPECT_EQ(Rows(), c.rows);
        // Drawn into a back buffer with rows as wide as the screen.
        CQorBitmap buffer;
        HDC dc = GetDC(nullptr);
        ASSERT_EQ(S_OK, buffer.CreateSized(dc, 240, 320, FALSE, TRUE, FALSE, 0));
        ReleaseDC(nullptr, dc);
        DialrulesList().SetRect(5, 22, 230, 240);
        const RECT all{0, 0, 240, 320};
        DialrulesList().Draw(&buffer, all, all);
        EXPECT_EQ(ReadRules(), c.bytes) << "opening the screen changed the file";
    }
}

// After a removal every row still names its own rule: removing the first of the remaining
// rows then removes the right one.
TEST_F(DialrulesScreensTest, RowsKeepTheirRulesAfterARemoval)
{
    const std::string a = Record(CO_RingerOffTime, u"", 0, 22, 7), b = Record(CO_PhoneOffBusy, u"", 0, 0, 0),
                      c = Record(CO_AllowCategoryAlways, u"Work", 0, 0, 0);
    WriteRules(a + b + c);
    CDlgCallingRules screen;
    screen.Fill(1);
    screen.RemoveRule();
    EXPECT_EQ(ReadRules(), a + c);
    EXPECT_EQ(Rows(), (std::vector<std::u16string>{u"Ringer off: 10 pm - 7 am", u"Always: Work"}));
    EXPECT_EQ(DialrulesList().GetSelection(), 1) << "the row after the removed one";
    screen.RemoveRule();  // the last row: the one before it is selected
    EXPECT_EQ(ReadRules(), a);
    EXPECT_EQ(DialrulesList().GetSelection(), 0);
    DialrulesList().SetSelection(0, TRUE);
    screen.RemoveRule();
    EXPECT_EQ(ReadRules(), "");
    screen.RemoveRule();  // nothing left: nothing happens
    EXPECT_EQ(Rows().size(), 0u);
}

TEST_F(DialrulesScreensTest, HoursOnTheTwelveHourClock)
{
    const struct {
        int hour;
        const char16_t* text;
    } cases[] = {{0, u"12 am"}, {1, u"1 am"}, {11, u"11 am"}, {12, u"12 pm"}, {13, u"1 pm"}, {23, u"11 pm"}};
    for (const auto& c : cases) {
        WCHAR text[HOUR_TEXT_CHARS];
        CDlgTimeSlot::FormatHour(text, c.hour);
        EXPECT_EQ(std::u16string(text), c.text) << c.hour;
    }
}

// A contact whose name is longer than any buffer is listed cut to the name buffer and drawn
// shortened inside its row.
TEST_F(DialrulesScreensTest, ContactNameOf300CharactersIsCut)
{
    {
        plat::testing::ContactMaker maker;
        ASSERT_NE(maker.Add(u"Ann", std::u16string(300, u'W'), u""), -1);
        ASSERT_NE(maker.Add(u"Bo", u"Able", u""), -1);
    }
    DialrulesShared& s = DialrulesResources();
    auto below = std::make_unique<CBelowWnd>();
    ASSERT_EQ(1, below->SetSkin(&s.backBuffer, &s.painter, 1, 1));
    ASSERT_EQ(1, below->Create(u"Below", nullptr, module_, u"BelowClass", 0, 0, 100, 100, 0, WS_VISIBLE));
    Pump();
    CDlgSelectContact picker(below->GetHwnd(), CPoomContacts::Instance(), nullptr, nullptr, TRUE);
    ASSERT_EQ(1, picker.SetSkin(&s.backBuffer, &s.painter, 1, 1));
    bool checked = false;
    modalsteps::StepRunner runner(
        {modalsteps::StepUntil([&] { return picker.GetHwnd() && !GetUpdateRect(picker.GetHwnd(), nullptr, FALSE); }),
         [&] {
             CQorScrollList& list = CDlgSelectContact::List();
             ASSERT_EQ(list.GetCount(), 2);
             EXPECT_EQ(std::u16string(list.GetItem(0)->text), u"Able, Bo");
             EXPECT_EQ(std::u16string(list.GetItem(1)->text).size(), size_t(POOM_NAME_CHARS - 1));
             EXPECT_TRUE(ScreenMatchesGolden("Dialrules/tests/golden/qvga_contact_picker_long_name.png"));
             checked = true;
             plat::InjectKeyPress(VK_F2);
         }},
        [&] { PostMessageW(picker.GetHwnd(), WM_KEYUP, VK_F2, 0); });
    below->onTimer = [&] { runner.Tick(); };
    SetTimer(below->GetHwnd(), 5, 40, nullptr);
    EXPECT_EQ(2, picker.ShowModal(below->GetHwnd(), module_, 0));
    KillTimer(below->GetHwnd(), 5);
    EXPECT_TRUE(checked);
}

// A category of any length is listed whole; one that fits a rule's text becomes a rule that
// screens its members' calls, and a longer one is refused with a beep.
TEST_F(DialrulesScreensTest, CategoriesOfEveryLengthAreTakenWholeOrRefused)
{
    auto named = [](size_t n) {
        std::u16string name;
        for (size_t i = 0; i < n; ++i) name += char16_t(u'a' + i % 26);
        return name;
    };
    const size_t lengths[] = {1, 62, 63, 255, 256};
    std::vector<LONG> members;
    {
        plat::testing::ContactMaker maker;
        for (size_t n : lengths) members.push_back(maker.Add(u"Member", named(n).substr(0, 1) + u"x", named(n)));
    }
    const LONG stranger = 0x7777;
    for (size_t i = 0; i < std::size(lengths); ++i) {
        const size_t n = lengths[i];
        SCOPED_TRACE(n);
        const std::u16string name = named(n);
        ASSERT_GT(members[i], 0);
        CDlgSelectCategory picker;
        picker.Fill();
        CQorScrollList& list = DialrulesList();
        int row = -1;
        for (int r = 0; r < list.GetCount(); ++r)
            if (list.GetItem(r)->text == name) row = r;
        ASSERT_GE(row, 0) << "the category is not listed whole";
        list.SetSelection(row, TRUE);
        const size_t beeps = plat::RecordedBeeps().size();
        if (n >= CALLOPTION_TEXT_CHARS) {
            EXPECT_EQ(0, picker.Choose());
            EXPECT_EQ(std::u16string(picker.Chosen()), u"");
            EXPECT_EQ(beeps + 1, plat::RecordedBeeps().size());
            continue;
        }
        ASSERT_EQ(1, picker.Choose());
        EXPECT_EQ(std::u16string(picker.Chosen()), name);
        EXPECT_EQ(beeps, plat::RecordedBeeps().size());
        // The rule as the calling-rule chooser makes it, saved and read back as Dialcore does.
        CallOption rule;
        InitCallOption(&rule);
        rule.kind = CO_AllowCategoryNever;
        StringCchCopyW(rule.text, CALLOPTION_TEXT_CHARS, picker.Chosen());
        {
            CCallOptionList rules(CQorStrings::Instance());
            rules.Load();
            ASSERT_EQ(REC_SAVED, rules.Add(&rule));
        }
        CCallOptionList screening(CQorStrings::Instance());
        ASSERT_EQ(RECFILE_LOADED, screening.Load());
        auto flags = [&](LONG oid) {
            CallerInfo caller{};
            caller.oid = oid;
            DWORD f = 0;
            screening.Evaluate(&caller, &f);
            return f;
        };
        EXPECT_EQ(0u, flags(members[i])) << "the member's call still rings";
        EXPECT_EQ(DWORD(RINGFLAG_RING), flags(stranger));
        std::filesystem::remove(RulesPath());
    }
}

// A list whose file is there but cannot be read (a directory in its place) says so on its
// screen instead of showing an empty list, and takes no new entry until it can be read.
TEST_F(DialrulesScreensTest, AListThatCannotBeReadIsSaidAndTakesNothing)
{
    DialrulesShared& s = DialrulesResources();
    auto below = std::make_unique<CBelowWnd>();
    ASSERT_EQ(1, below->SetSkin(&s.backBuffer, &s.painter, 1, 1));
    ASSERT_EQ(1, below->Create(u"Below", nullptr, module_, u"BelowClass", 0, 0, 100, 100, 0, WS_VISIBLE));
    Pump();
    // Whatever an adding action opens is cancelled and counted.
    int opened = 0;
    below->onTimer = [&] {
        HWND front = GetForegroundWindow();
        if (front && front != below->GetHwnd()) {
            ++opened;
            PostMessageW(front, WM_KEYUP, VK_F2, 0);
        }
    };
    SetTimer(below->GetHwnd(), 5, 40, nullptr);
    struct Case {
        const char* file;
        std::function<void()> fill, add;
    };
    CDlgCallingRules rules;
    CDlgBlockList blocked;
    CDlgRingtones ringtones;
    const Case cases[] = {
        {"kuvo_calloptionlist.dat", [&] { rules.Fill(0); }, [&] { rules.AddRule(); }},
        {"kuvo_blocklist.dat", [&] { blocked.Fill(); }, [&] { blocked.AddNumber(); }},
        {"kuvo_blocklist.dat", [&] { blocked.Fill(); }, [&] { blocked.AddContact(); }},
        {"kuvo_ringtonerulelist.dat", [&] { ringtones.Fill(); }, [&] { ringtones.AddRule(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = device_.fs(std::string("windows/") + c.file);
        std::filesystem::remove_all(path);
        ASSERT_TRUE(std::filesystem::create_directory(path));
        c.fill();
        EXPECT_EQ(Rows(), std::vector<std::u16string>{});
        const size_t beeps = plat::RecordedBeeps().size();
        opened = 0;
        c.add();
        EXPECT_EQ(0, opened) << "an adding screen opened";
        EXPECT_EQ(beeps + 1, plat::RecordedBeeps().size());
        EXPECT_TRUE(std::filesystem::is_directory(path));
        EXPECT_TRUE(std::filesystem::is_empty(path));
        EXPECT_EQ(Rows(), std::vector<std::u16string>{});
        std::filesystem::remove_all(path);
    }
    KillTimer(below->GetHwnd(), 5);
    below->onTimer = nullptr;

    // What the user sees on the calling-rules screen; once the file is readable again, its rules.
    const std::string path = RulesPath();
    ASSERT_TRUE(std::filesystem::create_directory(path));
    CDlgCallingRules screen;
    bool checked = false;
    modalsteps::StepRunner runner(
        {modalsteps::StepUntil([&] { return screen.GetHwnd() && !GetUpdateRect(screen.GetHwnd(), nullptr, FALSE); }),
         [&] {
             EXPECT_TRUE(ScreenMatchesGolden("Dialrules/tests/golden/qvga_calling_rules_unreadable.png"));
             std::filesystem::remove_all(path);
             WriteRules(Record(CO_PhoneOffBusy, u"", 0, 0, 0));
             screen.Fill(0);
             EXPECT_EQ(Rows(), std::vector<std::u16string>{u"Ignore during busy appointments"});
             checked = true;
             PostMessageW(screen.GetHwnd(), WM_KEYUP, VK_F1, 0);
         }},
        [&] { PostMessageW(screen.GetHwnd(), WM_KEYUP, VK_F1, 0); });
    below->onTimer = [&] { runner.Tick(); };
    SetTimer(below->GetHwnd(), 5, 40, nullptr);
    EXPECT_EQ(1, screen.RunModal(below->GetHwnd(), module_, 0));
    KillTimer(below->GetHwnd(), 5);
    EXPECT_TRUE(checked);
}

}  // namespace
