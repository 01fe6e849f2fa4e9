/*
 * Shows the calling rules as rows of the shared list and lets the user add or remove one. m_rules
 * holds the records, and each row stores the index of its rule there, so a row's position and its
 * rule's index are separate numbers. The two buttons and the menu commands lead to the same two
 * actions. Adding ends in a full reload through Fill, while a saved removal edits the rows in
 * place. A failed load leaves the list empty and sets m_listUnreadable, which makes the next add
 * try the load again.
 */
#include "DlgCallingRules.h"

#include <strsafe.h>

#include "DialrulesShared.h"
#include "DlgSelectCallingRule.h"
#include "DlgTimeSlot.h"
#include "QorColorScheme.h"
#include "QorDraw.h"
#include "QorStrings.h"
#include "resource.h"

CDlgCallingRules::CDlgCallingRules()
    : m_rules(CQorStrings::Instance()),
      m_buttonFont(QorCreateFont(GetSystemMetrics(SM_CXSMICON) * 14 / 16, FW_BOLD, TRUE, u"Tahoma", 0, 0, FALSE))
{
}

CDlgCallingRules::~CDlgCallingRules() { QorDeleteObject(&m_buttonFont); }

// Clears text first, so a kind that is not shown leaves an empty string along with the false
// result. Fill relies on that result to skip the rule.
bool CDlgCallingRules::RuleText(const CallOption& rule, WCHAR (&text)[CALLRULE_ROW_CHARS])
{
    text[0] = 0;
    CQorStrings* s = CQorStrings::Instance();
    if (!s) return false;
    // The record's text may come from a damaged file: never read past its array.
    WCHAR name[CALLOPTION_TEXT_CHARS];
    // The copy stops at CALLOPTION_TEXT_CHARS - 1 characters and adds a terminator, so the formats
    // below can take name as an ordinary string even if the record's array is full.
    StringCchCopyW(name, CALLOPTION_TEXT_CHARS, rule.text);
    switch (rule.kind) {
    case CO_RingerOffTime: {
        WCHAR from[HOUR_TEXT_CHARS], to[HOUR_TEXT_CHARS];
        CDlgTimeSlot::FormatHour(from, int(CallOptionHour(rule.from_hour)));
        CDlgTimeSlot::FormatHour(to, int(CallOptionHour(rule.to_hour)));
        s->Format(text, u"Ringer off: %s - %s", from, to);
        return true;
    }
    case CO_PhoneOffBusy: s->Format(text, u"Ignore during busy appointments"); return true;
    case CO_AllowContactNever:
    case CO_AllowCategoryNever: s->Format(text, u"Never: %s", name); return true;
    case CO_AllowContactAlways:
    case CO_AllowCategoryAlways: s->Format(text, u"Always: %s", name); return true;
    default: return false;
    }
}

LRESULT CDlgCallingRules::OnCreate(HWND, WPARAM, LPARAM)
{
    Fill(0);
    return 1;
}

// Sets the shared list up from the beginning each time, because other screens put their own rows
// and settings into it.
void CDlgCallingRules::Fill(int index)
{
    CQorScrollList& list = DialrulesList();
    list.Initialize(m_hwnd, m_hwnd, m_module, QOR_LIST_WRAP, FALSE);
    list.SetSelectionImage(GetSchemeImageId(IDG_SELECTION_BAR));
    list.DeleteAllItems();
    // A file that cannot be read shows no rows: the rules in it are not known.
    m_listUnreadable = m_rules.Load() == RECFILE_READ_FAILED;
    // Leaves before any row or selection is set. RemoveRule then finds an empty list and does
    // nothing.
    if (m_listUnreadable) return;
    WCHAR text[CALLRULE_ROW_CHARS];
    CallOption scratch;
    for (int i = 0; i < m_rules.GetCount(); ++i) {
        // The row carries the rule's index in the list, which is the file order.
        if (RuleText(m_rules.PeekAt(i, scratch), text)) list.AddItem(text, IDC_SETTINGS_ROW, 0, UINT32(i), FALSE);
    }
    list.SetSelection(index, TRUE);
}

LRESULT CDlgCallingRules::OnSize(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    CQorSkinWnd::OnSize(hwnd, wParam, lParam);
    if (!IsFullScreen(hwnd)) return 0;
    const RECT& c = m_rcContent;
    const int s = GetSystemMetrics(SM_CXSMICON), cy = GetSystemMetrics(SM_CYICON);
    // The buttons share the strip of height cy under the list, with a gap of s / 8 between them.
    // With a content width of 240 from 0 and s = 16, Add spans 0 to 119 and Remove 121 to 240.
    const RECT add{c.left, c.bottom - cy, c.left + (c.right - c.left) / 2 - s / 16, c.bottom - s / 8};
    const RECT remove{add.right + s / 8, add.top, c.right, add.bottom};
    CreateStandardButton(&m_add, add, u"Add", IDB_CALLRULES_ADD);
    CreateStandardButton(&m_remove, remove, u"Remove", IDB_CALLRULES_REMOVE);
    DialrulesList().SetRect(c.left, c.top, c.right - c.left, c.bottom - c.top - cy);
    return 1;
}

void CDlgCallingRules::DrawTitle(CQorBitmap* buffer, const RECT&, const RECT&)
{
    DrawTitleText(buffer, u"Calling Rules");
}

void CDlgCallingRules::DrawSoftKeyBar(CQorBitmap* buffer, const RECT&, const RECT& dirty)
{
    DrawBackSoftKey(buffer, dirty);
}

int CDlgCallingRules::DrawContent(CQorBitmap* buffer, const RECT& client, const RECT& dirty)
{
    DrawListOrEmpty(buffer, client, dirty, u"No entries found");
    CQorImageButton* const buttons[] = {&m_add, &m_remove};
    DrawButtons(buttons, 2, m_buttonFont, buffer);
    return 1;
}

LRESULT CDlgCallingRules::OnLButtonDown(HWND hwnd, const Position* pos)
{
    CQorImageButton* const buttons[] = {&m_add, &m_remove};
    // The buttons get the pen only when the base class returns 0 for it.
    if (CDlgSettingsBase::OnLButtonDown(hwnd, pos) == 0) PenToButtons(buttons, 2, pos, true);
    return QorUnhandledDefault();
}

LRESULT CDlgCallingRules::OnLButtonUp(HWND hwnd, const Position* pos)
{
    CQorImageButton* const buttons[] = {&m_add, &m_remove};
    if (CDlgSettingsBase::OnLButtonUp(hwnd, pos) == 0) PenToButtons(buttons, 2, pos, false);
    return QorUnhandledDefault();
}

LRESULT CDlgCallingRules::OnUserMessage(HWND, UINT msg, WPARAM, LPARAM)
{
    if (msg == IDB_CALLRULES_ADD) AddRule();
    if (msg == IDB_CALLRULES_REMOVE) RemoveRule();
    return QorUnhandledDefault();
}

LRESULT CDlgCallingRules::OnCommand(HWND, WPARAM wParam, LPARAM)
{
    switch (LOWORD(wParam)) {
    case IDM_BACK: Close(1); return 1;
    case IDM_MENU: return 1;
    case IDM_ADD: AddRule(); return 1;
    case IDM_REMOVE: RemoveRule(); return 1;
    default: return QorUnhandledDefault();
    }
}

// Runs the chooser and adds its record when it closes with 1; any other result leaves the rules
// alone.
void CDlgCallingRules::AddRule()
{
    if (m_listUnreadable) Fill(0);  // it may be readable again
    if (RefuseWhileUnreadable()) return;
    int index = DialrulesList().GetSelection();
    CDlgSelectCallingRule chooser;
    if (chooser.RunModal(m_hwnd, m_module, 0) == 1) {
        m_rules.Add(&chooser.Record());
        index = m_rules.GetCount() - 1;
    }
    // Needed after a cancel too, since the chooser may have used the shared list for its own rows.
    Fill(index);
    InvalidateRect(m_hwnd, nullptr, FALSE);
}

void CDlgCallingRules::RemoveRule()
{
    CQorScrollList& list = DialrulesList();
    const int index = list.GetSelection();
    const QorListItem* item = list.GetItem(index);
    if (list.GetCount() == 0 || !item) return;
    // The rule is found by the stored index, not the row position. If rule 1 of rules 0, 1 and 2
    // has a kind that is not shown, row 1 carries 2, and rule 2 is removed.
    const int removed = int(item->userValue);
    CallOption* rule = m_rules.GetAt(removed);
    if (!rule) return;
    if (m_rules.Remove(rule) != REC_SAVED) {
        // Not saved: show the file as it stands.
        Fill(index);
        InvalidateRect(m_hwnd, nullptr, FALSE);
        return;
    }
    // The rows are not rebuilt here, so the indexes stored in those behind the removed rule must
    // be corrected to match m_rules.
    list.DeleteItem(index);
    RenumberRowsAfterRemoval(list, UINT32(removed));
    // The row that moves up takes the selection. Removing row 2 of three leaves a count of 2, so
    // row 1 is selected; removing the only row passes -1.
    list.SetSelection(index < list.GetCount() ? index : list.GetCount() - 1, TRUE);
    list.EnsureSelectionVisible(TRUE);
    InvalidateRect(m_hwnd, nullptr, FALSE);
}

void CDlgCallingRules::OnLeftSoftKey() { Close(1); }
