// "Set Contact Ringtone": over the contact's header, "- No Ringtone -" and every ringtone file
// of the phone; a tap plays a ringtone (a second tap stops it), Ok stores the choice as the
// contact's ringtone rule (when the suite's rule file exists) or as the contact's own ringtone.
#pragma once

#include <windows.h>

#include "PoomContacts.h"
#include "QorDetailsWnd.h"
#include "RingtoneRuleList.h"

#define IDC_RINGTONE_SOUND 5000
#define IDC_RINGTONE_NONE 5001

class CDlgContactRingtone : public CQorDetailsWnd {
public:
    CDlgContactRingtone();
    ~CDlgContactRingtone() override;

    LRESULT OnCreate(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    void DrawTitle(CQorBitmap* buffer, const RECT& client, const RECT& dirty) override;
    void DrawSoftKeyBar(CQorBitmap* buffer, const RECT& client, const RECT& dirty) override;
    void OnLeftSoftKey() override;
    void OnRightSoftKey() override;
    void BuildList() override;
    void DrawSubtitle(CQorBitmap* buffer, int left, int top, int right, int bottom) override;

    // The first contact rule of `rules` for the shown contact, or null.
    RingtoneRule* FindContactRule(const CRingtoneRuleList& rules) const;
    // Plays or stops the selected row's sound.
    void Preview();

    int SoundCount() const { return m_soundCount; }
    const SNDFILEINFO& CurrentRingtone() const { return m_current; }
    bool IsPlaying() const { return m_playing != 0; }

private:
    // The sound of a list row: null for row 0, a row without item or an index out of range.
    const SNDFILEINFO* SoundOfRow(int row) const;
    void StopPreview();
    // Stores the sound (null: none) for the shown contact; false (with a beep, nothing stored)
    // when the contact is no longer in the store.
    bool StoreChoice(const SNDFILEINFO* sound);
    // The choice as the contact's rule in the rule file.
    void StoreRule(IContact* contact, const SNDFILEINFO* sound);

    SNDFILEINFO* m_sounds = nullptr;  // LocalFree
    int m_soundCount = 0;
    CRingtoneRuleList m_rules;
    CPoomContacts* m_store;
    int m_lastPreviewed = -1;
    int m_playing = 0;
    SNDFILEINFO m_current{};
};
