// The contact picker ("Select Contact"): an A-Z list of the contacts store's display names, with
// letter keys jumping to an initial, run modally by the screen that needs a contact. It has a
// list of its own, kept between runs while the program sets the keep flag.
#pragma once

#include <windows.h>

#include "QorContactSource.h"
#include "QorPtrArray.h"
#include "QorScrollList.h"
#include "QorSkinWnd.h"

#define IDM_CANCEL 32774
#define IDM_OK 32776
#define IDC_CONTACT_ROW 5000

// The contact object id a record of an exclusion list refers to.
typedef LONG (*QorRecordOidProc)(const void* record);

class CDlgSelectContact : public CQorSkinWnd {
public:
    // `excluded` (not owned, may be null) holds records whose contacts are left out; `oidOf`
    // reads a record's contact. `owner` is not kept.
    CDlgSelectContact(HWND owner, CQorContactSource* contacts, const CQorPtrArray* excluded, QorRecordOidProc oidOf,
                      BOOL lastFirst);
    ~CDlgSelectContact() override;

    // The program's images of the picker's list: icon strip and selection bar keys, mapped
    // through the program's scheme image table at each fill.
    static void SetListImages(UINT iconStrip, UINT selectionBar);
    // While set, the list and its items outlive the picker for the next run.
    static void SetKeepList(BOOL keep);
    // The picker's list, and the tick of its last fill from the store (0 before the first).
    static CQorScrollList& List();
    static DWORD LastFillTick();
    // Drops the list's items and images (a kept list included): at program exit, and when a
    // kept list has grown old.
    static void ReleaseShared();
    // Drops a kept list (its items and images) that was filled more than `maxAgeMs` ago (0:
    // whatever its age), so that the next run reads the store afresh; the keep flag and the
    // image ids stay. True when one was dropped.
    static bool DropKeptList(DWORD maxAgeMs);

    // The chosen contact: -1 until a row was chosen.
    LONG ChosenOid() const { return m_chosenOid; }
    // Whether a record of the exclusion list holds the contact.
    bool IsExcluded(LONG oid) const;
    // Reads the list afresh from the contacts store.
    void Fill();
    void Choose();
    void JumpToLetter(WCHAR letter);

    LRESULT OnCreate(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnSize(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnChar(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnKeyDown(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnLButtonDown(HWND hwnd, const Position* pos) override;
    LRESULT OnMouseMove(HWND hwnd, const Position* pos) override;
    LRESULT OnLButtonUp(HWND hwnd, const Position* pos) override;
    LRESULT OnTimer(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    void DrawTitle(CQorBitmap* buffer, const RECT& client, const RECT& dirty) override;
    void DrawSoftKeyBar(CQorBitmap* buffer, const RECT& client, const RECT& dirty) override;
    int DrawContent(CQorBitmap* buffer, const RECT& client, const RECT& dirty) override;
    void OnLeftSoftKey() override;
    void OnRightSoftKey() override;

private:
    UINT ListStyle() const;

    CQorContactSource* m_contacts;  // not owned
    const CQorPtrArray* m_excluded;
    QorRecordOidProc m_oidOf;
    LONG m_chosenOid;
    BOOL m_lastFirst;
};
