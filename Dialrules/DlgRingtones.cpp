/*
 * Shows the stored ringtone rules as a sorted list and carries out adding, editing and removing
 * them. Buttons arrive through OnUserMessage and menu commands through OnCommand, and both end in
 * AddRule, EditRule or RemoveRule. Those change m_rules and then call Fill, which loads the file
 * again and rebuilds the rows. A row holds its rule's index in m_rules, so rows and rule pointers
 * must not be used across a reload. Contact rules are also matched with the contact store: Fill
 * reads ringtones from it and EditRule writes them to it.
 */
#include "DlgRingtones.h"

#include <strsafe.h>
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "DialrulesShared.h"
#include "DlgRingtoneRule.h"
#include "GeneralOptions.h"
#include "PoomContacts.h"
#include "QorColorScheme.h"
#include "QorDraw.h"
#include "QorMessageBox.h"
#include "QorStrings.h"
#include "RecordFile.h"
#include "resource.h"

namespace {

const COLORREF kWhite = RGB(255, 255, 255);
const COLORREF kBlack = RGB(0, 0, 0);
const COLORREF kDimmed = RGB(0xA7, 0xA7, 0xA7);

// Group of a rule in the list's order.
int RuleGroup(const RingtoneRule& rule)
{
    // Kinds other than default and category, including unknown values from a file, sort with the
    // contact rules.
    switch (rule.kind) {
    case RINGRULE_DEFAULT: return 0;
    case RINGRULE_CATEGORY: return 1;
    default: return 2;
    }
}

}  // namespace

// The order of m_buttons matches kLabels in OnSize and the consecutive ids from IDB_RINGTONES_ADD
// (1224) to IDB_RINGTONES_REMOVE (1226). Font sizes follow the icon metrics: a 16 pixel small icon
// gives 16 * 14 / 16 = 14, a 32 pixel icon gives 32 * 3 / 7 = 13.
CDlgRingtones::CDlgRingtones()
    : m_buttons{&m_add, &m_edit, &m_remove},
      m_buttonFont(QorCreateFont(GetSystemMetrics(SM_CXSMICON) * 14 / 16, FW_BOLD, TRUE, u"Tahoma", 0, 0, FALSE)),
      m_detailFont(QorCreateFont(GetSystemMetrics(SM_CXICON) * 3 / 7, FW_NORMAL, TRUE, u"Tahoma", 0, 0, FALSE))
{
}

CDlgRingtones::~CDlgRingtones()
{
    QorDeleteObject(&m_buttonFont);
    QorDeleteObject(&m_detailFont);
}

int CDlgRingtones::CompareRingtoneRules(const RingtoneRule& a, const RingtoneRule& b)
{
    const int ga = RuleGroup(a), gb = RuleGroup(b);
    // Names count only inside one group: a contact "Anna" still follows a category "Work", because
    // 2 - 1 is positive.
    if (ga != gb) return ga - gb;
    return RecordTextCompare(a.name, b.name, RINGRULE_NAME_CHARS);
}

RingtoneRule* CDlgRingtones::RowRule(const QorListItem* item) const
{
    // -1 stands for a row without a value, so it can never be mistaken for index 0.
    const int index = RowValue(item, -1);
    return index < 0 ? nullptr : m_rules.GetAt(index);
}

RingtoneRule* CDlgRingtones::SelectedRule() const
{
    CQorScrollList& list = DialrulesList();
    // The pointer leads into m_rules and is good only until the next Fill or removal.
    return list.GetCount() > 0 ? RowRule(list.GetItem(list.GetSelection())) : nullptr;
}

LRESULT CDlgRingtones::OnCreate(HWND, WPARAM, LPARAM)
{
    Fill();
    return 1;
}

void CDlgRingtones::Fill()
{
    CQorScrollList& list = DialrulesList();
    list.Initialize(m_hwnd, m_hwnd, m_module, QOR_LIST_WRAP, FALSE);
    list.SetDrawCallback(&CDlgRingtones::DrawRow, this);
    list.SetDeleteCallback(&DeleteValueRowData);
    list.SetSelectionImage(GetSchemeImageId(IDG_SELECTION_BAR));
    list.DeleteAllItems();
    // A file that cannot be read shows no rows: the rules in it are not known.
    m_listUnreadable = m_rules.Load() == RECFILE_READ_FAILED;
    // With no rows SelectedRule gives null, so Edit and Remove change nothing, while AddRule tests
    // m_listUnreadable itself.
    if (m_listUnreadable) return;

    // A contact's ringtone changed elsewhere (in the contacts program) becomes its rule's.
    bool changed = false;
    CPoomContacts* store = CPoomContacts::Instance();
    // Without a contact store the loop ends at once and the rules stay as the file has them.
    for (int i = 0; store && i < m_rules.GetCount(); ++i) {
        RingtoneRule* rule = m_rules.GetAt(i);
        if (!rule || rule->kind != RINGRULE_CONTACT || !IsValidContactOid(LONG(rule->oid))) continue;
        IContact* contact = store->GetItemByOid(LONG(rule->oid));
        if (!contact) continue;
        SNDFILEINFO sound;
        memset(&sound, 0, sizeof(sound));
        if (store->GetRingtone(contact, &sound)) {
            // Both texts are terminated before they are compared or copied into a rule that will
            // be saved.
            TerminateRecordText(sound.szDisplayName);
            TerminateRecordText(sound.szPathName);
            // The display name alone decides whether the rule is out of date; if it differs, the
            // whole SNDFILEINFO is taken over, path included.
            if (RecordTextCompare(sound.szDisplayName, rule->sound.szDisplayName, MAX_PATH) != 0) {
                memcpy(&rule->sound, &sound, sizeof(sound));
                changed = true;
            }
        }
        // Reached whether or not GetRingtone succeeded, so each contact fetched in the loop is
        // released.
        contact->Release();
    }
    // Saved once after the loop, and only if some rule changed, so that merely opening the list
    // does not rewrite the file.
    if (changed) m_rules.Save(1);

    // Rows in the list's order; each carries its rule's index in the file.
    std::vector<int> order;
    // Empty entries are left out here, which is what lets the sort below dereference GetAt without
    // a check.
    for (int i = 0; i < m_rules.GetCount(); ++i)
        if (m_rules.GetAt(i)) order.push_back(i);
    // Only the indices are sorted, m_rules keeps its order. With contact "Bob" at 0, the default
    // rule at 1 and category "Work" at 2, the rows carry 1, 2, 0. Equal rules keep their file
    // order.
    std::stable_sort(order.begin(), order.end(),
                     [this](int a, int b) { return CompareRingtoneRules(*m_rules.GetAt(a), *m_rules.GetAt(b)) < 0; });
    for (int index : order) AddValueRow(list, index, IDC_SETTINGS_ROW);
    // Rows grow by half, 40 to 60 for instance, because DrawRow puts two lines of text in each.
    if (const QorListItem* first = list.GetItem(0))
        list.SetItemHeights(first->height * 3 / 2, first->selectedHeight * 3 / 2);
    list.SetSelection(0, TRUE);
}

// The upper half of the row shows the name; the lower half shows the ring type at the left and the
// ringtone at the right.
void CDlgRingtones::DrawRow(CQorBitmap* buffer, const RECT& rect, QorListItem* item, int selected, void* userData)
{
    auto* self = static_cast<CDlgRingtones*>(userData);
    const RingtoneRule* rule = self ? self->RowRule(item) : nullptr;
    if (!rule || !buffer) return;
    const int q = GetSystemMetrics(SM_CXSMICON) / 4;
    const int middle = (rect.top + rect.bottom) / 2;
    const COLORREF detail = selected ? kWhite : kDimmed;

    // The record may come from a damaged file: never read past its arrays.
    WCHAR name[RINGRULE_NAME_CHARS], sound[MAX_PATH];
    StringCchCopyW(name, RINGRULE_NAME_CHARS, rule->name);
    StringCchCopyW(sound, MAX_PATH, rule->sound.szDisplayName);
    RECT top{rect.left + q, rect.top, rect.right - q, middle};
    QorDrawShadowText(buffer->m_hDC, name, &top, DT_VCENTER | DT_END_ELLIPSIS, self->TitleFont(), kWhite, kBlack,
                      TRANSPARENT);

    const WCHAR* type = CDlgRingtoneRule::RingTypeName(rule->ring_type);
    RECT bottom{rect.left + q, middle, rect.right - q, rect.bottom};
    QorDrawText(buffer->m_hDC, type, &bottom, DT_VCENTER, self->m_detailFont, detail, TRANSPARENT);
    // The ring type is measured so that the ringtone starts after it. With q = 4, a row starting
    // at 0 and a type 60 pixels wide, the left edge moves from 4 to 68, and a long ringtone name
    // is cut with an ellipsis instead of covering the type.
    SIZE size{0, 0};
    HGDIOBJ old = SelectObject(buffer->m_hDC, self->m_detailFont);
    GetTextExtentExPointW(buffer->m_hDC, type, int(wcslen(type)), 0, nullptr, nullptr, &size);
    SelectObject(buffer->m_hDC, old);
    bottom.left += size.cx + q;
    QorDrawText(buffer->m_hDC, sound, &bottom, DT_RIGHT | DT_VCENTER | DT_END_ELLIPSIS, self->m_detailFont, detail,
                TRANSPARENT);
}

// The answer does not stop the caller: after No, the add, edit or remove still goes on, and the
// question returns with the next action.
void CDlgRingtones::EnsureRingtoneHandling()
{
    const DWORD options = ReadGeneralOptions();
    if (options & GO_RINGTONE_HANDLING) return;
    MessageBeep(MB_ICONHAND);
    CQorMessageBox box;
    box.SetSkin(m_backBuffer, m_painter, 1, 1);
    // Only the handling bit is added: the other options stay as Dialcore sees them. Dialcore
    // takes the ring sound over when it is told of the new value.
    if (box.Show(RINGTONES_OFFER_TEXT, RINGTONES_OFFER_TITLE, m_hwnd, m_module, 1) == IDYES)
        WriteGeneralOptions(options | GO_RINGTONE_HANDLING);
    InvalidateRect(m_hwnd, nullptr, FALSE);
}

void CDlgRingtones::AddRule()
{
    if (m_listUnreadable) Fill();  // it may be readable again
    if (RefuseWhileUnreadable()) return;
    EnsureRingtoneHandling();
    CDlgRingtoneRule editor;
    if (editor.RunModal(m_hwnd, m_module, 0) == 1) {
        RingtoneRule* rule = new (std::nothrow) RingtoneRule;
        if (rule) {
            // The rule is copied to the heap because the editor, which owns the original, is gone
            // when this function returns.
            memcpy(rule, &editor.Rule(), sizeof(*rule));
            const int result = m_rules.Add(rule, 1);
            // Only a refused rule still belongs to this function. With any other result m_rules
            // holds the pointer, and deleting it here would leave a dangling entry.
            if (result == REC_REFUSED) delete rule;
            if (result == REC_KEPT_UNSAVED) MessageBeep(MB_ICONHAND);
        }
    }
    Fill();
    InvalidateRect(m_hwnd, nullptr, FALSE);
}

void CDlgRingtones::EditRule()
{
    EnsureRingtoneHandling();
    RingtoneRule* rule = SelectedRule();
    if (!rule) return;
    CDlgRingtoneRule editor;
    // The editor works on its own copy, so cancelling leaves the rule in m_rules untouched.
    editor.SetRule(*rule);
    if (editor.RunModal(m_hwnd, m_module, 0) == 1) {
        memcpy(rule, &editor.Rule(), sizeof(*rule));
        if (!m_rules.Save(1)) MessageBeep(MB_ICONHAND);
        CPoomContacts* store = CPoomContacts::Instance();
        // The contact must get the new ringtone too. Otherwise the Fill below would find the old
        // one in the store, see a different display name and overwrite the edit.
        if (rule->kind == RINGRULE_CONTACT && IsValidContactOid(LONG(rule->oid)) && store) {
            if (IContact* contact = store->GetItemByOid(LONG(rule->oid))) {
                store->SetRingtone(contact, &rule->sound);
                contact->Release();
            }
        }
    }
    Fill();
    InvalidateRect(m_hwnd, nullptr, FALSE);
}

// Unlike EditRule, this makes no SetRingtone call for the contact of a removed rule.
void CDlgRingtones::RemoveRule()
{
    EnsureRingtoneHandling();
    RingtoneRule* rule = SelectedRule();
    if (!rule) return;
    if (m_rules.Remove(rule) == REC_KEPT_UNSAVED) MessageBeep(MB_ICONHAND);
    // A removed default rule is made again by the load.
    Fill();
    InvalidateRect(m_hwnd, nullptr, FALSE);
}

LRESULT CDlgRingtones::OnSize(HWND hwnd, WPARAM, LPARAM)
{
    static const WCHAR* const kLabels[3] = {u"Add", u"Edit", u"Remove"};
    return LayoutButtonRow(hwnd, m_buttons, kLabels, IDB_RINGTONES_ADD) ? 1 : 0;
}

void CDlgRingtones::DrawTitle(CQorBitmap* buffer, const RECT&, const RECT&) { DrawTitleText(buffer, u"Ringtones"); }

void CDlgRingtones::DrawSoftKeyBar(CQorBitmap* buffer, const RECT&, const RECT& dirty)
{
    DrawBackSoftKey(buffer, dirty);
}

int CDlgRingtones::DrawContent(CQorBitmap* buffer, const RECT& client, const RECT& dirty)
{
    DrawListOrEmpty(buffer, client, dirty, u"No entries found");
    DrawButtons(m_buttons, 3, m_buttonFont, buffer);
    return 1;
}

LRESULT CDlgRingtones::OnLButtonDown(HWND hwnd, const Position* pos)
{
    // The base class sees the pen first; the buttons get it only when the base returns 0.
    if (CDlgSettingsBase::OnLButtonDown(hwnd, pos) == 0) PenToButtons(m_buttons, 3, pos, true);
    return QorUnhandledDefault();
}

LRESULT CDlgRingtones::OnLButtonUp(HWND hwnd, const Position* pos)
{
    if (CDlgSettingsBase::OnLButtonUp(hwnd, pos) == 0) PenToButtons(m_buttons, 3, pos, false);
    return QorUnhandledDefault();
}

LRESULT CDlgRingtones::OnUserMessage(HWND, UINT msg, WPARAM, LPARAM)
{
    switch (msg) {
    case IDB_RINGTONES_ADD: AddRule(); break;
    case IDB_RINGTONES_EDIT: EditRule(); break;
    case IDB_RINGTONES_REMOVE: RemoveRule(); break;
    default: break;
    }
    return QorUnhandledDefault();
}

LRESULT CDlgRingtones::OnCommand(HWND, WPARAM wParam, LPARAM)
{
    switch (LOWORD(wParam)) {
    case IDM_ADD: AddRule(); return 1;
    case 1:
    // Both commands are reported as handled without any action; the left soft key is what calls
    // Close here.
    case IDM_BACK: return 1;
    case IDM_REMOVE: RemoveRule(); return 1;
    case IDM_EDIT: EditRule(); return 1;
    default: return QorUnhandledDefault();
    }
}

void CDlgRingtones::OnLeftSoftKey() { Close(1); }
