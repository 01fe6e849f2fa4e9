// call and calllog: the network's and the user's side of calls, through the phone stand-in,
// and the device's call log.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "command.h"
#include "json_writer.h"
#include "phone.h"
#include "plat/phone_standin.h"
#include "plat/text.h"
#include "snapi.h"
#include "tool_text.h"
#include "windows.h"

namespace devicetool {
namespace {

// Turns the words of the two commands into requests to the phone program and prints back what the
// phone, the registry and the call log say. RunCall checks the arguments and encodes them as a
// fixed list of words, which Send passes on; its status subcommand instead joins the phone's
// answer with state values read from the registry, as text or JSON. RunCallLog goes to the stored
// call records directly, without asking the phone program. Both are handed to the tool by the
// Registrar objects at the end, and a zero return means success.
const char* kCall = "call";
const char* kCallLog = "calllog";

const char* kCallUsage =
    "usage:\n"
    "  call incoming NUMBER|--withheld|--private [--name TEXT] [--oid N] [--late-name MS]\n"
    "                [--late-oid MS]\n"
    "      a call comes in; the name and contact id come from the contacts unless given, and\n"
    "      arrive MS milliseconds after the ring with --late-name / --late-oid. A caller\n"
    "      without a number: --withheld (the network gives none), --private (the caller\n"
    "      withholds it; the call log records its caller id as blocked)\n"
    "  call answer        answer the ringing call on the phone\n"
    "  call end           the user's END: reject the ringing call, or hang up\n"
    "  call hangup        the other party hangs up the newest call (a ringing one is missed)\n"
    "  call outgoing NUMBER [--name TEXT] [--answer-after MS | --no-answer]\n"
    "      place a call; it is answered after MS milliseconds (device setting phone_answer_ms,\n"
    "      else 1500), or never\n"
    "  call status [--json]\n"
    "      the calls, the ring and the phone's state values (--json: as a JSON object)\n";

const char* kCallLogUsage =
    "usage:\n"
    "  calllog list [--json]\n"
    "                  one line per call, newest first: time, kind, seconds, number (\"-\" when\n"
    "                  the network gave none, \"private\" when the caller withheld it), name,\n"
    "                  number type, contact (--json: as a JSON array)\n"
    "  calllog clear   delete every call\n";

// Accepts 1 to 6 decimal digits, so the value is at most 999999 and stoul cannot overflow. A sign,
// a space or a unit is refused, and *out is left untouched on failure.
bool ParseMs(const std::string& text, std::string* out)
{
    if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    *out = std::to_string(std::stoul(text));
    return true;
}

// Accepts a decimal id from 1 to 4294967294 and writes it without leading zeros, so "0000000042"
// becomes "42". Like ParseMs it leaves *out alone on failure.
bool ParseOid(const std::string& text, std::string* out)
{
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    // Ten digits can reach 9999999999, which is more than 32 bits hold, so the value is parsed in
    // 64 bits and the range checked afterwards. The length limit above keeps stoull itself from
    // overflowing.
    unsigned long long v = std::stoull(text);
    if (v == 0 || v > 0xFFFFFFFEull) return false;
    *out = std::to_string(v);
    return true;
}

// Checks the name as UTF-16, since the limit counts wide characters, but hands on the UTF-8 text
// it was given.
bool CheckName(const std::string& text, std::string* out)
{
    std::u16string wide = plat::Utf8ToWide(text);
    if (wide.empty() || !plat::phone::IsValidText(wide, plat::phone::kMaxNameChars)) return false;
    *out = "=" + text;
    return true;
}

// Sends one request to the phone program. A new call's answer is its number, printed as
// "call N"; a call that ended without its call log record fails with the phone's error.
int Send(const std::vector<std::string>& words, bool start)
{
    std::string error;
    // Only a new call may start the phone program. For answer, end and hangup a phone that does
    // not run means that there is no call to act on, so starting it would be pointless.
    if (start) {
        if (!plat::phone::EnsurePhoneRunning(&error)) return Fail(error);
    } else if (!plat::phone::IsPhoneRunning()) {
        return Fail("there is no call (the phone program does not run)");
    }
    std::string answer;
    // The same string carries either outcome: the error text when the request fails, the reply
    // when it succeeds.
    if (!plat::phone::PhoneRequest(words, &answer)) return Fail(answer);
    if (!answer.empty()) std::printf("%s%s\n", start ? "call " : "", Printable(answer).c_str());
    return 0;
}

// The state values' names in JSON and in the listing, and whether each is a number.
struct StateValue {
    const char* key;
    const char* label;
    LPCWSTR name;
    bool number;
    // Read only when number is true. The registry holds 32 bits, and with this set 0xFFFFFFFF is
    // shown as -1 instead of 4294967295.
    bool as_signed;
};
// Both forms of the status walk this table in order, so a row added here appears in the text and
// in the JSON alike.
const StateValue kCallValues[] = {
    {"active_call_count", "Active Call Count", SN_PHONEACTIVECALLCOUNT_VALUE, true, false},
    {"incoming_caller_number", "Incoming Caller Number", SN_PHONEINCOMINGCALLERNUMBER_VALUE, false, false},
    {"incoming_caller_name", "Incoming Caller Name", SN_PHONEINCOMINGCALLERNAME_VALUE, false, false},
    {"incoming_caller_oid", "Incoming Caller OID", SN_PHONEINCOMINGCALLERCONTACT_VALUE, true, true},
    {"last_incoming_caller_propname", "Last Incoming Caller PropName", SN_PHONELASTINCOMINGCALLERPROPNAME_VALUE, false,
     false},
    {"caller_number", "Caller Number", SN_PHONECALLERNUMBER_VALUE, false, false},
    {"caller_name", "Caller Name", SN_PHONECALLERNAME_VALUE, false, false},
    {"caller_oid", "Caller OID", SN_PHONECALLERCONTACT_VALUE, true, true},
};

// The phone's answer to "status": "calls N", one "call ..." line per call, "ring ...".
int StatusJson()
{
    if (!RequireRegistry()) return 1;
    JsonWriter j;
    j.BeginObject();
    const bool running = plat::phone::IsPhoneRunning();
    std::string answer;
    // With no phone program the answer stays empty, the loop below does not run, and the object
    // gets an empty "calls" array and the ring "none".
    if (running && !plat::phone::PhoneRequest({"status"}, &answer)) return Fail(answer);
    j.Field("phone_running", running).Key("calls").BeginArray();
    std::string ring = "none";
    for (size_t start = 0; start < answer.size();) {
        size_t nl = answer.find('\n', start);
        // The last line may lack its newline. It then ends at the end of the answer, and the step
        // to nl + 1 ends the loop.
        if (nl == std::string::npos) nl = answer.size();
        const std::string line = answer.substr(start, nl - start);
        // The space in "call " matters: it keeps the "calls N" line out of the array. What follows
        // the first ": " is kept, so "call 2: abc" gives "abc"; a line without ": " loses only its
        // first five characters.
        if (line.rfind("call ", 0) == 0)
            j.String(line.substr(line.find(": ") == std::string::npos ? 5 : line.find(": ") + 2));
        if (line.rfind("ring ", 0) == 0) ring = line.substr(5);
        start = nl + 1;
    }
    j.EndArray().Field("ring", ring);
    RegistryReader reader;
    const auto status = reader.Dword(SN_PHONE_ROOT, SN_PHONE_PATH, SN_PHONESTATUS_VALUE);
    // A status that is not set is written as null, while the flags after it are then all false. A
    // reader that must tell "not set" from "no bits set" has to look at this field.
    j.Key("status");
    if (status)
        j.Number(*status);
    else
        j.Null();
    const DWORD bits = status.value_or(0);
    j.Field("incoming", (bits & SN_PHONEINCOMINGCALL_BITMASK) != 0)
        .Field("calling", (bits & SN_PHONECALLCALLING_BITMASK) != 0)
        .Field("connected", (bits & SN_PHONECALLTALKING_BITMASK) != 0)
        .Field("radio_off", (bits & SN_PHONERADIOOFF_BITMASK) != 0)
        .Field("roaming", (bits & SN_PHONEROAMING_BITMASK) != 0);
    for (const StateValue& v : kCallValues) {
        j.Key(v.key);
        if (v.number) {
            const auto n = reader.Dword(SN_PHONE_ROOT, SN_PHONE_PATH, v.name);
            // The cast to int32_t comes first so that the sign bit is taken at 32 bits; going
            // straight to int64_t would keep 0xFFFFFFFF positive.
            if (n)
                j.Number(v.as_signed ? int64_t(int32_t(*n)) : int64_t(*n));
            else
                j.Null();
        } else {
            const auto text = reader.Text(SN_PHONE_ROOT, SN_PHONE_PATH, v.name);
            if (text)
                j.String(plat::WideToUtf8(text->c_str(), text->size()));
            else
                j.Null();
        }
    }
    j.EndObject();
    // An absent value has become null by now. A read that failed is reported here, once for all
    // the reads above, in place of the object.
    if (reader.failed()) return reader.Done();
    j.Print();
    return 0;
}

// The text form of the status. All registry values are read before anything is printed, so a
// failed read gives an error alone and not a partial listing.
int Status()
{
    if (!RequireRegistry()) return 1;
    RegistryReader reader;
    const auto status = reader.Dword(SN_PHONE_ROOT, SN_PHONE_PATH, SN_PHONESTATUS_VALUE);
    std::vector<std::string> values;
    // Filled in table order, one string per row, because the last loop pairs values[i] with
    // kCallValues[i].label.
    for (const StateValue& v : kCallValues)
        values.push_back(v.number ? ShownNumber(reader.Dword(SN_PHONE_ROOT, SN_PHONE_PATH, v.name), v.as_signed)
                                  : ShownText(reader.Text(SN_PHONE_ROOT, SN_PHONE_PATH, v.name)));
    if (reader.failed()) return reader.Done();
    std::string answer;
    if (plat::phone::IsPhoneRunning()) {
        if (!plat::phone::PhoneRequest({"status"}, &answer)) return Fail(answer);
        std::printf("phone         running\n");
        size_t start = 0;
        while (start < answer.size()) {
            size_t nl = answer.find('\n', start);
            if (nl == std::string::npos) nl = answer.size();
            std::printf("  %s\n", Printable(answer.substr(start, nl - start)).c_str());
            start = nl + 1;
        }
    } else {
        std::printf("phone         not running (no call)\n");
    }
    const DWORD bits = status.value_or(0);
    std::string words;
    if (bits & SN_PHONEINCOMINGCALL_BITMASK) words += " incoming";
    if (bits & SN_PHONECALLCALLING_BITMASK) words += " calling";
    if (bits & SN_PHONECALLTALKING_BITMASK) words += " connected";
    if (bits & SN_PHONERADIOOFF_BITMASK) words += " radio-off";
    if (bits & SN_PHONEROAMING_BITMASK) words += " roaming";
    // "0x", eight digits and the terminator take 11 of the 16 bytes.
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", bits);
    std::printf("%-31s%s%s\n", "Status", status ? hex : "(not set)", words.c_str());
    for (size_t i = 0; i < values.size(); ++i) std::printf("%-31s%s\n", kCallValues[i].label, values[i].c_str());
    return 0;
}

// Takes the words after "call", so a[0] is the subcommand. Usage errors come back through
// UsageError; a missing device gives 1.
int RunCall(const std::vector<std::string>& a)
{
    if (a.empty())
        return UsageError(kCall, "call needs a subcommand: incoming, answer, end, hangup, outgoing or status");
    if (a[0] == "--help" || a[0] == "-h") {
        std::printf("%s", kCallUsage);
        return 0;
    }
    // The command line is checked whole before the device is looked for.
    const std::string& sub = a[0];
    // Handled ahead of the group below, which refuses a second word and would reject "status
    // --json".
    if (sub == "status" && a.size() == 2 && a[1] == "--json") return RequireDevice() ? StatusJson() : 1;
    if (sub == "answer" || sub == "end" || sub == "hangup" || sub == "status") {
        if (a.size() != 1)
            return UsageError(
                kCall, "call " + sub + (sub == "status" ? " takes no arguments but --json" : " takes no arguments"));
        if (!RequireDevice()) return 1;
        if (sub == "status") return Status();
        return Send({sub}, false);
    }
    if (sub != "incoming" && sub != "outgoing") return UsageError(kCall, "unknown subcommand '" + sub + "'");
    // Only an incoming call can lack a number, so "call outgoing --private" falls through to the
    // error that a NUMBER is needed.
    const bool withheld = sub == "incoming" && a.size() >= 2 && (a[1] == "--withheld" || a[1] == "--private");
    // Catches an option standing where the number belongs, as in "call incoming --name Ann",
    // before it is judged as a phone number.
    if (a.size() < 2 || (a[1].rfind("--", 0) == 0 && !withheld))
        return UsageError(kCall, "call " + sub + " needs a NUMBER");
    if (!withheld && !plat::phone::IsValidNumber(plat::Utf8ToWide(a[1])))
        return UsageError(kCall, "'" + a[1] + "' is not a phone number (digits, + * # ( ) - . p w, at most " +
                                     std::to_string(plat::phone::kMaxNumberChars) + " characters)");
    // The words sent for options that are not given. A "-" stands for no value, but for the answer
    // of an outgoing call it means never, so "default" is the word there for no choice made.
    std::string name = "-", oid = "-", late_name = "-", late_oid = "-", answer = "default";
    bool no_answer = false, answer_given = false;
    // Options may come in any order, and one given twice keeps its last value. The word after an
    // option that takes a value is used as it is, even if it begins with "--".
    for (size_t i = 2; i < a.size(); ++i) {
        const std::string& opt = a[i];
        bool has_value = i + 1 < a.size();
        const std::string value = has_value ? a[i + 1] : "";
        auto needs = [&](const char* what) { return UsageError(kCall, "option " + opt + " needs " + what); };
        if (opt == "--name") {
            if (!has_value) return needs("a TEXT");
            if (!CheckName(value, &name))
                return UsageError(kCall, "the name must be 1 to " + std::to_string(plat::phone::kMaxNameChars) +
                                             " characters without control characters");
        } else if (sub == "incoming" && opt == "--oid") {
            if (!has_value) return needs("a contact id");
            if (!ParseOid(value, &oid)) return UsageError(kCall, "'" + value + "' is not a contact id");
        } else if (sub == "incoming" && (opt == "--late-name" || opt == "--late-oid")) {
            if (!has_value) return needs("a delay in milliseconds");
            if (!ParseMs(value, opt == "--late-name" ? &late_name : &late_oid))
                return UsageError(kCall, "'" + value + "' is not a delay in milliseconds (0 to 999999)");
        } else if (sub == "outgoing" && opt == "--answer-after") {
            if (!has_value) return needs("a delay in milliseconds");
            if (!ParseMs(value, &answer))
                return UsageError(kCall, "'" + value + "' is not a delay in milliseconds (0 to 999999)");
            answer_given = true;
        } else if (sub == "outgoing" && opt == "--no-answer") {
            no_answer = true;
            // This option has no value, so it must skip the ++i at the end of the loop, which
            // would swallow the next option.
            continue;
        } else {
            return UsageError(kCall, "unknown option '" + opt + "' for call " + sub);
        }
        ++i;
    }
    // Tested after the loop so that the order of the two options does not matter.
    if (no_answer && answer_given) return UsageError(kCall, "--answer-after and --no-answer exclude each other");
    if (!RequireDevice()) return 1;
    if (sub == "incoming") {
        // A caller without a number is sent as a marker in the number's place: "-" for --withheld,
        // "-private" for --private.
        const std::string number = a[1] == "--withheld" ? "-" : a[1] == "--private" ? "-private" : a[1];
        // The words are told apart by position alone, so each is sent even when not given. "call
        // incoming 5550155 --oid 007" sends incoming, 5550155, -, 7, -, -.
        return Send({"incoming", number, name, oid, late_name, late_oid}, true);
    }
    return Send({"outgoing", a[1], name, no_answer ? "-" : answer}, true);
}

// Formats a UTC time, counted in 100-nanosecond units as in a FILETIME, in the device's local
// time. A value that cannot be converted gives "?", so one bad record does not stop the listing.
std::string LocalTime(uint64_t ft)
{
    FILETIME utc{DWORD(ft), DWORD(ft >> 32)}, local{};
    SYSTEMTIME st{};
    if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &st)) return "?";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute,
                  st.wSecond);
    return buf;
}

// Names the call from its direction and flags. Missed is tested first and wins whatever the flags
// say; past the outgoing test, only incoming calls are left, and an unconnected one is "rejected"
// if it has the ended flag, else "incoming-unanswered".
std::string Kind(const plat::phone::CallRecord& r)
{
    bool connected = r.flags & plat::phone::kCallConnected;
    if (r.iom == IOM_MISSED) return "missed";
    if (r.iom == IOM_OUTGOING) return connected ? "outgoing" : "outgoing-unanswered";
    if (connected) return "incoming";
    return (r.flags & plat::phone::kCallEnded) ? "rejected" : "incoming-unanswered";
}

uint64_t Seconds(const plat::phone::CallRecord& r)
{
    // There are 10,000,000 units of 100 nanoseconds in a second, and the division cuts off the
    // rest: 59.9 seconds give 59. Testing end > start keeps the unsigned subtraction from wrapping
    // to a huge number; such a record gives 0.
    return (r.flags & plat::phone::kCallConnected) && r.end > r.start ? (r.end - r.start) / 10000000 : 0;
}

void PrintCallsJson(const std::vector<plat::phone::CallRecord>& calls)
{
    // Keeps a text that is absent (null) apart from one that is present but empty (""). The calls
    // below pass j.Key(...), so the key is written before its value.
    auto text = [](JsonWriter& j, bool has, const std::u16string& s) {
        if (has)
            j.String(plat::WideToUtf8(s.data(), s.size()));
        else
            j.Null();
    };
    JsonWriter j;
    j.BeginArray();
    for (const auto& r : calls) {
        j.BeginObject().Field("time", LocalTime(r.start)).Field("kind", Kind(r)).Field("seconds", int64_t(Seconds(r)));
        text(j.Key("number"), r.has_number, r.number);
        // True only when there is no number and the caller id is blocked; with a null number and
        // false here, the network gave none.
        j.Field("private", !r.has_number && r.cidt == CALLERIDTYPE_BLOCKED);
        text(j.Key("name"), r.has_name, r.name);
        text(j.Key("number_type"), r.has_name_type, r.name_type);
        j.Field("contact", int64_t(r.contact)).EndObject();
    }
    j.EndArray().Print();
}

// Takes its own copy of the arguments, because TakeJsonFlag removes --json from them. After that
// exactly one word must be left.
int RunCallLog(std::vector<std::string> a)
{
    if (a.size() == 1 && (a[0] == "--help" || a[0] == "-h")) {
        std::printf("%s", kCallLogUsage);
        return 0;
    }
    const bool json = TakeJsonFlag(&a);
    // The flag is refused with clear. "calllog --json" alone leaves no words, and so gets the
    // message that list or clear is needed.
    if (a.size() != 1 || (a[0] != "list" && a[0] != "clear") || (json && a[0] != "list"))
        return UsageError(kCallLog, a.empty() ? "calllog needs list or clear" : "calllog takes list [--json] or clear");
    if (!RequireDevice()) return 1;
    if (a[0] == "clear") {
        HRESULT hr = plat::phone::ClearCalls();
        if (FAILED(hr)) return Fail("cannot clear the call log: " + HresultText(hr));
        std::printf("call log cleared\n");
        return 0;
    }
    std::vector<plat::phone::CallRecord> calls;
    HRESULT hr = plat::phone::ListCalls(&calls);
    if (FAILED(hr)) return Fail("cannot read the call log: " + HresultText(hr));
    if (json) {
        PrintCallsJson(calls);
        return 0;
    }
    for (const auto& r : calls) {
        // The strings made by Printable and the other helpers live until the whole printf call has
        // ended, so their c_str() pointers hold. Moving one into a pointer variable before the
        // call would leave it dangling.
        std::printf("%s\t%s\t%llu\t%s\t%s\t%s\t%u\n", LocalTime(r.start).c_str(), Kind(r).c_str(),
                    static_cast<unsigned long long>(Seconds(r)),
                    r.has_number                     ? Printable(r.number).c_str()
                    : r.cidt == CALLERIDTYPE_BLOCKED ? "private"
                                                     : "-",
                    r.has_name ? Printable(r.name).c_str() : "-",
                    r.has_name_type ? Printable(r.name_type).c_str() : "-", r.contact);
    }
    // Printed for the text form only; with --json an empty log is an empty array.
    if (calls.empty()) std::printf("(no calls)\n");
    return 0;
}

// Constructing these two objects at start-up is what makes the commands known to the tool; nothing
// here calls RunCall or RunCallLog by name.
Registrar call({kCall, "call incoming|answer|end|hangup|outgoing|status ...",
                "play a call through the phone program: incoming (with name, contact id, late name or id), answer, "
                "the user's END, the caller hanging up, outgoing, and the call state",
                RunCall, kCallUsage});
Registrar calllog({kCallLog, "calllog list [--json]|clear",
                   "list (--json: as a JSON array) or delete the device's call log", RunCallLog, kCallLogUsage});

}  // namespace
}  // namespace devicetool
