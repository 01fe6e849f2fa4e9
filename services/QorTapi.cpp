/*
 * Finds the device's cellular line through TAPI, opens it and passes its events to the handlers of
 * one CQorTapi object. Initialize builds the line state step by step and Shutdown takes it down
 * again; a null m_line means there is no session. LineCallback finds the object through g_target,
 * which Initialize sets, and updates the call, line and drop state before the handler runs.
 * Answers of variable size are read through QueryGrowing, and their texts are copied out by
 * offset. QorGetOwnNumber stands apart: it opens and closes a TAPI session of its own and needs no
 * CQorTapi object.
 */
#include "QorTapi.h"

#include <extapi.h>

#include <cstring>
#include <new>
#include <vector>

#include "QorBitmap.h"
#include "QorUtils.h"

namespace {

// Passed as both the lowest and the highest version when negotiating, so a device that cannot
// speak exactly this one is skipped.
const DWORD kApiVersion = 0x00020000;
const DWORD kExtVersion = 0x00010000;
// The four first sizes are only starting guesses: QueryGrowing raises one that is below the
// structure's own size and grows it when the answer needs more.
const DWORD kDevCapsFirst = 292;
const DWORD kReaderCapsFirst = 512;
const DWORD kCallInfoFirst = 328;
const DWORD kCallStatusFirst = 56;
const int kMaxTries = 255;

CQorTapi* g_target = nullptr;  // the wrapper the line callback dispatches to
CQorTapi* g_last = nullptr;    // the most recently constructed wrapper
// True while a DropCall runs, for whichever wrapper; a nested call returns at once.
bool g_inDropCall = false;

// Growable buffers for the variable-sized answers, kept for the process.
std::vector<BYTE>& CallInfoBuffer()
{
    // Allocated once and never deleted, so it outlives static destruction. The next query refills
    // it, so pointers into it must not be kept across queries.
    static std::vector<BYTE>* b = new std::vector<BYTE>;
    return *b;
}
std::vector<BYTE>& CallStatusBuffer()
{
    static std::vector<BYTE>* b = new std::vector<BYTE>;
    return *b;
}

// Calls query with a structure of first bytes, then of the size it asks for, until the
// answer fits. The structure's dwTotalSize is set before each call. Result of the last call;
// LINEERR_NOMEM when memory runs out.
template <typename T, typename Query>
LONG QueryGrowing(std::vector<BYTE>& buffer, DWORD first, int tries, Query query)
{
    // With first 328 and an answer needing 500 bytes, round one passes 328 and sees dwNeededSize
    // 500, and round two passes 500 and returns 0.
    DWORD size = first < sizeof(T) ? DWORD(sizeof(T)) : first;
    LONG rc = LONG(LINEERR_NOMEM);
    for (int i = 0; i < tries; ++i) {
        try {
            buffer.assign(size, 0);
        } catch (const std::bad_alloc&) {
            return LONG(LINEERR_NOMEM);
        }
        T* data = reinterpret_cast<T*>(buffer.data());
        data->dwTotalSize = size;
        rc = query(data);
        // An error ends the loop at once; only a successful but truncated answer is asked for
        // again.
        if (rc != 0) return rc;
        if (data->dwNeededSize <= data->dwTotalSize) return 0;
        size = data->dwNeededSize;
    }
    return rc;
}

// A text of a variable-sized answer: size in bytes, offset from the structure's start.
void CopyAnswerText(const std::vector<BYTE>& buffer, DWORD size, DWORD offset, WCHAR* out, size_t capacity)
{
    out[0] = 0;
    // The offset is tested first so that the subtraction cannot wrap. In a 400-byte buffer, offset
    // 380 leaves 20 bytes, so a size of 40 is rejected and the text stays empty.
    if (!size || offset > buffer.size() || size > buffer.size() - offset || capacity == 0) return;
    size_t chars = size / sizeof(WCHAR);
    const WCHAR* text = reinterpret_cast<const WCHAR*>(buffer.data() + offset);
    size_t n = 0;
    // Stops at the end of the field, at a terminator inside it, or one short of the capacity,
    // which keeps room for the closing zero.
    while (n < chars && n + 1 < capacity && text[n]) {
        out[n] = text[n];
        ++n;
    }
    out[n] = 0;
}

bool IsCellularLine(const std::vector<BYTE>& buffer)
{
    // The buffer must hold a successful lineGetDevCaps answer, since the name is located by the
    // offsets in it.
    const LINEDEVCAPS* caps = reinterpret_cast<const LINEDEVCAPS*>(buffer.data());
    WCHAR name[64];
    CopyAnswerText(buffer, caps->dwLineNameSize, caps->dwLineNameOffset, name, 64);
    return wcscmp(name, QORTAPI_LINE_NAME) == 0;
}

// Reads the capabilities of a device into buffer, first bytes first.
LONG ReadDevCaps(HLINEAPP app, DWORD device, DWORD version, DWORD ext, DWORD first, std::vector<BYTE>& buffer)
{
    return QueryGrowing<LINEDEVCAPS>(
        buffer, first, kMaxTries, [&](LINEDEVCAPS* caps) { return lineGetDevCaps(app, device, version, ext, caps); });
}

void TraceError(const WCHAR* what, LONG rc) { Trace(TEXT("%s Error - %s"), what, QorTapiErrorName(rc)); }

}  // namespace

const WCHAR* QorTapiErrorName(LONG error)
{
    // The LINEERR values are unsigned with the top bit set, while TAPI hands them back as negative
    // LONGs; the cast makes the two match.
    switch (DWORD(error)) {
    case LINEERR_ALLOCATED: return TEXT("LINEERR_ALLOCATED");
    case LINEERR_BADDEVICEID: return TEXT("LINEERR_BADDEVICEID");
    case LINEERR_INCOMPATIBLEAPIVERSION: return TEXT("LINEERR_INCOMPATIBLEAPIVERSION");
    case LINEERR_INCOMPATIBLEEXTVERSION: return TEXT("LINEERR_INCOMPATIBLEEXTVERSION");
    case LINEERR_INVALADDRESSID: return TEXT("LINEERR_INVALADDRESSID");
    case LINEERR_INVALAPPHANDLE: return TEXT("LINEERR_INVALAPPHANDLE");
    case LINEERR_INVALAPPNAME: return TEXT("LINEERR_INVALAPPNAME");
    case LINEERR_INVALCALLHANDLE: return TEXT("LINEERR_INVALCALLHANDLE");
    case LINEERR_INVALCALLSTATE: return TEXT("LINEERR_INVALCALLSTATE");
    case LINEERR_INVALEXTVERSION: return TEXT("LINEERR_INVALEXTVERSION");
    case LINEERR_INVALLINEHANDLE: return TEXT("LINEERR_INVALLINEHANDLE");
    case LINEERR_INVALLINESTATE: return TEXT("LINEERR_INVALLINESTATE");
    case LINEERR_INVALMEDIAMODE: return TEXT("LINEERR_INVALMEDIAMODE");
    case LINEERR_INVALPARAM: return TEXT("LINEERR_INVALPARAM");
    case LINEERR_INVALPOINTER: return TEXT("LINEERR_INVALPOINTER");
    case LINEERR_INVALPRIVSELECT: return TEXT("LINEERR_INVALPRIVSELECT");
    case LINEERR_NODEVICE: return TEXT("LINEERR_NODEVICE");
    case LINEERR_NOMEM: return TEXT("LINEERR_NOMEM");
    case LINEERR_NOTOWNER: return TEXT("LINEERR_NOTOWNER");
    case LINEERR_OPERATIONFAILED: return TEXT("LINEERR_OPERATIONFAILED");
    case LINEERR_OPERATIONUNAVAIL: return TEXT("LINEERR_OPERATIONUNAVAIL");
    case LINEERR_RESOURCEUNAVAIL: return TEXT("LINEERR_RESOURCEUNAVAIL");
    case LINEERR_STRUCTURETOOSMALL: return TEXT("LINEERR_STRUCTURETOOSMALL");
    case LINEERR_UNINITIALIZED: return TEXT("LINEERR_UNINITIALIZED");
    default: return TEXT("LINEERR_UNKNOWN");
    }
}

CQorTapi::CQorTapi(CQorStrings* strings)
    : m_line(nullptr), m_instance(nullptr), m_parameter(0), m_dropReply(0), m_closed(1), m_strings(strings)
{
    // Also makes the picture pointer null, so the destructor can delete it even if none was ever
    // set.
    memset(&m_caller, 0, sizeof(m_caller));
    g_last = this;
}

CQorTapi::~CQorTapi()
{
    Shutdown();
    // Cleared only if they still point here, so destroying an older wrapper does not cut off a
    // newer one.
    if (g_target == this) g_target = nullptr;
    if (g_last == this) g_last = nullptr;
    delete m_caller.picture;
    m_caller.picture = nullptr;
}

CQorTapi* CQorTapi::LastConstructed() { return g_last; }

HRESULT CQorTapi::Shutdown()
{
    // Makes a repeated call harmless; Initialize and the destructor both rely on that.
    if (!m_line) return 0;
    m_dropReply = 0;
    // Taken down from the inside out: the call, then the line it is on, then the TAPI session. The
    // reply to this lineDrop is not waited for, which is why m_dropReply was cleared above.
    if (m_line->call) {
        lineDrop(m_line->call, nullptr, 0);
        lineDeallocateCall(m_line->call);
        m_line->call = 0;
    }
    if (m_line->line) {
        lineClose(m_line->line);
        m_line->line = 0;
        m_closed = 1;
    }
    if (m_line->app) lineShutdown(m_line->app);
    delete m_line;
    m_line = nullptr;
    return 0;
}

HRESULT CQorTapi::Initialize(HINSTANCE instance, LPARAM parameter)
{
    // Kept so that DropCall can repeat the initialization with the same arguments.
    m_instance = instance;
    m_parameter = parameter;
    m_dropReply = 0;
    g_target = this;
    // Ends any earlier session first, so Initialize may be called again on a live object.
    Shutdown();

    m_line = new (std::nothrow) QorTapiLine();
    if (!m_line) return E_OUTOFMEMORY;
    m_line->version = kApiVersion;
    Trace(TEXT("Enter CQorTapi::Initialize"));
    HRESULT hr = OpenLine();
    // OpenLine may return from any step without cleaning up, because whatever it had opened is
    // undone here.
    if (hr != 0) Shutdown();
    return hr;
}

HRESULT CQorTapi::OpenLine()
{
    LINEINITIALIZEEXPARAMS params = {};
    params.dwTotalSize = sizeof(params);
    // TAPI delivers the callbacks through a hidden window, so the thread that calls this must keep
    // pumping messages for events to arrive.
    params.dwOptions = LINEINITIALIZEEXOPTION_USEHIDDENWINDOW;
    LONG rc = lineInitializeEx(&m_line->app, m_instance, LineCallback, TEXT("QorTapi"), &m_line->device_count,
                               &m_line->version, &params);
    if (rc != 0) {
        // A zero handle tells Shutdown that there is no session to end.
        m_line->app = 0;
        TraceError(TEXT("lineInitializeEx"), rc);
        return E_INVALIDARG;
    }

    // The last device named "Cellular Line".
    std::vector<BYTE> caps;
    bool found = false;
    for (DWORD device = 0; device < m_line->device_count; ++device) {
        DWORD version = 0;
        LINEEXTENSIONID ext = {};
        if (lineNegotiateAPIVersion(m_line->app, device, kApiVersion, kApiVersion, &version, &ext) != 0) continue;
        rc = ReadDevCaps(m_line->app, device, version, 0, kDevCapsFirst, caps);
        if (rc == LONG(LINEERR_NOMEM)) return E_OUTOFMEMORY;
        if (rc == 0 && IsCellularLine(caps)) {
            // Device and version are stored together because the version was negotiated for this
            // device; a later match replaces both.
            m_line->device_id = device;
            m_line->version = version;
            found = true;
        }
    }
    if (!found) return E_INVALIDARG;

    WCHAR module[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, module, MAX_PATH);
    lineSetAppPriority(module, LINEMEDIAMODE_AUTOMATEDVOICE, nullptr, 0, nullptr, 1);

    rc = lineOpen(m_line->app, m_line->device_id, &m_line->line, m_line->version, 0, DWORD_PTR(this),
                  LINECALLPRIVILEGE_MONITOR | LINECALLPRIVILEGE_OWNER,
                  LINEMEDIAMODE_INTERACTIVEVOICE | LINEMEDIAMODE_DATAMODEM, nullptr);
    if (rc != 0) {
        m_line->line = 0;
        TraceError(TEXT("lineOpen"), rc);
        return E_INVALIDARG;
    }
    // From here the line counts as open. If a later step fails, Shutdown closes it and sets the
    // flag back.
    m_closed = 0;

    DWORD ext_version = 0;
    rc = lineNegotiateExtVersion(m_line->app, m_line->device_id, m_line->version, kExtVersion, kExtVersion,
                                 &ext_version);
    if (rc != 0) {
        TraceError(TEXT("lineNegotiateExtVersion"), rc);
        return E_INVALIDARG;
    }

    // Read again because caps now holds the last device enumerated, which need not be the chosen
    // one.
    rc = ReadDevCaps(m_line->app, m_line->device_id, m_line->version, 0, kDevCapsFirst, caps);
    if (rc == LONG(LINEERR_NOMEM)) return E_OUTOFMEMORY;
    // Asks for every line state the device reports as supported. If the capabilities cannot be
    // read, the line stays open without this request.
    if (rc == 0)
        lineSetStatusMessages(m_line->line, reinterpret_cast<const LINEDEVCAPS*>(caps.data())->dwLineStates, 0);
    return 0;
}

// True means that a line was open and the requests were made, not that the radio has changed:
// their results are not examined.
bool CQorTapi::SetRadio(int off)
{
    if (!m_line || !m_line->line) return false;
    if (off) {
        lineSetEquipmentState(m_line->line, LINEEQUIPSTATE_MINIMUM);
    } else {
        lineSetEquipmentState(m_line->line, LINEEQUIPSTATE_FULL);
        // Registration with the network is requested only after full equipment state has been
        // asked for.
        lineRegister(m_line->line, LINEREGMODE_AUTOMATIC, nullptr, LINEOPFORMAT_NONE);
    }
    return true;
}

void CQorTapi::GetCallerId(HCALL call)
{
    // Cleared before anything can fail, so the previous caller's texts never remain for a new
    // call.
    m_caller.name[0] = 0;
    m_caller.number[0] = 0;
    if (!m_line) return;
    std::vector<BYTE>& buffer = CallInfoBuffer();
    LONG rc = QueryGrowing<LINECALLINFO>(buffer, kCallInfoFirst, kMaxTries,
                                         [&](LINECALLINFO* info) { return lineGetCallInfo(call, info); });
    if (rc != 0) {
        TraceError(TEXT("GetCallInfo"), rc);
        return;
    }
    const LINECALLINFO* info = reinterpret_cast<const LINECALLINFO*>(buffer.data());
    // Name and number are each copied only when their flag is set; otherwise that text stays
    // empty.
    if (info->dwCallerIDFlags & LINECALLPARTYID_NAME)
        CopyAnswerText(buffer, info->dwCallerIDNameSize, info->dwCallerIDNameOffset, m_caller.name, CALLER_TEXT_CHARS);
    if (info->dwCallerIDFlags & LINECALLPARTYID_ADDRESS)
        CopyAnswerText(buffer, info->dwCallerIDSize, info->dwCallerIDOffset, m_caller.number, CALLER_TEXT_CHARS);
}

void CQorTapi::AcceptLine()
{
    if (!m_line || !m_line->call) return;
    LONG rc = lineAccept(m_line->call, nullptr, 0);
    Trace(TEXT("AcceptLine - LineAccept %d"), int(rc));
}

void CQorTapi::DropCall(HCALL call)
{
    // One drop at a time: while a reply is outstanding, further requests are ignored until
    // LINE_REPLY, Initialize or Shutdown clears m_dropReply.
    if (g_inDropCall || m_dropReply > 0) return;
    g_inDropCall = true;
    std::vector<BYTE>& buffer = CallStatusBuffer();
    LONG rc = QueryGrowing<LINECALLSTATUS>(buffer, kCallStatusFirst, kMaxTries,
                                           [&](LINECALLSTATUS* status) { return lineGetCallStatus(call, status); });
    const bool idle =
        rc == 0 && reinterpret_cast<const LINECALLSTATUS*>(buffer.data())->dwCallState == LINECALLSTATE_IDLE;
    if (rc != 0) TraceError(TEXT("GetCallStatus"), rc);
    if (rc == 0 && !idle) {
        LONG reply = lineDrop(call, nullptr, 0);
        // lineDrop works asynchronously: a positive result is a request id, and the outcome comes
        // later in a LINE_REPLY carrying the same id.
        if (reply > 0) {
            m_dropReply = reply;
        } else {
            // The drop was refused: give the call up and start the line afresh.
            TraceError(TEXT("lineDrop"), reply);
            lineDeallocateCall(call);
            // Forget the handle before Initialize, whose Shutdown would otherwise drop and
            // deallocate the same call again.
            if (m_line && m_line->call == call) m_line->call = 0;
            Initialize(m_instance, m_parameter);
        }
    } else if (idle) {
        // The call has already ended, so there is nothing to drop and only the handle is given
        // back.
        lineDeallocateCall(call);
        if (m_line && m_line->call == call) m_line->call = 0;
    }
    g_inDropCall = false;
}

void CALLBACK CQorTapi::LineCallback(DWORD device, DWORD message, DWORD_PTR instance, DWORD_PTR param1,
                                     DWORD_PTR param2, DWORD_PTR param3)
{
    CQorTapi* tapi = g_target;
    // Messages that arrive before a session exists or after it has ended are ignored.
    if (!tapi || !tapi->m_line) return;
    switch (message) {
    case LINE_CALLSTATE:
        Trace(TEXT("TAPIProc - LINE_CALLSTATE"));
        tapi->OnCallState(device, param1, param2, param3);
        break;
    case LINE_LINEDEVSTATE: tapi->OnLineDevState(device, param1, param2, param3); break;
    case LINE_REPLY:
        // param1 is the request id. With m_dropReply 7, a reply to request 5 leaves the drop
        // pending. It is cleared before OnReply, so the handler can already start another drop.
        if (tapi->m_dropReply > 0 && DWORD_PTR(tapi->m_dropReply) == param1) tapi->m_dropReply = 0;
        tapi->OnReply(device, param1, param2, param3);
        break;
    case LINE_CLOSE:
        tapi->m_closed = 1;
        // TAPI has closed the line itself, so the handle is forgotten and Shutdown will not close
        // it a second time.
        if (tapi->m_line) tapi->m_line->line = 0;
        tapi->OnClose(device, param1, param2, param3);
        break;
    case LINE_CALLINFO: tapi->OnCallInfo(device, param1, param2, param3); break;
    case LINE_MONITORDIGITS: tapi->OnMonitorDigits(device, param1, param2, param3); break;
    case LINE_APPNEWCALL:
        // Keeps the first call only: a second one arriving while a call is held goes to the
        // handler but is not stored.
        if (tapi->m_line && !tapi->m_line->call) tapi->m_line->call = HCALL(param2);
        tapi->OnAppNewCall(device, param1, param2, param3);
        break;
    default: break;
    }
}

// Addresses count from 1. S_OK comes only with a non-empty number in buffer; a missing line, a bad
// address or an empty number gives E_FAIL, and lack of memory E_OUTOFMEMORY.
HRESULT QorGetOwnNumber(WCHAR* buffer, int size, int address)
{
    if (buffer && size > 0) buffer[0] = 0;
    HLINEAPP app = 0;
    DWORD count = 0, version = kApiVersion;
    LINEINITIALIZEEXPARAMS params = {};
    params.dwTotalSize = sizeof(params);
    // Event notification needs no callback or message loop, which suits a session that only makes
    // direct queries.
    params.dwOptions = LINEINITIALIZEEXOPTION_USEEVENT;
    if (lineInitializeEx(&app, nullptr, nullptr, TEXT("ExTapi_Lib"), &count, &version, &params) != 0) return E_FAIL;

    HRESULT hr = E_FAIL;
    std::vector<BYTE> caps;
    for (DWORD device = 0; device < count; ++device) {
        DWORD negotiated = 0;
        LINEEXTENSIONID ext = {};
        if (lineNegotiateAPIVersion(app, device, kApiVersion, kApiVersion, &negotiated, &ext) != 0) continue;
        LONG rc = ReadDevCaps(app, device, negotiated, 0, kReaderCapsFirst, caps);
        if (rc == LONG(LINEERR_NOMEM)) {
            hr = E_OUTOFMEMORY;
            break;
        }
        if (rc != 0 || !IsCellularLine(caps)) continue;

        // The first cellular line answers.
        std::vector<BYTE> address_caps;
        rc = address >= 1 ? QueryGrowing<LINEADDRESSCAPS>(address_caps, kReaderCapsFirst, kMaxTries,
                                                          [&](LINEADDRESSCAPS* a) {
                                                              // TAPI numbers addresses from 0, so address 1 asks
                                                              // for address id 0. Values below 1 never get here
                                                              // and count as an invalid address.
                                                              return lineGetAddressCaps(app, device, DWORD(address - 1),
                                                                                        negotiated, 0, a);
                                                          })
                          : LONG(LINEERR_INVALADDRESSID);
        if (rc == LONG(LINEERR_NOMEM)) {
            hr = E_OUTOFMEMORY;
        } else if (rc == 0 && buffer && size > 0) {
            const LINEADDRESSCAPS* a = reinterpret_cast<const LINEADDRESSCAPS*>(address_caps.data());
            CopyAnswerText(address_caps, a->dwAddressSize, a->dwAddressOffset, buffer, size_t(size));
            hr = buffer[0] ? S_OK : E_FAIL;
        }
        // Ends the search even if the address could not be read; no other device is tried.
        break;
    }
    // Reached from every way out of the loop, so the session is ended on failure as well.
    lineShutdown(app);
    return hr;
}
