// "Calling Rules": the calling rules in the order Dialcore applies them, with Add (which runs
// Select Calling Rule) and Remove. Every change is saved at once.
#pragma once

#include <windows.h>

#include "CallOptionList.h"
#include "DlgSettingsBase.h"
#include "QorImageButton.h"

#define IDB_CALLRULES_ADD 1224
#define IDB_CALLRULES_REMOVE 1225

// Room for a rule's row text.
#define CALLRULE_ROW_CHARS 512

class CDlgCallingRules : public CDlgSettingsBase {
public:
    CDlgCallingRules();
    ~CDlgCallingRules() override;

    // The row text of a rule ("Ringer off: 10 pm - 7 am", "Never: Brown, Ava", ...); false for
    // a kind the screen does not show.
    static bool RuleText(const CallOption& rule, WCHAR (&text)[CALLRULE_ROW_CHARS]);

    const CCallOptionList& Rules() const { return m_rules; }
    const CQorImageButton& AddButton() const { return m_add; }
    const CQorImageButton& RemoveButton() const { return m_remove; }

    // Reads the file afresh and shows its rules with row `index` selected.
    void Fill(int index);
    void AddRule();
    void RemoveRule();

    LRESULT OnSize(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnUserMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnCreate(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnLButtonUp(HWND hwnd, const Position* pos) override;
    LRESULT OnLButtonDown(HWND hwnd, const Position* pos) override;
    LRESULT OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    void DrawTitle(CQorBitmap* buffer, const RECT& client, const RECT& dirty) override;
    void DrawSoftKeyBar(CQorBitmap* buffer, const RECT& client, const RECT& dirty) override;
    int DrawContent(CQorBitmap* buffer, const RECT& client, const RECT& dirty) override;
    void OnLeftSoftKey() override;

private:
    CQorImageButton m_add;
    CQorImageButton m_remove;
    CCallOptionList m_rules;
    HFONT m_buttonFont;
};
