/*
 * Shows two owner-drawn rows, start and end, and changes the hour of the selected one through the
 * shared value chooser. A row command opens the chooser in ShowHourPopup, and its choice command
 * comes back to ApplyHour, which stores the hour and repaints. The row value, 0 for start and 1
 * for end, links the label, the drawn hour and the edited field.
 */
#include "DlgTimeSlot.h"

#include "DialrulesShared.h"
#include "QorColorScheme.h"
#include "QorDraw.h"
#include "QorStrings.h"
#include "resource.h"

namespace {

const COLORREF kWhite = RGB(255, 255, 255);
const COLORREF kBlack = RGB(0, 0, 0);

const WCHAR* const kRowLabels[2] = {u"Start Time:", u"End Time:"};

}  // namespace

// Both hours start equal, so Ok without any change closes with 2.
CDlgTimeSlot::CDlgTimeSlot() : m_startHour(0), m_endHour(0) {}

void CDlgTimeSlot::FormatHour(WCHAR (&buffer)[HOUR_TEXT_CHARS], int hour)
{
    buffer[0] = 0;
    CQorStrings* s = CQorStrings::Instance();
    if (!s) return;
    // Hours 0 and 12 both leave remainder 0 and are shown as 12: 0 gives "12 am", 12 gives "12 pm"
    // and 13 gives "1 pm". Without the string helper the text stays empty.
    const int shown = hour % 12 == 0 ? 12 : hour % 12;
    s->Format(buffer, u"%i %s", shown, hour >= 0 && hour < 12 ? u"am" : u"pm");
}

LRESULT CDlgTimeSlot::OnCreate(HWND, WPARAM, LPARAM)
{
    Fill();
    return 1;
}

LRESULT CDlgTimeSlot::OnSize(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    return SizeListToContent(hwnd, wParam, lParam);
}

void CDlgTimeSlot::Fill()
{
    CQorScrollList& list = DialrulesList();
    list.Initialize(m_hwnd, m_hwnd, m_module, QOR_LIST_WRAP, FALSE);
    // Registering this object lets the static DrawRow reach the hours, and lets the base
    // destructor recognise the list as this screen's.
    list.SetDrawCallback(&CDlgTimeSlot::DrawRow, this);
    list.SetDeleteCallback(&DeleteValueRowData);
    list.SetSelectionImage(GetSchemeImageId(IDG_SELECTION_BAR));
    list.DeleteAllItems();
    AddValueRow(list, 0, IDC_SETTINGS_ROW);
    AddValueRow(list, 1, IDC_SETTINGS_ROW);
    list.SetSelection(0, TRUE);
}

void CDlgTimeSlot::DrawRow(CQorBitmap* buffer, const RECT& rect, QorListItem* item, int selected, void* userData)
{
    auto* self = static_cast<CDlgTimeSlot*>(userData);
    const int row = RowValue(item, -1);
    // The range test protects the index into kRowLabels; a row without data arrives as -1.
    if (!self || !buffer || row < 0 || row > 1) return;
    const int arrow = DrawValueArrow(buffer, selected, rect);
    const int q = GetSystemMetrics(SM_CXSMICON) / 4;
    // The arrow's width is kept free on the right. In a row from 0 to 240 with q of 4 and a
    // 16-pixel arrow, the text runs from 8 to 220.
    RECT text{rect.left + 2 * q, rect.top + q, rect.right - q - arrow, rect.bottom - q};
    QorDrawShadowText(buffer->m_hDC, kRowLabels[row], &text, DT_VCENTER, self->TitleFont(), kWhite, kBlack,
                      TRANSPARENT);
    WCHAR hour[HOUR_TEXT_CHARS];
    FormatHour(hour, row == 0 ? self->m_startHour : self->m_endHour);
    QorDrawShadowText(buffer->m_hDC, hour, &text, DT_RIGHT | DT_VCENTER, self->TitleFont(), kWhite, kBlack,
                      TRANSPARENT);
}

void CDlgTimeSlot::ShowHourPopup()
{
    CQorScrollList& list = DialrulesList();
    const int row = RowValue(list.GetItem(list.GetSelection()), -1);
    if (row < 0 || row > 1) return;
    WCHAR texts[24][HOUR_TEXT_CHARS];
    const WCHAR* labels[24];
    UINT32 values[24];
    for (int h = 0; h < 24; ++h) {
        FormatHour(texts[h], h);
        labels[h] = texts[h];
        // The value is the hour itself, so ApplyHour needs no conversion.
        values[h] = UINT32(h);
    }
    ShowValueChooser(kRowLabels[row], labels, values, 24, UINT32(row == 0 ? m_startHour : m_endHour));
}

void CDlgTimeSlot::ApplyHour()
{
    UINT32 hour = 0;
    // Read before the next line empties the menu, which happens whether or not an hour was chosen.
    const bool chosen = ChosenValue(&hour) && hour < 24;
    DialrulesResources().menu.DeleteAllItems();
    if (!chosen) return;
    CQorScrollList& list = DialrulesList();
    // The chooser does not carry the row, so the list's selection tells which hour is meant. Fill
    // adds the start row first, at position 0.
    if (list.GetSelection() == 0)
        m_startHour = int(hour);
    else
        m_endHour = int(hour);
    InvalidateRect(m_hwnd, nullptr, FALSE);
}

LRESULT CDlgTimeSlot::OnCommand(HWND, WPARAM wParam, LPARAM)
{
    switch (LOWORD(wParam)) {
    case 1: return EnterCommand();
    case IDC_SETTINGS_ROW: ShowHourPopup(); return 1;
    case IDC_SETTINGS_CHOICE: ApplyHour(); return 1;
    default: return QorUnhandledDefault();
    }
}

void CDlgTimeSlot::DrawTitle(CQorBitmap* buffer, const RECT&, const RECT&)
{
    DrawTitleText(buffer, u"Select Time Slot");
}

void CDlgTimeSlot::DrawSoftKeyBar(CQorBitmap* buffer, const RECT&, const RECT& dirty)
{
    DrawOkCancel(buffer, dirty, TRUE);
}

int CDlgTimeSlot::DrawContent(CQorBitmap* buffer, const RECT& client, const RECT& dirty)
{
    return DrawListContent(buffer, client, dirty);
}

// Only equal hours are turned away. No order is demanded, so a slot from 22 to 7 closes with 1.
void CDlgTimeSlot::OnLeftSoftKey() { Close(m_startHour == m_endHour ? 2 : 1); }

void CDlgTimeSlot::OnRightSoftKey() { Close(2); }
