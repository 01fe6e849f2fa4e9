// "Add Ringtone" / "Edit Ringtone": one ringtone rule's caller (a category or a contact), ring
// type and ringtone, each from a value chooser, with "> Play" and Stop to hear the ringtone.
#pragma once

#include <windows.h>

#include "DlgSettingsBase.h"
#include "QorImageButton.h"
#include "RingtonePlayer.h"
#include "RingtoneRuleList.h"

#define IDB_RINGTONE_PLAY 1325
#define IDB_RINGTONE_STOP 1327

// Rows of the editor, in order.
enum RingtoneRuleRow {
    RULEROW_RULE = 0,
    RULEROW_RING_TYPE = 1,
    RULEROW_RINGTONE = 2,
};

// What a "None" ringtone is stored as.
#define RINGTONE_NONE_NAME TEXT("None")
#define RINGTONE_NONE_PATH TEXT("*none*")

class CDlgRingtoneRule : public CDlgSettingsBase {
public:
    CDlgRingtoneRule();
    ~CDlgRingtoneRule() override;

    // "Ring", "Increasing ring", ... "None", and "Select ring type..." for any other value.
    static const WCHAR* RingTypeName(DWORD ringType);
    // A row's value text ("Category: Work", "Ring", the ringtone's name, ...).
    static void ValueText(const RingtoneRule& rule, int row, WCHAR (&text)[RINGRULE_NAME_CHARS + 16]);
    // Whether Ok may store the rule: a ring type, and a category name or a contact.
    static bool IsComplete(const RingtoneRule& rule);

    // Edits a copy of `rule`; its caller can then not be changed.
    void SetRule(const RingtoneRule& rule);
    const RingtoneRule& Rule() const { return m_rule; }
    bool IsEditing() const { return m_editing; }
    int SoundCount() const { return m_soundCount; }

    void Fill();
    void ShowPopup();
    void ApplyChoice();
    // Closes with 1 when the rule is complete (a rule without a ringtone gets "None"), else
    // beeps and stays open.
    void OnOk();
    void Play();
    void StopPreview();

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
    void OnRightSoftKey() override;

private:
    static void DrawRow(CQorBitmap* buffer, const RECT& rect, QorListItem* item, int selected, void* userData);
    // The rule row offers no choice for the default rule and while editing.
    bool CallerFixed() const { return m_editing || m_rule.kind == RINGRULE_DEFAULT; }
    void ChooseCategory();
    void ChooseContact();

    CQorImageButton m_play;
    CQorImageButton m_stop;
    CQorImageButton* m_buttons[2];
    SNDFILEINFO* m_sounds;  // the platform's ring tones (LocalFree)
    int m_soundCount;
    CRingtonePlayer m_player;
    RingtoneRule m_rule;
    bool m_editing;
    HFONT m_buttonFont;
    HFONT m_valueFont;
};
