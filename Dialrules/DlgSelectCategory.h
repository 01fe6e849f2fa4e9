// "Select Category": the categories of the contacts store, sorted by name; Ok chooses one.
#pragma once

#include <windows.h>

#include "DlgSettingsBase.h"

// A category name as the picker keeps it (longer names are cut).
#define CATEGORY_NAME_CHARS 64

class CDlgSelectCategory : public CDlgSettingsBase {
public:
    CDlgSelectCategory();

    const WCHAR* Chosen() const { return m_chosen; }

    void Fill();
    // Copies the selected row's name into the choice: 1, or 0 without a selected name.
    int Choose();

    LRESULT OnSize(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnCreate(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    void DrawTitle(CQorBitmap* buffer, const RECT& client, const RECT& dirty) override;
    void DrawSoftKeyBar(CQorBitmap* buffer, const RECT& client, const RECT& dirty) override;
    int DrawContent(CQorBitmap* buffer, const RECT& client, const RECT& dirty) override;
    void OnLeftSoftKey() override;
    void OnRightSoftKey() override;

private:
    WCHAR m_chosen[256];
};
