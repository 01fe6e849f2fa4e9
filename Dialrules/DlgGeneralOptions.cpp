/*
 * Edits four option bits and the ringer profile from a list of five rows. Selecting a row opens a
 * chooser, and the choice made there comes back as a command that updates m_options or m_profile
 * and is stored at once. Rows carry only their row number: DrawRow reads the current values from
 * the dialog each time, so a repaint is enough to show a change. Fill must run before the values
 * mean anything, because the constructor only sets a default.
 */
#include "DlgGeneralOptions.h"

#include "DialrulesShared.h"
#include "GeneralOptions.h"
#include "QorColorScheme.h"
#include "QorDraw.h"
#include "QorStrings.h"
#include "RingtonePlayer.h"
#include "resource.h"

namespace {

const COLORREF kWhite = RGB(255, 255, 255);
const COLORREF kBlack = RGB(0, 0, 0);
// Value text of unselected rows; the selected row uses kWhite.
const COLORREF kDimmed = RGB(0xA7, 0xA7, 0xA7);

// Indexed by GeneralOptionsRow, so the order must follow that enum. The same texts serve as titles
// of the choosers.
const WCHAR* const kLabels[GENROW_COUNT] = {
    u"Show incoming call screen:", u"Show cheek guard:", u"Show post call screen:",
    u"Enable ringtone handling:",  u"Phone profile:",
};

// The profiles offered, in order; the one- and two-hour silences are shown but not offered.
const UINT32 kProfileChoices[] = {PROFILE_LOUD,    PROFILE_NORMAL, PROFILE_AIRPLANE,
                                  PROFILE_VIBRATE, PROFILE_SILENT, PROFILE_SILENT_3H};

// Pop-up list of the choosers: wrap-around keys and the selection shown, no scroll arrows.
const UINT kChooserStyle = QOR_LIST_WRAP | QOR_LIST_SHOWSELECTION;

}  // namespace

CDlgGeneralOptions::CDlgGeneralOptions()
    : m_options(GO_DEFAULT),
      m_valueFont(QorCreateFont(GetSystemMetrics(SM_CXICON) * 3 / 7, FW_NORMAL, TRUE, u"Tahoma", 0, 0, FALSE))
{
}

CDlgGeneralOptions::~CDlgGeneralOptions() { QorDeleteObject(&m_valueFont); }

// The state is the index into kNames, so the names must keep the order of the PROFILE_ values,
// which differs from the order offered in kProfileChoices. DWORD is unsigned, so the upper bound
// is the only test needed.
const WCHAR* CDlgGeneralOptions::ProfileName(DWORD state)
{
    static const WCHAR* const kNames[] = {
        u"Normal", u"Loud", u"Airplane", u"Vibrate", u"Silent", u"Silent 1 hour", u"Silent 2 hours", u"Silent 3 hours",
    };
    return state <= PROFILE_SILENT_3H ? kNames[state] : nullptr;
}

// A result of 0 also tells ApplyChoice that the row has no bit to change.
DWORD CDlgGeneralOptions::RowBit(int row)
{
    switch (row) {
    case GENROW_INCOMING: return GO_SHOW_INCOMING_SCREEN;
    case GENROW_CHEEK_GUARD: return GO_SHOW_CHEEK_GUARD;
    case GENROW_POSTCALL: return GO_SHOW_POSTCALL_SCREEN;
    case GENROW_RINGTONES: return GO_RINGTONE_HANDLING;
    default: return 0;
    }
}

// Leaves text empty if the state is not a timed silence or the time cannot be formatted, which
// DrawRow takes as nothing to draw. The range test needs the three timed states to have
// consecutive values.
void CDlgGeneralOptions::EndTimeText(DWORD state, const SYSTEMTIME& end, WCHAR (&text)[GENOPTIONS_END_TIME_CHARS])
{
    text[0] = 0;
    if (state < PROFILE_SILENT_1H || state > PROFILE_SILENT_3H) return;
    WCHAR time[64] = {};
    if (GetTimeFormatW(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &end, nullptr, time, 64) <= 0) return;
    if (CQorStrings* s = CQorStrings::Instance()) s->Format(text, u"End time: %s", time);
}

LRESULT CDlgGeneralOptions::OnCreate(HWND, WPARAM, LPARAM)
{
    Fill();
    return 1;
}

void CDlgGeneralOptions::Fill()
{
    CQorScrollList& list = DialrulesList();
    list.Initialize(m_hwnd, m_hwnd, m_module, QOR_LIST_WRAP, FALSE);
    list.SetDrawCallback(&CDlgGeneralOptions::DrawRow, this);
    list.SetDeleteCallback(&DeleteValueRowData);
    list.SetSelectionImage(GetSchemeImageId(IDG_SELECTION_BAR));
    list.DeleteAllItems();
    // A missing value means what it means to Dialcore.
    m_options = ReadGeneralOptions();
    m_profile.CheckExpiry(0);
    for (int row = 0; row < GENROW_COUNT; ++row) AddValueRow(list, row, IDC_SETTINGS_ROW);
    // The profile row is half as high again, to make room for the end time under the profile name:
    // a height of 40 becomes 60.
    if (QorListItem* last = list.GetItem(GENROW_PROFILE)) {
        last->height = last->height * 3 / 2;
        last->selectedHeight = last->selectedHeight * 3 / 2;
    }
    list.SetSelection(0, TRUE);
}

// Static because the list takes a plain function pointer; Fill passes the dialog as userData.
void CDlgGeneralOptions::DrawRow(CQorBitmap* buffer, const RECT& rect, QorListItem* item, int selected, void* userData)
{
    auto* self = static_cast<CDlgGeneralOptions*>(userData);
    const int row = RowValue(item, -1);
    if (!self || !buffer || row < 0 || row >= GENROW_COUNT) return;
    RECT area = rect;
    // The upper half holds the label and profile, the lower half the end time. A row from 100 to
    // 160 is split at 130.
    if (row == GENROW_PROFILE) area.bottom = (rect.top + rect.bottom) / 2;
    const int arrow = DrawValueArrow(buffer, selected, area);
    const int q = GetSystemMetrics(SM_CXSMICON) / 4;
    RECT label{area.left + q, area.top, area.right - arrow, area.bottom};
    QorDrawShadowText(buffer->m_hDC, kLabels[row], &label, DT_VCENTER, self->TitleFont(), kWhite, kBlack, TRANSPARENT);
    const COLORREF colour = selected ? kWhite : kDimmed;
    const WCHAR* value = u"";
    DWORD state = PROFILE_NORMAL;
    if (row == GENROW_PROFILE) {
        // The state is kept for EndTimeText below, so that the name and the end time drawn belong
        // to the same state.
        state = self->m_profile.CheckExpiry(0);
        value = ProfileName(state) ? ProfileName(state) : u"";
    } else {
        value = (self->m_options & RowBit(row)) ? u"Yes" : u"No";
    }
    RECT text{area.left + q, area.top, area.right - arrow, area.bottom};
    QorDrawText(buffer->m_hDC, value, &text, DT_RIGHT | DT_VCENTER, self->m_valueFont, colour, TRANSPARENT);
    if (row != GENROW_PROFILE) return;
    WCHAR end[GENOPTIONS_END_TIME_CHARS];
    EndTimeText(state, self->m_profile.GetEndOfSilence(), end);
    if (!end[0]) return;
    RECT lower{rect.left + q, area.bottom, rect.right - arrow, rect.bottom};
    QorDrawText(buffer->m_hDC, end, &lower, DT_RIGHT | DT_VCENTER, self->m_valueFont, colour, TRANSPARENT);
}

// Opens the chooser for the selected row with its current value marked. Nothing changes here; the
// result arrives later through OnCommand as IDC_SETTINGS_CHOICE.
void CDlgGeneralOptions::ShowPopup()
{
    CQorScrollList& list = DialrulesList();
    const int row = RowValue(list.GetItem(list.GetSelection()), -1);
    if (row < 0 || row >= GENROW_COUNT) return;
    if (row == GENROW_PROFILE) {
        const WCHAR* labels[6];
        for (int i = 0; i < 6; ++i) labels[i] = ProfileName(kProfileChoices[i]);
        ShowValueChooser(kLabels[row], labels, kProfileChoices, 6, m_profile.CheckExpiry(0), kChooserStyle);
        return;
    }
    static const WCHAR* const kYesNo[2] = {u"Yes", u"No"};
    static const UINT32 kValues[2] = {1, 0};
    // The masked bit is reduced to 1 or 0 to match kValues. A set bit with the value 4, for
    // example, would match neither choice.
    ShowValueChooser(kLabels[row], kYesNo, kValues, 2, (m_options & RowBit(row)) ? 1 : 0, kChooserStyle);
}

// The choice is fetched before the menu's rows are deleted, and the rows are deleted even if
// nothing was chosen. The row it applies to is the one still selected in the list underneath.
void CDlgGeneralOptions::ApplyChoice()
{
    UINT32 value = 0;
    const bool chosen = ChosenValue(&value);
    DialrulesResources().menu.DeleteAllItems();
    if (!chosen) return;
    CQorScrollList& list = DialrulesList();
    const int row = RowValue(list.GetItem(list.GetSelection()), -1);
    const DWORD previous = m_options;
    if (row == GENROW_PROFILE) {
        if (value <= PROFILE_SILENT_3H) m_profile.Apply(value);
    } else if (const DWORD bit = RowBit(row)) {
        // Changes one bit and keeps the others: with options 0101 and bit 0010, Yes gives 0111 and
        // No leaves 0101.
        m_options = value ? (m_options | bit) : (m_options & ~bit);
    }
    Save(previous);
    InvalidateRect(m_hwnd, nullptr, FALSE);
}

// Must be given the options as they were before the change, as m_options already holds the new
// ones. A profile choice leaves both equal, so it never reaches the ring sound code.
void CDlgGeneralOptions::Save(DWORD previous)
{
    WriteGeneralOptions(m_options);
    // Taking the ring sound over (or handing it back) on every choice would undo the ring sound
    // a profile has just set, or one the user chose in the platform's settings since.
    if (((previous ^ m_options) & GO_RINGTONE_HANDLING) == 0) return;
    CRingtonePlayer player;
    if (m_options & GO_RINGTONE_HANDLING) {
        player.TakeOverRingTone0();
        player.CreateCategory();
    } else {
        player.RestoreRingTone0();
        player.DeleteCategory();
    }
}

LRESULT CDlgGeneralOptions::OnSize(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    return SizeListToContent(hwnd, wParam, lParam);
}

// A row command opens the chooser and a choice command applies its result, so one edit passes
// through here twice.
LRESULT CDlgGeneralOptions::OnCommand(HWND, WPARAM wParam, LPARAM)
{
    switch (LOWORD(wParam)) {
    case 1: return EnterCommand();
    case IDC_SETTINGS_ROW: ShowPopup(); return 1;
    case IDC_SETTINGS_CHOICE: ApplyChoice(); return 1;
    default: return QorUnhandledDefault();
    }
}

void CDlgGeneralOptions::DrawTitle(CQorBitmap* buffer, const RECT&, const RECT&)
{
    DrawTitleText(buffer, u"General Options");
}

void CDlgGeneralOptions::DrawSoftKeyBar(CQorBitmap* buffer, const RECT&, const RECT& dirty)
{
    DrawBackSoftKey(buffer, dirty);
}

int CDlgGeneralOptions::DrawContent(CQorBitmap* buffer, const RECT& client, const RECT& dirty)
{
    return DrawListContent(buffer, client, dirty);
}

void CDlgGeneralOptions::OnLeftSoftKey() { Close(1); }
