// The phone library: PhoneMakeCall through the phone stand-in, and the call-log reader.
#include <cstring>
#include <mutex>
#include <string>

#include "phone.h"
#include "plat/handles.h"
#include "plat/phone_standin.h"
#include "plat/text.h"
#include "winbase.h"

namespace {

using plat::phone::CallRecord;

// The state behind one call-log handle: the zero-based index of the next record to hand out. Each
// open registers its own reader, so two handles walk the log independently. No records are kept
// here; each read fetches the record at the index.
class CallLogReader : public plat::KernelObject {
public:
    // Held across the fetch and the step forward, and while a seek stores its index, so threads
    // sharing a handle cannot read one record twice or skip one.
    std::mutex mu;
    uint32_t position = 0;
};

// The block is one WCHAR longer than the text, and LPTR zeroes it, which supplies the terminator
// that memcpy leaves out. An absent string gives null and a present but empty one gives "". Null
// for a present string means the allocation failed.
PWSTR Copy(bool present, const std::u16string& s)
{
    if (!present) return nullptr;
    auto* p = static_cast<PWSTR>(LocalAlloc(LPTR, (s.size() + 1) * sizeof(WCHAR)));
    if (p) std::memcpy(p, s.data(), s.size() * sizeof(WCHAR));
    return p;
}

FILETIME ToFiletime(uint64_t v)
{
    FILETIME ft;
    ft.dwLowDateTime = DWORD(v);
    ft.dwHighDateTime = DWORD(v >> 32);
    return ft;
}

}  // namespace

LONG PhoneMakeCall(PHONEMAKECALLINFO* ppmci)
{
    if (!ppmci || ppmci->cbSize != sizeof(PHONEMAKECALLINFO) || !ppmci->pszDestAddress) return ERROR_INVALID_PARAMETER;
    // A flag bit outside PMCF_DEFAULT is refused rather than ignored.
    if (ppmci->dwFlags & ~DWORD(PMCF_DEFAULT)) return ERROR_NOT_SUPPORTED;
    std::u16string number = ppmci->pszDestAddress;
    if (!plat::phone::IsValidNumber(number)) return ERROR_INVALID_PARAMETER;
    // "-" means no name and "=" introduces one, so a party called "-" travels as "=-" and stays
    // distinct.
    std::string name = "-";
    if (ppmci->pszCalledParty && *ppmci->pszCalledParty) {
        std::u16string party = ppmci->pszCalledParty;
        if (!plat::phone::IsValidText(party, plat::phone::kMaxNameChars)) return ERROR_INVALID_PARAMETER;
        name = "=" + plat::WideToUtf8(party.data(), party.size());
    }
    std::string error;
    // Comes after the argument checks, so a malformed request never starts the phone.
    if (!plat::phone::EnsurePhoneRunning(&error)) return ERROR_SERVICE_NOT_ACTIVE;
    // On failure, an answer that begins with "refused" becomes ERROR_OPERATION_ABORTED; other
    // failures count as an inactive service.
    std::string answer;
    // The phone connects a call it places after its device setting's delay.
    if (!plat::phone::PhoneRequest({"outgoing", plat::WideToUtf8(number.data(), number.size()), name, "default"},
                                   &answer))
        return answer.rfind("refused", 0) == 0 ? ERROR_OPERATION_ABORTED : ERROR_SERVICE_NOT_ACTIVE;
    return ERROR_SUCCESS;
}

HRESULT PhoneOpenCallLog(HANDLE* ph)
{
    if (!ph) return E_POINTER;
    *ph = nullptr;
    // The count itself is not used. Asking for it makes an unreadable log fail here, with the
    // handle left null.
    uint32_t count = 0;
    HRESULT hr = plat::phone::CallCount(&count);
    if (FAILED(hr)) return hr;
    *ph = plat::RegisterHandle(std::make_shared<CallLogReader>());
    return S_OK;
}

HRESULT PhoneGetCallLogEntry(HANDLE h, PCALLLOGENTRY pentry)
{
    auto reader = plat::LookupHandleAs<CallLogReader>(h);
    if (!reader) return E_HANDLE;
    if (!pentry || pentry->cbSize != sizeof(CALLLOGENTRY)) return E_INVALIDARG;
    std::lock_guard<std::mutex> lk(reader->mu);
    CallRecord r;
    HRESULT hr = plat::phone::CallAt(reader->position, &r);
    if (FAILED(hr)) return hr;
    if (hr == S_FALSE) return HRESULT_FROM_WIN32(ERROR_NO_MORE_ITEMS);
    // Filled locally, so the caller's entry is untouched when a copy fails.
    CALLLOGENTRY e{};
    e.cbSize = sizeof(CALLLOGENTRY);
    e.ftStartTime = ToFiletime(r.start);
    e.ftEndTime = ToFiletime(r.end);
    e.iom = r.iom <= DWORD(IOM_OUTGOING) ? IOM(r.iom) : IOM_INCOMING;
    e.fOutgoing = (r.flags & plat::phone::kCallOutgoing) ? 1 : 0;
    e.fConnected = (r.flags & plat::phone::kCallConnected) ? 1 : 0;
    e.fEnded = (r.flags & plat::phone::kCallEnded) ? 1 : 0;
    e.fRoam = (r.flags & plat::phone::kCallRoam) ? 1 : 0;
    e.cidt = r.cidt <= DWORD(CALLERIDTYPE_AVAILABLE) ? CALLERIDTYPE(r.cidt) : CALLERIDTYPE_UNAVAILABLE;
    e.pszNumber = Copy(r.has_number, r.number);
    e.pszName = Copy(r.has_name, r.name);
    e.pszNameType = Copy(r.has_name_type, r.name_type);
    e.pszNote = nullptr;
    // The present flags tell a failed copy from an absent string. LocalFree accepts null, and
    // since the position has not moved, a retry gets the same record.
    if ((r.has_number && !e.pszNumber) || (r.has_name && !e.pszName) || (r.has_name_type && !e.pszNameType)) {
        LocalFree(e.pszNumber);
        LocalFree(e.pszName);
        LocalFree(e.pszNameType);
        return E_OUTOFMEMORY;
    }
    *pentry = e;
    ++reader->position;
    return S_OK;
}

HRESULT PhoneSeekCallLog(HANDLE h, CALLLOGSEEK seek, DWORD iRecord, LPDWORD piRecord)
{
    auto reader = plat::LookupHandleAs<CallLogReader>(h);
    if (!reader) return E_HANDLE;
    if (seek != CALLLOGSEEK_BEGINNING && seek != CALLLOGSEEK_END) return E_INVALIDARG;
    uint32_t count = 0;
    HRESULT hr = plat::phone::CallCount(&count);
    if (FAILED(hr)) return hr;
    // The index is all ones here, so a caller that takes index + 1 as the count gets 0.
    if (count == 0) {
        if (piRecord) *piRecord = 0xFFFFFFFF;
        return E_FAIL;
    }
    if (iRecord >= count) return E_INVALIDARG;
    std::lock_guard<std::mutex> lk(reader->mu);
    // With 3 records, 0 from the end gives index 2 and 2 gives index 0. The range check above
    // keeps the subtraction from wrapping.
    reader->position = seek == CALLLOGSEEK_BEGINNING ? iRecord : count - 1 - iRecord;
    if (piRecord) *piRecord = reader->position;
    return S_OK;
}

HRESULT PhoneCloseCallLog(HANDLE h)
{
    if (!plat::LookupHandleAs<CallLogReader>(h)) return E_HANDLE;
    plat::UnregisterHandle(h);
    return S_OK;
}
