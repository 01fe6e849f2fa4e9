// "Ringtones": the ringtone rules, the default rule first, then the category rules and the
// contact rules by name, each with its ring type and ringtone, and Add, Edit and Remove. Each
// of them first offers to switch the suite's ringtone handling on. Every change is saved at
// once; a contact rule's ringtone is also the contact's own.
#pragma once

#include <windows.h>

#include "DlgSettingsBase.h"
#include "QorImageButton.h"
#include "RingtoneRuleList.h"

#define IDB_RINGTONES_ADD 1224
#define IDB_RINGTONES_EDIT 1225
#define IDB_RINGTONES_REMOVE 1226

// The offer's texts.
#define RINGTONES_OFFER_TITLE TEXT("Handle Ringtones")
#define RINGTONES_OFFER_TEXT                                                                                  \
    TEXT(                                                                                                     \
        "Dorvane is not currently set to handle ringtone playback.  Would you like to set Dorvane to handle " \
        "ringtones right now?")

class CDlgRingtones : public CDlgSettingsBase {
public:
    CDlgRingtones();
    ~CDlgRingtones() override;

    // Row order of two rules: negative when a comes first. The default rule first, category
    // rules before contact rules, otherwise by name (exact).
    static int CompareRingtoneRules(const RingtoneRule& a, const RingtoneRule& b);
    // The rule a row shows (its index in the list is the row's value); null for none.
    RingtoneRule* RowRule(const QorListItem* item) const;

    const CRingtoneRuleList& Rules() const { return m_rules; }

    // Reads the file afresh (a contact's ringtone changed elsewhere is taken into its rule and
    // saved) and shows the rules in their order, the first selected.
    void Fill();
    // Asks to switch ringtone handling on when it is off; Yes adds only that option.
    void EnsureRingtoneHandling();
    void AddRule();
    void EditRule();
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
    static void DrawRow(CQorBitmap* buffer, const RECT& rect, QorListItem* item, int selected, void* userData);
    RingtoneRule* SelectedRule() const;

    CQorImageButton m_add;
    CQorImageButton m_edit;
    CQorImageButton m_remove;
    CQorImageButton* m_buttons[3];
    CRingtoneRuleList m_rules;
    HFONT m_buttonFont;
    HFONT m_detailFont;
};
