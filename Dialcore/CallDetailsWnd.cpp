/*
 * Shows the facts of one call as a list of label and value rows, with the number and call time
 * drawn above it. SetDetails copies the call into the members, and the drawing code reads those
 * copies. BuildList asks RowTexts which rows exist and stores only a row number with each item;
 * when the list draws an item, DrawRowCallback passes it to DrawRow, which asks RowTexts again for
 * the words. SetDetails therefore has to run before BuildList, or the rows are chosen from an
 * empty call.
 */
#include "CallDetailsWnd.h"

#include <strsafe.h>

#include "CallText.h"
#include "PoomContacts.h"
#include "PoomDetailsContacts.h"
#include "QorDraw.h"
#include "QorStrings.h"

namespace {

const COLORREF kWhite = RGB(255, 255, 255);
const COLORREF kBlack = RGB(0, 0, 0);

// The row command, which nothing handles.
const UINT kRowCommand = 5000;

const int kRowCount = 5;
// Indexed by row number, so the order must match the cases in RowTexts.
const WCHAR* const kLabels[kRowCount] = {u"Type:", u"Phone:", u"Duration:", u"Call status:", u"Location:"};

// Frees the row number that BuildList allocated; the cast must name the same type as that new.
void DeleteRow(void* userData) { delete static_cast<int*>(userData); }

bool IsEmptyText(const WCHAR* text) { return !text || !text[0]; }

}  // namespace

CCallDetailsWnd::CCallDetailsWnd()
    : m_number(nullptr), m_numberType(nullptr), m_location(nullptr), m_missed(FALSE), m_incoming(FALSE),
      m_seconds(0), m_startTime{0, 0}
{
    QorSetDetailsImages(&QorDetailsImagesDialcore);
    QorSetDetailsContacts(CPoomDetailsContacts::Instance());
}

CCallDetailsWnd::~CCallDetailsWnd()
{
    if (CQorStrings* strings = CQorStrings::Instance()) {
        strings->Free(&m_number);
        strings->Free(&m_numberType);
        strings->Free(&m_location);
    }
}

void CCallDetailsWnd::SetDetails(const WCHAR* name, const WCHAR* number, const WCHAR* numberType, const WCHAR* location,
                                 BOOL missed, BOOL incoming, DWORD seconds, const SYSTEMTIME& startTime, LONG contactId)
{
    CQorStrings* strings = CQorStrings::Instance();
    if (strings) {
        // The old copies are freed before the new ones are made, so the arguments must not point
        // into this object's own texts.
        strings->Free(&m_number);
        strings->Free(&m_numberType);
        strings->Free(&m_location);
        if (number) m_number = strings->Duplicate(number);
        if (numberType) m_numberType = strings->Duplicate(numberType);
        if (location) m_location = strings->Duplicate(location);
    }
    SetNameText(name);
    m_missed = missed;
    m_incoming = incoming;
    m_seconds = seconds;
    // A date that cannot be converted is stored as zero. No time zone is applied here or in
    // DrawCallTime, so a local time stays local.
    if (!SystemTimeToFileTime(&startTime, &m_startTime)) m_startTime = FILETIME{0, 0};
    // -1 stands for no contact and remains when the id is not positive or there is no store; the
    // index is settled before the picture is loaded.
    m_contactIndex = -1;
    if (contactId > 0) {
        if (CPoomContacts* store = CPoomContacts::Instance()) m_contactIndex = store->IndexOfOid(contactId);
    }
    LoadContactPicture();
}

bool CCallDetailsWnd::RowTexts(int row, const WCHAR** label, WCHAR* value, int valueChars) const
{
    // The label is set before the row is judged, so a hidden row still returns one; callers must
    // go by the result.
    if (row < 0 || row >= kRowCount || !value || valueChars < 1) return false;
    *label = kLabels[row];
    value[0] = 0;
    switch (row) {
    case 0:
        // Missed is tested first, so a missed call reads "Missed call" even when the incoming flag
        // is set.
        StringCchCopyW(value, size_t(valueChars),
                       m_missed     ? u"Missed call"
                       : m_incoming ? u"Incoming call"
                                    : u"Outgoing call");
        return true;
    case 1:
        // The only row that can be hidden: without a number type it is left out, while an empty
        // location reads "Unknown".
        if (IsEmptyText(m_numberType)) return false;
        StringCchCopyW(value, size_t(valueChars), CallNumberTypeName(m_numberType));
        return true;
    case 2:
        // Talk times of an hour or more keep their hours.
        FormatCallDuration(m_seconds, value, valueChars);
        return true;
    case 3: StringCchCopyW(value, size_t(valueChars), m_missed ? u"None" : u"Completed"); return true;
    default: StringCchCopyW(value, size_t(valueChars), IsEmptyText(m_location) ? u"Unknown" : m_location); return true;
    }
}

void CCallDetailsWnd::BuildList()
{
    CQorScrollList& list = QorDetailsList();
    list.Initialize(m_hwnd, m_hwnd, GetModule(), 0, FALSE);
    list.SetDrawCallback(&CCallDetailsWnd::DrawRowCallback, this);
    list.SetDeleteCallback(&DeleteRow);
    list.SetSelectionImage(0);
    list.DeleteAllItems();
    for (int row = 0; row < kRowCount; ++row) {
        const WCHAR* label = nullptr;
        // Only the result of RowTexts matters here, so two characters are enough; DrawRow fetches
        // the full text later.
        WCHAR value[2];
        if (!RowTexts(row, &label, value, 2)) continue;
        // The item keeps its row number because its position can differ: with row 1 hidden,
        // "Duration:" is the second item but still row 2.
        int* data = new int(row);
        if (FAILED(list.AddCustomItem(data, kRowCommand, 0, UINT32(row)))) {
            // The list did not take the item, so the number is still owned here.
            delete data;
            continue;
        }
        list.AddSeparator();
    }
    const int L = GetSystemMetrics(SM_CXICON);
    // Five sevenths of the icon width in whole pixels: an icon of 32 gives 160 / 7 = 22.
    list.SetItemHeights(5 * L / 7, 5 * L / 7);
    list.SetSelection(0, FALSE);
}

void CCallDetailsWnd::DrawRowCallback(CQorBitmap* buffer, const RECT& rect, QorListItem* item, int, void* userData)
{
    // userData is the window that BuildList registered, which brings the static callback back to
    // an object.
    if (userData && item) static_cast<CCallDetailsWnd*>(userData)->DrawRow(buffer, rect, item);
}

void CCallDetailsWnd::DrawRow(CQorBitmap* buffer, const RECT& rect, QorListItem* item)
{
    if (!item->userData) return;
    const int row = *static_cast<int*>(item->userData);
    const WCHAR* label = nullptr;
    WCHAR value[256];
    if (!RowTexts(row, &label, value, 256)) return;
    const int inset = GetSystemMetrics(SM_CXSMICON) / 8;
    RECT r{rect.left + inset, rect.top, rect.right - inset, rect.bottom};
    QorDrawShadowText(buffer->GetDC(), label, &r, DT_NOPREFIX | DT_VCENTER, m_titleFont, kWhite, kBlack, TRANSPARENT);
    QorDrawShadowText(buffer->GetDC(), value, &r, DT_NOPREFIX | DT_RIGHT | DT_VCENTER, m_titleFont, kWhite, kBlack,
                      TRANSPARENT);
}

// The leading :: picks the global function; without it the member would call itself without end.
void CCallDetailsWnd::FormatCallTime(const SYSTEMTIME& t, WCHAR* out, int chars) { ::FormatCallTime(t, out, chars); }

void CCallDetailsWnd::DrawSubtitle(CQorBitmap* buffer, int left, int top, int right, int bottom)
{
    DrawCallTime(buffer, left, top, right, bottom);
}

void CCallDetailsWnd::DrawCallTime(CQorBitmap* buffer, int left, int top, int right, int bottom)
{
    // The number takes the upper half and the time the lower, so a missing number leaves its half
    // blank and the time does not move.
    const int middle = (top + bottom) / 2;
    if (!IsEmptyText(m_number)) {
        RECT upper{left, top, right, middle};
        QorDrawShadowText(buffer->GetDC(), m_number, &upper, DT_NOPREFIX | DT_VCENTER, m_secondFont, kWhite, kBlack,
                          TRANSPARENT);
    }
    SYSTEMTIME t{};
    if (!FileTimeToSystemTime(&m_startTime, &t)) return;
    WCHAR text[64];
    FormatCallTime(t, text, 64);
    RECT lower{left, middle, right, bottom};
    QorDrawShadowText(buffer->GetDC(), text, &lower, DT_NOPREFIX | DT_VCENTER, m_secondFont, kWhite, kBlack,
                      TRANSPARENT);
}

void CCallDetailsWnd::DrawTitle(CQorBitmap* buffer, const RECT&, const RECT&) { DrawTitleText(buffer, u"More Info"); }

void CCallDetailsWnd::DrawSoftKeyBar(CQorBitmap* buffer, const RECT& client, const RECT& dirty)
{
    DrawBackLabel(buffer, client, dirty);
}
