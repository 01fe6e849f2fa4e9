// Dialcore's in-call window: follows a call from the first ring to its end, screens the
// caller, rings or rejects, shows the incoming-call screen while a call rings and the cheek
// guard while it is connected, and hands the ended call on to the post-call screen. The call
// is CheekGuardWnd.cpp, the incoming-call screen's drawing CheekGuardIncomingDraw.cpp, the
// cheek guard's slider CheekGuardSlider.cpp.
#pragma once

#include <windows.h>

#include "CallDisplay.h"
#include "CallScreener.h"
#include "PostCallWnd.h"
#include "ContactSummary.h"
#include "QorBitmap.h"
#include "QorFrameImage.h"
#include "QorSkinWnd.h"
#include "ZoneTable.h"

class CBlockList;

enum CallState {
    CALL_IDLE = 0,
    CALL_RINGING = 1,
    CALL_ANSWERING = 2,
    CALL_TALKING = 3,
};

// Timers of the in-call window.
#define IDT_CALL_SECONDS 1
#define IDT_GLOBE 2
#define IDT_HIDE_PHONE 4
#define IDT_POSTCALL_DELAY 6
#define IDT_RESHOW 7
#define IDT_RECHECK_RULES 8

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
    CallState State() const { return m_state; }
    const WCHAR* CallerName() const { return m_name; }
    const WCHAR* CallerNumber() const { return m_number; }
    const WCHAR* PlaceText() const { return m_location; }
    const WCHAR* LocalTimeText() const { return m_localTime; }
    LONG CallerOid() const { return m_oid; }
    bool CheekGuardEngaged() const { return m_guardEngaged != 0; }
    const PostCallInfo& LastEndedCall() const { return m_lastEndedCall; }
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
    void OnRingingEnded();
    void OnCallerNameChanged();
    void OnCallerOidChanged();
    void OnCallCalling(WPARAM status);
    void OnCallConnected();
    void OnCallEnded();
    void ResetCall();
    void ResetCallerTexts();
    void ApplyCallRules(BOOL firstPass);
    // Starts the ring that the first verdict left for after the first paint.
    void StartPendingRing();
    void KillTimers();
    void Hide();
    void Unlock();
    void HidePhoneWindow();
    DWORD CallSeconds() const;

    // Caller data.
    void ReadCallerNumber();
    void ReadCallerName();
    void ReadCallerOid();
    void ReadNumberType();
    void LookupLocation();
    // The caller's picture from the contacts store, else the default one; true when the
    // contact's data were read.
    bool LoadCallerPicture(BOOL readOid = TRUE);
    HRESULT BuildPicture(CQorBitmap* source);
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
    ContactSummary m_summary;

    WCHAR m_name[CALLER_NAME_CHARS];
    WCHAR m_number[CALLER_NUMBER_CHARS];
    WCHAR m_numberType[CALLER_NUMBER_TYPE_CHARS];
    WCHAR m_location[CALLER_PLACE_CHARS];
    WCHAR m_localTime[CALLER_TIME_CHARS];
    WCHAR m_operator[OPERATOR_CHARS];
    LONG m_oid;  // UNKNOWN_CONTACT_OID until read
    CallState m_state;
    ScreenVerdict m_verdict;
    CallEndReason m_endReason;
    BOOL m_ringing;
    ScreenVerdict m_lastVerdict;  // what the ringing was started for
    DWORD m_lastFlags;
    DWORD m_seconds;
    DWORD m_connectTick;
    SYSTEMTIME m_startTime;
    int m_globeFrame;
    int m_selectedKey;  // -1 none, 0 ANSWER, 1 IGNORE
    BOOL m_guardEngaged;
    BOOL m_ringingBit;   // the phone's ringing bit as last notified
    BOOL m_answering;    // inside AnswerCall
    BOOL m_deferRing;    // the first verdict's ring waits for the first paint
    BOOL m_ringPending;  // ... with these flags
    DWORD m_pendingFlags;
    BOOL m_pictureStale;  // the caller's picture is not made yet (no screen showed it)
    PostCallInfo m_lastEndedCall;
    CPostCallWnd m_postCall;

    // Cheek guard.
    BOOL m_dragging;
    int m_knobOffset;
    int m_dragStartX;
    WCHAR m_guardLabel[64];

    // Drawing members.
    HINSTANCE m_imageModule;
    HWND m_imageWindow;
    CQorFrameImage m_namePanel;
    CQorFrameImage m_locationPanel;
    CQorFrameImage m_pictureMask;
    CQorFrameImage m_pictureBorder;
    CQorFrameImage m_keyFrame;
    CQorFrameImage m_answerSelected;
    CQorFrameImage m_ignoreSelected;
    CQorFrameImage m_track;
    CQorFrameImage m_knob;
    CQorBitmap m_globe;
    CQorBitmap m_keyIcons;
    CQorBitmap m_knobIcons;
    CQorBitmap m_batteryStrip;
    CQorBitmap m_signalStrip;
    CQorBitmap m_statusIcons;
    CQorBitmap m_defaultPicture;
    CQorBitmap m_picture;
    CQorBitmap m_pictureSource;  // what m_picture was built from
    CQorBitmap m_reflection;
    CQorBitmap m_skinCache;
    BOOL m_skinCacheTried;
    HFONT m_stateFont;
    HFONT m_nameFont;
    HFONT m_smallFont;
    HFONT m_keyFont;
    int m_batteryLevel;
    int m_signalLevel;
    InCallLayout m_layout;
    BOOL m_zonesLoaded;
};
