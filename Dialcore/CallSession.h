// One call as Dialcore follows it, apart from any window: its record (who called, as the phone
// told it, the verdict, when it started and how long it lasted), its states from the first
// ring to its end, the screening verdict and the suite's ring. The in-call window reads the
// phone's state values into it and shows what it holds; the post-call screen gets a copy of
// the record of the call that ended.
#pragma once

#include <windows.h>

#include "CallDisplay.h"
#include "CallScreener.h"
#include "QorBitmap.h"

class CPoomContacts;
class CZoneTable;
struct ZoneEntry;

enum CallState {
    CALL_IDLE = 0,
    CALL_RINGING = 1,
    CALL_ANSWERING = 2,
    CALL_TALKING = 3,
};

enum CallEndReason {
    END_ANSWERED = 0,
    END_MISSED = 1,
    END_OUTGOING_CONNECTED = 3,
    END_OUTGOING = 4,
    END_CLOSED = 5,
};

// What one call was. Texts are "Unknown" until the phone gives them.
struct CallRecord {
    WCHAR number[CALLER_NUMBER_CHARS];       // as the phone gave it: what the actions dial and block
    WCHAR shownNumber[CALLER_NUMBER_CHARS];  // as the screens show it (the place lookup's form)
    WCHAR name[CALLER_NAME_CHARS];
    WCHAR numberType[CALLER_NUMBER_TYPE_CHARS];  // the phone's code of the matched number; may be empty
    WCHAR location[CALLER_PLACE_CHARS];
    WCHAR localTime[CALLER_TIME_CHARS];
    LONG contactId;          // UNKNOWN_CONTACT_OID while the phone names no contact
    const ZoneEntry* place;  // the caller's place in the area-code table; null when none was found
    BOOL incoming;
    ScreenVerdict verdict;
    CallEndReason endReason;
    SYSTEMTIME startTime;  // local: when it came in or was dialled, then when it was connected
    SYSTEMTIME endTime;    // local: when it ended
    DWORD seconds;         // talk time, once it has ended
    BOOL connected;        // it was connected at some time
    BOOL ended;
};

// What a verdict asks of the window that shows the call.
enum CallScreening {
    SCREENING_WAIT_FOR_CONTACT,  // provisional: the rules are asked again once the contact is known
    SCREENING_RINGS,
    SCREENING_REJECT,  // blocked or ignored: the call is to be rejected with the END key
};

class CCallSession {
public:
    // Rings and screens through `screener`, which the in-call window owns.
    explicit CCallSession(CCallScreener* screener);
    CCallSession(const CCallSession&) = delete;
    CCallSession& operator=(const CCallSession&) = delete;

    const CallRecord& Record() const { return m_record; }
    CallState State() const { return m_state; }
    bool Rings() const { return m_ringing != 0; }
    // The caller's picture as the contacts store gave it (empty: the default picture).
    const CQorBitmap& Picture() const { return m_picture; }
    // Whether the picture was read for this call's contact (false: read it before showing it).
    bool PictureRead() const { return m_pictureRead != 0; }

    // ---- A new call: a fresh record, nothing rings.
    // A call comes in: start time now, every text "Unknown", no contact, a missed call unless
    // it is answered.
    void BeginIncoming();
    // A call is dialled: a fresh record, incomplete unless it connects.
    void BeginOutgoing();

    // ---- The caller's data as the phone's state values give it. Only the call that rings
    // (or is dialled) takes what the phone tells: once it is connected or over, its record
    // stays as it was, whatever another call brings.
    bool TakesCallerData() const;
    // The number as it came; its shown form follows it until the place lookup rewrites that.
    void SetNumber(const WCHAR* number);
    // Null: no name ("Unknown", and the number type goes with it).
    void SetName(const WCHAR* name);
    // A known id replaces the one held; -1 keeps it. True when the contact went from unknown
    // to known.
    bool SetContactId(LONG oid);
    void SetNumberType(const WCHAR* type);
    // The caller's place in `zones`, the shown number in the lookup's form and the local time
    // there; a number without a place keeps "Unknown".
    void LookUpPlace(CZoneTable* zones);
    // The local time at the caller's place, now (nothing without a place).
    void UpdateLocalTime(CZoneTable* zones);
    // The contact's picture from `store` fitted into width x height on `background`; none for
    // a caller who is no contact. False when the contact was not read.
    bool ReadPicture(CPoomContacts* store, int width, int height, COLORREF background);

    // ---- The verdict. With `deferRing` a ring that is due waits for StartPendingRing.
    CallScreening Screen(BOOL firstPass, BOOL deferRing = FALSE);
    void StartPendingRing();
    // Stops the suite's ring (and puts back a profile state suspended for it).
    void StopRing();

    // ---- Its states.
    // The phone's ringing bit for this call, as last notified.
    void SetPhoneRings(bool rings) { m_phoneRings = rings; }
    bool PhoneRings() const { return m_phoneRings; }
    // Its incoming-call screen shows: CALL_RINGING.
    void ShowRinging() { m_state = CALL_RINGING; }
    // ANSWER or TALK: the ring stops; a ringing call is being answered. True when it rang.
    bool Answer();
    // IGNORE, a blocked or ignored caller: CALL_IDLE.
    void Reject();
    // The phone connected it: CALL_TALKING; the talk time counts from now.
    void Connect();
    // The ringing ended. True when that ends the call (it was not connected): CALL_IDLE.
    bool EndRinging();
    // The connection ended: the talk time from the phone's log when given (`loggedStart`), else
    // since the connection; CALL_IDLE.
    void EndConnection(const SYSTEMTIME* loggedStart = nullptr, DWORD loggedSeconds = 0);
    // After the record went to the post-call screen: the call is closed.
    void Close();
    // Seconds since the connection (the final talk time once ended).
    DWORD Seconds() const;

private:
    void Reset(BOOL incoming);

    CCallScreener* m_screener;
    CallRecord m_record;
    CallState m_state;
    DWORD m_connectTick;
    BOOL m_ringing;               // the suite rings for this call
    ScreenVerdict m_lastVerdict;  // what the ring was started for
    DWORD m_lastFlags;
    BOOL m_ringPending;  // a ring due that waits for StartPendingRing
    DWORD m_pendingFlags;
    bool m_phoneRings;
    CQorBitmap m_picture;
    BOOL m_pictureRead;
};
