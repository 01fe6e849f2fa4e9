// "Select Calling Rule": the six kinds of calling rule; choosing one runs the picker of its
// parameter (time slot, contact or category) and closes with the complete rule.
#pragma once

#include <windows.h>

#include "CallOptionList.h"
#include "DlgSettingsBase.h"

class CDlgSelectCallingRule : public CDlgSettingsBase {
public:
    CDlgSelectCallingRule();

    // The label of a kind in the rule list: "Turn ringer off during time...", ...; null for
    // other kinds.
    static const WCHAR* KindLabel(int kind);

    // The rule the user completed; read after a run that ended with 1.
    const CallOption& Record() const { return m_record; }

    void Fill();
    // Runs the sub-picker of the selected kind: true when the rule is complete and the screen
    // closed, false when it stays open (cancelled, or nothing usable was chosen).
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
    static void DrawRow(CQorBitmap* buffer, const RECT& rect, QorListItem* item, int selected, void* userData);
    static int CompareKinds(const void* a, const void* b);
    void ChooseAndStay();

    CallOption m_record;
};
