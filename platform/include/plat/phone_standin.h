// Platform-internal: the phone program's stand-in, its command channel and the call log.
//
// The stand-in ("phone", a program of the device) listens on the device's run/phone.sock, one
// request per connection, open to the device's own user only. A request is one line of at
// most kMaxPhoneRequest bytes: a verb and its arguments separated by tabs, UTF-8 without
// control characters. The answer is one line "ok[<TAB>text]" or "error<TAB>message"; the
// text of `status` spans several lines, each tab-free line ending with '\n', and the answer
// ends at the connection's end.
//   ping
//   incoming NUMBER NAME OID LATE_NAME_MS LATE_OID_MS   -> ok<TAB>call id
//   answer | end | hangup
//   outgoing NUMBER NAME ANSWER_AFTER_MS                -> ok<TAB>call id
//   status | quit
// NAME is "-" (taken from the matching contact) or "=" followed by the text; OID is "-" or a
// contact id; a delay is "-" (none: the value comes at once; for ANSWER_AFTER_MS: never
// answered), milliseconds, or for ANSWER_AFTER_MS "default" (device setting phone_answer_ms,
// else 1500). A refused call answers "error<TAB>refused: ...".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "../windef.h"

namespace plat::phone {

constexpr size_t kMaxPhoneRequest = 4096;
// Longest number and name a call may carry (characters).
constexpr size_t kMaxNumberChars = 256;
constexpr size_t kMaxNameChars = 255;

// Host path of the channel's socket on the current device.
std::string PhoneSocketPath();
// Makes sure the phone stand-in runs for the current device: answers when it does, else starts
// it (found through $DORVANE_PHONE, the device's programs (plat::FindDeviceProgram) or the
// build tree) and waits up to a few seconds for it to answer. False with a message otherwise.
bool EnsurePhoneRunning(std::string* error = nullptr);
// Whether a phone stand-in answers on the current device (no start).
bool IsPhoneRunning();
// Asks the phone stand-in to end and waits (up to a few seconds) until it has; true when none
// runs afterwards.
bool StopPhone();
// Sends one request (the words are joined with tabs) and gives the answer's text. False with
// the phone's message (or a transport message) in *answer when it fails.
bool PhoneRequest(const std::vector<std::string>& words, std::string* answer);
// Splits and checks one request line: false with a message for a malformed one.
bool ParsePhoneRequest(const std::string& line, std::vector<std::string>* words, std::string* error);

// Characters a caller number may hold: digits, '+', '*', '#', ' ', '-', '(', ')', '.', 'p',
// 'w' (pause and wait), at most kMaxNumberChars; not empty.
bool IsValidNumber(const std::u16string& number);
// Printable text without control characters, at most `max_chars`.
bool IsValidText(const std::u16string& text, size_t max_chars);

// ---- Call log (the calllog table of pim.vol) -------------------------------------------------

enum CallFlags : uint32_t {
    kCallOutgoing = 1,
    kCallConnected = 2,
    kCallEnded = 4,
    kCallRoam = 8,
};

struct CallRecord {
    uint32_t oid = 0;    // given by AppendCall
    uint64_t start = 0;  // FILETIME, UTC
    uint64_t end = 0;
    uint32_t iom = 0;    // IOM_*
    uint32_t flags = 0;  // CallFlags
    uint32_t cidt = 2;   // CALLERIDTYPE_*
    bool has_number = false, has_name = false, has_name_type = false;
    std::u16string number, name, name_type;
    uint32_t contact = 0;  // matched contact's oid, 0 when none
};

// Appends a record (its oid is set). HRESULT.
HRESULT AppendCall(CallRecord* record);
// Every record, newest first.
HRESULT ListCalls(std::vector<CallRecord>* out);
// Record at 0-based index in the newest-first order; S_FALSE past the end.
HRESULT CallAt(uint32_t index, CallRecord* out);
HRESULT CallCount(uint32_t* count);
HRESULT DeleteCall(uint32_t oid);  // S_FALSE when there was no such record
HRESULT ClearCalls();

// Newest-first order as a key: a record comes after `key` when its (start, oid) is smaller.
struct CallKey {
    uint64_t start = UINT64_MAX;
    uint32_t oid = UINT32_MAX;
};
// The first record at or after `key` (inclusive); S_FALSE when there is none.
HRESULT CallAtOrAfter(const CallKey& key, CallRecord* out);

}  // namespace plat::phone
