// "General Options": the four Yes/No bits of "GeneralOptions" that switch Dialcore's screens and
// its ringtone handling, and the ringer profile with the end time of a timed silence. Every
// choice is stored at once.
#pragma once

#include <windows.h>

#include "DlgSettingsBase.h"
#include "PhoneProfile.h"

// Rows, in order.
enum GeneralOptionsRow {
    GENROW_INCOMING = 0,
    GENROW_CHEEK_GUARD = 1,
    GENROW_POSTCALL = 2,
    GENROW_RINGTONES = 3,
    GENROW_PROFILE = 4,
    GENROW_COUNT = 5,
};

// Room for the end-time line.
#define GENOPTIONS_END_TIME_CHARS 96

class CDlgGeneralOptions : public CDlgSettingsBase {
public:
    CDlgGeneralOptions();
    ~CDlgGeneralOptions() override;

    // "Normal", "Loud", ... "Silent 3 hours"; null for other states.
    static const WCHAR* ProfileName(DWORD state);
    // The option bit of a Yes/No row; 0 for the profile row and others.
    static DWORD RowBit(int row);
    // "End time: " and the end of a timed silence without seconds; empty for other states.
    static void EndTimeText(DWORD state, const SYSTEMTIME& end, WCHAR (&text)[GENOPTIONS_END_TIME_CHARS]);

    DWORD Options() const { return m_options; }

    void Fill();
    void ShowPopup();
    void ApplyChoice();
    // Stores the options; the ring sound is taken over or handed back only when the
    // ringtone-handling bit differs from what was stored before.
    void Save(DWORD previous);

    LRESULT OnSize(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnCreate(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    void DrawTitle(CQorBitmap* buffer, const RECT& client, const RECT& dirty) override;
    void DrawSoftKeyBar(CQorBitmap* buffer, const RECT& client, const RECT& dirty) override;
    int DrawContent(CQorBitmap* buffer, const RECT& client, const RECT& dirty) override;
    void OnLeftSoftKey() override;

private:
    static void DrawRow(CQorBitmap* buffer, const RECT& rect, QorListItem* item, int selected, void* userData);

    CPhoneProfile m_profile;
    DWORD m_options;
    HFONT m_valueFont;
};
