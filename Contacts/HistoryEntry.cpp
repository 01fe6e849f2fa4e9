/*
 * Builds, copies, compares and draws the rows of the call and message history.
 * CCallEntry::FromRecord turns a call-log record into an entry with its own copies of the texts,
 * while CSmsEntry takes over a ready SmsRecord; Clone copies either kind. Drawing runs in layers:
 * the base Draw paints the icon and the separator and measures the time column, then the derived
 * Draw adds the name, the time and the lower text, placed from FirstLine. The width of the time
 * column is shared by the rows through g_timeWidth.
 */
#include "HistoryEntry.h"

#include <cstring>
#include <new>

#include "ContactsAccess.h"
#include "QorBitmap.h"
#include "QorDraw.h"
#include "QorStrings.h"
#include "QorUtils.h"

namespace {

// Measured by the first row drawn, kept for the program's life.
int g_timeWidth = 0;

constexpr COLORREF kSeparator = 0x454545;
constexpr COLORREF kUnread = 0x00FFFF;  // yellow
constexpr int kPreviewChars = 80;
constexpr int kTimeChars = 32;
// Number and number-type code of the second line of a call.
constexpr int kNumberLineChars = 320;

int SameTime(const FILETIME& a, const FILETIME& b)
{
    return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime;
}

// Null matches only null; a null text and an empty one are different.
int SameText(const WCHAR* a, const WCHAR* b)
{
    if (!a || !b) return a == b;
    return wcscmp(a, b) == 0;
}

bool BreaksWords(WCHAR c) { return c == ' ' || c == '\r' || c == '\n'; }

// Wrapping keeps a word wider than the line whole, so its end would be cut off unseen (a long
// number, say): the text then ends within that word, in "...". `preview` has room for three
// more characters, `length` counts its characters before any "..." and is moved with the end;
// the DC's font is the one the text is drawn in.
void EndInLongWord(HDC dc, WCHAR* preview, int width, int* length)
{
    // The dots are measured first, since a cut word must leave room for them. If a measurement
    // fails, the text stays as it is.
    SIZE size{};
    if (!GetTextExtentExPointW(dc, TEXT("..."), 3, 0, nullptr, nullptr, &size)) return;
    const int dots = size.cx;
    for (int start = 0; preview[start];) {
        if (BreaksWords(preview[start])) {
            ++start;
            continue;
        }
        int end = start;
        while (preview[end] && !BreaksWords(preview[end])) ++end;
        int fit = 0;
        // fit counts the characters that go into width - dots, while size is that of the whole
        // word. At a width of 200 with dots of 12, a word of 195 stays whole, and one of 230 is
        // cut to what fits in 188.
        if (!GetTextExtentExPointW(dc, preview + start, end - start, width - dots, &fit, nullptr, &size)) return;
        if (size.cx > width) {
            // A surrogate pair is kept or dropped whole.
            if (fit > 0 && preview[start + fit - 1] >= 0xD800 && preview[start + fit - 1] <= 0xDBFF) --fit;
            preview[start + fit] = 0;
            wcscat(preview, TEXT("..."));
            *length = start + fit;
            return;
        }
        start = end;
    }
}

}  // namespace

// Copies at most `most` characters plus a terminator into memory from new[]; null for a null text
// or when the allocation fails.
WCHAR* DuplicateBounded(const WCHAR* text, size_t most)
{
    if (!text) return nullptr;
    size_t length = wcsnlen(text, most);
    // A cut must not split a surrogate pair: with most 4 and a text of three letters and a pair,
    // the fourth character is the first half, so only three are copied.
    if (length == most && length > 0 && text[length] && text[length - 1] >= 0xD800 && text[length - 1] <= 0xDBFF)
        --length;
    WCHAR* copy = new (std::nothrow) WCHAR[length + 1];
    if (!copy) return nullptr;
    memcpy(copy, text, length * sizeof(WCHAR));
    copy[length] = 0;
    return copy;
}

// ---- CHistoryEntry ------------------------------------------------------------------------------

CHistoryEntry::CHistoryEntry(int kind)
    : m_rowHeight(GetSystemMetrics(SM_CXSMICON)), m_kind(kind), m_strings(CQorStrings::Instance())
{
}

CHistoryEntry::~CHistoryEntry() = default;

// Returns the width kept free for the time. It is measured once, with the font DrawTime uses;
// while there is no DC or the measuring fails it stays 0 and the next call tries again.
int CHistoryEntry::TimeWidth(HDC dc)
{
    if (g_timeWidth == 0 && dc) {
        static const WCHAR kWidest[] = TEXT("10:00p 00/00");
        HGDIOBJ old = SelectObject(dc, GetNormalFont());
        SIZE size{0, 0};
        if (GetTextExtentExPointW(dc, kWidest, int(wcslen(kWidest)), 0, nullptr, nullptr, &size)) g_timeWidth = size.cx;
        SelectObject(dc, old);
    }
    return g_timeWidth;
}

// `out` needs room for kTimeChars characters, and is left empty when the time cannot be converted.
void CHistoryEntry::FormatTime(const FILETIME& utc, WCHAR* out)
{
    out[0] = 0;
    FILETIME local{0, 0};
    SYSTEMTIME t{};
    if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &t)) return;
    // Twelve-hour clock without a zero hour: 0 gives 12 (a), 12 gives 12 (p) and 13 gives 1 (p).
    const int hour = t.wHour % 12 == 0 ? 12 : t.wHour % 12;
    swprintf(out, kTimeChars, TEXT("%d:%02d%s %02d/%02d"), hour, int(t.wMinute), t.wHour >= 12 ? TEXT("p") : TEXT("a"),
             int(t.wMonth), int(t.wDay));
}

RECT CHistoryEntry::FirstLine(CQorBitmap* strip, const RECT& row) const
{
    const int U = GetSystemMetrics(SM_CXSMICON);
    // The strip holds five icons side by side. With a strip 80 wide and a small icon of 16, the
    // text starts 16 + 4 = 20 right of the row's edge; without a strip only the 4 remain.
    const int w = strip && !strip->IsEmpty() ? strip->Width() / 5 : 0;
    return RECT{row.left + w + U / 4, row.top, row.right - U / 4, row.top + m_rowHeight};
}

void CHistoryEntry::DrawTime(HDC dc, const FILETIME& utc, RECT line, COLORREF color) const
{
    WCHAR text[kTimeChars];
    FormatTime(utc, text);
    QorDrawText(dc, text, &line, DT_RIGHT | DT_VCENTER, GetNormalFont(), color, TRANSPARENT);
}

HRESULT CHistoryEntry::Draw(CQorBitmap* buffer, CQorBitmap* strip, const RECT& row, int, COLORREF, int)
{
    if (!buffer || buffer->IsEmpty()) return E_INVALIDARG;
    TimeWidth(buffer->GetDC());
    if (strip && !strip->IsEmpty()) {
        const int w = strip->Width() / 5, h = strip->Height();
        QorDrawImageRect(buffer, row.left, row.top, row.left + w, row.top + h, strip, w * IconKind(), 0, 1, 255);
    }
    return QorDrawLine(buffer->GetDC(), row.left + 4, row.bottom - 1, row.right - 4, row.bottom - 1, kSeparator,
                       IsHighRes() ? 2 : 1);
}

// ---- CCallEntry ---------------------------------------------------------------------------------

CCallEntry::CCallEntry()
    : CHistoryEntry(HISTORY_CALL), m_incoming(0), m_missed(0), m_roaming(0), m_connected(0), m_ended(0),
      m_canAdd(0), m_start{0, 0}, m_end{0, 0}, m_name(nullptr), m_logName(nullptr), m_number(nullptr),
      m_numberType(nullptr)
{
}

CCallEntry::~CCallEntry()
{
    if (m_strings) {
        m_strings->Free(&m_name);
        m_strings->Free(&m_logName);
        m_strings->Free(&m_number);
        m_strings->Free(&m_numberType);
    }
}

// Gives a complete entry or null: if a needed copy fails, the half-built entry is deleted, and its
// destructor frees the copies already made.
CCallEntry* CCallEntry::FromRecord(const CALLLOGENTRY& record)
{
    CCallEntry* e = new (std::nothrow) CCallEntry();
    if (!e || !e->m_strings) {
        delete e;
        return nullptr;
    }
    e->m_incoming = record.fOutgoing ? 0 : 1;
    e->m_missed = record.iom == IOM_MISSED ? 1 : 0;
    e->m_roaming = record.fRoam;
    e->m_connected = record.fConnected;
    e->m_ended = record.fEnded;
    e->m_start = record.ftStartTime;
    e->m_end = record.ftEndTime;
    // Only what a row can show is kept of the log's texts; the log keeps them whole.
    e->m_number = DuplicateBounded(record.pszNumber ? record.pszNumber : HISTORY_NO_NUMBER, kDisplayLineChars);
    e->m_name = DuplicateBounded(record.pszName ? record.pszName : HISTORY_UNKNOWN_NAME, kDisplayLineChars);
    // m_name can hold the placeholder, but m_logName is set only when the log has a name, so a
    // real name can be told from the placeholder.
    if (record.pszName) e->m_logName = DuplicateBounded(record.pszName, kDisplayLineChars);
    e->m_canAdd = !record.pszName && record.pszNumber ? 1 : 0;
    if (record.pszNameType && record.pszNameType[0])
        e->m_numberType = DuplicateBounded(record.pszNameType, kDisplayLineChars);
    // An absent text is fine; a text that was there but has no copy is a failed allocation.
    if (!e->m_number || !e->m_name || (record.pszName && !e->m_logName) ||
        (record.pszNameType && record.pszNameType[0] && !e->m_numberType)) {
        delete e;
        return nullptr;
    }
    return e;
}

// Missed goes before direction; otherwise a missed call would show the icon of an incoming one.
int CCallEntry::IconKind() const
{
    if (m_missed) return HISTORY_ICON_CALL_MISSED;
    return m_incoming ? HISTORY_ICON_CALL_INCOMING : HISTORY_ICON_CALL_OUTGOING;
}

CHistoryEntry* CCallEntry::Clone() const
{
    CCallEntry* c = new (std::nothrow) CCallEntry();
    if (!c || !c->m_strings) {
        delete c;
        return nullptr;
    }
    c->m_rowHeight = m_rowHeight;
    c->m_incoming = m_incoming;
    c->m_missed = m_missed;
    c->m_roaming = m_roaming;
    c->m_connected = m_connected;
    c->m_ended = m_ended;
    c->m_canAdd = m_canAdd;
    c->m_start = m_start;
    c->m_end = m_end;
    c->m_name = c->m_strings->Duplicate(m_name);
    c->m_logName = c->m_strings->Duplicate(m_logName);
    c->m_number = c->m_strings->Duplicate(m_number);
    c->m_numberType = c->m_strings->Duplicate(m_numberType);
    if ((m_name && !c->m_name) || (m_logName && !c->m_logName) || (m_number && !c->m_number) ||
        (m_numberType && !c->m_numberType)) {
        delete c;
        return nullptr;
    }
    return c;
}

// The kind is checked before the cast, which is valid only for a call. Name and end time are left
// out, so a call whose name changed in between still matches.
bool CCallEntry::SameAs(const CHistoryEntry& other) const
{
    if (other.m_kind != HISTORY_CALL) return false;
    const CCallEntry& o = static_cast<const CCallEntry&>(other);
    return SameTime(m_start, o.m_start) && m_incoming == o.m_incoming && m_missed == o.m_missed &&
           SameText(m_number, o.m_number);
}

HRESULT CCallEntry::Draw(CQorBitmap* buffer, CQorBitmap* strip, const RECT& row, int selected, COLORREF color,
                         int withName)
{
    HRESULT hr = CHistoryEntry::Draw(buffer, strip, row, selected, color, withName);
    if (FAILED(hr)) return hr;
    HDC dc = buffer->GetDC();
    const int U = GetSystemMetrics(SM_CXSMICON), H = m_rowHeight;
    RECT line = FirstLine(strip, row);
    if (withName) {
        RECT name = line;
        // The name stops where the time begins: a line from 20 to 236 with a time width of 80
        // leaves it 20 to 156.
        name.right -= TimeWidth(dc);
        // Names come from the network and the contacts: an '&' is shown, not taken as a prefix.
        QorDrawText(dc, m_name, &name, DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX, GetBoldFont(), color, TRANSPARENT);
    }
    DrawTime(dc, m_start, line, color);
    OffsetRect(&line, 0, H);
    line.left += U / 4;
    WCHAR second[kNumberLineChars];
    second[0] = 0;
    if (m_numberType && m_numberType[0])
        swprintf(second, kNumberLineChars, TEXT("%s %s"), m_number ? m_number : TEXT(""), m_numberType);
    else
        swprintf(second, kNumberLineChars, TEXT("%s"), m_number ? m_number : TEXT(""));
    QorDrawText(dc, second, &line, DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX, GetNormalFont(), color, TRANSPARENT);
    return S_OK;
}

// ---- CSmsEntry ----------------------------------------------------------------------------------

CSmsEntry::CSmsEntry(SmsRecord* record) : CHistoryEntry(HISTORY_SMS), m_record(record) {}

CSmsEntry::~CSmsEntry() { delete m_record; }

int CSmsEntry::IconKind() const
{
    return m_record && m_record->incoming ? HISTORY_ICON_SMS_RECEIVED : HISTORY_ICON_SMS_OUTGOING;
}

FILETIME CSmsEntry::Time() const { return m_record ? m_record->time : FILETIME{0, 0}; }

// The record is copied first and belongs to this method until the new entry takes it; that is why
// a failed entry allocation deletes it here.
CHistoryEntry* CSmsEntry::Clone() const
{
    SmsRecord* copy = nullptr;
    if (m_record) {
        copy = new (std::nothrow) SmsRecord();
        if (!copy || !copy->CopyFrom(m_record)) {
            delete copy;
            return nullptr;
        }
    }
    CSmsEntry* c = new (std::nothrow) CSmsEntry(copy);
    if (!c) {
        delete copy;
        return nullptr;
    }
    c->m_rowHeight = m_rowHeight;
    return c;
}

bool CSmsEntry::SameAs(const CHistoryEntry& other) const
{
    if (other.m_kind != HISTORY_SMS) return false;
    const CSmsEntry& o = static_cast<const CSmsEntry&>(other);
    if (!m_record || !o.m_record) return !m_record && !o.m_record;
    return m_record->SameMessage(*o.m_record);
}

HRESULT CSmsEntry::Draw(CQorBitmap* buffer, CQorBitmap* strip, const RECT& row, int selected, COLORREF color,
                        int withName)
{
    if (!m_record) return E_INVALIDARG;
    HRESULT hr = CHistoryEntry::Draw(buffer, strip, row, selected, color, withName);
    if (FAILED(hr)) return hr;
    HDC dc = buffer->GetDC();
    const int U = GetSystemMetrics(SM_CXSMICON), H = m_rowHeight;
    RECT line = FirstLine(strip, row);
    if (m_record->address && withName) {
        RECT name = line;
        name.right -= TimeWidth(dc);
        QorDrawText(dc, m_record->address, &name, DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS, GetBoldFont(),
                    m_record->read ? color : kUnread, TRANSPARENT);
    }
    DrawTime(dc, m_record->time, line, color);
    OffsetRect(&line, 0, H);
    const WCHAR* text = m_record->text ? m_record->text : TEXT("");
    if (!selected) {
        line.right -= (U / 4) * 4;
        // One line shows no more than the start of a long text.
        WCHAR* start = wcsnlen(text, kDisplayLineChars + 1) > kDisplayLineChars
                           ? DuplicateBounded(text, kDisplayLineChars + 1)
                           : nullptr;
        QorDrawText(dc, start ? start : text, &line, DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS | DT_SINGLELINE,
                    GetNormalFont(), color, TRANSPARENT);
        delete[] start;
        return S_OK;
    }
    // Selected: up to two lines of the text's start, shortened until it fits.
    line.bottom = line.top + 2 * H;
    // Room for 80 characters, three dots and the terminator, since EndInLongWord can add its dots
    // near the end of a text that fills all 80.
    WCHAR preview[kPreviewChars + 4];
    int length = int(wcslen(text));
    if (length > kPreviewChars) {
        wcsncpy(preview, text, kPreviewChars - 3);
        // wcsncpy writes no terminator when the text is longer than the count, so it is set by
        // hand; 77 characters and the dots make 80.
        preview[kPreviewChars - 3] = 0;
        wcscat(preview, TEXT("..."));
        length = kPreviewChars - 3;
    } else {
        wcscpy(preview, text);
    }
    // The font has to be in the DC before measuring, or the text would be fitted to another one
    // than it is drawn in.
    HGDIOBJ old = SelectObject(dc, GetNormalFont());
    EndInLongWord(dc, preview, line.right - line.left, &length);
    const int height = line.bottom - line.top;
    for (;;) {
        RECT measured = line;
        DrawTextW(dc, preview, -1, &measured, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
        if (measured.bottom - measured.top <= height || length < 16) break;
        // Each round puts the end 8 characters earlier, over the old dots: 77, 69, 61 and so on,
        // down to 13 at the latest. Below 16 the loop gives up and the text is drawn as it is.
        length -= 8;
        preview[length] = 0;
        wcscat(preview, TEXT("..."));
    }
    QorDrawText(dc, preview, &line, DT_WORDBREAK | DT_NOPREFIX, GetNormalFont(), color, TRANSPARENT);
    SelectObject(dc, old);
    return S_OK;
}
