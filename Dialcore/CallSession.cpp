/*
 * Keeps the record and state of one call at a time and turns the screener's verdict into a ring or
 * a rejection. BeginIncoming or BeginOutgoing wipes the previous call through Reset, the setters
 * fill the record, Screen judges it, and Connect, EndRinging, EndConnection and Close carry it to
 * its end. The ring is tracked by m_ringing, m_ringPending and the last verdict and flags, so that
 * a repeated screening does not restart a ring already under way.
 */
#include "CallSession.h"

#include "CallerInfo.h"
#include "CallerPlace.h"
#include "ContactSummary.h"
#include "DialcoreScreen.h"
#include "PoomContacts.h"
#include "ZoneTable.h"

namespace {

const WCHAR kUnknown[] = u"Unknown";

}  // namespace

CCallSession::CCallSession(CCallScreener* screener)
    : m_screener(screener), m_record(), m_state(CALL_IDLE), m_connectTick(0), m_ringing(FALSE),
      m_lastVerdict(SCREEN_NO_VERDICT), m_lastFlags(0), m_ringPending(FALSE), m_pendingFlags(0), m_phoneRings(false),
      m_pictureRead(FALSE)
{
    Reset(TRUE);
    // No call yet: nothing is taken for one until a call begins.
    m_record.ended = TRUE;
}

// Does not touch m_ringing, so both Begin methods stop a running ring before they come here.
void CCallSession::Reset(BOOL incoming)
{
    CallRecord& r = m_record;
    CopyText(r.number, kUnknown);
    CopyText(r.shownNumber, kUnknown);
    CopyText(r.name, kUnknown);
    CopyText(r.location, kUnknown);
    CopyText(r.localTime, kUnknown);
    r.numberType[0] = 0;
    r.contactId = UNKNOWN_CONTACT_OID;
    r.place = nullptr;
    r.incoming = incoming;
    r.verdict = SCREEN_RING;
    // Assumes that the call never connects. Connect tests this value to tell an incoming call from
    // a dialled one.
    r.endReason = incoming ? END_MISSED : END_OUTGOING;
    GetLocalTime(&r.startTime);
    r.endTime = r.startTime;
    r.seconds = 0;
    r.connected = FALSE;
    r.ended = FALSE;
    m_state = CALL_IDLE;
    m_connectTick = GetTickCount();
    m_lastVerdict = SCREEN_NO_VERDICT;
    m_lastFlags = 0;
    m_ringPending = FALSE;
    m_phoneRings = false;
    m_picture.Destroy();
    m_pictureRead = FALSE;
}

void CCallSession::BeginIncoming()
{
    // The last call's ring never goes on into this one.
    if (m_ringing) StopRing();
    Reset(TRUE);
    // Set after Reset, which clears it. It lets TakesCallerData accept the caller's data before
    // ShowRinging has set the state.
    m_phoneRings = true;
}

void CCallSession::BeginOutgoing()
{
    if (m_ringing) StopRing();
    Reset(FALSE);
}

// ---- The caller's data ---------------------------------------------------------------------

bool CCallSession::TakesCallerData() const
{
    if (m_record.ended) return false;
    if (!m_record.incoming) return true;
    // An incoming call is told of while it rings; what the phone tells later belongs to a call
    // that came after it (a waiting call).
    return !m_record.connected && (m_state == CALL_RINGING || m_state == CALL_ANSWERING || m_phoneRings);
}

void CCallSession::SetNumber(const WCHAR* number)
{
    if (!number) return;
    CopyText(m_record.number, number);
    CopyText(m_record.shownNumber, number);
}

void CCallSession::SetName(const WCHAR* name)
{
    if (name) {
        CopyText(m_record.name, name);
        return;
    }
    CopyText(m_record.name, kUnknown);
    m_record.numberType[0] = 0;
}

bool CCallSession::SetContactId(LONG oid)
{
    if (oid == UNKNOWN_CONTACT_OID || oid == m_record.contactId) return false;
    // Taken before the id is overwritten: going from unknown to 7 gives true, going from 7 to 9
    // stores 9 but gives false.
    const bool known = m_record.contactId == UNKNOWN_CONTACT_OID;
    m_record.contactId = oid;
    m_pictureRead = FALSE;  // another contact's picture
    return known;
}

void CCallSession::SetNumberType(const WCHAR* type) { CopyText(m_record.numberType, type ? type : u""); }

void CCallSession::LookUpPlace(CZoneTable* zones)
{
    if (!zones) return;
    // Starts again from the number as it came, because the lookup rewrites shownNumber in place
    // and a second lookup would otherwise work on its own output.
    CopyText(m_record.shownNumber, m_record.number);
    LookupCallerPlace(zones, m_record.shownNumber, CALLER_NUMBER_CHARS, m_record.location, CALLER_PLACE_CHARS,
                      m_record.localTime, CALLER_TIME_CHARS);
    m_record.place = zones->Selected();
}

void CCallSession::UpdateLocalTime(CZoneTable* zones)
{
    if (zones && m_record.place) FormatLocalTime(zones, m_record.localTime, CALLER_TIME_CHARS);
}

bool CCallSession::ReadPicture(CPoomContacts* store, int width, int height, COLORREF background)
{
    // Set before the store is looked at, so a failed attempt counts as well. Reset or another
    // contact id clears it.
    m_pictureRead = TRUE;
    if (!store) return false;  // the store is away: the picture shown stays
    if (IsValidContactOid(m_record.contactId)) {
        if (IContact* contact = store->GetItemByOid(m_record.contactId)) {
            ContactSummary summary;
            const bool read = store->FillSummary(contact, &summary, TRUE, width, height, background) != 0;
            contact->Release();
            if (summary.pPicture && !summary.pPicture->IsEmpty())
                summary.pPicture->MoveTo(m_picture);
            else
                m_picture.Destroy();
            return read;
        }
    }
    m_picture.Destroy();
    return false;
}

// ---- The verdict ---------------------------------------------------------------------------

CallScreening CCallSession::Screen(BOOL firstPass, BOOL deferRing)
{
    // The caller as the phone gave it, whatever form the screens show.
    m_screener->SetCaller(m_record.number);
    m_screener->SetCallerName(m_record.name);
    m_screener->SetCallerOid(m_record.contactId);
    DWORD flags = 0;
    const ScreenVerdict verdict = m_screener->Screen(&flags);
    m_record.verdict = verdict;
    // On the first pass only a block is final for an unknown contact. This return leaves the ring
    // and the remembered verdict alone, so the later pass decides them.
    if (firstPass && m_record.contactId == UNKNOWN_CONTACT_OID && verdict != SCREEN_BLOCKED)
        return SCREENING_WAIT_FOR_CONTACT;
    CallScreening result;
    if (verdict == SCREEN_RING) {
        // The same verdict with the same flags leaves the ring as it is; flags going from 1 to 2
        // start it anew.
        if (!m_ringing || verdict != m_lastVerdict || flags != m_lastFlags) {
            if (deferRing) {
                m_ringPending = TRUE;
                m_pendingFlags = flags;
            } else {
                m_screener->StopRing();
                m_screener->StartRing(flags);
            }
            // Set for a deferred ring too, so that screening again with the same flags does not
            // start it ahead of StartPendingRing.
            m_ringing = TRUE;
        }
        result = SCREENING_RINGS;
    } else {
        if (m_ringing) m_screener->StopRing();
        m_ringing = FALSE;
        // Without this, StartPendingRing would still ring for a caller who has just been rejected.
        m_ringPending = FALSE;
        result = SCREENING_REJECT;
    }
    m_lastVerdict = verdict;
    m_lastFlags = flags;
    return result;
}

void CCallSession::StartPendingRing()
{
    if (!m_ringPending) return;
    m_ringPending = FALSE;
    m_screener->StopRing();
    m_screener->StartRing(m_pendingFlags);
}

void CCallSession::StopRing()
{
    m_ringPending = FALSE;
    m_screener->StopRing();
    m_ringing = FALSE;
}

// ---- Its states ----------------------------------------------------------------------------

bool CCallSession::Answer()
{
    // A second ANSWER finds CALL_ANSWERING and gives false, though the ring is stopped again.
    const bool rang = m_state == CALL_RINGING;
    StopRing();
    if (rang) m_state = CALL_ANSWERING;
    return rang;
}

void CCallSession::Reject() { m_state = CALL_IDLE; }

void CCallSession::Connect()
{
    m_record.verdict = SCREEN_RING;
    if (m_record.endReason == END_MISSED) {
        m_record.endReason = END_ANSWERED;
    } else {
        m_record.endReason = END_OUTGOING_CONNECTED;
        m_record.numberType[0] = 0;
    }
    m_state = CALL_TALKING;
    m_record.connected = TRUE;
    m_record.ended = FALSE;
    m_record.seconds = 0;
    m_phoneRings = false;
    GetLocalTime(&m_record.startTime);
    m_connectTick = GetTickCount();
}

bool CCallSession::EndRinging()
{
    m_phoneRings = false;
    StopRing();
    // A connected call outlives the end of its ringing and keeps its state.
    if (m_state == CALL_TALKING) return false;
    m_state = CALL_IDLE;
    return true;
}

void CCallSession::EndConnection(const SYSTEMTIME* loggedStart, DWORD loggedSeconds)
{
    if (m_state == CALL_TALKING) {
        if (loggedStart) {
            m_record.startTime = *loggedStart;
            m_record.seconds = loggedSeconds;
        } else {
            // Has to come before the state turns to CALL_IDLE, after which Seconds only returns
            // the stored value.
            m_record.seconds = Seconds();
        }
    }
    GetLocalTime(&m_record.endTime);
    m_state = CALL_IDLE;
}

void CCallSession::Close()
{
    StopRing();
    // The record is marked ended just below, so closing again keeps the first closing time.
    if (!m_record.ended) GetLocalTime(&m_record.endTime);
    m_record.ended = TRUE;
    m_state = CALL_IDLE;
}

DWORD CCallSession::Seconds() const
{
    if (m_state != CALL_TALKING) return m_record.seconds;
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFC18 to 1000 is 2000
    // ms, so 2 seconds.
    return (GetTickCount() - m_connectTick) / 1000;
}
