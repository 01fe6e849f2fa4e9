// state: shows and sets the phone-state values the device publishes (clock, battery, signal,
// operator, radio, calendar busy status, missed calls, unread SMS).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "command.h"
#include "json_writer.h"
#include "plat/device.h"
#include "plat/state.h"
#include "plat/text.h"
#include "powerstatus.h"
#include "snapi.h"
#include "state_view.h"
#include "tool_text.h"
#include "windows.h"

namespace devicetool {
namespace {

// Reads and changes the phone's published state, most of it held in registry values and the rest
// in the device settings, the clock and the power status. Run picks the path from the first word:
// show goes to PrintStateValues or PrintStateJson, which read through one RegistryReader and print
// only once it reports no failure. The setters check their words first, then require a device,
// then write. A missing value shows as "(not set)" in text and as null in JSON, so it stays
// distinct from zero.
const char* kName = "state";

// Builds the "time" row from two sources: the SYSTEMTIME published in the registry and the current
// local time. When both are there the row reads like "2026-12-15 09:30 (clock 09:30:12, offset 0
// s)", so a published time that lags the clock can be seen.
std::string Clock(RegistryReader& reader)
{
    HKEY key = nullptr;
    SYSTEMTIME t{};
    DWORD size = sizeof(t), type = 0;
    LONG rc = RegOpenKeyExW(SN_TIME_ROOT, SN_TIME_PATH, 0, KEY_READ, &key);
    // size goes in as the room in t and comes back as the bytes stored, which the length test
    // below depends on. If the open failed, rc keeps that error and the query is skipped.
    if (rc == ERROR_SUCCESS)
        rc = RegQueryValueExW(key, SN_TIME_VALUE, nullptr, &type, reinterpret_cast<BYTE*>(&t), &size);
    if (key) RegCloseKey(key);
    // The reader gets the outcome of this hand-made query too, so the caller's failed() test
    // covers it along with the reader's own reads.
    reader.Check(HRESULT_FROM_WIN32(DWORD(rc)), SN_TIME_VALUE);
    char buf[64];
    SYSTEMTIME now{};
    GetLocalTime(&now);
    std::string offset = plat::GetDeviceSetting("clock_offset", "0");
    // The value counts as published only if it is binary and exactly one SYSTEMTIME long. Anything
    // else would leave t partly filled, so only the clock and offset are shown.
    if (rc != ERROR_SUCCESS || type != REG_BINARY || size != sizeof(t)) {
        std::snprintf(buf, sizeof(buf), "(not published); clock %04u-%02u-%02u %02u:%02u:%02u", now.wYear, now.wMonth,
                      now.wDay, now.wHour, now.wMinute, now.wSecond);
        return buf + std::string(", offset ") + offset + " s";
    }
    std::snprintf(buf, sizeof(buf), "%04u-%02u-%02u %02u:%02u (clock %02u:%02u:%02u", t.wYear, t.wMonth, t.wDay,
                  t.wHour, t.wMinute, now.wHour, now.wMinute, now.wSecond);
    return buf + std::string(", offset ") + offset + " s)";
}

// Builds the "battery" row, for example "80%, on mains power, charging". This overload without
// arguments reads the state; the one that takes words sets it.
std::string Battery()
{
    SYSTEM_POWER_STATUS_EX2 s{};
    // TRUE asks for fresh values from the driver instead of the cached ones.
    if (!GetSystemPowerStatusEx2(&s, sizeof(s), TRUE)) return "(unavailable)";
    if (s.BatteryLifePercent == BATTERY_PERCENTAGE_UNKNOWN) return "unknown";
    std::string out = std::to_string(s.BatteryLifePercent) + "%";
    out += s.ACLineStatus == AC_LINE_ONLINE ? ", on mains power" : ", on battery";
    // BATTERY_FLAG_UNKNOWN has every bit set, the charging bit included, so it must be ruled out
    // before that bit is tested.
    if (s.BatteryFlag != BATTERY_FLAG_UNKNOWN && (s.BatteryFlag & BATTERY_FLAG_CHARGING)) out += ", charging";
    return out;
}

// Writes the key in both cases, so a reader of the JSON finds the same fields whatever is set: a
// stored 0 gives 0, an absent value gives null.
void NumberField(JsonWriter& j, const char* key, const std::optional<DWORD>& v)
{
    j.Key(key);
    if (v)
        j.Number(*v);
    else
        j.Null();
}

// Builds the whole object before anything is printed, because a failed registry read only comes to
// light through the reader at the end. Returns 0, 1 when the registry is not available, or the
// code from the reader's Done().
int PrintStateJson()
{
    if (!RequireRegistry()) return 1;
    RegistryReader reader;
    JsonWriter j;
    j.BeginObject();
    SYSTEMTIME now{};
    GetLocalTime(&now);
    char clock[64];
    std::snprintf(clock, sizeof clock, "%04u-%02u-%02u %02u:%02u:%02u", now.wYear, now.wMonth, now.wDay, now.wHour,
                  now.wMinute, now.wSecond);
    j.Field("clock", clock);
    char* end = nullptr;
    const std::string offset = plat::GetDeviceSetting("clock_offset", "0");
    // The setting is kept as text and turned into a JSON number here. Text that does not start
    // with a number gives 0.
    j.Field("clock_offset", int64_t(std::strtoll(offset.c_str(), &end, 10)));
    SYSTEM_POWER_STATUS_EX2 p{};
    j.Key("battery");
    if (!GetSystemPowerStatusEx2(&p, sizeof(p), TRUE)) {
        j.Null();
    } else {
        j.BeginObject().Key("percent");
        // The unknown marker is itself a number in the percent field, so it has to become null
        // before it can be taken for a charge.
        if (p.BatteryLifePercent == BATTERY_PERCENTAGE_UNKNOWN)
            j.Null();
        else
            j.Number(p.BatteryLifePercent);
        j.Field("ac", p.ACLineStatus == AC_LINE_ONLINE)
            .Field("charging", p.BatteryFlag != BATTERY_FLAG_UNKNOWN && (p.BatteryFlag & BATTERY_FLAG_CHARGING) != 0)
            .EndObject();
    }
    NumberField(j, "signal", reader.Dword(SN_PHONE_ROOT, SN_PHONE_PATH, SN_PHONESIGNALSTRENGTH_VALUE));
    // An operator name that is stored but empty is written as an empty string; null is kept for a
    // name that is not there.
    const auto op = reader.Text(SN_PHONE_ROOT, SN_PHONE_PATH, SN_PHONEOPERATORNAME_VALUE);
    j.Key("operator");
    if (op)
        j.String(plat::WideToUtf8(op->c_str(), op->size()));
    else
        j.Null();
    const auto status = reader.Dword(SN_PHONE_ROOT, SN_PHONE_PATH, SN_PHONESTATUS_VALUE);
    j.Key("radio");
    // The radio state is one bit of the phone status word, and a set bit means off. The whole word
    // follows as phone_status for callers that need its other bits.
    if (status)
        j.String(*status & SN_PHONERADIOOFF_BITMASK ? "off" : "on");
    else
        j.Null();
    NumberField(j, "phone_status", status);
    NumberField(
        j, "busy",
        reader.Dword(SN_APPOINTMENTSCURRENT_ROOT, SN_APPOINTMENTSCURRENT_PATH, SN_APPOINTMENTSCURRENTBUSYSTATUS_VALUE));
    NumberField(j, "missed_calls",
                reader.Dword(SN_PHONEMISSEDCALLS_ROOT, SN_PHONEMISSEDCALLS_PATH, SN_PHONEMISSEDCALLS_VALUE));
    NumberField(j, "unread_sms",
                reader.Dword(SN_MESSAGINGSMSUNREAD_ROOT, SN_MESSAGINGSMSUNREAD_PATH, SN_MESSAGINGSMSUNREAD_VALUE));
    j.EndObject();
    // This test has to stay after the last read and before Print, or a partly read state would go
    // out as a complete object.
    if (reader.failed()) return reader.Done();
    j.Print();
    return 0;
}

}  // namespace

// Prints the state as aligned text, with indent in front of each row so the list can sit inside a
// larger report. It lies outside the unnamed namespace, so other source files can call it.
int PrintStateValues(const char* indent)
{
    if (!RequireRegistry()) return 1;
    RegistryReader reader;
    const auto status = reader.Dword(SN_PHONE_ROOT, SN_PHONE_PATH, SN_PHONESTATUS_VALUE);
    const auto busy =
        reader.Dword(SN_APPOINTMENTSCURRENT_ROOT, SN_APPOINTMENTSCURRENT_PATH, SN_APPOINTMENTSCURRENTBUSYSTATUS_VALUE);
    char hex[32];
    // Formatted even when there is no status, with 0 standing in; the "phone status" row then
    // shows "(not set)" and leaves hex unused.
    std::snprintf(hex, sizeof(hex), "0x%08x", status.value_or(0));
    // The rows are filled in order while the array is built, and that is when the remaining
    // registry reads happen. failed() therefore gives the full answer only after this array, and
    // no row is printed before it.
    struct Row {
        const char* label;
        std::string value;
    } rows[] = {
        {"time", Clock(reader)},
        {"battery", Battery()},
        {"signal", ShownNumber(reader.Dword(SN_PHONE_ROOT, SN_PHONE_PATH, SN_PHONESIGNALSTRENGTH_VALUE))},
        {"operator", ShownText(reader.Text(SN_PHONE_ROOT, SN_PHONE_PATH, SN_PHONEOPERATORNAME_VALUE))},
        {"radio", !status                                ? "(not set)"
                  : (*status & SN_PHONERADIOOFF_BITMASK) ? "off"
                                                         : "on"},
        {"phone status", status ? hex : "(not set)"},
        {"busy", !busy   ? "(not set)"
                 : *busy ? "yes (" + std::to_string(*busy) + ")"
                         : "no"},
        {"missed calls",
         ShownNumber(reader.Dword(SN_PHONEMISSEDCALLS_ROOT, SN_PHONEMISSEDCALLS_PATH, SN_PHONEMISSEDCALLS_VALUE))},
        {"unread sms", ShownNumber(reader.Dword(SN_MESSAGINGSMSUNREAD_ROOT, SN_MESSAGINGSMSUNREAD_PATH,
                                                SN_MESSAGINGSMSUNREAD_VALUE))},
    };
    if (reader.failed()) return reader.Done();
    for (const auto& r : rows) std::printf("%s%-14s%s\n", indent, r.label, r.value.c_str());
    return 0;
}

namespace {

// Shared last step of the setters that store a single number. It checks for a device itself, so
// callers can go straight to it once their words are parsed.
int SetDword(HKEY root, LPCWSTR path, LPCWSTR name, DWORD v)
{
    if (!RequireDevice()) return 1;
    HRESULT hr = RegistrySetDWORD(root, path, name, v);
    // RegistryErrorText takes a Win32 code, which sits in the low 16 bits of the HRESULT:
    // 0x80070005 becomes 5, access denied.
    if (FAILED(hr)) return Fail("cannot write " + plat::WideToUtf8(name) + ": " + RegistryErrorText(LONG(hr & 0xFFFF)));
    return 0;
}

// Parses a whole decimal number from 0 to limit. *out is written only on success, so a caller must
// not read it after false.
bool ParseCount(const std::string& text, DWORD limit, DWORD* out)
{
    char* end = nullptr;
    // strtoul accepts a minus sign and wraps the result, so "-1" would turn into a huge count
    // without this test.
    if (text.empty() || text[0] == '-') return false;
    unsigned long v = std::strtoul(text.c_str(), &end, 10);
    // *end is not zero when something follows the digits, so "12x" is refused. With limit 100,
    // "100" passes and "101" does not.
    if (*end || v > limit) return false;
    *out = DWORD(v);
    return true;
}

// "2026-12-15 09:30", "2026-12-15 09:30:15" or "2026-12-15T09:30".
bool ParseLocalTime(const std::vector<std::string>& words, SYSTEMTIME* t)
{
    std::string s;
    // Joins the words with single spaces, so a quoted "2026-12-15 09:30" and the same text given
    // as two arguments parse alike.
    for (const auto& w : words) s += (s.empty() ? "" : " ") + w;
    unsigned y, mo, d, h, mi, sec = 0;
    char sep;
    // sscanf returns how many fields it filled: 6 without seconds, where sec keeps its 0, and 7
    // with them. Below 6 some variables are unset, so the n test must come first in the condition.
    int n = std::sscanf(s.c_str(), "%4u-%2u-%2u%c%2u:%2u:%2u", &y, &mo, &d, &sep, &h, &mi, &sec);
    // The years are the range a SYSTEMTIME allows. The day is only held to 1 to 31, so 2026-02-31
    // passes here and is left to SetLocalTime.
    if (n < 6 || (sep != ' ' && sep != 'T') || y < 1601 || y > 30827 || mo < 1 || mo > 12 || d < 1 || d > 31 ||
        h > 23 || mi > 59 || sec > 59)
        return false;
    *t = SYSTEMTIME{WORD(y), WORD(mo), 0, WORD(d), WORD(h), WORD(mi), WORD(sec), 0};
    return true;
}

// Handles the three forms of "state time". The words are fully parsed before the device is
// touched, so a usage error changes nothing; how carries the chosen form across the device check.
int Time(const std::vector<std::string>& a)
{
    SYSTEMTIME t{};
    long long offset = 0;
    enum {
        Now,
        Offset,
        At
    } how;
    if (a.size() == 2 && a[1] == "now") {
        how = Now;
    } else if (a.size() == 3 && a[1] == "offset") {
        char* end = nullptr;
        offset = std::strtoll(a[2].c_str(), &end, 10);
        // The limit is 400 years of 365 days, 12,614,400,000 seconds, which needs 64-bit
        // arithmetic, hence the LL. strtoll stops at its largest value on overflow, which this
        // range test also refuses.
        if (a[2].empty() || *end || offset > 400LL * 365 * 86400 || offset < -400LL * 365 * 86400)
            return UsageError(kName, "the clock offset is a whole number of seconds");
        how = Offset;
    } else if (a.size() >= 2 && ParseLocalTime(std::vector<std::string>(a.begin() + 1, a.end()), &t)) {
        how = At;
    } else {
        return UsageError(kName, "state time needs 'YYYY-MM-DD HH:MM[:SS]', 'offset SECONDS' or 'now'");
    }
    if (!RequireDevice()) return 1;
    if (how == Now) {
        // "now" drops the shift by storing an offset of 0. It shares the setting with the offset
        // form, while a given date goes through SetLocalTime.
        if (!plat::SetDeviceSetting("clock_offset", "0")) return Fail("cannot write the device settings");
    } else if (how == Offset) {
        if (!plat::SetDeviceSetting("clock_offset", std::to_string(offset)))
            return Fail("cannot write the device settings");
    } else if (!SetLocalTime(&t)) {
        return Fail("cannot set the device clock to that time");
    }
    // Reached only after the change has succeeded, in all three forms, so that what is published
    // follows the new clock.
    plat::PublishClockState();
    return 0;
}

// Sets charge, power source and charging together. The optional words start from false, so "state
// battery 80" also means on battery and not charging, whatever was set before.
int Battery(const std::vector<std::string>& a)
{
    DWORD percent;
    if (a.size() < 2) return UsageError(kName, "state battery needs PERCENT [ac|battery] [charging]");
    // The unknown marker is stored by its own word because ParseCount, with its limit of 100,
    // would not let it through as a number.
    if (a[1] == "unknown")
        percent = BATTERY_PERCENTAGE_UNKNOWN;
    else if (!ParseCount(a[1], 100, &percent))
        return UsageError(kName, "the battery charge is 0 to 100 or 'unknown'");
    bool ac = false, charging = false;
    for (size_t i = 2; i < a.size(); ++i) {
        if (a[i] == "ac")
            ac = true;
        else if (a[i] == "battery")
            ac = false;
        else if (a[i] == "charging")
            charging = ac = true;
        else
            return UsageError(kName, "unknown battery word '" + a[i] + "' (ac, battery, charging)");
    }
    if (!RequireDevice()) return 1;
    if (!plat::SetBatteryState(percent, ac, charging)) return Fail("cannot write the battery state");
    return 0;
}

// Changes one bit of the phone status. The present word is read first and the bit set or cleared
// in it, because the same value carries the rest of the phone status.
int Radio(const std::vector<std::string>& a)
{
    if (a.size() != 2 || (a[1] != "on" && a[1] != "off")) return UsageError(kName, "state radio needs on or off");
    if (!RequireDevice()) return 1;
    DWORD status = 0;
    RegistryGetDWORD(SN_PHONE_ROOT, SN_PHONE_PATH, SN_PHONESTATUS_VALUE, &status);
    status = a[1] == "off" ? (status | SN_PHONERADIOOFF_BITMASK) : (status & ~DWORD(SN_PHONERADIOOFF_BITMASK));
    return SetDword(SN_PHONE_ROOT, SN_PHONE_PATH, SN_PHONESTATUS_VALUE, status);
}

// Stores the operator name as a registry string. It opens the key itself because SetDword writes
// numbers only.
int Operator(const std::vector<std::string>& a)
{
    if (a.size() != 2 || a[1].empty() || a[1].size() > 64)
        return UsageError(kName, "state operator needs a NAME (up to 64 characters)");
    if (!RequireDevice()) return 1;
    std::u16string name = plat::Utf8ToWide(a[1]);
    HKEY key = nullptr;
    // Opens the key, or creates it when the device does not have it yet, so the name can be set on
    // a device that never had one.
    LONG rc = RegCreateKeyExW(SN_PHONE_ROOT, SN_PHONE_PATH, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (rc == ERROR_SUCCESS)
        rc = RegSetValueExW(key, SN_PHONEOPERATORNAME_VALUE, 0, REG_SZ, reinterpret_cast<const BYTE*>(name.c_str()),
                            DWORD((name.size() + 1) * 2));
    if (key) RegCloseKey(key);
    if (rc != ERROR_SUCCESS) return Fail("cannot write the operator name: " + RegistryErrorText(rc));
    return 0;
}

// Entry point of the command, with a[0] the word after "state". The time, battery, radio and
// operator setters get the whole list, so their own arguments start at a[1].
int Run(const std::vector<std::string>& a)
{
    if (a.empty() || a[0] == "show" || a[0] == "--json") {
        // The bool adds 1 to the start only when the first word is "show". For "state --json"
        // nothing is skipped, so the flag is still in rest for TakeJsonFlag.
        std::vector<std::string> rest(a.begin() + (!a.empty() && a[0] == "show"), a.end());
        const bool json = TakeJsonFlag(&rest);
        if (!rest.empty()) return UsageError(kName, "state show takes no arguments but --json");
        if (!RequireDevice()) return 1;
        return json ? PrintStateJson() : PrintStateValues("");
    }
    const std::string& what = a[0];
    if (what == "time") return Time(a);
    if (what == "battery") return Battery(a);
    if (what == "radio") return Radio(a);
    if (what == "operator") return Operator(a);
    // One row for each setter that differs only in its registry value and limit. A new plain
    // counter needs just a row here; 0xFFFFFFFF admits the full DWORD range.
    struct Counter {
        const char* word;
        HKEY root;
        LPCWSTR path;
        LPCWSTR name;
        DWORD limit;
        const char* help;
    } counters[] = {
        {"signal", SN_PHONE_ROOT, SN_PHONE_PATH, SN_PHONESIGNALSTRENGTH_VALUE, 100, "0 to 100"},
        {"missed", SN_PHONEMISSEDCALLS_ROOT, SN_PHONEMISSEDCALLS_PATH, SN_PHONEMISSEDCALLS_VALUE, 0xFFFFFFFF,
         "a count"},
        {"unread", SN_MESSAGINGSMSUNREAD_ROOT, SN_MESSAGINGSMSUNREAD_PATH, SN_MESSAGINGSMSUNREAD_VALUE, 0xFFFFFFFF,
         "a count"},
    };
    for (const auto& c : counters) {
        if (what != c.word) continue;
        DWORD v;
        if (a.size() != 2 || !ParseCount(a[1], c.limit, &v))
            return UsageError(kName, std::string("state ") + c.word + " needs " + c.help);
        return SetDword(c.root, c.path, c.name, v);
    }
    if (what == "busy") {
        if (a.size() != 2 || (a[1] != "yes" && a[1] != "no")) return UsageError(kName, "state busy needs yes or no");
        // "yes" is stored as 2, which the text view shows as "yes (2)". The views treat any value
        // but 0 as busy.
        return SetDword(SN_APPOINTMENTSCURRENT_ROOT, SN_APPOINTMENTSCURRENT_PATH,
                        SN_APPOINTMENTSCURRENTBUSYSTATUS_VALUE, a[1] == "yes" ? 2 : 0);
    }
    return UsageError(kName, "unknown state '" + what + "'");
}

// Built at program start, before main, so Run is reached through this registration and not through
// a call in the code above.
Registrar reg({kName, "state [show [--json]|time|battery|signal|operator|radio|busy|missed|unread ...]",
               "show the phone's state (--json: as a JSON object), or set one value: time 'YYYY-MM-DD HH:MM[:SS]' | "
               "offset SECONDS | now; "
               "battery PERCENT|unknown [ac|battery] [charging]; signal 0-100; operator NAME; radio on|off; "
               "busy yes|no; missed N; unread N",
               Run});

// Hands the result and the error text of EnsureStateDefaults straight back to whoever runs the
// step.
CreateStepRegistrar step({"state values", [](std::string* error) { return plat::EnsureStateDefaults(error); }});

}  // namespace
}  // namespace devicetool
