// The contact picker over a contact source of the test's own: which contacts it lists and in
// what order, the letter jump, Ok and Cancel, the exclusion list and the kept list.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../../Dialrules/DialrulesSkin.h"
#include "DlgSelectContact.h"
#include "modal_steps.h"
#include "QorColorScheme.h"
#include "QorSkinPainter.h"
#include "skin_screen_test.h"
#include "plat/server.h"

namespace {

// One record of the fake store; an empty name makes `GetContactAt` report failure for it, although
// the record still counts in `GetCount`.
struct Contact {
    LONG oid;
    std::u16string name;  // empty: no display name
};

// Serves contacts straight from a vector the test fills, so a test can change the store between
// two pickers.
class CFakeContacts : public CQorContactSource {
public:
    std::vector<Contact> contacts;
    // Counts calls of `GetContactAt`, failed ones included; comparing it before and after a run
    // shows whether the picker went back to the store.
    int reads = 0;
    int GetCount() override { return int(contacts.size()); }
    bool GetContactAt(int index, BOOL, LONG* oid, WCHAR* name) override
    {
        ++reads;
        // Indexes are 1-based: with three contacts, 1 to 3 are valid, and 0 or 4 fails with the
        // outputs untouched.
        if (index < 1 || index > GetCount()) return false;
        const Contact& c = contacts[size_t(index - 1)];
        *oid = c.oid;
        // A longer name is cut so the terminator still fits; the caller's buffer must hold
        // `QOR_CONTACT_NAME_CHARS` characters.
        size_t n = std::min(c.name.size(), size_t(QOR_CONTACT_NAME_CHARS - 1));
        c.name.copy(name, n);
        name[n] = 0;
        // A nameless contact returns false even though its oid and an empty string have been
        // written.
        return !c.name.empty();
    }
};

// A favourite-like record of an exclusion list.
struct Favourite {
    int slot;
    LONG oid;
};
// The exclusion list holds untyped pointers, so the picker is given this callback to get an oid
// from each record; the cast is valid only for arrays of `Favourite`.
LONG FavouriteOid(const void* record) { return static_cast<const Favourite*>(record)->oid; }

// The picker's owner window. Its timer messages still arrive while `ShowModal` is blocking, which
// lets a test act on the open picker.
class CBelowWnd : public CQorSkinWnd {
public:
    std::function<void()> onTimer;
    LRESULT OnTimer(HWND, WPARAM, LPARAM) override
    {
        if (onTimer) onTimer();
        return 1;
    }
};

// The list is reached through a static accessor, so its texts can be read without a picker at
// hand, in display order.
std::vector<std::u16string> ListTexts()
{
    std::vector<std::u16string> texts;
    CQorScrollList& list = CDlgSelectContact::List();
    for (int i = 0; i < list.GetCount(); ++i) texts.push_back(list.GetItem(i)->text);
    return texts;
}

// Gives an empty string when there is no selected item or it has no text, so a step can poll it
// safely.
std::u16string SelectedText()
{
    CQorScrollList& list = CDlgSelectContact::List();
    const QorListItem* item = list.GetItem(list.GetSelection());
    return item && item->text ? item->text : u"";
}

class DlgSelectContactTest : public skinscreen::SkinScreenTest {
protected:
    void SetUp() override
    {
        QorSetSkinProgram(&DialrulesSkin);
        CDlgSelectContact::SetListImages(144, 146);
        StartDevice("qvga");
        ASSERT_EQ(S_OK, painter_.SetWindow(GetDesktopWindow(), module_));
        below_ = std::make_unique<CBelowWnd>();
        ASSERT_EQ(1, below_->SetSkin(&buffer_, &painter_, 1, 1));
        ASSERT_EQ(1, below_->Create(u"Below", nullptr, module_, u"BelowClass", 0, 0, 100, 100, 0, WS_VISIBLE));
        Pump();
    }
    // The keep flag and the list are static and would carry over into the next test, so both are
    // reset here, after the owner window is gone.
    void TearDown() override
    {
        below_.reset();
        CDlgSelectContact::SetKeepList(FALSE);
        CDlgSelectContact::ReleaseShared();
        QorScrollListReleaseShared();
        QorSetSkinProgram(nullptr);
        SkinScreenTest::TearDown();
    }
    // Runs the picker and `steps` one per timer tick once it has painted.
    INT_PTR Run(CDlgSelectContact& picker, std::vector<modalsteps::Step> steps)
    {
        // The first step holds the others back until the window exists and has no area left to
        // paint, so input isn't injected into a half-opened picker.
        steps.insert(steps.begin(), modalsteps::StepUntil([&] {
                         return picker.GetHwnd() && !GetUpdateRect(picker.GetHwnd(), nullptr, FALSE);
                     }));
        // The closing callback posts the Cancel key's release instead of calling the picker, so
        // the picker's own message loop handles it.
        modalsteps::StepRunner runner(std::move(steps), [&] { PostMessageW(picker.GetHwnd(), WM_KEYUP, VK_F2, 0); });
        // The lambda refers to the local `runner`, so it has to be cleared before this method
        // returns.
        below_->onTimer = [&] { runner.Tick(); };
        EXPECT_EQ(1, picker.SetSkin(&buffer_, &painter_, 1, 1));
        // Started before `ShowModal`, which doesn't return until the picker closes.
        SetTimer(below_->GetHwnd(), 5, 40, nullptr);
        const INT_PTR result = picker.ShowModal(below_->GetHwnd(), module_, 0);
        KillTimer(below_->GetHwnd(), 5);
        below_->onTimer = nullptr;
        EXPECT_TRUE(runner.AllRan());
        return result;
    }

    CQorSkinPainter painter_;
    CQorBitmap buffer_;
    std::unique_ptr<CBelowWnd> below_;
};

TEST_F(DlgSelectContactTest, ListsNamedContactsNotExcludedSortedAndOkChoosesTheSelected)
{
    CFakeContacts store;
    // Six contacts, four listed: 0x10003 has no name and 0x10005 is on the exclusion list.
    store.contacts = {{0x10002, u"brown, Ava"}, {0x10003, u""},           {0x10004, u"Adams, Zoe"},
                      {0x10005, u"Chen, Li"},   {0x10006, u"Baker, Tom"}, {0x10007, u"Ames, Kit"}};
    Favourite favourite{0, 0x10005};
    CQorPtrArray excluded;
    excluded.Add(&favourite);
    {
        CDlgSelectContact picker(below_->GetHwnd(), &store, &excluded, &FavouriteOid, TRUE);
        // Typing `b` selects "Baker, Tom" and `B` moves on to "brown, Ava", so neither the typed
        // case nor the name's case matters. The waits are needed because injected input is handled
        // later.
        EXPECT_EQ(1, Run(picker, {[] {
                                      EXPECT_EQ(ListTexts(),
                                                (std::vector<std::u16string>{u"Adams, Zoe", u"Ames, Kit", u"Baker, Tom",
                                                                             u"brown, Ava"}));
                                      plat::InjectChar(u'b');
                                  },
                                  modalsteps::StepUntil([] { return SelectedText() == u"Baker, Tom"; }),
                                  [] { plat::InjectChar(u'B'); },
                                  modalsteps::StepUntil([] { return SelectedText() == u"brown, Ava"; }),
                                  [] { plat::InjectKeyPress(VK_F1); }}));
        EXPECT_EQ(picker.ChosenOid(), 0x10002);
    }
    EXPECT_EQ(CDlgSelectContact::List().GetCount(), 0) << "without the keep flag the list goes with the picker";
}

TEST_F(DlgSelectContactTest, OkWithoutContactsChoosesNobodyAndCancelCloses)
{
    CFakeContacts store;
    {
        CDlgSelectContact picker(below_->GetHwnd(), &store, nullptr, nullptr, TRUE);
        // Ok returns 1 even with an empty list, so the result alone doesn't prove a choice;
        // `ChosenOid` stays -1.
        EXPECT_EQ(1, Run(picker, {[] { plat::InjectKeyPress(VK_F1); }}));
        EXPECT_EQ(picker.ChosenOid(), -1);
    }
    store.contacts = {{0x10002, u"Brown, Ava"}};
    CDlgSelectContact picker(below_->GetHwnd(), &store, nullptr, nullptr, TRUE);
    // Cancel returns 2 and leaves the oid at -1 although a contact was there to choose.
    EXPECT_EQ(2, Run(picker, {[] { plat::InjectKeyPress(VK_F2); }}));
    EXPECT_EQ(picker.ChosenOid(), -1);
}

TEST_F(DlgSelectContactTest, KeptListIsShownWithoutReadingTheStoreLessTheNewlyExcluded)
{
    CFakeContacts store;
    store.contacts = {{0x10002, u"Brown, Ava"}, {0x10004, u"Adams, Zoe"}, {0x10005, u"Chen, Li"}};
    CDlgSelectContact::SetKeepList(TRUE);
    {
        CDlgSelectContact picker(below_->GetHwnd(), &store, nullptr, nullptr, TRUE);
        // This run fills the list from the store; cancelling it doesn't discard the kept entries.
        EXPECT_EQ(2, Run(picker, {[] { plat::InjectKeyPress(VK_F2); }}));
    }
    EXPECT_EQ(CDlgSelectContact::List().GetCount(), 3);
    // Taken after the first run, so any read by the second picker would show as a difference.
    const int reads = store.reads;
    Favourite favourite{0, 0x10004};
    CQorPtrArray excluded;
    excluded.Add(&favourite);
    CDlgSelectContact picker(below_->GetHwnd(), &store, &excluded, &FavouriteOid, TRUE);
    // Adams is taken out of the kept list, and Ok without moving the selection then chooses Brown,
    // 0x10002.
    EXPECT_EQ(1, Run(picker, {[] {
                         EXPECT_EQ(ListTexts(), (std::vector<std::u16string>{u"Brown, Ava", u"Chen, Li"}));
                         plat::InjectKeyPress(VK_F1);
                     }}));
    EXPECT_EQ(store.reads, reads);
    EXPECT_EQ(picker.ChosenOid(), 0x10002);
}

// The letter jump: the first name with the initial, the next one on the same letter again, the
// last name before a missing initial, and the last contact after the last initial present.
TEST_F(DlgSelectContactTest, LetterJump)
{
    CFakeContacts store;
    // This picker is never shown, so the test fills the shared list itself, in name order.
    CDlgSelectContact picker(nullptr, &store, nullptr, nullptr, TRUE);
    CQorScrollList& list = CDlgSelectContact::List();
    for (const char16_t* name : {u"Adams", u"Baker", u"Brown", u"Burns", u"Davis", u"Evans"})
        list.AddItem(name, IDC_CONTACT_ROW, 0, 0, FALSE);
    list.Initialize(nullptr, nullptr, nullptr, QOR_LIST_WRAP | QOR_LIST_SHOWSELECTION, TRUE);
    list.SetSelection(0, TRUE);
    struct Case {
        WCHAR letter;
        const char16_t* selected;
    } cases[] = {
        {'B', u"Baker"}, {'B', u"Brown"}, {'B', u"Burns"}, {'B', u"Baker"},  // round again
        {'C', u"Burns"}, {'E', u"Evans"}, {'Z', u"Evans"}, {'A', u"Adams"},
    };
    // The cases share one list, and each starts from the selection the previous one left: the
    // fourth `B` wraps from Burns to Baker, and `C` then goes to Burns.
    for (const Case& c : cases) {
        picker.JumpToLetter(c.letter);
        EXPECT_EQ(SelectedText(), c.selected) << char(c.letter);
    }
}

}  // namespace
