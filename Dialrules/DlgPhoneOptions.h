// Dialrules' main menu ("Phone Options"): the program's one top-level window, six rows that open
// the settings screens or start the help viewer, digit keys for the first four screens, and
// "Exit" and "About" on the soft keys. Also the program's start-up.
#pragma once

#include <windows.h>

#include "DlgSettingsBase.h"

// Title and window class of the main window: one copy of Dialrules runs at a time.
#define DIALRULES_TITLE TEXT("Dialrules")
#define DIALRULES_CLASS TEXT("DialrulesClass")

// Sets the window's title to the text lParam points to (nothing when lParam is 0).
#define UWM_SET_TITLE (WM_USER + 300)

// Row values of the main menu, in row order.
enum PhoneOptionsEntry {
    ENTRY_GENERAL = 0,
    ENTRY_BLOCK_LIST = 1,
    ENTRY_CALLING_RULES = 2,
    ENTRY_RINGTONES = 3,
    ENTRY_TODAY = 4,
    ENTRY_HELP = 5,
    ENTRY_COUNT = 6,
};

// The help viewer and the page it opens.
#define DIALRULES_HELP_VIEWER TEXT("peghelp")
#define DIALRULES_HELP_PAGE TEXT("incominghelp.htm")

class CDlgPhoneOptions : public CDlgSettingsBase {
public:
    CDlgPhoneOptions();
    ~CDlgPhoneOptions() override;

    // The row text of a value; null for other values.
    static const WCHAR* EntryText(int value);
    // The entry a digit key opens ('1' General Options, '2' Calling Rules, '3' Phone Block
    // List, '4' Ringtones); -1 for other characters.
    static int EntryOfKey(WCHAR key);
    // The About text: the suite's and the program's versions and the maker's notice.
    static void AboutText(WCHAR (&text)[512]);

    void Fill(int index);
    void OpenEntry();
    // Runs the screen of an entry modally and fills the rows again; false when the entry has
    // no screen.
    bool RunEntryScreen(int value);
    void StartHelp();
    void ShowAbout();

    LRESULT OnSize(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnChar(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnUserMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnCreate(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    void DrawTitle(CQorBitmap* buffer, const RECT& client, const RECT& dirty) override;
    void DrawSoftKeyBar(CQorBitmap* buffer, const RECT& client, const RECT& dirty) override;
    int DrawContent(CQorBitmap* buffer, const RECT& client, const RECT& dirty) override;
    void OnLeftSoftKey() override;
    void OnRightSoftKey() override;

private:
    static void DrawRow(CQorBitmap* buffer, const RECT& rect, QorListItem* item, int selected, void* userData);

    HFONT m_rowFont;
};

// Makes the main window (unless a copy runs) and runs its message loop: the quit code, or 1
// when a running copy was brought to the front instead.
int RunMainWindow(CDlgPhoneOptions* menu, const WCHAR* title, const WCHAR* className, HINSTANCE module);
// The program: shared resources, the main window, and their release at the end.
int DialrulesRun(HINSTANCE module);
