// "Add Number": a block-list pattern typed on a digit pad, as a whole number, the start of
// numbers or an area code. Ok formats the digits into the entry's text.
#pragma once

#include <windows.h>

#include "BlockList.h"
#include "DlgSettingsBase.h"
#include "QorFrameBox.h"
#include "QorImageButton.h"

#define IDB_ADDNUMBER_CLEAR 1325
#define IDB_ADDNUMBER_DIGIT0 1326  // digits 0 to 9: 1326 to 1335

// Digits a pattern holds at most.
#define ADDNUMBER_MAX_DIGITS 11
// Room for the typed digits.
#define ADDNUMBER_DIGIT_CHARS 256

class CDlgAddNumber : public CDlgSettingsBase {
public:
    CDlgAddNumber();
    ~CDlgAddNumber() override;

    // The row text of a match mode (BLOCK_NUMBER, BLOCK_PREFIX, BLOCK_AREA_CODE); null for others.
    static const WCHAR* ModeText(DWORD mode);
    // Removes every character that is not a decimal digit, looking at the first 64 at most.
    static void KeepDigits(WCHAR* text);
    // The entry text of the digits in a mode: false when they make no pattern of that mode.
    // A whole number has 7, 10 or 11 (1 first) digits; the start of numbers at least one digit
    // after an optional leading 1 and at most 11 in all; an area code three digits after an
    // optional leading 1 (further digits are dropped).
    static bool FormatEntry(DWORD mode, const WCHAR* digits, WCHAR (&text)[BLOCK_TEXT_CHARS]);

    DWORD Mode() const { return m_entry.kind; }
    const WCHAR* Digits() const { return m_digits; }
    // The formatted entry after Ok; empty before.
    const WCHAR* EntryText() const { return m_entry.text; }
    const CQorImageButton& DigitButton(int digit) const { return m_keys[digit]; }
    const CQorImageButton& ClearButton() const { return m_clear; }
    const CQorFrameBox& DigitBox() const { return m_box; }

    void FillModes();
    // The selected row's mode becomes current; the digits are cleared unless it already was.
    void SelectMode();
    // Appends a digit 0..9 unless the field is full; a refused digit beeps.
    void AppendDigit(int digit);
    void ClearDigits();
    // Closes with 1 and the entry text when the digits make a pattern of the mode; otherwise
    // beeps and stays open with the digits as typed.
    void OnOk();

    LRESULT OnSize(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnChar(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnUserMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnCreate(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnLButtonUp(HWND hwnd, const Position* pos) override;
    LRESULT OnLButtonDown(HWND hwnd, const Position* pos) override;
    LRESULT OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    void DrawTitle(CQorBitmap* buffer, const RECT& client, const RECT& dirty) override;
    void DrawSoftKeyBar(CQorBitmap* buffer, const RECT& client, const RECT& dirty) override;
    int DrawContent(CQorBitmap* buffer, const RECT& client, const RECT& dirty) override;
    void OnLeftSoftKey() override;
    void OnRightSoftKey() override;

private:
    void InvalidateContent();

    BlockEntry m_entry;
    WCHAR m_digits[ADDNUMBER_DIGIT_CHARS];
    CQorFrameBox m_box;
    CQorImageButton m_clear;
    CQorImageButton m_keys[10];
    CQorImageButton* m_buttons[11];
    HFONT m_keyFont;
};
