// The time-zone rule of a place: its standard offset from UTC and, where it has one, its
// daylight-saving offset and the yearly changes, read from a POSIX TZ rule as tzdata ends its
// zone files ("EST5EDT,M3.2.0,M11.1.0", "<+0530>-5:30", "IST-2IDT,M3.4.4/26,M10.5.0").
#pragma once

#include <windows.h>

class CZoneRule {
public:
    CZoneRule();

    // Reads a rule; an unreadable one answers FALSE and leaves no rule set. Offsets are hours
    // with optional minutes and seconds, counted west of UTC as POSIX counts them; changes are
    // "Mm.w.d" (day d of week w of month m, week 5 the last), "Jn" (day 1 to 365, no leap day)
    // or "n" (day 0 to 365), each with an optional local time "/[-]h[:mm[:ss]]" (-167 to 167 h).
    BOOL Parse(LPCWSTR text);
    BOOL IsSet() const { return m_set; }
    BOOL HasDaylight() const { return m_hasDaylight; }

    // Seconds east of UTC at a UTC instant, with daylight saving when it is in force then.
    int OffsetSecondsAt(const FILETIME& utc) const;
    BOOL IsDaylightAt(const FILETIME& utc) const;
    int StandardOffsetSeconds() const { return m_standard; }
    int DaylightOffsetSeconds() const { return m_daylight; }  // the standard one without daylight saving
    // The local time at a UTC time (date included); FALSE without a rule or for a time the
    // platform cannot convert.
    BOOL ToLocal(const SYSTEMTIME& utc, SYSTEMTIME* local) const;

private:
    enum ChangeKind {
        kMonthWeekDay,
        kJulianNoLeap,
        kDayOfYear
    };
    struct Change {
        int kind;
        int month, week, weekday;  // kMonthWeekDay
        int day;                   // kJulianNoLeap (1 to 365) or kDayOfYear (0 to 365)
        int seconds;               // local time of the change after midnight of its day
    };
    // Seconds since 1601 (local time) of a change in a year.
    static LONGLONG ChangeTime(const Change& change, int year);

    BOOL m_set;
    BOOL m_hasDaylight;
    int m_standard;  // seconds east of UTC
    int m_daylight;
    Change m_start;  // into daylight time, given in standard time
    Change m_end;    // out of it, given in daylight time
};
