// "Select Time Slot": the start and end hour of a ringer-off rule, each chosen from the 24 hours
// of the day in a value chooser.
#pragma once

#include <windows.h>

#include "DlgSettingsBase.h"

// Room for an hour as the screens write it ("12 am").
#define HOUR_TEXT_CHARS 16

class CDlgTimeSlot : public CDlgSettingsBase {
public:
    CDlgTimeSlot();

    // The hour on the 12-hour clock: "12 am", "1 am", ... "11 pm".
    static void FormatHour(WCHAR (&buffer)[HOUR_TEXT_CHARS], int hour);

    int StartHour() const { return m_startHour; }
    int EndHour() const { return m_endHour; }

    void Fill();
    void ShowHourPopup();
    void ApplyHour();

    LRESULT OnSize(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnCreate(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    void DrawTitle(CQorBitmap* buffer, const RECT& client, const RECT& dirty) override;
    void DrawSoftKeyBar(CQorBitmap* buffer, const RECT& client, const RECT& dirty) override;
    int DrawContent(CQorBitmap* buffer, const RECT& client, const RECT& dirty) override;
    // Ok: closes with 1, or with 2 (as cancelled) while start and end are the same hour.
    void OnLeftSoftKey() override;
    void OnRightSoftKey() override;

private:
    static void DrawRow(CQorBitmap* buffer, const RECT& rect, QorListItem* item, int selected, void* userData);

    int m_startHour;
    int m_endHour;
};
