/*
 * A modal screen that turns typed digits into the text of a block-list entry. Rows of the shared
 * main list choose the mode; digits come from pen buttons or the keyboard, and both ways end in
 * AppendDigit. OnOk passes them to FormatEntry, which picks the formatter of the mode, and the
 * screen closes with 1 only when that succeeds. Because the screen puts its own rows into the
 * shared list, a caller showing that list has to fill it again afterwards.
 */
#include "DlgAddNumber.h"

#include <strsafe.h>
#include <string>

#include "DialrulesShared.h"
#include "QorColorScheme.h"
#include "QorDraw.h"
#include "RecordFile.h"
#include "resource.h"

namespace {

const COLORREF kBlack = RGB(0, 0, 0);
const COLORREF kBoxGrey = RGB(0xC8, 0xC8, 0xC8);
const COLORREF kWhite = RGB(255, 255, 255);

const DWORD kModes[] = {BLOCK_NUMBER, BLOCK_PREFIX, BLOCK_AREA_CODE};

// Digits looked at by KeepDigits.
const int kDigitScan = 64;

// Length decides the form: 12025550123 becomes +1 (202) 555-0123, 2025550123 becomes (202)
// 555-0123 and 5550123 becomes 555-0123. Eleven digits without a leading 1 are refused like any
// other length, and the output is then left untouched.
bool FormatFullNumber(const std::u16string& d, std::u16string* out)
{
    const size_t n = d.size();
    if (n == 11 && d[0] == u'1')
        *out = u"+1 (" + d.substr(1, 3) + u") " + d.substr(4, 3) + u"-" + d.substr(7);
    else if (n == 10)
        *out = u"(" + d.substr(0, 3) + u") " + d.substr(3, 3) + u"-" + d.substr(6);
    else if (n == 7)
        *out = d.substr(0, 3) + u"-" + d.substr(3);
    else
        return false;
    return true;
}

// The start of numbers, punctuated the way a whole number would be.
bool FormatNumberPrefix(const std::u16string& d, std::u16string* out)
{
    const size_t n = d.size();
    // At least one digit besides a leading 1: "1" alone, or nothing, would block every caller.
    if (n > ADDNUMBER_MAX_DIGITS || n == 0 || (n == 1 && d[0] == u'1')) return false;
    std::u16string s = d;
    if (d[0] == u'1') {
        // Each position counts the characters inserted before it, so the order of these steps
        // matters. 12025550 grows to +12025550, +1 (2025550, +1 (202) 5550 and finally +1 (202)
        // 555-0. A start of four digits, 1202, keeps its parenthesis open: +1 (202.
        s.insert(0, u"+");
        if (n > 3) s.insert(2, u" (");
        if (n > 4) s.insert(7, u") ");
        if (n > 7) s.insert(12, u"-");
    } else if (n > 3) {
        s.insert(0, u"(");
        s.insert(4, u") ");
        if (n > 9) s.insert(9, u"-");
    }
    *out = u"#'s beginning with: " + s;
    return true;
}

// Three digits after an optional leading 1; two would block ten area codes.
bool FormatAreaDigits(const std::u16string& d, std::u16string* out)
{
    // 1202 and 2025550 both give area 202, while 120 leaves only 20 after the 1 and is refused.
    const std::u16string area = !d.empty() && d[0] == u'1' ? d.substr(1) : d;
    if (area.size() < 3) return false;
    *out = u"#'s with area code: (" + area.substr(0, 3) + u")";
    return true;
}

}  // namespace

CDlgAddNumber::CDlgAddNumber()
    : m_digits{}, m_keyFont(QorCreateFont(GetSystemMetrics(SM_CXSMICON), FW_BOLD, TRUE, u"Tahoma", 0, 0, FALSE))
{
    InitBlockEntry(&m_entry);
    // FillModes marks the row whose mode equals this kind, so the screen opens with whole numbers
    // chosen.
    m_entry.kind = BLOCK_NUMBER;
    // Pen order: Clear, then the digits in order.
    m_buttons[0] = &m_clear;
    for (int digit = 0; digit < 10; ++digit) m_buttons[digit + 1] = &m_keys[digit];
}

CDlgAddNumber::~CDlgAddNumber() { QorDeleteObject(&m_keyFont); }

const WCHAR* CDlgAddNumber::ModeText(DWORD mode)
{
    switch (mode) {
    case BLOCK_NUMBER: return u"Full phone number:";
    case BLOCK_PREFIX: return u"All numbers starting with:";
    case BLOCK_AREA_CODE: return u"All numbers with area code:";
    default: return nullptr;
    }
}

void CDlgAddNumber::KeepDigits(WCHAR* text)
{
    if (!text) return;
    int kept = 0;
    // Works in place: the write index never passes the read index, so no character is lost before
    // it is looked at. "(202) 555" becomes "202555". The terminator after the last kept digit also
    // drops text beyond the scanned part.
    for (int i = 0; i < kDigitScan && text[i]; ++i)
        if (iswctype(text[i], _DIGIT)) text[kept++] = text[i];
    text[kept] = 0;
}

bool CDlgAddNumber::FormatEntry(DWORD mode, const WCHAR* digits, WCHAR (&text)[BLOCK_TEXT_CHARS])
{
    text[0] = 0;
    if (!digits) return false;
    // One longer than the scan, so that after 64 digits the terminator KeepDigits writes at index
    // 64 still fits. Working on a copy leaves the caller's digits as typed.
    WCHAR kept[kDigitScan + 1];
    StringCchCopyW(kept, kDigitScan + 1, digits);
    KeepDigits(kept);
    const std::u16string d(kept);
    std::u16string formatted;
    bool valid = false;
    switch (mode) {
    case BLOCK_NUMBER: valid = FormatFullNumber(d, &formatted); break;
    case BLOCK_PREFIX: valid = FormatNumberPrefix(d, &formatted); break;
    case BLOCK_AREA_CODE: valid = FormatAreaDigits(d, &formatted); break;
    default: break;
    }
    if (!valid) return false;
    StringCchCopyW(text, BLOCK_TEXT_CHARS, formatted.c_str());
    return true;
}

LRESULT CDlgAddNumber::OnCreate(HWND, WPARAM, LPARAM)
{
    FillModes();
    return 1;
}

void CDlgAddNumber::FillModes()
{
    CQorScrollList& list = DialrulesList();
    list.Initialize(m_hwnd, m_hwnd, m_module, QOR_LIST_WRAP, FALSE);
    list.SetSelectionImage(GetSchemeImageId(IDG_SELECTION_BAR));
    list.DeleteAllItems();
    // The mode travels in the row's user value, which SelectMode reads back; the icon flag marks
    // the current mode.
    for (DWORD mode : kModes)
        list.AddItem(ModeText(mode), IDC_SETTINGS_ROW, mode == m_entry.kind ? QOR_ITEM_ICON0 : 0, mode, FALSE);
    list.SetSelection(0, TRUE);
}

void CDlgAddNumber::SelectMode()
{
    CQorScrollList& list = DialrulesList();
    QorListItem* chosen = list.GetItem(list.GetSelection());
    // Choosing the marked row again keeps the typed digits. Another row takes the mark from all
    // others, and the digits start afresh for the new mode.
    if (!chosen || (chosen->flags & QOR_ITEM_ICON0)) return;
    for (int i = 0; i < list.GetCount(); ++i)
        if (QorListItem* item = list.GetItem(i)) item->flags = item == chosen ? QOR_ITEM_ICON0 : 0;
    m_entry.kind = chosen->userValue;
    m_digits[0] = 0;
    InvalidateContent();
}

void CDlgAddNumber::AppendDigit(int digit)
{
    const size_t length = RecordTextLength(m_digits, ADDNUMBER_DIGIT_CHARS);
    // The eleventh and last digit goes to index 10 and its terminator to 11, well inside the
    // field.
    if (digit < 0 || digit > 9 || length >= ADDNUMBER_MAX_DIGITS) {
        MessageBeep(MB_ICONHAND);
        return;
    }
    m_digits[length] = WCHAR(u'0' + digit);
    m_digits[length + 1] = 0;
    InvalidateContent();
}

void CDlgAddNumber::ClearDigits()
{
    m_digits[0] = 0;
    InvalidateContent();
}

void CDlgAddNumber::OnOk()
{
    // Emptied first, so a refused Ok leaves no entry text behind from this call, while the typed
    // digits stay for correction.
    m_entry.text[0] = 0;
    WCHAR text[BLOCK_TEXT_CHARS];
    if (!FormatEntry(m_entry.kind, m_digits, text)) {
        MessageBeep(MB_ICONHAND);
        return;
    }
    StringCchCopyW(m_entry.text, BLOCK_TEXT_CHARS, text);
    Close(1);
}

void CDlgAddNumber::InvalidateContent()
{
    if (m_hwnd) InvalidateRect(m_hwnd, &m_rcContent, FALSE);
}

LRESULT CDlgAddNumber::OnSize(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    CQorSkinWnd::OnSize(hwnd, wParam, lParam);
    if (!IsFullScreen(hwnd)) return 0;
    CQorScrollList& list = DialrulesList();
    // The whole layout hangs on the row height, so the rows must have been added by FillModes
    // first; an empty list places nothing. The list gets three heights, one for each mode.
    const QorListItem* first = list.GetItem(0);
    if (!first) return 1;
    const int h = first->height;
    const RECT& c = m_rcContent;
    const int I = GetSystemMetrics(SM_CYICON), s = GetSystemMetrics(SM_CXSMICON);
    list.SetRect(c.left, c.top, c.right - c.left, 3 * h);

    // With a small icon of 16 and an icon of 32, the inset is 2: the box ends 82 pixels before the
    // right edge and Clear starts 80 before it.
    const int y = c.top + 3 * h + 1, inset = (s / 4) / 2;
    RECT box{c.left, y, c.right - I * 5 / 2, y + I};
    InflateRect(&box, -inset, -inset);
    m_box.Create(box, kBoxGrey, kBoxGrey, kWhite, 0, CQorFrameBox::StyleSunken, nullptr);
    CreateStandardButton(&m_clear, RECT{box.right + inset, box.top, c.right, box.bottom}, u"Clear",
                         IDB_ADDNUMBER_CLEAR);

    // Five keys and five gaps share the width. At 240 pixels and a small icon of 16, w is 46 and
    // the gap 2, so the last key runs from 194 to 240. Digits 0 to 4 form the upper row, 5 to 9
    // the lower.
    const int w = (c.right - 2 * (s / 4) - c.left) / 5;
    for (int digit = 0; digit < 10; ++digit) {
        const int column = digit % 5;
        const int top = digit < 5 ? y + I + s / 8 : y + 2 * I + s / 4;
        const int left = c.left + s / 8 + column * (w + s / 8);
        const WCHAR label[2] = {WCHAR(u'0' + digit), 0};
        CreateStandardButton(&m_keys[digit], RECT{left, top, left + w, top + I}, label,
                             IDB_ADDNUMBER_DIGIT0 + UINT(digit));
    }
    return 1;
}

int CDlgAddNumber::DrawContent(CQorBitmap* buffer, const RECT& client, const RECT& dirty)
{
    DrawListContent(buffer, client, dirty);
    if (!buffer) return 1;
    if (QorRectsIntersect(m_box.Rect(), dirty)) {
        m_box.Draw(buffer->m_hDC);
        RECT text = m_box.Rect();
        text.right -= GetSystemMetrics(SM_CXSMICON) / 4;
        QorDrawText(buffer->m_hDC, m_digits, &text, DT_RIGHT | DT_VCENTER, m_titleFont, kBlack, TRANSPARENT);
    }
    DrawButtons(m_buttons, 11, m_keyFont, buffer);
    return 1;
}

void CDlgAddNumber::DrawTitle(CQorBitmap* buffer, const RECT&, const RECT&) { DrawTitleText(buffer, u"Add Number"); }

void CDlgAddNumber::DrawSoftKeyBar(CQorBitmap* buffer, const RECT&, const RECT& dirty)
{
    DrawOkCancel(buffer, dirty, TRUE);
}

LRESULT CDlgAddNumber::OnChar(HWND, WPARAM wParam, LPARAM)
{
    if (wParam >= '0' && wParam <= '9') AppendDigit(int(wParam - '0'));
    return 1;
}

LRESULT CDlgAddNumber::OnUserMessage(HWND, UINT msg, WPARAM, LPARAM)
{
    // A button reports with its own id as the message number, so the digit ids must stay
    // consecutive: 1329 is digit 3.
    if (msg == IDB_ADDNUMBER_CLEAR)
        ClearDigits();
    else if (msg >= IDB_ADDNUMBER_DIGIT0 && msg <= IDB_ADDNUMBER_DIGIT0 + 9)
        AppendDigit(int(msg - IDB_ADDNUMBER_DIGIT0));
    return 1;
}

LRESULT CDlgAddNumber::OnCommand(HWND, WPARAM wParam, LPARAM)
{
    switch (LOWORD(wParam)) {
    case 1: return EnterCommand();
    case IDC_SETTINGS_ROW: SelectMode(); return 1;
    default: return QorUnhandledDefault();
    }
}

LRESULT CDlgAddNumber::OnLButtonDown(HWND hwnd, const Position* pos)
{
    // The buttons see the press only when the base class answers 0 for it.
    if (CDlgSettingsBase::OnLButtonDown(hwnd, pos) == 0) PenToButtons(m_buttons, 11, pos, true);
    return QorUnhandledDefault();
}

LRESULT CDlgAddNumber::OnLButtonUp(HWND hwnd, const Position* pos)
{
    if (CDlgSettingsBase::OnLButtonUp(hwnd, pos) == 0) PenToButtons(m_buttons, 11, pos, false);
    return QorUnhandledDefault();
}

void CDlgAddNumber::OnLeftSoftKey() { OnOk(); }

// The block list adds an entry only after a result of 1, so 2 discards what was typed.
void CDlgAddNumber::OnRightSoftKey() { Close(2); }
