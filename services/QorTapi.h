// The telephony wrapper around the line named "Cellular Line": switches the radio, with
// overridable line-event handlers; and the one-shot reader of the phone's own number.
#pragma once

#include <windows.h>
#include <tapi.h>

#include "CallerInfo.h"
#include "QorStrings.h"

class CQorBitmap;

#define QORTAPI_LINE_NAME TEXT("Cellular Line")

// The open line of a wrapper.
struct QorTapiLine {
    HLINEAPP app;
    DWORD version;
    DWORD device_count;
    DWORD device_id;
    HLINE line;
    HCALL call;
};

// The caller of a call as GetCallerId reads it.
struct QorTapiCaller {
    WCHAR number[CALLER_TEXT_CHARS];
    WCHAR name[CALLER_TEXT_CHARS];
    LONG oid;
    CQorBitmap* picture;
};

class CQorTapi {
public:
    explicit CQorTapi(CQorStrings* strings = CQorStrings::Instance());
    virtual ~CQorTapi();
    CQorTapi(const CQorTapi&) = delete;
    CQorTapi& operator=(const CQorTapi&) = delete;

    // Opens the last "Cellular Line" with its events arriving on this thread: 0, E_INVALIDARG
    // when the telephony interface, the device, the line or the extension version fails,
    // E_OUTOFMEMORY. Anything opened is shut down again on failure.
    virtual HRESULT Initialize(HINSTANCE instance, LPARAM parameter);

    // Line events; nothing in this class.
    virtual void OnCallState(DWORD device, DWORD_PTR param1, DWORD_PTR param2, DWORD_PTR param3) {}
    virtual void OnLineDevState(DWORD device, DWORD_PTR param1, DWORD_PTR param2, DWORD_PTR param3) {}
    virtual void OnReply(DWORD device, DWORD_PTR param1, DWORD_PTR param2, DWORD_PTR param3) {}
    virtual void OnClose(DWORD device, DWORD_PTR param1, DWORD_PTR param2, DWORD_PTR param3) {}
    virtual void OnCallInfo(DWORD device, DWORD_PTR param1, DWORD_PTR param2, DWORD_PTR param3) {}
    virtual void OnMonitorDigits(DWORD device, DWORD_PTR param1, DWORD_PTR param2, DWORD_PTR param3) {}
    virtual void OnAppNewCall(DWORD device, DWORD_PTR param1, DWORD_PTR param2, DWORD_PTR param3) {}

    // Fills the caller record from the call's caller id.
    virtual void GetCallerId(HCALL call);
    // Accepts the current call.
    virtual void AcceptLine();
    // Drops the call unless a drop is already under way.
    virtual void DropCall(HCALL call);

    // Drops the current call, closes the line and shuts the telephony interface down. 0.
    HRESULT Shutdown();
    // Radio off (non-zero) or on: 1, or 0 without an open line.
    bool SetRadio(int off);

    bool HasLine() const { return m_line != nullptr; }
    // The line device in use, (DWORD)-1 without a line.
    DWORD GetDeviceId() const { return m_line ? m_line->device_id : static_cast<DWORD>(-1); }
    bool IsClosed() const { return m_closed != 0; }
    const QorTapiCaller& Caller() const { return m_caller; }
    // The most recently constructed wrapper still alive.
    static CQorTapi* LastConstructed();

private:
    static void CALLBACK LineCallback(DWORD device, DWORD message, DWORD_PTR instance, DWORD_PTR param1,
                                      DWORD_PTR param2, DWORD_PTR param3);
    HRESULT OpenLine();

    QorTapiLine* m_line;
    HINSTANCE m_instance;
    LPARAM m_parameter;
    LONG m_dropReply;
    int m_closed;
    CQorStrings* m_strings;
    QorTapiCaller m_caller;
};

// The phone's own number: the address text of address (address - 1) of the first
// "Cellular Line", cut to size characters. S_OK; E_FAIL when the telephony interface, the
// line, its address or the number is missing (the buffer is then empty); E_OUTOFMEMORY.
HRESULT QorGetOwnNumber(WCHAR* buffer, int size, int address);

// The name of a telephony error code ("LINEERR_INVALCALLHANDLE"), or "LINEERR_UNKNOWN".
const WCHAR* QorTapiErrorName(LONG error);
