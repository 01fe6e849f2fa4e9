/*
 * Parses a POSIX-style time zone string and converts UTC times to that zone's local time. Parse
 * stores the standard and daylight offsets and the two yearly changes; IsDaylightAt turns those
 * changes into UTC moments of the year in question and compares, and ToLocal adds the offset that
 * results. The arithmetic is in whole seconds since 1601, with offsets positive to the east.
 * ToLocal fails until a Parse has succeeded.
 */
#include "ZoneRule.h"

namespace {

const LONGLONG kTicksPerSecond = 10000000;
const int kMaxChangeHours = 167;

// A cursor over the text. At leaves the cursor alone on a mismatch, so it can probe for optional
// parts; the other parsing methods may have advanced before they return false, and Parse then
// gives up.
class Reader {
public:
    explicit Reader(LPCWSTR text) : m_p(text) {}

    // A zone abbreviation: three or more letters, or any text in angle brackets.
    bool Name()
    {
        if (*m_p == '<') {
            LPCWSTR close = m_p + 1;
            while (*close && *close != '>') ++close;
            if (*close != '>' || close == m_p + 1) return false;
            m_p = close + 1;
            return true;
        }
        int n = 0;
        while ((*m_p >= 'A' && *m_p <= 'Z') || (*m_p >= 'a' && *m_p <= 'z')) ++m_p, ++n;
        return n >= 3;
    }

    // [+-]h[h][:mm[:ss]] in seconds, the hours at most maxHours.
    bool Time(int* seconds, int maxHours)
    {
        int sign = 1;
        if (*m_p == '+' || *m_p == '-') sign = *m_p++ == '-' ? -1 : 1;
        int parts[3] = {0, 0, 0};
        // Parts left out stay 0, and the sign covers the whole sum: "-5:30" gives -(5 * 3600 + 30
        // * 60) = -19800.
        for (int k = 0; k < 3; ++k) {
            if (k > 0) {
                if (*m_p != ':') break;
                ++m_p;
            }
            int value = 0;
            if (!Number(&value, 3)) return false;
            parts[k] = value;
        }
        if (parts[0] > maxHours || parts[1] > 59 || parts[2] > 59) return false;
        *seconds = sign * (parts[0] * 3600 + parts[1] * 60 + parts[2]);
        return true;
    }
    // Up to maxDigits decimal digits (at least one).
    bool Number(int* value, int maxDigits)
    {
        int n = 0, v = 0;
        while (*m_p >= '0' && *m_p <= '9' && n < maxDigits) v = v * 10 + (*m_p++ - '0'), ++n;
        // A digit beyond the limit is an error rather than the start of the next item: "12" with a
        // limit of 1 fails.
        if (n == 0 || (*m_p >= '0' && *m_p <= '9')) return false;
        *value = v;
        return true;
    }
    bool At(WCHAR c)
    {
        if (*m_p != c) return false;
        ++m_p;
        return true;
    }
    bool Done() const { return *m_p == 0; }

private:
    LPCWSTR m_p;
};

LONGLONG Seconds(const FILETIME& ft)
{
    ULONGLONG ticks = ((ULONGLONG)ft.dwHighDateTime << 32) | ft.dwLowDateTime;
    return (LONGLONG)(ticks / kTicksPerSecond);
}

FILETIME FromSeconds(LONGLONG seconds)
{
    ULONGLONG ticks = (ULONGLONG)seconds * kTicksPerSecond;
    FILETIME ft = {(DWORD)ticks, (DWORD)(ticks >> 32)};
    return ft;
}

// Seconds since 1601 of midnight of a date, and its day of the week (0 Sunday).
LONGLONG DayStart(int year, int month, int day, int* weekday)
{
    SYSTEMTIME st = {};
    st.wYear = (WORD)year;
    st.wMonth = (WORD)month;
    st.wDay = (WORD)day;
    FILETIME ft;
    if (!SystemTimeToFileTime(&st, &ft)) return 0;
    if (weekday) {
        SYSTEMTIME back;
        *weekday = FileTimeToSystemTime(&ft, &back) ? back.wDayOfWeek : 0;
    }
    return Seconds(ft);
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month)
{
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

}  // namespace

CZoneRule::CZoneRule() : m_set(FALSE), m_hasDaylight(FALSE), m_standard(0), m_daylight(0), m_start(), m_end() {}

// The new rule is built apart and copied over only when the whole text has been accepted. After a
// failure the object is unset; it does not keep its earlier rule.
BOOL CZoneRule::Parse(LPCWSTR text)
{
    *this = CZoneRule();
    if (!text) return FALSE;
    Reader r(text);
    CZoneRule rule;
    int west = 0;
    if (!r.Name() || !r.Time(&west, 24)) return FALSE;
    // The text counts offsets westward: "EST5" gives 18000 seconds west, stored as -18000.
    rule.m_standard = -west;
    rule.m_daylight = rule.m_standard;
    if (!r.Done()) {
        if (!r.Name()) return FALSE;
        rule.m_hasDaylight = TRUE;
        rule.m_daylight = rule.m_standard + 3600;
        bool changesGiven = r.At(',');
        if (!changesGiven && !r.Done()) {
            if (!r.Time(&west, 24)) return FALSE;  // the daylight offset
            rule.m_daylight = -west;
            changesGiven = r.At(',');
            if (!changesGiven && !r.Done()) return FALSE;
        }
        if (!changesGiven) {
            // No changes given: the United States' rule, as POSIX systems take it.
            rule.m_start = {kMonthWeekDay, 3, 2, 0, 0, 7200};
            rule.m_end = {kMonthWeekDay, 11, 1, 0, 0, 7200};
            rule.m_set = TRUE;
            *this = rule;
            return TRUE;
        }
        Change* changes[2] = {&rule.m_start, &rule.m_end};
        for (int i = 0; i < 2; ++i) {
            // The comma before the first change has been consumed above; only the second still
            // needs one.
            if (i == 1 && !r.At(',')) return FALSE;
            Change& c = *changes[i];
            c = Change{kMonthWeekDay, 0, 0, 0, 0, 7200};
            if (r.At('M')) {
                if (!r.Number(&c.month, 2) || !r.At('.') || !r.Number(&c.week, 1) || !r.At('.') ||
                    !r.Number(&c.weekday, 1))
                    return FALSE;
                // Week 5 means the last such weekday of the month; ChangeTime steps back when the
                // date overshoots.
                if (c.month < 1 || c.month > 12 || c.week < 1 || c.week > 5 || c.weekday > 6) return FALSE;
            } else if (r.At('J')) {
                c.kind = kJulianNoLeap;
                if (!r.Number(&c.day, 3) || c.day < 1 || c.day > 365) return FALSE;
            } else {
                c.kind = kDayOfYear;
                if (!r.Number(&c.day, 3) || c.day > 365) return FALSE;
            }
            if (r.At('/') && !r.Time(&c.seconds, kMaxChangeHours)) return FALSE;
        }
        if (!r.Done()) return FALSE;
    }
    rule.m_set = TRUE;
    *this = rule;
    return TRUE;
}

LONGLONG CZoneRule::ChangeTime(const Change& c, int year)
{
    LONGLONG day = 0;
    if (c.kind == kMonthWeekDay) {
        int first = 0;
        day = DayStart(year, c.month, 1, &first);
        // The second Sunday of March 2024, whose first day is a Friday (5): 1 + (0 - 5 + 7) % 7 +
        // 7 = 10. For the fifth Sunday of October 2024 the sum is 34, which the loop brings back
        // to 27.
        int date = 1 + (c.weekday - first + 7) % 7 + (c.week - 1) * 7;
        while (date > DaysInMonth(year, c.month)) date -= 7;
        day += (LONGLONG)(date - 1) * 86400;
    } else {
        int index = c.day;  // days after 1 January
        // This kind never counts 29 February: day 60 is 1 March in every year, so its index is 59
        // normally and 60 in a leap year.
        if (c.kind == kJulianNoLeap) index = c.day - 1 + (IsLeapYear(year) && c.day >= 60 ? 1 : 0);
        day = DayStart(year, 1, 1, nullptr) + (LONGLONG)index * 86400;
    }
    return day + c.seconds;
}

BOOL CZoneRule::IsDaylightAt(const FILETIME& utc) const
{
    if (!m_set || !m_hasDaylight) return FALSE;
    LONGLONG now = Seconds(utc);
    // The year comes from the zone's standard time, as around New Year the UTC year can differ
    // from the local one.
    FILETIME standard = FromSeconds(now + m_standard);
    SYSTEMTIME local;
    if (!FileTimeToSystemTime(&standard, &local)) return FALSE;
    int year = local.wYear;
    // Each change is given in the local time in force just before it, so the start is converted
    // with the standard offset and the end with the daylight one. For EST5EDT, 2:00 becomes 7:00
    // UTC in spring and 6:00 UTC in autumn.
    LONGLONG start = ChangeTime(m_start, year) - m_standard;
    LONGLONG end = ChangeTime(m_end, year) - m_daylight;
    if (start < end) return now >= start && now < end;
    return !(now >= end && now < start);  // daylight time across the new year (south)
}

int CZoneRule::OffsetSecondsAt(const FILETIME& utc) const { return IsDaylightAt(utc) ? m_daylight : m_standard; }

BOOL CZoneRule::ToLocal(const SYSTEMTIME& utc, SYSTEMTIME* local) const
{
    FILETIME ft;
    if (!m_set || !local || !SystemTimeToFileTime(&utc, &ft)) return FALSE;
    FILETIME there = FromSeconds(Seconds(ft) + OffsetSecondsAt(ft));
    if (!FileTimeToSystemTime(&there, local)) return FALSE;
    // Whole seconds dropped the milliseconds, so they are put back from utc. As utc is read after
    // local was written, the two must be separate objects.
    local->wMilliseconds = utc.wMilliseconds;
    return TRUE;
}
