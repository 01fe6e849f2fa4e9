// "Phone Block List": the callers Dialcore rejects, sorted by text, with "+ New" (Add Number),
// "+ Contact" (the contact picker) and Remove, and the same three in the system pop-up menu
// that a press held on the list opens. Every change is saved at once.
#pragma once

#include <windows.h>

#include "BlockList.h"
#include "DlgSettingsBase.h"
#include "QorImageButton.h"

#define IDB_BLOCKLIST_NEW 1224
#define IDB_BLOCKLIST_CONTACT 1225
#define IDB_BLOCKLIST_REMOVE 1226

class CDlgBlockList : public CDlgSettingsBase {
public:
    CDlgBlockList();
    ~CDlgBlockList() override;

    const CBlockList& Entries() const { return m_entries; }

    // Reads the file afresh and shows its entries sorted by text, the first selected.
    void Fill();
    void AddNumber();
    void AddContact();
    // Removes the selected entry without asking.
    void Remove();
    // The system pop-up menu: Add new, Add contact, Remove.
    void ShowMenu();

    LRESULT OnSize(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnUserMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnCreate(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnLButtonUp(HWND hwnd, const Position* pos) override;
    LRESULT OnLButtonDown(HWND hwnd, const Position* pos) override;
    LRESULT OnTimer(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    void DrawTitle(CQorBitmap* buffer, const RECT& client, const RECT& dirty) override;
    void DrawSoftKeyBar(CQorBitmap* buffer, const RECT& client, const RECT& dirty) override;
    int DrawContent(CQorBitmap* buffer, const RECT& client, const RECT& dirty) override;
    void OnLeftSoftKey() override;

private:
    // Re-reads a list that could not be read; true (with a beep) while it still cannot be.
    bool RefuseChange();
    // The list's index of an entry; -1 when it is not there.
    int IndexOf(const BlockEntry* entry) const;
    // Shows the file as it stands after a change that was not saved.
    void ShowUnsaved();

    CQorImageButton m_new;
    CQorImageButton m_contact;
    CQorImageButton m_remove;
    CQorImageButton* m_buttons[3];
    CBlockList m_entries;
    HFONT m_buttonFont;
    bool m_menuOnRelease;  // a press held on the list opens the menu when it ends
};
