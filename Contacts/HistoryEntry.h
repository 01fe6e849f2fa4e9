// The entries of the History list: calls of the call log and text messages of the SMS store,
// each able to draw its row, copy itself and tell its time, name and number.
#pragma once

#include <windows.h>

#include <phone.h>

#include "SmsStore.h"

class CQorBitmap;
class CQorStrings;

// Cells of the type-icon strip (five side by side).
enum HistoryIcon {
    HISTORY_ICON_SMS_RECEIVED = 0,
    HISTORY_ICON_SMS_OUTGOING = 1,
    HISTORY_ICON_CALL_INCOMING = 2,
    HISTORY_ICON_CALL_OUTGOING = 3,
    HISTORY_ICON_CALL_MISSED = 4,
};

enum HistoryEntryKind {
    HISTORY_CALL = 0,
    HISTORY_SMS = 1,
};

class CHistoryEntry {
public:
    explicit CHistoryEntry(int kind);
    virtual ~CHistoryEntry();
    CHistoryEntry(const CHistoryEntry&) = delete;
    CHistoryEntry& operator=(const CHistoryEntry&) = delete;

    // Draws the row into the buffer: the type icon and the separator here, the texts in the
    // derived classes. Negative when the row cannot be drawn.
    virtual HRESULT Draw(CQorBitmap* buffer, CQorBitmap* strip, const RECT& row, int selected, COLORREF color,
                         int withName);
    virtual int IconKind() const = 0;
    // UTC.
    virtual FILETIME Time() const = 0;
    virtual const WCHAR* Name() const = 0;
    // The number or address that Call, SMS Reply and the conversation use.
    virtual const WCHAR* Number() const = 0;
    // A deep copy, or null.
    virtual CHistoryEntry* Clone() const = 0;

    // Whether both are the same call or the same message (not merely of the same time).
    virtual bool SameAs(const CHistoryEntry& other) const = 0;

    int m_rowHeight;  // one text line of a row
    int m_kind;       // HistoryEntryKind

protected:
    // The width of the longest time text "10:00p 00/00" in the normal font, measured once.
    static int TimeWidth(HDC dc);
    // The start time as "h:mma mm/dd" in local time into out (32 characters).
    static void FormatTime(const FILETIME& utc, WCHAR* out);
    // The first text line of a row: right of the type icon, one row height high.
    RECT FirstLine(CQorBitmap* strip, const RECT& row) const;
    // The first line's time, right-aligned in `line`.
    void DrawTime(HDC dc, const FILETIME& utc, RECT line, COLORREF color) const;
    CQorStrings* m_strings;
};

class CCallEntry : public CHistoryEntry {
public:
    CCallEntry();
    ~CCallEntry() override;
    // A new entry of a call-log record; null when it cannot be allocated.
    static CCallEntry* FromRecord(const CALLLOGENTRY& record);

    HRESULT Draw(CQorBitmap* buffer, CQorBitmap* strip, const RECT& row, int selected, COLORREF color,
                 int withName) override;
    int IconKind() const override;
    FILETIME Time() const override { return m_start; }
    const WCHAR* Name() const override { return m_name; }
    const WCHAR* Number() const override { return m_number; }
    CHistoryEntry* Clone() const override;
    bool SameAs(const CHistoryEntry& other) const override;

    int m_incoming;
    int m_missed;
    int m_roaming;
    int m_connected;
    int m_ended;
    int m_canAdd;  // the log gave a number but no name
    FILETIME m_start;
    FILETIME m_end;
    WCHAR* m_name;        // the name shown: the caller's contact's, the log's or "Unknown"
    WCHAR* m_logName;     // the name the log gave; null when it gave none
    WCHAR* m_number;      // the log's number or "# unavailable"
    WCHAR* m_numberType;  // "m", "w", "h"...; null when the log has none
};

class CSmsEntry : public CHistoryEntry {
public:
    // Takes the record (which may be null).
    explicit CSmsEntry(SmsRecord* record);
    ~CSmsEntry() override;

    HRESULT Draw(CQorBitmap* buffer, CQorBitmap* strip, const RECT& row, int selected, COLORREF color,
                 int withName) override;
    int IconKind() const override;
    FILETIME Time() const override;
    const WCHAR* Name() const override { return m_record ? m_record->address : nullptr; }
    const WCHAR* Number() const override { return Name(); }
    CHistoryEntry* Clone() const override;
    bool SameAs(const CHistoryEntry& other) const override;

    SmsRecord* m_record;
};

// What an entry keeps of a one-line text of the log (a name, a number): more than the widest
// screen shows on a line. The log keeps the whole text.
constexpr size_t kDisplayLineChars = 512;

// A new[] copy of at most `most` characters of the text, not ending in half a surrogate pair;
// null for a null text or when it cannot be allocated.
WCHAR* DuplicateBounded(const WCHAR* text, size_t most);

// The text shown for a call without a name, and for one without a number.
#define HISTORY_UNKNOWN_NAME TEXT("Unknown")
#define HISTORY_NO_NUMBER TEXT("# unavailable")
