// The tick count, the device clock and the device's time zone.
//
// Device settings:
//   clock_offset  seconds (decimal) added to the host's clock to give the device's UTC clock
//   tick_offset   milliseconds added to the tick count (tests use it to reach the wrap)
//   timezone      "UTC", "UTC+2", "UTC-03:30" (hours ahead of UTC), a zone of the host's
//                 time-zone database ("Europe/Berlin"), or a POSIX rule such as
//                 "CET-1CEST,M3.5.0,M10.5.0/3" (POSIX offsets count west of UTC)
#include <time.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>

#include "kernel_internal.h"
#include "plat/device.h"
#include "plat/text.h"
#include "plat/time.h"
#include "windows.h"

namespace {

// Computes the device's tick count, UTC clock and local time from the host's clocks plus text
// settings, and converts between calendar records and 64-bit counts of 100 ns units since 1601.
// The UTC clock is the host clock plus clock_offset; local time adds the zone offset in force at
// that instant. The parsed offset and zone live in one ClockSettings object, shared by all threads
// under its lock and refreshed when the settings version changes. Setting the clock writes a new
// clock_offset and leaves the host clock alone. Zone text passes through three parsers in turn,
// and UTC is used when none accepts it.
constexpr int64_t kTicksPerSecond = 10000000;
constexpr int64_t kTicksPerDay = kTicksPerSecond * 86400;
constexpr int64_t kUnixEpoch = 116444736000000000LL;  // 1970-01-01 in 100 ns units since 1601
// 369 years of 365 days plus 89 leap days.
constexpr int64_t kDaysFrom1601To1970 = 134774;

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d)
{
    // Years are counted from March so that the leap day falls at the end of a year and month
    // lengths follow one formula. January and February therefore belong to the year before:
    // 1970-01-01 is worked out with y = 1969 and month index 10.
    y -= m <= 2;
    // Integer division truncates toward zero, so negative years are shifted first to get the
    // floor.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    // The fraction gives the days before a month counted from March: 0, 31, 61, 92 and so on;
    // January's is 306.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days. For 1970-01-01 the era is 4 and doe 135080, so 584388 +
    // 135080 - 719468 = 0.
    return era * 146097 + int64_t(doe) - 719468;
}

// The inverse of DaysFromCivil, using the same March-based years and 400-year eras; dates before
// 1970 come in as negative day counts.
void CivilFromDays(int64_t z, int* y, unsigned* m, unsigned* d)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    // Takes out the leap days before dividing by 365. The last term matters on the final day of an
    // era: doe 146096 gives 146096 - 100 + 4 - 1 = 145999, hence year 399; without it the result
    // would be 400, outside the era.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t yy = int64_t(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp + (mp < 10 ? 3 : -9);
    *y = int(yy + (*m <= 2));
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month must be 1 to 12, since it indexes the table directly; callers check it beforehand.
int DaysInMonth(int y, int m)
{
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

// Weekday of days since 1970 (0 = Sunday).
int WeekDay(int64_t days) { return int(((days % 7) + 11) % 7); }

// The result is negative when the top bit of the high word is set, which callers must allow for.
int64_t FileTimeValue(const FILETIME* ft) { return int64_t((uint64_t(ft->dwHighDateTime) << 32) | ft->dwLowDateTime); }

void StoreFileTime(int64_t v, FILETIME* ft)
{
    ft->dwLowDateTime = DWORD(uint64_t(v));
    ft->dwHighDateTime = DWORD(uint64_t(v) >> 32);
}

// ---- Zones ----

struct Rule {
    // The week runs from 1 to 5, where 5 means the last such weekday of the month; weekday 0 is
    // Sunday.
    int month = 0, week = 0, weekday = 0;
    int seconds = 7200;  // local time of the change
};

// A default Zone is plain UTC, which is what the fallbacks return. The daylight offset, name and
// rules have meaning only when has_dst is true.
struct Zone {
    int std_offset = 0;  // seconds east of UTC
    int dst_offset = 0;
    bool has_dst = false;
    Rule start, end;  // into and out of daylight time
    std::string std_name = "UTC", dst_name;
};

// A cursor over the setting text: each reading method consumes what it recognises and leaves the
// position after it. A failed Name, Offset or RuleAt may leave the position partway, so callers
// give up on the whole text instead of trying another form.
class Parser {
public:
    explicit Parser(const std::string& s) : s_(s) {}
    bool Name(std::string* out)
    {
        out->clear();
        // The bracketed form allows names with digits and signs, such as "<+03>" for "+03".
        // Unbracketed names are letters only and need at least three of them.
        if (i_ < s_.size() && s_[i_] == '<') {
            size_t close = s_.find('>', i_);
            if (close == std::string::npos) return false;
            *out = s_.substr(i_ + 1, close - i_ - 1);
            i_ = close + 1;
            return !out->empty();
        }
        while (i_ < s_.size() && std::isalpha(static_cast<unsigned char>(s_[i_]))) out->push_back(s_[i_++]);
        return out->size() >= 3;
    }
    // [+-]hh[:mm[:ss]] in seconds.
    bool Offset(int* out, int max_hours)
    {
        // A missing sign counts as plus. "-03:30" gives parts 3, 30 and 0, so -(10800 + 1800) =
        // -12600 seconds.
        int sign = 1;
        if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) sign = s_[i_++] == '-' ? -1 : 1;
        int parts[3] = {0, 0, 0};
        for (int k = 0; k < 3; ++k) {
            if (k > 0) {
                if (i_ >= s_.size() || s_[i_] != ':') break;
                ++i_;
            }
            if (i_ >= s_.size() || !std::isdigit(static_cast<unsigned char>(s_[i_]))) return false;
            int v = 0, digits = 0;
            // Reading stops after three digits, so v cannot overflow; a fourth digit stays unread
            // and makes the caller's next check fail.
            while (i_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_])) && digits < 3)
                v = v * 10 + (s_[i_++] - '0'), ++digits;
            parts[k] = v;
        }
        if (parts[0] > max_hours || parts[1] > 59 || parts[2] > 59) return false;
        *out = sign * (parts[0] * 3600 + parts[1] * 60 + parts[2]);
        return true;
    }
    bool RuleAt(Rule* r)
    {
        // Reads month, week and weekday separated by dots, then an optional time after a slash.
        // "M10.5.0/3" becomes month 10, week 5, weekday 0 and 10800 seconds.
        if (i_ >= s_.size() || s_[i_] != 'M') return false;  // only month/week/day rules
        ++i_;
        int v[3];
        for (int k = 0; k < 3; ++k) {
            if (k > 0) {
                if (i_ >= s_.size() || s_[i_] != '.') return false;
                ++i_;
            }
            if (i_ >= s_.size() || !std::isdigit(static_cast<unsigned char>(s_[i_]))) return false;
            v[k] = 0;
            // Long digit runs are refused below without overflowing here.
            while (i_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_])))
                v[k] = std::min(v[k] * 10 + (s_[i_++] - '0'), 1000);
        }
        // Values capped at 1000 above fall outside these ranges and are refused here. The capping
        // must not be set below the limits tested.
        if (v[0] < 1 || v[0] > 12 || v[1] < 1 || v[1] > 5 || v[2] > 6) return false;
        r->month = v[0];
        r->week = v[1];
        r->weekday = v[2];
        r->seconds = 7200;
        if (i_ < s_.size() && s_[i_] == '/') {
            ++i_;
            // The time may be signed and run to 167 hours, so a change can fall on a day before or
            // after the one named.
            if (!Offset(&r->seconds, 167)) return false;
        }
        return true;
    }
    // Moves on only when the character matches, so a failed attempt costs nothing and ParsePosix
    // can look for something else at the same place.
    bool At(char c)
    {
        if (i_ < s_.size() && s_[i_] == c) {
            ++i_;
            return true;
        }
        return false;
    }
    // Checked at the end of each parse so that trailing text makes the setting invalid instead of
    // being ignored.
    bool Done() const { return i_ == s_.size(); }

private:
    // Only a reference is kept, so the string must outlive the parser.
    const std::string& s_;
    size_t i_ = 0;
};

// Builds the result in a local Zone and writes to z only on success, so a refused text leaves the
// caller's zone untouched for the next parser.
bool ParsePosix(const std::string& s, Zone* z)
{
    Parser p(s);
    Zone out;
    int west;
    if (!p.Name(&out.std_name) || !p.Offset(&west, 24)) return false;
    // POSIX offsets are positive to the west, while Zone counts seconds to the east: "CET-1" gives
    // west = -3600 and std_offset = 3600.
    out.std_offset = -west;
    if (p.Done()) {
        *z = out;
        return true;
    }
    if (!p.Name(&out.dst_name)) return false;
    out.has_dst = true;
    // Daylight time is one hour ahead of standard time unless an explicit offset follows its name.
    out.dst_offset = out.std_offset + 3600;
    if (!p.At(',')) {
        if (!p.Done()) {
            if (!p.Offset(&west, 24)) return false;
            out.dst_offset = -west;
        }
        if (p.Done()) {
            // No rules given: the US rule.
            out.start = Rule{3, 2, 0, 7200};
            // Together with the start above: second Sunday of March to first Sunday of November,
            // both at 02:00 local time.
            out.end = Rule{11, 1, 0, 7200};
            *z = out;
            return true;
        }
        if (!p.At(',')) return false;
    }
    if (!p.RuleAt(&out.start) || !p.At(',') || !p.RuleAt(&out.end) || !p.Done()) return false;
    *z = out;
    return true;
}

// Reads "UTC" or "GMT" with an optional offset counted east, the reverse of the POSIX sign.
// "UTC-03:30" yields -12600 seconds and the name "UTC-03:30"; the name is always written with
// "UTC", even for "GMT" input.
bool ParseIso(const std::string& s, Zone* z)
{
    if (s.size() < 3 || (s.compare(0, 3, "UTC") != 0 && s.compare(0, 3, "GMT") != 0)) return false;
    std::string rest = s.substr(3);
    Zone out;
    if (rest.empty()) {
        *z = out;
        return true;
    }
    if (rest[0] != '+' && rest[0] != '-') return false;
    Parser p(rest);
    int east;
    if (!p.Offset(&east, 14) || !p.Done()) return false;
    out.std_offset = east;
    // Hours and minutes come from the absolute value, because the sign is printed separately.
    int h = std::abs(east) / 3600, m = std::abs(east) / 60 % 60;
    char name[16];
    std::snprintf(name, sizeof name, "UTC%c%02d:%02d", east < 0 ? '-' : '+', h, m);
    out.std_name = east == 0 ? "UTC" : name;
    *z = out;
    return true;
}

bool ParseZoneInfo(const std::string& name, Zone* z)
{
    // The name becomes part of a file path, so absolute paths, ".." and characters beyond letters,
    // digits and / _ - + are refused before the file is opened.
    if (name.empty() || name[0] == '/' || name.find("..") != std::string::npos) return false;
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '/' || c == '_' || c == '-' || c == '+'))
            return false;
    std::ifstream in("/usr/share/zoneinfo/" + name, std::ios::binary);
    if (!in) return false;
    std::ostringstream data;
    data << in.rdbuf();
    std::string s = data.str();
    // The host's zone file ends with a POSIX rule between two newlines, and only that rule is
    // used. The recorded history of past changes in the file plays no part, so one current rule is
    // applied to every year.
    if (s.size() < 5 || s.compare(0, 4, "TZif") != 0 || s.back() != '\n') return false;
    // The search starts before the final newline to find the one that opens the last line; the
    // length taken below leaves out both.
    size_t start = s.rfind('\n', s.size() - 2);
    if (start == std::string::npos) return false;
    return ParsePosix(s.substr(start + 1, s.size() - start - 2), z);
}

Zone ParseZone(const std::string& setting)
{
    Zone z;
    if (setting.empty()) return z;
    // ParseIso must come first: "UTC+2" means two hours ahead here, but ParsePosix would read it
    // as two hours behind. A rule with commas is turned down by the character check in
    // ParseZoneInfo and so reaches ParsePosix.
    if (ParseIso(setting, &z) || ParseZoneInfo(setting, &z) || ParsePosix(setting, &z)) return z;
    std::fprintf(stderr, "dorvane: time zone \"%s\" is not understood; using UTC\n", setting.c_str());
    return Zone();
}

int64_t ParseClockOffset(const std::string& s)
{
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    // Text without a leading number, a non-finite value or one beyond 1e11 counts as no offset.
    // The limit keeps the product below within 1e18, which fits a signed 64-bit integer.
    if (end == s.c_str() || !std::isfinite(v) || std::fabs(v) > 1e11) return 0;
    return int64_t(std::llround(v * kTicksPerSecond));
}

// The clock's settings as last read, parsed; read again only when the settings changed.
struct ClockSettings {
    std::mutex lock;
    uint64_t version = 0;
    int64_t offset_ticks = 0;
    // Starts out different from an ordinary zone text, so the first Refresh parses the setting.
    std::string zone_setting = "\x01";
    Zone zone;

    // Called with the lock held.
    void Refresh()
    {
        // The version is read before the settings it stands for. If they change during the reading
        // below, the older number is stored and the next call reads them again.
        const uint64_t now = plat::DeviceSettingsVersion();
        if (now == version) return;
        offset_ticks = ParseClockOffset(plat::GetDeviceSetting("clock_offset", "0"));
        std::string setting = plat::GetDeviceSetting("timezone", "UTC");
        // Parsing may open a zone file or print a warning, so it is repeated only when the zone
        // text itself differs, not after each clock change.
        if (setting != zone_setting) {
            zone = ParseZone(setting);
            zone_setting = std::move(setting);
        }
        version = now;
    }
};

// The object is created once on first use and never destroyed, so calls made from destructors at
// program exit still find it.
ClockSettings& Clock()
{
    static auto* clock = new ClockSettings;  // used until exit
    return *clock;
}

// Returns a copy, so callers can work with the zone after the lock is released and may call
// functions that take the lock again.
Zone CurrentZone()
{
    ClockSettings& c = Clock();
    std::lock_guard<std::mutex> guard(c.lock);
    c.Refresh();
    return c.zone;
}

// Seconds since 1970 (local standard time) of a rule's change in a year.
int64_t RuleTime(const Rule& r, int year)
{
    int64_t first = DaysFromCivil(year, unsigned(r.month), 1);
    int wd = WeekDay(first);
    // Finds the first wanted weekday, then adds whole weeks; week 5 may run past the month, and
    // the loop steps back to the last one. For the last Sunday of October 2026, the 1st is a
    // Thursday (4), so day = 1 + 3 + 28 = 32, which becomes 25.
    int day = 1 + (r.weekday - wd + 7) % 7 + (r.week - 1) * 7;
    while (day > DaysInMonth(year, r.month)) day -= 7;
    return (first + day - 1) * 86400 + r.seconds;
}

// Whether daylight time is in force at a UTC instant (seconds since 1970).
bool InDaylight(const Zone& z, int64_t utc)
{
    if (!z.has_dst) return false;
    int y;
    unsigned m, d;
    // The year is taken from local standard time, as the rules are written in local time and the
    // local year can differ from the UTC year around New Year.
    int64_t local_std = utc + z.std_offset;
    // The adjustment for negative values rounds down, so an instant before 1970 falls on the right
    // day.
    CivilFromDays(local_std >= 0 ? local_std / 86400 : (local_std - 86399) / 86400, &y, &m, &d);
    int64_t start = RuleTime(z.start, y) - z.std_offset;  // given in standard time
    // For "CET-1CEST,M3.5.0,M10.5.0/3" the start is 02:00 minus one hour and the end 03:00 minus
    // two hours, both 01:00 UTC. The start instant counts as daylight time, the end instant no
    // longer does.
    int64_t end = RuleTime(z.end, y) - z.dst_offset;      // given in daylight time
    if (start < end) return utc >= start && utc < end;
    return !(utc >= end && utc < start);  // southern hemisphere
}

int OffsetAt(const Zone& z, int64_t utc) { return InDaylight(z, utc) ? z.dst_offset : z.std_offset; }

int64_t HostNowTicks()
{
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return kUnixEpoch + int64_t(ts.tv_sec) * kTicksPerSecond + ts.tv_nsec / 100;
}

int64_t ClockOffsetTicks()
{
    ClockSettings& c = Clock();
    std::lock_guard<std::mutex> guard(c.lock);
    c.Refresh();
    return c.offset_ticks;
}

// n is the size of the output including its terminator and must be at least 1; longer text is cut.
// The unsigned cast stops bytes above 127 from being sign-extended.
void Copy(const std::string& s, WCHAR* out, size_t n)
{
    size_t i = 0;
    for (; i + 1 < n && i < s.size(); ++i) out[i] = WCHAR(static_cast<unsigned char>(s[i]));
    out[i] = 0;
}

// Writes the rule in the recurring form of a zone record: the year stays 0 and wDay carries the
// week number, 5 being the last.
SYSTEMTIME RuleDate(const Rule& r)
{
    SYSTEMTIME st{};
    st.wMonth = WORD(r.month);
    st.wDayOfWeek = WORD(r.weekday);
    st.wDay = WORD(r.week);
    int secs = r.seconds;
    if (secs < 0) secs = 0;  // the record cannot hold a change before midnight
    st.wHour = WORD(secs / 3600 % 24);
    st.wMinute = WORD(secs / 60 % 60);
    st.wSecond = WORD(secs % 60);
    return st;
}

// The device's UTC clock now, and the zone's offset in minutes in force then, from one look at
// the settings.
int LocalNow(int64_t* utc)
{
    // Offset and zone are read under one lock, so local time never combines the offset of one
    // refresh with the zone of another. Taking the lock twice through separate helpers would lose
    // that.
    ClockSettings& c = Clock();
    std::lock_guard<std::mutex> guard(c.lock);
    c.Refresh();
    *utc = HostNowTicks() + c.offset_ticks;
    return OffsetAt(c.zone, (*utc - kUnixEpoch) / kTicksPerSecond) / 60;
}

}  // namespace

namespace plat {

int64_t DeviceNowFileTime() { return HostNowTicks() + ClockOffsetTicks(); }

int CurrentZoneOffsetMinutes()
{
    int64_t utc;
    return LocalNow(&utc);
}

}  // namespace plat

DWORD GetTickCount()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    uint64_t ms = uint64_t(ts.tv_sec) * 1000 + uint64_t(ts.tv_nsec) / 1000000;
    std::string offset = plat::GetDeviceSetting("tick_offset", "0");
    // Base 0 accepts decimal as well as 0x hexadecimal text. The sum below is cut to 32 bits, so
    // the count wraps about every 49.7 days and callers must compare by unsigned subtraction.
    uint64_t extra = std::strtoull(offset.c_str(), nullptr, 0);
    // Shared by every process on the machine, and far from 0 at start.
    return DWORD(ms + 0x40000000ULL + extra);
}

void GetSystemTimeAsFileTime(LPFILETIME ft)
{
    if (ft) StoreFileTime(plat::DeviceNowFileTime(), ft);
}

void GetSystemTime(LPSYSTEMTIME st)
{
    if (!st) return;
    FILETIME ft;
    StoreFileTime(plat::DeviceNowFileTime(), &ft);
    FileTimeToSystemTime(&ft, st);
}

void GetLocalTime(LPSYSTEMTIME st)
{
    if (!st) return;
    int64_t utc;
    // One call supplies both the instant and the offset that belongs to it, so the two cannot come
    // from either side of a daylight change.
    const int minutes = LocalNow(&utc);
    FILETIME local;
    StoreFileTime(utc + int64_t(minutes) * 60 * kTicksPerSecond, &local);
    FileTimeToSystemTime(&local, st);
}

BOOL SetSystemTime(const SYSTEMTIME* st)
{
    FILETIME ft;
    if (!st || !SystemTimeToFileTime(st, &ft)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The clock is stored as its distance from the host clock, so it keeps running afterwards.
    // Setting 14:00:00 while the host reads 12:00:00 stores "7200.000".
    double offset = double(FileTimeValue(&ft) - HostNowTicks()) / double(kTicksPerSecond);
    // Stored to the millisecond, rounded up: the clock never reads a moment before the time set
    // (a clock set to 23:59:00 must not read 23:58:59.9995).
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", std::ceil(offset * 1000.0) / 1000.0);
    if (!plat::SetDeviceSetting("clock_offset", text)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return TRUE;
}

BOOL SetLocalTime(const SYSTEMTIME* st)
{
    FILETIME local, utc;
    // The conversion uses the offset in force before the change, not the one that applies on the
    // new date. With two hours ahead in force, 12:00 is set as 10:00 UTC.
    if (!st || !SystemTimeToFileTime(st, &local) || !LocalFileTimeToFileTime(&local, &utc)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    SYSTEMTIME u;
    FileTimeToSystemTime(&utc, &u);
    return SetSystemTime(&u);
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* st, LPFILETIME ft)
{
    // The month is tested before DaysInMonth uses it as a table index, so the order of these
    // checks matters. wDayOfWeek is not examined, and ft is left unwritten on refusal.
    if (!st || !ft || st->wYear < 1601 || st->wYear > 30827 || st->wMonth < 1 || st->wMonth > 12 || st->wDay < 1 ||
        st->wDay > DaysInMonth(st->wYear, st->wMonth) || st->wHour > 23 || st->wMinute > 59 || st->wSecond > 59 ||
        st->wMilliseconds > 999) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    int64_t days = DaysFromCivil(st->wYear, st->wMonth, st->wDay) + kDaysFrom1601To1970;
    // The 64-bit casts keep the products from being computed in 32 bits. For 1970-01-01 02:00 the
    // result is 116444736000000000 + 72000000000.
    int64_t v = days * kTicksPerDay + (int64_t(st->wHour) * 3600 + st->wMinute * 60 + st->wSecond) * kTicksPerSecond +
                int64_t(st->wMilliseconds) * 10000;
    StoreFileTime(v, ft);
    return TRUE;
}

BOOL FileTimeToSystemTime(const FILETIME* ft, LPSYSTEMTIME st)
{
    // Refusing values with the top bit set keeps v from being negative, so the divisions and
    // remainders below need no rounding care.
    if (!ft || !st || (ft->dwHighDateTime & 0x80000000u)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    int64_t v = FileTimeValue(ft);
    int64_t days = v / kTicksPerDay;
    int64_t rest = v % kTicksPerDay;
    int y;
    unsigned m, d;
    CivilFromDays(days - kDaysFrom1601To1970, &y, &m, &d);
    st->wYear = WORD(y);
    st->wMonth = WORD(m);
    st->wDay = WORD(d);
    // Day 0 is a Thursday, (0 + 11) % 7 = 4. Adding 11 keeps the remainder positive for days
    // before 1970: 1601-01-01 is day -134774, giving (-3 + 11) % 7 = 1, a Monday.
    st->wDayOfWeek = WORD(WeekDay(days - kDaysFrom1601To1970));
    st->wHour = WORD(rest / (3600 * kTicksPerSecond));
    st->wMinute = WORD(rest / (60 * kTicksPerSecond) % 60);
    st->wSecond = WORD(rest / kTicksPerSecond % 60);
    // Anything finer than a millisecond is dropped, so converting back may give a slightly smaller
    // value.
    st->wMilliseconds = WORD(rest / 10000 % 1000);
    return TRUE;
}

BOOL FileTimeToLocalFileTime(const FILETIME* ft, LPFILETIME local)
{
    if (!ft || !local) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The offset is the one in force on the device clock now, whatever date is converted, so a
    // January time read in July shifts by the summer offset. LocalFileTimeToFileTime does the
    // same, which makes the two inverse to each other while the offset stays unchanged.
    int64_t v = FileTimeValue(ft) + int64_t(plat::CurrentZoneOffsetMinutes()) * 60 * kTicksPerSecond;
    StoreFileTime(v, local);
    return TRUE;
}

BOOL LocalFileTimeToFileTime(const FILETIME* local, LPFILETIME ft)
{
    if (!ft || !local) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    int64_t v = FileTimeValue(local) - int64_t(plat::CurrentZoneOffsetMinutes()) * 60 * kTicksPerSecond;
    StoreFileTime(v, ft);
    return TRUE;
}

LONG CompareFileTime(const FILETIME* a, const FILETIME* b)
{
    // Compared as unsigned, so a value with its top bit set ranks as later than one without it.
    // Both pointers must be valid.
    uint64_t x = uint64_t(FileTimeValue(a)), y = uint64_t(FileTimeValue(b));
    return x < y ? -1 : x > y ? 1 : 0;
}

DWORD GetTimeZoneInformation(LPTIME_ZONE_INFORMATION tzi)
{
    if (!tzi) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return TIME_ZONE_ID_INVALID;
    }
    Zone z = CurrentZone();
    std::memset(tzi, 0, sizeof *tzi);
    // Bias is the minutes to add to local time to reach UTC, hence the negated offset; it
    // describes standard time even while daylight time is in force.
    tzi->Bias = -z.std_offset / 60;
    Copy(z.std_name, tzi->StandardName, 32);
    // A fixed zone ends here, with the daylight name, dates and bias left at the zeros written
    // above.
    if (!z.has_dst) return TIME_ZONE_ID_UNKNOWN;
    Copy(z.dst_name, tzi->DaylightName, 32);
    // The standard date is when daylight time ends, so it comes from the end rule and the daylight
    // date from the start rule.
    tzi->StandardDate = RuleDate(z.end);
    tzi->DaylightDate = RuleDate(z.start);
    tzi->StandardBias = 0;
    // Relative to Bias, not to UTC: offsets of 7200 and 3600 seconds give -60.
    tzi->DaylightBias = -(z.dst_offset - z.std_offset) / 60;
    int64_t now = (plat::DeviceNowFileTime() - kUnixEpoch) / kTicksPerSecond;
    return InDaylight(z, now) ? TIME_ZONE_ID_DAYLIGHT : TIME_ZONE_ID_STANDARD;
}
