// The "More Info" screen of the call just ended: the caller's picture, name, number and call
// time over up to five rows (call type, number type, duration, call status, location). "Back"
// returns to the post-call screen.
#pragma once

#include <windows.h>

#include "QorDetailsWnd.h"

class CCallDetailsWnd : public CQorDetailsWnd {
public:
    CCallDetailsWnd();
    ~CCallDetailsWnd() override;

    // Takes copies of the texts (null leaves a text empty), the flags and the talk time, the
    // start time (local), and finds the contact's picture by its object id (0: none).
    void SetDetails(const WCHAR* name, const WCHAR* number, const WCHAR* numberType, const WCHAR* location, BOOL missed,
                    BOOL incoming, DWORD seconds, const SYSTEMTIME& startTime, LONG contactId);

    void DrawTitle(CQorBitmap* buffer, const RECT& client, const RECT& dirty) override;
    void DrawSoftKeyBar(CQorBitmap* buffer, const RECT& client, const RECT& dirty) override;
    void BuildList() override;
    void DrawSubtitle(CQorBitmap* buffer, int left, int top, int right, int bottom) override;

    // The texts of one row (row numbers 0 to 4); false for a row the call does not show.
    bool RowTexts(int row, const WCHAR** label, WCHAR* value, int valueChars) const;

    // The start time as the header shows it: "1:05 PM - 03/14/2026".
    static void FormatCallTime(const SYSTEMTIME& time, WCHAR* out, int chars);

    static void DrawRowCallback(CQorBitmap* buffer, const RECT& rect, QorListItem* item, int selected, void* userData);

protected:
    void DrawRow(CQorBitmap* buffer, const RECT& rect, QorListItem* item);
    void DrawCallTime(CQorBitmap* buffer, int left, int top, int right, int bottom);

    WCHAR* m_number;
    WCHAR* m_numberType;
    WCHAR* m_location;
    BOOL m_missed;
    BOOL m_incoming;
    DWORD m_seconds;
    FILETIME m_startTime;
};
