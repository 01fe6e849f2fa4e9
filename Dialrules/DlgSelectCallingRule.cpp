/*
 * Lets the user pick one kind of calling rule and then asks for the parameter that kind needs.
 * Fill builds one row per kind, with the kind as the row's value, and kKindRows supplies both the
 * labels and the display order. A tap on a row or the left soft key leads to ChooseAndStay, which
 * calls Choose to run the matching picker and fill m_record. The screen closes with 1 only when
 * the record is complete, so callers must read Record after that result alone.
 */
#include "DlgSelectCallingRule.h"

#include <strsafe.h>

#include "DialrulesShared.h"
#include "DlgSelectCategory.h"
#include "DlgSelectContact.h"
#include "DlgTimeSlot.h"
#include "PoomContacts.h"
#include "QorDraw.h"
#include "RecordFile.h"

namespace {

const COLORREF kWhite = RGB(255, 255, 255);
const COLORREF kBlack = RGB(0, 0, 0);

// The rows as the user sees them: label and kind.
struct KindRow {
    const WCHAR* label;
    DWORD kind;
};
// The order here is the order on screen and is independent of the numeric order of the kinds. A
// kind missing from this table has no label and is not drawn.
const KindRow kKindRows[] = {
    {u"Turn ringer off during time...", CO_RingerOffTime},
    {u"Ignore calls during appointments with busy status", CO_PhoneOffBusy},
    {u"Always allow calls from contact...", CO_AllowContactAlways},
    {u"Always allow calls from category...", CO_AllowCategoryAlways},
    {u"Never allow calls from contact...", CO_AllowContactNever},
    {u"Never allow calls from category...", CO_AllowCategoryNever},
};
const int kKindCount = int(sizeof kKindRows / sizeof kKindRows[0]);

int RowOfKind(int kind)
{
    for (int i = 0; i < kKindCount; ++i)
        if (int(kKindRows[i].kind) == kind) return i;
    // An unknown kind gets the position after the last row, so it sorts to the end and KindLabel
    // can recognise it.
    return kKindCount;
}

}  // namespace

CDlgSelectCallingRule::CDlgSelectCallingRule() { InitCallOption(&m_record); }

const WCHAR* CDlgSelectCallingRule::KindLabel(int kind)
{
    const int row = RowOfKind(kind);
    return row < kKindCount ? kKindRows[row].label : nullptr;
}

int CDlgSelectCallingRule::CompareKinds(const void* a, const void* b)
{
    // The sort passes pointers to the list's item pointers, hence the double indirection.
    // CO_PhoneOffBusy against CO_RingerOffTime gives 1 - 0 = 1, so the time slot row comes first.
    const int x = RowOfKind(RowValue(*static_cast<QorListItem* const*>(a), -1));
    const int y = RowOfKind(RowValue(*static_cast<QorListItem* const*>(b), -1));
    return x - y;
}

LRESULT CDlgSelectCallingRule::OnCreate(HWND, WPARAM, LPARAM)
{
    Fill();
    return 1;
}

LRESULT CDlgSelectCallingRule::OnSize(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    return SizeListToContent(hwnd, wParam, lParam);
}

void CDlgSelectCallingRule::Fill()
{
    CQorScrollList& list = DialrulesList();
    list.Initialize(m_hwnd, m_hwnd, m_module, QOR_LIST_WRAP, FALSE);
    list.SetDrawCallback(&CDlgSelectCallingRule::DrawRow, this);
    list.SetDeleteCallback(&DeleteValueRowData);
    // No selection image is set, since DrawRow paints the selected background itself.
    list.SetSelectionImage(0);
    list.DeleteAllItems();
    // Walks the kinds by number, so they must stay consecutive between these two ends; Choose
    // checks against the same range.
    for (int kind = int(CO_RingerOffTime); kind <= int(CO_AllowCategoryAlways); ++kind)
        AddValueRow(list, kind, IDC_SETTINGS_ROW);
    list.SortWith(&CDlgSelectCallingRule::CompareKinds);
    // A 32 pixel icon gives rows of 32 * 5 / 4 = 40 pixels.
    const int h = GetSystemMetrics(SM_CXICON) * 5 / 4;
    list.SetItemHeights(h, h);
    list.SetSelection(0, TRUE);
}

void CDlgSelectCallingRule::DrawRow(CQorBitmap* buffer, const RECT& rect, QorListItem* item, int selected,
                                    void* userData)
{
    auto* self = static_cast<CDlgSelectCallingRule*>(userData);
    const WCHAR* label = KindLabel(RowValue(item, -1));
    if (!self || !buffer || !label) return;
    DrawRowBackground(buffer, selected, rect);
    const int q = GetSystemMetrics(SM_CXSMICON) / 4;
    RECT text{rect.left + 2 * q, rect.top + q, rect.right - 2 * q, rect.bottom - q};
    // A label that fits one line is centred vertically; a longer one wraps from the top.
    SIZE size{0, 0};
    HGDIOBJ old = SelectObject(buffer->m_hDC, self->TitleFont());
    GetTextExtentExPointW(buffer->m_hDC, label, int(wcslen(label)), 0, nullptr, nullptr, &size);
    SelectObject(buffer->m_hDC, old);
    // With q = 4 a 240 pixel row leaves 224 for text: a 200 pixel label is centred, one of 224 or
    // more wraps.
    const UINT format = size.cx < text.right - text.left ? DT_WORDBREAK | DT_VCENTER : DT_WORDBREAK;
    QorDrawShadowText(buffer->m_hDC, label, &text, format, self->TitleFont(), kWhite, kBlack, TRANSPARENT);
}

bool CDlgSelectCallingRule::Choose()
{
    CQorScrollList& list = DialrulesList();
    const int kind = RowValue(list.GetItem(list.GetSelection()), -1);
    // Also catches the -1 of a row without a value.
    if (kind < int(CO_RingerOffTime) || kind > int(CO_AllowCategoryAlways)) return false;
    // Starts from a fresh record each time, so a contact or hour from an earlier, abandoned choice
    // cannot end up in a rule of another kind.
    InitCallOption(&m_record);
    m_record.kind = DWORD(kind);
    switch (kind) {
    case CO_RingerOffTime: {
        CDlgTimeSlot slot;
        // Negative hours are turned away before the casts below, where -1 would become 4294967295.
        if (slot.RunModal(m_hwnd, m_module, 0) != 1 || slot.StartHour() < 0 || slot.EndHour() < 0) return false;
        m_record.from_hour = DWORD(slot.StartHour());
        m_record.to_hour = DWORD(slot.EndHour());
        break;
    }
    case CO_AllowContactNever:
    case CO_AllowContactAlways: {
        CPoomContacts* store = CPoomContacts::Instance();
        CDlgSelectContact picker(m_hwnd, store, nullptr, nullptr, TRUE);
        picker.SetSkin(m_backBuffer, m_painter, 1, 1);
        if (picker.ShowModal(m_hwnd, m_module, 0) != 1) return false;
        // Ok in an empty picker chooses nobody: no rule for "no contact".
        const LONG oid = picker.ChosenOid();
        WCHAR name[POOM_NAME_CHARS] = {};
        // The store may be null, so it is tested before the name lookup. A contact whose name
        // cannot be read gives no rule either.
        if (!IsValidContactOid(oid) || !store || !store->GetDisplayNameByOid(name, oid, TRUE)) return false;
        m_record.oid = DWORD(oid);
        StringCchCopyW(m_record.text, CALLOPTION_TEXT_CHARS, name);
        break;
    }
    case CO_AllowCategoryNever:
    case CO_AllowCategoryAlways: {
        CDlgSelectCategory picker;
        if (picker.RunModal(m_hwnd, m_module, 0) != 1) return false;
        // Category rules are identified by this text alone; contact rules carry the oid as well.
        StringCchCopyW(m_record.text, CALLOPTION_TEXT_CHARS, picker.Chosen());
        break;
    }
    // CO_PhoneOffBusy comes here: it needs no parameter, so the record is already complete.
    default: break;
    }
    Close(1);
    return true;
}

void CDlgSelectCallingRule::ChooseAndStay()
{
    if (!Choose()) {
        // After a cancelled or empty choice the list is built anew, which puts the selection back
        // on the first row.
        Fill();
        InvalidateRect(m_hwnd, nullptr, FALSE);
    }
}

LRESULT CDlgSelectCallingRule::OnCommand(HWND, WPARAM wParam, LPARAM)
{
    switch (LOWORD(wParam)) {
    case 1: return EnterCommand();
    case IDC_SETTINGS_ROW: ChooseAndStay(); return 1;
    default: return QorUnhandledDefault();
    }
}

void CDlgSelectCallingRule::DrawTitle(CQorBitmap* buffer, const RECT&, const RECT&)
{
    DrawTitleText(buffer, u"Select Calling Rule");
}

void CDlgSelectCallingRule::DrawSoftKeyBar(CQorBitmap* buffer, const RECT&, const RECT& dirty)
{
    DrawOkCancel(buffer, dirty, FALSE);
}

int CDlgSelectCallingRule::DrawContent(CQorBitmap* buffer, const RECT& client, const RECT& dirty)
{
    return DrawListContent(buffer, client, dirty);
}

void CDlgSelectCallingRule::OnLeftSoftKey() { ChooseAndStay(); }

// Any result other than 1 tells the caller that there is no rule to read.
void CDlgSelectCallingRule::OnRightSoftKey() { Close(2); }
