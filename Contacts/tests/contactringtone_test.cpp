// The contact ringtone page over the main window: what Ok stores with and without the suite's
// rule file, "- No Ringtone -", a rule saved elsewhere while the page is open, and Cancel.
#include <gtest/gtest.h>

#include <soundfile.h>

#include <functional>
#include <string>
#include <vector>

#include "ContactsWindowTest.h"
#include "DlgContactRingtone.h"
#include "RingtoneRuleList.h"
#include "modal_steps.h"
#include "plat/sound.h"
#include "registry_values.h"
#include "test_contacts.h"

namespace {

using contactstest::ContactsWindowTest;

modalsteps::StepRunner* g_runner = nullptr;
void CALLBACK TickRunner(HWND, UINT, UINT_PTR, DWORD)
{
    if (g_runner) g_runner->Tick();
}

class ContactRingtoneTest : public ContactsWindowTest {
protected:
    void SetUp() override
    {
        Start();
        std::string error;
        ASSERT_TRUE(plat::InstallSoundDefaults(&error)) << error;
        SNDFILEINFO* sounds = nullptr;
        int count = 0;
        ASSERT_TRUE(SUCCEEDED(SndGetSoundFileList(SND_EVENT_RINGTONELINE1, SND_LOCATION_ALL, &sounds, &count)));
        for (int i = 0; i < count; ++i)
            if (sounds[i].sstType == SND_SOUNDTYPE_FILE && sounds[i].szDisplayName[0] && sounds[i].szPathName[0])
                files_.push_back(sounds[i]);
        if (sounds) LocalFree(sounds);
        ASSERT_GE(files_.size(), 2u);
    }
    // The rule file with its default rule, as Dialrules leaves it.
    void MakeRuleFile()
    {
        CRingtoneRuleList rules;
        rules.Load();
        ASSERT_TRUE(rules.Save(false));
    }
    LONG Contact(const std::u16string& ringtone = u"")
    {
        const LONG oid = maker_.Add(u"Ada", u"Lovelace", u"", ringtone);
        EXPECT_GT(oid, 0);
        return oid;
    }
    // Runs the page for the contact: the steps after it is shown, then `finish` (Ok or Cancel).
    void Run(LONG oid, std::vector<modalsteps::Step> steps, bool ok, INT_PTR expected = 0)
    {
        CDlgContactRingtone page;
        page.SetContactIndex(CPoomContacts::Instance()->IndexOfOid(oid));
        steps.insert(steps.begin(), modalsteps::StepShown([&] { return page.GetHwnd(); }));
        steps.push_back([&page, ok] {
            if (ok)
                page.OnLeftSoftKey();
            else
                page.OnRightSoftKey();
        });
        modalsteps::StepRunner runner(std::move(steps), [&] { page.CloseScreen(99); });
        g_runner = &runner;
        SetTimer(hwnd_, 77, 80, &TickRunner);
        page.SetSkin(&window_->BackBuffer(), &window_->Painter(), 1, 1);
        const INT_PTR result = page.ShowModal(hwnd_, GetModuleHandleW(nullptr), 0);
        KillTimer(hwnd_, 77);
        g_runner = nullptr;
        EXPECT_TRUE(runner.AllRan());
        EXPECT_EQ(expected ? expected : ok ? 1 : 2, result);
    }
    // Selects row `row` of the page's list by keys from the row it starts on.
    modalsteps::Step SelectRow(int row)
    {
        return [row] {
            CQorScrollList& list = QorDetailsList();
            while (list.GetSelection() < row) list.OnKeyDown(VK_DOWN);
            while (list.GetSelection() > row) list.OnKeyDown(VK_UP);
        };
    }
    // The contact's own ringtone path ("" without one).
    std::u16string OwnRingtone(LONG oid)
    {
        CPoomContacts* store = CPoomContacts::Instance();
        IContact* item = store->GetItemByOid(oid);
        if (!item) return u"(no contact)";
        SNDFILEINFO info{};
        store->GetRingtone(item, &info);
        item->Release();
        return info.sstType == SND_SOUNDTYPE_FILE ? std::u16string(info.szPathName) : u"";
    }
    std::vector<RingtoneRule> ContactRules(LONG oid)
    {
        CRingtoneRuleList rules;
        rules.Load();
        std::vector<RingtoneRule> out;
        for (int i = 0; i < rules.GetCount(); ++i)
            if (rules.GetAt(i)->kind == RINGRULE_CONTACT && LONG(rules.GetAt(i)->oid) == oid)
                out.push_back(*rules.GetAt(i));
        return out;
    }
    DWORD Counter() { return plat::testing::RegistryDword(u"SOFTWARE\\Quillmark\\Dorvane", RINGTONERULES_COUNTER, 0); }
    bool RuleFileExists() { return GetFileAttributesW(RINGTONERULES_FILE) != INVALID_FILE_ATTRIBUTES; }

    plat::testing::ContactMaker maker_;
    std::vector<SNDFILEINFO> files_;
};

TEST_F(ContactRingtoneTest, OkOnASoundLeavesOneContactRuleAndTheContactsRingtone)
{
    MakeRuleFile();
    const LONG oid = Contact();
    // Row 1 is the first usable sound; the page starts on "- No Ringtone -".
    Run(oid, {SelectRow(1)}, true);
    const std::vector<RingtoneRule> rules = ContactRules(oid);
    ASSERT_EQ(1u, rules.size());
    EXPECT_EQ(DWORD(RING_VIBRATE_AND_RING), rules[0].ring_type);
    EXPECT_EQ(std::u16string(files_[0].szPathName), std::u16string(rules[0].sound.szPathName));
    EXPECT_EQ(std::u16string(u"Lovelace, Ada"), std::u16string(rules[0].name));
    EXPECT_EQ(std::u16string(files_[0].szPathName), OwnRingtone(oid));
    // Another sound replaces the rule: still one.
    Run(oid, {SelectRow(2)}, true);
    ASSERT_EQ(1u, ContactRules(oid).size());
    EXPECT_EQ(std::u16string(files_[1].szPathName), std::u16string(ContactRules(oid)[0].sound.szPathName));
}

TEST_F(ContactRingtoneTest, NoRingtoneRemovesTheRuleOrClearsTheContactsOwnRingtone)
{
    MakeRuleFile();
    const LONG withRule = Contact();
    Run(withRule, {SelectRow(1)}, true);
    ASSERT_EQ(1u, ContactRules(withRule).size());
    const DWORD before = Counter();
    Run(withRule, {SelectRow(0)}, true);
    EXPECT_TRUE(ContactRules(withRule).empty());
    EXPECT_EQ(u"", OwnRingtone(withRule));
    EXPECT_NE(before, Counter());

    // No rule, but a ringtone of the contact's own, which would ring otherwise: it is cleared.
    const LONG own = maker_.Add(u"Bob", u"Own", u"", files_[1].szPathName);
    ASSERT_EQ(std::u16string(files_[1].szPathName), OwnRingtone(own));
    Run(own, {SelectRow(0)}, true);
    EXPECT_EQ(u"", OwnRingtone(own));
    EXPECT_TRUE(ContactRules(own).empty());
}

TEST_F(ContactRingtoneTest, ARuleSavedElsewhereWhileThePageIsOpenIsKept)
{
    MakeRuleFile();
    const LONG oid = Contact();
    const LONG other = maker_.Add(u"Cy", u"Other", u"");
    Run(oid,
        {[&] {
             // Dialrules saves a rule for another contact meanwhile.
             CRingtoneRuleList rules;
             rules.Load();
             auto* rule = new RingtoneRule{};
             rule->kind = RINGRULE_CONTACT;
             rule->ring_type = RING_NORMAL;
             rule->oid = DWORD(other);
             rule->sound = files_[1];
             if (rules.Add(rule, true) == REC_REFUSED) delete rule;
         },
         SelectRow(1)},
        true);
    EXPECT_EQ(1u, ContactRules(oid).size());
    EXPECT_EQ(1u, ContactRules(other).size()) << "the page wrote back the list it read when it opened";
}

TEST_F(ContactRingtoneTest, WithoutTheRuleFileOnlyTheContactChanges)
{
    ASSERT_FALSE(RuleFileExists());
    const LONG oid = Contact();
    Run(oid, {SelectRow(2)}, true);
    EXPECT_EQ(std::u16string(files_[1].szPathName), OwnRingtone(oid));
    EXPECT_FALSE(RuleFileExists());
    // The page opens on the current ringtone; "- No Ringtone -" clears it.
    Run(oid, {[&] { EXPECT_EQ(2, QorDetailsList().GetSelection()); }, SelectRow(0)}, true);
    EXPECT_EQ(u"", OwnRingtone(oid));
    EXPECT_FALSE(RuleFileExists());
}

// The contact is deleted from outside while its page is open: Ok stores nothing, neither a rule
// under its id nor for the contact now at its place in the list, beeps and closes.
TEST_F(ContactRingtoneTest, OkForAContactDeletedMeanwhileStoresNothing)
{
    const struct {
        const char* what;
        bool ruleFile;
        int row;
    } cases[] = {{"a sound, rule file", true, 1},
                 {"no ringtone, rule file", true, 0},
                 {"a sound, no rule file", false, 1},
                 {"no ringtone, no rule file", false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.ruleFile) MakeRuleFile();
        const LONG oid = Contact(files_[1].szPathName);
        const LONG next = maker_.Add(u"Hiroshi", u"Tanaka", u"", files_[1].szPathName);
        const DWORD before = Counter();
        const std::vector<UINT> beeps = plat::RecordedBeeps();
        Run(oid,
            {SelectRow(c.row),
             [&] {
                 IContact* contact = CPoomContacts::Instance()->GetItemByOid(oid);
                 ASSERT_NE(nullptr, contact);
                 ASSERT_EQ(S_OK, contact->Delete());
                 contact->Release();
             }},
            true, 2);
        EXPECT_EQ(before, Counter());
        EXPECT_EQ(c.ruleFile, RuleFileExists());
        EXPECT_TRUE(ContactRules(oid).empty());
        EXPECT_TRUE(ContactRules(next).empty());
        if (c.ruleFile) {
            CRingtoneRuleList rules;
            rules.Load();
            for (int i = 0; i < rules.GetCount(); ++i) EXPECT_NE(DWORD(RINGRULE_CONTACT), rules.GetAt(i)->kind);
        }
        EXPECT_EQ(std::u16string(files_[1].szPathName), OwnRingtone(next));
        std::vector<UINT> after = plat::RecordedBeeps();
        ASSERT_EQ(beeps.size() + 1, after.size());
        EXPECT_EQ(UINT(MB_ICONHAND), after.back());
        // The next case starts without the other's contacts and rules.
        IContact* rest = CPoomContacts::Instance()->GetItemByOid(next);
        ASSERT_NE(nullptr, rest);
        rest->Delete();
        rest->Release();
        DeleteFileW(RINGTONERULES_FILE);
    }
}

TEST_F(ContactRingtoneTest, CancelChangesNothingAndAPreviewStopsWithThePage)
{
    MakeRuleFile();
    const LONG oid = Contact();
    const DWORD before = Counter();
    Run(oid,
        {SelectRow(1), [&] { SendMessageW(GetForegroundWindow(), WM_COMMAND, IDC_RINGTONE_SOUND, 0); },
         modalsteps::StepUntil([] { return !plat::PlayingSounds().empty(); })},
        false);
    EXPECT_TRUE(ContactRules(oid).empty());
    EXPECT_EQ(u"", OwnRingtone(oid));
    EXPECT_EQ(before, Counter());
    EXPECT_TRUE(plat::testing::WaitFor([] { return plat::PlayingSounds().empty(); })) << "the preview plays on";
}

}  // namespace
