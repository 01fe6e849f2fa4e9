// Zonefinder's one screen: a keypad to key in a country calling code or a North American area
// code (or a list of every entry), a globe that turns to the place, and the place's facts.
#pragma once

#include <windows.h>

#include "QorBitmap.h"
#include "QorFrameBox.h"
#include "QorFrameImage.h"
#include "QorPopupMenu.h"
#include "QorSkinWnd.h"
#include "ZoneTable.h"

// Views of the screen.
enum {
    LOOKUP_VIEW_SEARCH = 0,
    LOOKUP_VIEW_RESULT = 1,
    LOOKUP_VIEW_ABOUT = 2
};
// Timers: the globe's turn and the time-out of "unknown".
enum {
    LOOKUP_TIMER_GLOBE = 1,
    LOOKUP_TIMER_UNKNOWN = 8
};

// The screen's rectangles for a client rectangle and the system's icon sizes.
struct CodeLookupLayout {
    RECT selector;  // A
    RECT heading;   // H
    RECT globe;     // G
    RECT search;    // P
    RECT result;    // Q
    RECT input;     // F
    RECT clear;
    RECT locate;
    RECT row;  // S, the "Search By:" row
    RECT rowLabel;
    RECT rowValue;  // V
    RECT lines[9];
    RECT keys[10];
    RECT softLeft;
    RECT softRight;
    int oneRow;  // the keypad is one row of ten keys
};
void ComputeCodeLookupLayout(const RECT& client, int icon, int smallIcon, int highRes, CodeLookupLayout* out);

// "Local Time: h:mm" with "am" or "pm", 12-hour form.
void FormatLookupTime(const SYSTEMTIME& time, WCHAR* out, int chars);
// Decimal with "," between groups of three digits from the right.
void FormatPopulation(int population, WCHAR* out, int chars);

// `dest` becomes `source` resized to width x height by nearest pixels. With `useKey`, pixels of
// `key` become black; without it the destination takes the source's alpha (opaque when the
// source has none). E_INVALIDARG for a source without DC or a size below 1.
HRESULT ZfScaleNearest(CQorBitmap* source, CQorBitmap* dest, int width, int height, BOOL useKey, COLORREF key);

class CDlgCodeLookup : public CQorSkinWnd {
public:
    CDlgCodeLookup();
    ~CDlgCodeLookup() override;

    // Virtual operations of the window.
    LRESULT OnSize(HWND hwnd, WPARAM wParam, LPARAM lParam) override;  // Layout
    LRESULT OnChar(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnKeyUp(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnCreate(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnLButtonUp(HWND hwnd, const Position* pos) override;
    LRESULT OnLButtonDown(HWND hwnd, const Position* pos) override;
    LRESULT OnMouseMove(HWND hwnd, const Position* pos) override;
    LRESULT OnDestroy(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnTimer(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    void DrawTitle(CQorBitmap* buffer, const RECT& client, const RECT& dirty) override;
    void DrawSoftKeyBar(CQorBitmap* buffer, const RECT& client, const RECT& dirty) override;
    int DrawContent(CQorBitmap* buffer, const RECT& client, const RECT& dirty) override;
    void OnLeftSoftKey() override;   // the main menu
    void OnRightSoftKey() override;  // the code list, or back to the search

    // Loads what is not loaded yet: frames, selector, arrow, globe, the menu's images and the
    // area-code table of `module`.
    void LoadImages(HWND window, HINSTANCE module);
    // Lays the screen out for a client rectangle; false (nothing changed) unless it is the
    // screen.
    bool Layout(const RECT& client);

    // Each false when refused: outside the search view, or (AddDigit) a digit that is not one
    // or does not fit the code, or (Locate) an empty input.
    bool AddDigit(int digit);
    bool ClearInput();
    bool Locate();
    void ShowMainMenu();
    void ShowCodeList();

    int View() const { return m_view; }
    int Kind() const { return m_kind; }
    int GlobeFrame() const { return m_globeFrame; }
    const WCHAR* Input() const { return m_input; }
    const CodeLookupLayout& Rects() const { return m_layout; }
    CZoneTable& Table() { return m_table; }
    // Whether the main menu or the code list is open (with `recent`, or closed less than a
    // second ago).
    bool MenuOpen(BOOL recent) const;

    void DrawPanels(CQorBitmap* buffer, const RECT& client, const RECT& dirty);
    void DrawGlobe(CQorBitmap* buffer, const RECT& dirty);
    void DrawTexts(CQorBitmap* buffer, const RECT& client, const RECT& dirty);
    void DrawSoftKeyLabels(CQorBitmap* buffer, const RECT& client, const RECT& dirty);

private:
    void DrawSearchPanel(CQorBitmap* buffer, const RECT& dirty);
    void DrawSearchTexts(CQorBitmap* buffer, const RECT& dirty);
    void DrawResultTexts(HDC dc, const RECT& dirty);
    void DrawAbout(CQorBitmap* buffer, const RECT& client, const RECT& dirty);
    void Repaint(const RECT* rect, BOOL update);
    int KeyAt(int x, int y) const;  // digit key under the pen, -1 for none
    HRESULT LoadSchemeCell(HWND window, HINSTANCE module, int cell, CQorBitmap* out);

    CQorFrameBox m_inputBox;
    CZoneTable m_table;
    // The main menu and the code list. Each keeps one size, so that a menu window is never
    // reopened at another size than its last one.
    CQorPopupMenu m_menu;
    CQorPopupMenu m_list;
    CQorBitmap m_globe;
    CQorBitmap m_arrow;
    CQorFrameImage m_buttonFace;
    CQorFrameImage m_keyFace;
    CQorFrameImage m_buttonPressed;
    CQorFrameImage m_keyPressed;
    CQorFrameImage m_selectorFrame;
    CQorFrameImage m_searchPanel;
    CQorFrameImage m_resultPanel;
    HFONT m_fonts[5];
    int m_view;
    int m_kind;
    WCHAR m_input[16];
    CodeLookupLayout m_layout;
    int m_globeFrame;
    int m_keyPressedFlags[10];
    int m_clearPressed;
    int m_locatePressed;
    int m_inputBoxMade;
    HINSTANCE m_module;
};

// The program: runs the lookup screen modally; answers 0.
int ZonefinderRun(HINSTANCE module);
