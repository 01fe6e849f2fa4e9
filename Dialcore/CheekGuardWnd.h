// Dialcore's in-call window: takes the phone's state notifications, reads the caller's data
// into the call (CCallSession: its record, states, verdict and ring), rejects and answers with
// the phone's keys, shows the incoming-call screen while a call rings and the cheek guard while
// it is connected, and hands the ended call's record on to the post-call screen. The window's
// handling of the call is CheekGuardWnd.cpp, the incoming-call screen's drawing
// CheekGuardIncomingDraw.cpp, the cheek guard's slider CheekGuardSlider.cpp.
#pragma once

#include <windows.h>

#include "CallDisplay.h"
#include "CallScreener.h"
#include "CallSession.h"
#include "CallerCard.h"
#include "PostCallWnd.h"
#include "QorBitmap.h"
#include "QorFrameImage.h"
#include "QorSkinWnd.h"
#include "ZoneTable.h"

class CBlockList;

// Timers of the in-call window.
#define IDT_CALL_SECONDS 1
#define IDT_GLOBE 2
#define IDT_HIDE_PHONE 4
#define IDT_POSTCALL_DELAY 6
#define IDT_RESHOW 7
#define IDT_RECHECK_RULES 8
#define IDT_AFTER_PAINT 9

#define HOTKEY_TALK 7

class CCheekGuardWnd : public CQorSkinWnd {
public:
    CCheekGuardWnd();
    ~CCheekGuardWnd() override;

    // Makes the window (top-most, full screen, hidden) unless it exists; false on failure.
    bool Create(HINSTANCE module);
    // Loads what is not loaded yet: frames, strips, fonts, the default picture, the area-code
    // table and the home number (the globe waits for the first call that shows it). `window`
    // is the owner used for image decoding.
    HRESULT LoadImages(HWND window, HINSTANCE module);

    // The state notifications forwarded by the hidden main window. Always -1.
    LRESULT OnStateNotify(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

    // Brings the window to the front over the whole screen (again 250 ms later with `reshow`);
    // false when it is not shown or did not come to the front.
    bool ShowScreen(BOOL reshow);
    bool AnswerCall();
    bool RejectCall();
    // 1 when the post-call screen is shown, 0 when the call gets none, 2 when another call
    // goes on as the connected one.
    int StartPostCall();
    // Stops the suite's ringing and hands the ring sound back to the platform (program end).
    void ShutDown();

    // What the screen shows, for the program's own checks.
    CallState State() const { return m_call.State(); }
    const CCallSession& Call() const { return m_call; }
    const WCHAR* CallerName() const { return m_call.Record().name; }
    const WCHAR* CallerNumber() const { return m_call.Record().shownNumber; }
    const WCHAR* PlaceText() const { return m_call.Record().location; }
    const WCHAR* LocalTimeText() const { return m_call.Record().localTime; }
    LONG CallerOid() const { return m_call.Record().contactId; }
    bool CheekGuardEngaged() const { return m_guardEngaged != 0; }
    // The record of the call that ended last, as the post-call screen got it.
    const CallRecord& LastEndedCall() const { return m_lastEndedCall; }
    CPostCallWnd& PostCallWindow() { return m_postCall; }
    bool GlobeDecoded() const { return !m_globe.IsEmpty(); }

    LRESULT OnSize(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnChar(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnKeyUp(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnUserMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnCreate(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnLButtonUp(HWND hwnd, const Position* pos) override;
    LRESULT OnLButtonDown(HWND hwnd, const Position* pos) override;
    LRESULT OnMouseMove(HWND hwnd, const Position* pos) override;
    LRESULT OnTimer(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnActivate(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnHotKey(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    void DrawTitle(CQorBitmap* buffer, const RECT& client, const RECT& dirty) override;
    int DrawContent(CQorBitmap* buffer, const RECT& client, const RECT& dirty) override;
    void OnLeftSoftKey() override;
    void OnRightSoftKey() override;

private:
    // Call state machine (CheekGuardWnd.cpp).
    void OnIncomingCall();
    // What a call whose incoming-call screen is up does once it is painted: TALK taken, the
    // ring that was due started, the phone program's window put away.
    void AfterIncomingPaint();
    void OnRingingEnded();
    void OnCallerNameChanged();
    void OnCallerOidChanged();
    void OnCallCalling(WPARAM status);
    void OnCallConnected();
    void OnCallEnded();
    void ResetCall();
    // With `deferRing` a ring that is due waits until the screen is up.
    void ApplyCallRules(BOOL firstPass, BOOL deferRing = FALSE);
    void KillTimers();
    void Hide();
    // Full screen and sized to the display (CoverScreen), unless it is so already.
    void Cover();
    // ShowScreen without the raise of the windows it owns: shown in front, the foreground
    // window; false when the screen is not wanted.
    bool BringUp(BOOL reshow);
    // The cheek guard goes away during the call: the phone's own call screen shows it.
    void Unlock();
    void ShowPhoneCallScreen();
    void HidePhoneWindow();

    // Caller data.
    void ReadCallerNumber();
    void ReadCallerName();
    // True when the caller's contact went from unknown to known.
    bool ReadCallerOid();
    void ReadNumberType();
    void LookupLocation();
    // The caller's picture from the contacts store, else the default one; true when the
    // contact's data were read.
    bool LoadCallerPicture(BOOL readOid = TRUE);
    void BuildPicture();
    void UpdateLocalTime();
    void ReadBattery();
    void ReadSignal();
    void ReadOperator();

    // Drawing of the incoming-call screen (CheekGuardIncomingDraw.cpp).
    void Layout();
    void Repaint(const RECT& rect);
    void DrawStatusBar(CQorBitmap* buffer, const RECT& dirty);
    void DrawPicture(CQorBitmap* buffer, const RECT& dirty);
    void DrawPanels(CQorBitmap* buffer, const RECT& dirty);
    void DrawTexts(CQorBitmap* buffer, const RECT& dirty);
    // The globe strip, decoded and scaled to the screen when first drawn.
    void LoadGlobe();
    void DrawGlobe(CQorBitmap* buffer, const RECT& dirty);
    void DrawSoftKeys(CQorBitmap* buffer, const RECT& dirty);
    void DrawKey(CQorBitmap* buffer, const RECT& key, const WCHAR* label, BOOL selected, CQorFrameImage* selectedFrame,
                 int icon);
    void DrawCheekGuard(CQorBitmap* buffer, const RECT& dirty);
    // The skin cache: the background with the panels and the keys at rest, composed once per
    // layout. CopyFromSkinCache copies `rect` from it when neither the picture nor any of
    // the `count` rectangles of `under` (drawn before it in a paint) lies there; false when the element is drawn anew.
    bool BuildSkinCache(CQorBitmap* buffer);
    bool CopyFromSkinCache(CQorBitmap* buffer, const RECT& rect, const RECT* const* under, size_t count);
    RECT PictureDrawRect() const;
    RECT KeyDrawRect(const RECT& key) const;
    void GlobeStep();

    // Cheek guard (CheekGuardSlider.cpp). EndKnobDrag: false when no drag was going on.
    void BeginKnobDrag(int x, int y);
    bool EndKnobDrag(int x, int y);
    void AnimateSliderBack();

    CZoneTable m_zones;
    CCallScreener m_screener;
    // The call followed: its record, states, verdict and ring.
    CCallSession m_call;

    int m_globeFrame;
    int m_selectedKey;  // -1 none, 0 ANSWER, 1 IGNORE
    BOOL m_guardEngaged;
    BOOL m_answering;    // inside AnswerCall
    BOOL m_waiting;      // a second call rings while this one goes on: the phone shows it
    BOOL m_guardHidden;  // ... and this call's cheek guard went away for it
    CallRecord m_lastEndedCall;
    CPostCallWnd m_postCall;

    // Cheek guard.
    BOOL m_dragging;
    int m_knobOffset;
    int m_dragStartX;
    WCHAR m_guardLabel[64];

    // Drawing members.
    HINSTANCE m_imageModule;
    HWND m_imageWindow;
    // The caller's picture (masked and framed) and the status bar.
    CCallerCard m_card;
    CQorFrameImage m_namePanel;
    CQorFrameImage m_locationPanel;
    CQorFrameImage m_keyFrame;
    CQorFrameImage m_answerSelected;
    CQorFrameImage m_ignoreSelected;
    CQorFrameImage m_track;
    CQorFrameImage m_knob;
    CQorBitmap m_globe;
    CQorBitmap m_keyIcons;
    CQorBitmap m_knobIcons;
    CQorBitmap m_reflection;  // of the card's picture
    CQorBitmap m_skinCache;
    BOOL m_skinCacheTried;
    HFONT m_stateFont;
    HFONT m_nameFont;
    HFONT m_smallFont;
    HFONT m_keyFont;
    InCallLayout m_layout;
    BOOL m_zonesLoaded;
    BOOL m_covered;  // full screen and sized to the display by Cover
};
