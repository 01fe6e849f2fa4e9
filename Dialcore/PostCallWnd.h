// Dialcore's post-call screen: how the call just ended went, who it was, and what can be done
// about the caller (block or unblock with a slider, answer with a canned SMS, add to the
// contacts, call back). It closes by itself 20 seconds after the last input.
#pragma once

#include <windows.h>

#include "CallDetailsWnd.h"
#include "CallDisplay.h"
#include "CallSession.h"
#include "CallerCard.h"
#include "ContactSummary.h"
#include "QorBitmap.h"
#include "QorFrameImage.h"
#include "QorPopupMenu.h"
#include "QorScrollList.h"
#include "QorSkinWnd.h"

class CBlockList;
class CPoomContacts;

// The ended call as the post-call screen receives it, from the call's own record. The texts
// are borrowed.
struct PostCallInfo {
    const WCHAR* name;
    const WCHAR* number;  // as shown
    const WCHAR* numberType;
    const WCHAR* location;
    LONG contactId;
    SYSTEMTIME startTime;
    DWORD seconds;
    CBlockList* blockList;
    CallEndReason endReason;
    // The number as the call had it: what Call Back dials, the slider blocks and a new contact
    // gets (null: the number as shown).
    const WCHAR* callNumber;
};

// Timers of the post-call window (the option list's own are 3100 and 3101).
#define IDT_POSTCALL_CLOSE 1
#define IDT_POSTCALL_FULLSCREEN 2
#define POSTCALL_CLOSE_MS 20000

// Option codes (the list items' values) and the commands of the options and the SMS menu.
enum PostCallOption {
    OPT_SMS_RESPONSE = 0,
    OPT_ADD_TO_CONTACTS = 1,
    OPT_CALL_BACK = 2
};
#define IDM_CALLBACK 1124
#define IDM_SMSRESPONSE 1125
#define IDM_ADDTOCONTACTS 1126
#define IDM_SMS_CALLBACK 1224
#define IDM_SMS_TRYLATER 1225
#define IDM_SMS_MEETING 1226
#define IDM_SMS_CAR 1227
#define IDM_SMS_CUSTOM 1228

// True when the text is at least 10 characters long and holds at least 10 decimal digits.
bool HasDialableNumber(const WCHAR* number);
// The decimal digits of `source` into `out` (`chars` with the terminator; longer runs are cut):
// false and `out` untouched for sources shorter than 10 characters, else true. With `dropOnes`
// every '1' before the first copied digit is left out (a leading country code 1, also after
// "+").
bool CopyDigits(const WCHAR* source, WCHAR* out, UINT chars, BOOL dropOnes);

// The rectangles of the post-call screen. `softKeyTop` is the top of the soft-key bar.
struct PostCallLayout {
    RECT statusBar;
    RECT title;
    RECT photoPanel;
    RECT picture;
    RECT name;
    RECT number;
    RECT moreInfo;
    RECT track;
    RECT options;
};
void ComputePostCallLayout(int width, int smallIcon, int icon, int statusHeight, int softKeyTop,
                           PostCallLayout* layout);

class CPostCallWnd : public CQorSkinWnd {
public:
    CPostCallWnd();
    ~CPostCallWnd() override;

    // Makes the window (top-most, full screen, hidden) unless it exists; false on failure.
    bool Create(HINSTANCE module);
    HRESULT LoadImages(HWND window, HINSTANCE module);
    // Takes over a finished call: texts, title, duration, picture, the SMS answer's right.
    bool SetCallInfo(const PostCallInfo& info);
    // Shows the window in front with a fresh option list and a fresh close timer; the answer of
    // SetForegroundWindow, false without window.
    bool ShowScreen(BOOL fullScreenTimer);
    void Hide();
    // Runs the call details modally over this screen, then shows this screen again.
    void ShowMoreInfo();
    bool DetailsOpen() const { return m_detailsOpen != 0; }

    // What the screen shows, for the program's own checks.
    const WCHAR* Title() const { return m_title; }
    const WCHAR* Name() const { return m_name; }
    const WCHAR* Number() const { return m_number; }
    const WCHAR* CallNumber() const { return m_callNumber; }
    LONG ContactId() const { return m_contactId; }
    const WCHAR* DurationText() const { return m_duration; }
    const WCHAR* SliderLabel() const { return m_sliderLabel; }
    bool Blocked() const { return m_blocked != 0; }
    bool SmsAllowed() const { return m_smsAllowed != 0; }
    const PostCallLayout& Layout() const { return m_layout; }
    CQorScrollList& Options() { return m_options; }

    LRESULT OnSize(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnChar(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnKeyDown(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnKeyUp(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnCreate(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnLButtonUp(HWND hwnd, const Position* pos) override;
    LRESULT OnLButtonDown(HWND hwnd, const Position* pos) override;
    LRESULT OnMouseMove(HWND hwnd, const Position* pos) override;
    LRESULT OnTimer(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnActivate(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    void DrawTitle(CQorBitmap* buffer, const RECT& client, const RECT& dirty) override;
    void DrawSoftKeyBar(CQorBitmap* buffer, const RECT& client, const RECT& dirty) override;
    int DrawContent(CQorBitmap* buffer, const RECT& client, const RECT& dirty) override;
    void OnLeftSoftKey() override;
    void OnRightSoftKey() override;

private:
    // Actions.
    bool CanSendSms();
    void BuildOptionList();
    void ShowSmsMenu();
    bool SendSmsResponse(const WCHAR* text);
    bool CallBack();
    bool AddToContacts();
    void DrawNumberLine(HDC dc, const RECT& line);
    bool ContactLabel(CPoomContacts* store, WCHAR* name);
    bool BlockCaller();
    bool UnblockCaller();
    static void DrawOptionCallback(CQorBitmap* buffer, const RECT& rect, QorListItem* item, int selected, void* self);
    static void FreeOptionData(void* data);
    void DrawOption(CQorBitmap* buffer, const RECT& rect, QorListItem* item, int selected);

    // Slider.
    RECT GetKnobRect() const;
    int RestOffset() const;
    bool BeginKnobDrag(int x, int y);
    bool EndKnobDrag(int x, int y);
    void AnimateSliderBack();
    void DrawSlider(CQorBitmap* buffer, const RECT& dirty);

    void RestartCloseTimer();
    void ReadStatus();
    void LoadCallerPicture();
    void Repaint(const RECT& rect);
    bool NumberDialable() const { return HasDialableNumber(m_callNumber); }

    CQorScrollList m_options;
    ContactSummary m_summary;
    CBlockList* m_blockList;
    CQorPopupMenu m_smsMenu;
    CCallDetailsWnd m_details;
    BOOL m_detailsOpen;
    BOOL m_detailsDismissed;  // closed because the screen was put away, not by the user
    CallEndReason m_endReason;
    WCHAR m_sliderLabel[64];
    WCHAR m_name[CALLER_NAME_CHARS];
    WCHAR m_location[CALLER_PLACE_CHARS];
    WCHAR m_duration[64];
    WCHAR m_number[CALLER_NUMBER_CHARS];
    WCHAR m_callNumber[CALLER_NUMBER_CHARS];  // as the call had it
    WCHAR m_numberType[CALLER_NUMBER_TYPE_CHARS];
    WCHAR m_title[32];
    LONG m_contactId;
    SYSTEMTIME m_startTime;
    DWORD m_seconds;
    BOOL m_smsAllowed;
    BOOL m_blocked;
    BOOL m_dragging;
    int m_knobOffset;
    int m_dragStartX;
    int m_fullScreenCount;

    HINSTANCE m_imageModule;
    HWND m_imageWindow;
    PostCallLayout m_layout;
    // The caller's picture (masked and framed) and the status bar.
    CCallerCard m_card;
    CQorFrameImage m_photoPanel;
    CQorFrameImage m_button;
    CQorFrameImage m_row;
    CQorFrameImage m_rowSelected;
    CQorFrameImage m_track;
    CQorFrameImage m_knob;
    CQorBitmap m_knobIcons;
    HFONT m_callFont;
    HFONT m_durationFont;
    HFONT m_keyFont;
    HFONT m_smallFont;
};
