/*
 * Edits one ringtone rule in memory: whom it applies to, how to ring, and which sound to play. All
 * work is done on m_rule, which starts unset for a new rule or is copied in by SetRule before the
 * dialog runs. Each row opens a chooser whose result ApplyChoice writes into m_rule, sometimes by
 * way of a category or contact picker. Nothing is saved here: Ok checks the rule, fills in a
 * missing sound and closes with 1, while Cancel closes with 2. A preview may be running at any
 * time, so the steps that change or leave the rule stop it first.
 */
#include "DlgRingtoneRule.h"

#include <strsafe.h>
#include <soundfile.h>

#include <cstring>
#include <vector>

#include "DialrulesShared.h"
#include "DlgSelectCategory.h"
#include "DlgSelectContact.h"
#include "PoomContacts.h"
#include "QorColorScheme.h"
#include "QorDraw.h"
#include "QorStrings.h"
#include "RecordFile.h"
#include "resource.h"

namespace {

const COLORREF kWhite = RGB(255, 255, 255);
const COLORREF kBlack = RGB(0, 0, 0);
const COLORREF kDimmed = RGB(0xA7, 0xA7, 0xA7);

// Indexed by the row number, and also used as titles of the choosers.
const WCHAR* const kRowLabels[3] = {u"Rule:", u"Ring type:", u"Ringtone:"};

// Values of the rule row's choices.
const UINT32 kChooseCategory = 0;
const UINT32 kChooseContact = 1;
// A value no choice has.
const UINT32 kNoChoice = 0xFFFFFFFF;

// Accepts files and the no-sound entry, provided that both display name and path are filled.
// ShowPopup terminates the two texts before it calls this.
bool IsListedSound(const SNDFILEINFO& sound)
{
    return (sound.sstType == SND_SOUNDTYPE_FILE || sound.sstType == SND_SOUNDTYPE_NONE) && sound.szDisplayName[0] &&
           sound.szPathName[0];
}

}  // namespace

CDlgRingtoneRule::CDlgRingtoneRule()
    : m_buttons{&m_play, &m_stop}, m_sounds(nullptr), m_soundCount(0), m_player(CQorStrings::Instance()),
      m_editing(false),
      m_buttonFont(QorCreateFont(GetSystemMetrics(SM_CXSMICON), FW_NORMAL, TRUE, u"Tahoma", 0, 0, FALSE)),
      m_valueFont(QorCreateFont(GetSystemMetrics(SM_CXICON) * 3 / 7, FW_NORMAL, TRUE, u"Tahoma", 0, 0, FALSE))
{
    // Zeroing the whole record leaves the name and sound empty, which ValueText shows as prompts.
    // The kind and ring type need their own unset values.
    memset(&m_rule, 0, sizeof(m_rule));
    m_rule.kind = RINGRULE_UNSET;
    m_rule.ring_type = RING_UNSET;
}

CDlgRingtoneRule::~CDlgRingtoneRule()
{
    m_player.StopPreview();
    // SndGetSoundFileList allocates the array, and the caller has to free it with LocalFree.
    if (m_sounds) LocalFree(m_sounds);
    QorDeleteObject(&m_buttonFont);
    QorDeleteObject(&m_valueFont);
}

// RING_UNSET and anything above it give the prompt, so an out-of-range value in a record never
// indexes past the names.
const WCHAR* CDlgRingtoneRule::RingTypeName(DWORD ringType)
{
    static const WCHAR* const kNames[] = {
        u"Ring", u"Increasing ring", u"Ring once", u"Vibrate", u"Vibrate and ring", u"Vibrate then ring", u"None",
    };
    return ringType < RING_UNSET ? kNames[ringType] : u"Select ring type...";
}

// The extra 16 characters are for the prefix. The longer one, Category with its colon and space,
// takes 10, so a name of full length still fits with its terminator.
void CDlgRingtoneRule::ValueText(const RingtoneRule& rule, int row, WCHAR (&text)[RINGRULE_NAME_CHARS + 16])
{
    text[0] = 0;
    CQorStrings* s = CQorStrings::Instance();
    if (!s) return;
    WCHAR name[RINGRULE_NAME_CHARS];
    // A bounded copy, as the array in the record need not end in a terminator; the sound's display
    // name below is treated the same way.
    StringCchCopyW(name, RINGRULE_NAME_CHARS, rule.name);
    switch (row) {
    case RULEROW_RULE:
        switch (rule.kind) {
        case RINGRULE_CATEGORY: s->Format(text, u"Category: %s", name); break;
        case RINGRULE_CONTACT: s->Format(text, u"Contact: %s", name); break;
        case RINGRULE_DEFAULT: s->Format(text, u"Default ring"); break;
        default: s->Format(text, u"Select rule..."); break;
        }
        break;
    case RULEROW_RING_TYPE: s->Format(text, u"%s", RingTypeName(rule.ring_type)); break;
    case RULEROW_RINGTONE: {
        WCHAR sound[MAX_PATH];
        StringCchCopyW(sound, MAX_PATH, rule.sound.szDisplayName);
        s->Format(text, u"%s", sound[0] ? sound : u"Select ringtone...");
        break;
    }
    default: break;
    }
}

// Says whether the rule can be accepted by Ok. The sound is not tested, because OnOk replaces a
// missing one; a category needs a name, a contact a valid oid, and the default rule neither.
bool CDlgRingtoneRule::IsComplete(const RingtoneRule& rule)
{
    if (rule.ring_type >= RING_UNSET) return false;
    switch (rule.kind) {
    case RINGRULE_CATEGORY: return RecordTextLength(rule.name, RINGRULE_NAME_CHARS) > 0;
    case RINGRULE_CONTACT: return IsValidContactOid(LONG(rule.oid));
    case RINGRULE_DEFAULT: return true;
    default: return false;
    }
}

// Copies the record, so the caller's rule stays as it was if the user cancels. It also switches
// the dialog to editing, which changes the title and hides the arrow of the rule row.
void CDlgRingtoneRule::SetRule(const RingtoneRule& rule)
{
    memcpy(&m_rule, &rule, sizeof(m_rule));
    m_editing = true;
}

LRESULT CDlgRingtoneRule::OnCreate(HWND, WPARAM, LPARAM)
{
    HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    // A failed or empty result sets the count to 0, which keeps the loop in ShowPopup away from a
    // null array and makes the ringtone row open nothing.
    if (FAILED(SndGetSoundFileList(SND_EVENT_RINGTONELINE1, SND_LOCATION_ALL, &m_sounds, &m_soundCount)) || !m_sounds)
        m_soundCount = 0;
    Fill();
    SetCursor(previous);
    return 1;
}

void CDlgRingtoneRule::Fill()
{
    CQorScrollList& list = DialrulesList();
    list.Initialize(m_hwnd, m_hwnd, m_module, QOR_LIST_WRAP, FALSE);
    list.SetDrawCallback(&CDlgRingtoneRule::DrawRow, this);
    list.SetDeleteCallback(&DeleteValueRowData);
    list.SetSelectionImage(GetSchemeImageId(IDG_SELECTION_BAR));
    list.DeleteAllItems();
    for (int row = RULEROW_RULE; row <= RULEROW_RINGTONE; ++row) AddValueRow(list, row, IDC_SETTINGS_ROW);
    list.SetSelection(0, TRUE);
}

void CDlgRingtoneRule::DrawRow(CQorBitmap* buffer, const RECT& rect, QorListItem* item, int selected, void* userData)
{
    auto* self = static_cast<CDlgRingtoneRule*>(userData);
    const int row = RowValue(item, -1);
    if (!self || !buffer || row < RULEROW_RULE || row > RULEROW_RINGTONE) return;
    // The rule row has no arrow while an existing rule is edited; the width 0 then leaves the
    // space to the value.
    const int arrow = row == RULEROW_RULE && self->m_editing ? 0 : DrawValueArrow(buffer, selected, rect);
    const int q = GetSystemMetrics(SM_CXSMICON) / 4;
    RECT label{rect.left + q, rect.top, rect.right - arrow, rect.bottom};
    QorDrawShadowText(buffer->m_hDC, kRowLabels[row], &label, DT_VCENTER, self->TitleFont(), kWhite, kBlack,
                      TRANSPARENT);
    WCHAR value[RINGRULE_NAME_CHARS + 16];
    ValueText(self->m_rule, row, value);
    // The value takes the room right of the label.
    SIZE size{0, 0};
    // The label is measured in the font it was drawn with, and the old font is put back
    // afterwards. Measured in another font, the value could start too early and run over the
    // label.
    HGDIOBJ old = SelectObject(buffer->m_hDC, self->TitleFont());
    GetTextExtentExPointW(buffer->m_hDC, kRowLabels[row], int(wcslen(kRowLabels[row])), 0, nullptr, nullptr, &size);
    SelectObject(buffer->m_hDC, old);
    // With a left edge of 0, q = 4 and a label 50 wide, the value may start at 58; longer text
    // ends in an ellipsis.
    RECT text{rect.left + 2 * q + size.cx, rect.top, rect.right - arrow, rect.bottom};
    QorDrawText(buffer->m_hDC, value, &text, DT_RIGHT | DT_VCENTER | DT_END_ELLIPSIS, self->m_valueFont,
                selected ? kWhite : kDimmed, TRANSPARENT);
}

// Collects the labels and values for the selected row and opens the chooser with the current value
// marked. ApplyChoice receives the result later.
void CDlgRingtoneRule::ShowPopup()
{
    StopPreview();
    CQorScrollList& list = DialrulesList();
    const int row = RowValue(list.GetItem(list.GetSelection()), -1);
    std::vector<const WCHAR*> labels;
    std::vector<UINT32> values;
    // Stays at this value if the rule's present setting is not among the choices, so none is
    // marked.
    UINT32 current = kNoChoice;
    switch (row) {
    case RULEROW_RULE:
        if (CallerFixed()) return;
        labels = {u"Categories...", u"Contacts..."};
        values = {kChooseCategory, kChooseContact};
        if (m_rule.kind == RINGRULE_CATEGORY) current = kChooseCategory;
        if (m_rule.kind == RINGRULE_CONTACT) current = kChooseContact;
        break;
    case RULEROW_RING_TYPE:
        for (DWORD type = RING_NORMAL; type < RING_UNSET; ++type) {
            labels.push_back(RingTypeName(type));
            values.push_back(type);
        }
        // An unset ring type matches no choice, because the loop stops before RING_UNSET.
        current = m_rule.ring_type;
        break;
    case RULEROW_RINGTONE:
        for (int i = 0; i < m_soundCount; ++i) {
            SNDFILEINFO& sound = m_sounds[i];
            // Both texts are terminated in place before the test, the label and the comparison
            // read them.
            TerminateRecordText(sound.szPathName);
            TerminateRecordText(sound.szDisplayName);
            if (!IsListedSound(sound)) continue;
            labels.push_back(sound.szDisplayName);
            // The value is the index in m_sounds, not the row in the chooser. If sound 1 of four
            // is not listed, the rows carry 0, 2 and 3, and the third row still leads to sound 3.
            values.push_back(UINT32(i));
            // The first sound with the same path is marked, later duplicates are not. A rule
            // without a path matches nothing, since listed sounds have one.
            if (current == kNoChoice && RecordTextCompare(sound.szPathName, m_rule.sound.szPathName, MAX_PATH) == 0)
                current = UINT32(i);
        }
        if (labels.empty()) return;
        break;
    default: return;
    }
    ShowValueChooser(kRowLabels[row], labels.data(), values.data(), int(labels.size()), current);
}

// Writes the choice into the selected row's part of m_rule. The menu's rows are cleared before a
// picker can open, and without a choice the rule stays as it was.
void CDlgRingtoneRule::ApplyChoice()
{
    StopPreview();
    UINT32 value = 0;
    const bool chosen = ChosenValue(&value);
    DialrulesResources().menu.DeleteAllItems();
    if (!chosen) return;
    CQorScrollList& list = DialrulesList();
    switch (RowValue(list.GetItem(list.GetSelection()), -1)) {
    case RULEROW_RING_TYPE:
        if (value < RING_UNSET) m_rule.ring_type = value;
        break;
    case RULEROW_RINGTONE:
        // Copies the whole sound record, so the rule does not depend on m_sounds, which is freed
        // with the dialog.
        if (value < UINT32(m_soundCount)) memcpy(&m_rule.sound, &m_sounds[value], sizeof(m_rule.sound));
        break;
    case RULEROW_RULE:
        if (CallerFixed()) break;
        if (value == kChooseCategory) ChooseCategory();
        if (value == kChooseContact) ChooseContact();
        // The pickers' rows replaced the editor's.
        Fill();
        break;
    default: break;
    }
    InvalidateRect(m_hwnd, nullptr, FALSE);
}

// Changes the rule only when the picker closes with 1 and a category name was chosen.
void CDlgRingtoneRule::ChooseCategory()
{
    CDlgSelectCategory picker;
    if (picker.RunModal(m_hwnd, m_module, 0) != 1 || !picker.Chosen()[0]) return;
    m_rule.kind = RINGRULE_CATEGORY;
    // A category is identified by its name, so the oid of an earlier contact must not remain.
    m_rule.oid = 0;
    memset(m_rule.name, 0, sizeof(m_rule.name));  // no tail of an earlier name in the record
    StringCchCopyW(m_rule.name, RINGRULE_NAME_CHARS, picker.Chosen());
}

// Writes to m_rule only after the contact has been found and its name read. Each earlier exit
// therefore keeps the previous rule whole, without a new oid beside an old name.
void CDlgRingtoneRule::ChooseContact()
{
    CPoomContacts* store = CPoomContacts::Instance();
    CDlgSelectContact picker(m_hwnd, store, nullptr, nullptr, TRUE);
    picker.SetSkin(m_backBuffer, m_painter, 1, 1);
    if (picker.ShowModal(m_hwnd, m_module, 0) != 1 || !store) return;
    // Ok in an empty picker chooses nobody.
    const LONG oid = picker.ChosenOid();
    if (!IsValidContactOid(oid)) return;
    IContact* contact = store->GetItemByOid(oid);
    if (!contact) return;
    WCHAR name[POOM_NAME_CHARS] = {};
    const int named = store->GetDisplayName(name, contact, TRUE);
    // Released before the name is tested, so that the failing path gives up its reference too.
    contact->Release();
    if (!named) return;
    m_rule.kind = RINGRULE_CONTACT;
    m_rule.oid = DWORD(oid);
    memset(m_rule.name, 0, sizeof(m_rule.name));  // no tail of an earlier name in the record
    StringCchCopyW(m_rule.name, RINGRULE_NAME_CHARS, name);
}

// Beeps and keeps the dialog open while the rule is incomplete, so a caller that sees 1 has a rule
// that passed IsComplete.
void CDlgRingtoneRule::OnOk()
{
    StopPreview();
    if (!IsComplete(m_rule)) {
        MessageBeep(MB_ICONHAND);
        return;
    }
    // One missing text is enough to replace the entire sound, so a name never stays behind without
    // its path or the reverse.
    if (!m_rule.sound.szDisplayName[0] || !m_rule.sound.szPathName[0]) {
        // No ringtone: stored as no sound, so that Dialcore and the contact ring none.
        memset(&m_rule.sound, 0, sizeof(m_rule.sound));
        StringCchCopyW(m_rule.sound.szDisplayName, MAX_PATH, RINGTONE_NONE_NAME);
        StringCchCopyW(m_rule.sound.szPathName, MAX_PATH, RINGTONE_NONE_PATH);
        m_rule.sound.sstType = SND_SOUNDTYPE_NONE;
    }
    Close(1);
}

void CDlgRingtoneRule::Play()
{
    StopPreview();
    if (!m_rule.sound.szPathName[0]) {
        MessageBeep(MB_ICONHAND);
        return;
    }
    // A ring type not yet chosen is previewed as RING_NORMAL; the rule itself keeps RING_UNSET,
    // and Ok still refuses it.
    m_player.Preview(m_rule.sound.szPathName, m_rule.ring_type == RING_UNSET ? RING_NORMAL : m_rule.ring_type, 1);
}

void CDlgRingtoneRule::StopPreview() { m_player.StopPreview(); }

LRESULT CDlgRingtoneRule::OnSize(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    CQorSkinWnd::OnSize(hwnd, wParam, lParam);
    if (!IsFullScreen(hwnd)) return 0;
    CQorScrollList& list = DialrulesList();
    const QorListItem* first = list.GetItem(0);
    // The layout is built on the height of the first row, so nothing is placed until Fill has
    // added the rows.
    if (!first) return 1;
    const int h = first->height;
    const RECT& c = m_rcContent;
    const int I = GetSystemMetrics(SM_CXICON), s = GetSystemMetrics(SM_CXSMICON);
    list.SetRect(c.left, c.top, c.right - c.left, 3 * h);
    const int y = c.top + 3 * h + 1;
    CreateStandardButton(&m_play, RECT{c.right - 4 * I - s / 8, y, c.right - 2 * I - s / 8, y + I}, u"> Play",
                         IDB_RINGTONE_PLAY);
    WCHAR stop[16] = {};
    if (CQorStrings* strings = CQorStrings::Instance()) strings->Format(stop, u"%s %s", u"\x1F", u"Stop");
    CreateStandardButton(&m_stop, RECT{c.right - 2 * I, y, c.right, y + I}, stop, IDB_RINGTONE_STOP);
    return 1;
}

int CDlgRingtoneRule::DrawContent(CQorBitmap* buffer, const RECT& client, const RECT& dirty)
{
    DrawListContent(buffer, client, dirty);
    DrawButtons(m_buttons, 2, m_buttonFont, buffer);
    return 1;
}

void CDlgRingtoneRule::DrawTitle(CQorBitmap* buffer, const RECT&, const RECT&)
{
    DrawTitleText(buffer, m_editing ? u"Edit Ringtone" : u"Add Ringtone");
}

void CDlgRingtoneRule::DrawSoftKeyBar(CQorBitmap* buffer, const RECT&, const RECT& dirty)
{
    DrawOkCancel(buffer, dirty, TRUE);
}

LRESULT CDlgRingtoneRule::OnLButtonDown(HWND hwnd, const Position* pos)
{
    // The buttons see the pen only if the base class returns 0; OnLButtonUp follows the same rule.
    if (CDlgSettingsBase::OnLButtonDown(hwnd, pos) == 0) PenToButtons(m_buttons, 2, pos, true);
    return QorUnhandledDefault();
}

LRESULT CDlgRingtoneRule::OnLButtonUp(HWND hwnd, const Position* pos)
{
    if (CDlgSettingsBase::OnLButtonUp(hwnd, pos) == 0) PenToButtons(m_buttons, 2, pos, false);
    return QorUnhandledDefault();
}

// A button's id arrives here as the message number, the same id that OnSize gave it.
LRESULT CDlgRingtoneRule::OnUserMessage(HWND, UINT msg, WPARAM, LPARAM)
{
    switch (msg) {
    case IDB_RINGTONE_PLAY: Play(); return 1;
    case IDB_RINGTONE_STOP: StopPreview(); return 1;
    default: return QorUnhandledDefault();
    }
}

LRESULT CDlgRingtoneRule::OnCommand(HWND, WPARAM wParam, LPARAM)
{
    switch (LOWORD(wParam)) {
    case 1: return EnterCommand();
    // Both commands are taken without any action; closing is left to the soft key handlers.
    case IDM_CANCEL:
    case IDM_OK: return 1;
    case IDC_SETTINGS_ROW: ShowPopup(); return 1;
    case IDC_SETTINGS_CHOICE: ApplyChoice(); return 1;
    default: return QorUnhandledDefault();
    }
}

void CDlgRingtoneRule::OnLeftSoftKey() { OnOk(); }

// Closes with 2, by which the caller can tell that the edited copy is to be dropped.
void CDlgRingtoneRule::OnRightSoftKey()
{
    StopPreview();
    Close(2);
}
