// "Select Category": the categories of the contacts store, sorted by name; Ok chooses one.
#pragma once

#include <windows.h>

#include "DlgSettingsBase.h"

// The longest category a rule can hold, with its terminator: the text of a calling rule and the
// name of a ringtone rule. A longer category is refused, never cut.
#define CATEGORY_NAME_CHARS 256

class CDlgSelectCategory : public CDlgSettingsBase {
public:
    CDlgSelectCategory();

    const WCHAR* Chosen() const { return m_chosen; }

    void Fill();
    // Copies the selected row's name into the choice; false without a selected name or (with a
    // beep) for a name too long for a rule.
    bool Choose();

    LRESULT OnSize(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnCreate(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    void DrawTitle(CQorBitmap* buffer, const RECT& client, const RECT& dirty) override;
    void DrawSoftKeyBar(CQorBitmap* buffer, const RECT& client, const RECT& dirty) override;
    int DrawContent(CQorBitmap* buffer, const RECT& client, const RECT& dirty) override;
    void OnLeftSoftKey() override;
    void OnRightSoftKey() override;

private:
    WCHAR m_chosen[CATEGORY_NAME_CHARS];
};
