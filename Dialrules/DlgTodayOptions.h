// "Today Screen Options": two rows that hand over to other software, the platform's Today
// settings (where the suite's Today plug-in is switched on) and the plug-in's own options.
#pragma once

#include <windows.h>

#include "DlgSettingsBase.h"

enum TodayOptionsRow {
    TODAYROW_SETTINGS = 0,
    TODAYROW_PLUGIN_ITEMS = 1,
    TODAYROW_COUNT = 2,
};

// The Today settings: the control panel with its Today page.
#define TODAY_CONTROL_PANEL TEXT("\\Windows\\ctlpnl.exe")
#define TODAY_CONTROL_PANEL_ARGS TEXT("cplmain.cpl,13,1")
// The suite's Today plug-in and its options entry, void LaunchOptions(HWND owner).
#define TODAY_PLUGIN_LIBRARY TEXT("\\windows\\kuvophonetoday.dll")
#define TODAY_PLUGIN_OPTIONS TEXT("LaunchOptions")

class CDlgTodayOptions : public CDlgSettingsBase {
public:
    CDlgTodayOptions();
    ~CDlgTodayOptions() override;

    // The row text of a value; null for other values.
    static const WCHAR* RowText(int value);

    void Fill();
    // Runs a row's hand-over: false when it could not start (no control panel, no plug-in or
    // no options entry); the screen stays as it is then.
    bool RunAction(int value);

    LRESULT OnSize(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnCreate(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    void DrawTitle(CQorBitmap* buffer, const RECT& client, const RECT& dirty) override;
    void DrawSoftKeyBar(CQorBitmap* buffer, const RECT& client, const RECT& dirty) override;
    int DrawContent(CQorBitmap* buffer, const RECT& client, const RECT& dirty) override;
    void OnLeftSoftKey() override;

private:
    static void DrawRow(CQorBitmap* buffer, const RECT& rect, QorListItem* item, int selected, void* userData);
};
