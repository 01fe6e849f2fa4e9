#include "ZoneTable.h"

#include <strsafe.h>

#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include <new>

namespace {

const int kFields = 15;

int IsSpace(WCHAR c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// Decimal value of a field: leading blanks, an optional sign, digits up to the first other
// character; kept within the 32-bit range. An empty field answers `empty`.
int FieldInt(LPCWSTR text, int empty)
{
    if (!text || !*text) return empty;
    while (IsSpace(*text)) ++text;
    int negative = 0;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    long long value = 0;
    while (*text >= '0' && *text <= '9') {
        value = value * 10 + (*text++ - '0');
        if (value > 2147483648LL) value = 2147483648LL;
    }
    if (negative) value = -value;
    if (value > 2147483647LL) value = 2147483647LL;
    return (int)value;
}

// The ranges of the table's numbers.
const int kMaxCountryCode = 9999;  // the lookups read at most four digits of a code
const int kMaxAreaCode = 999;
const int kMinUtcOffset = -12;
const int kMaxUtcOffset = 14;
const int kGlobeFrames = 31;

// Whether a line's country and area codes can name a place.
bool ValidCodes(int country, int area)
{
    return country >= 0 && country <= kMaxCountryCode && area >= 0 && area <= kMaxAreaCode;
}

// The value when it lies within [low, high], else `otherwise`.
int Bounded(int value, int low, int high, int otherwise) { return value >= low && value <= high ? value : otherwise; }

// Value of the first n characters when they are all digits, else -1.
int LeadingDigits(LPCWSTR text, int n)
{
    int value = 0;
    for (int i = 0; i < n; ++i) {
        if (text[i] < '0' || text[i] > '9') return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

int Length(LPCWSTR text)
{
    int n = 0;
    if (text)
        while (text[n]) ++n;
    return n;
}

// Heap copy of a text (null for null or empty), released by ZoneEntry::Free.
LPWSTR DupText(LPCWSTR text)
{
    int n = Length(text);
    if (n == 0) return nullptr;
    LPWSTR copy = (LPWSTR)malloc(((size_t)n + 1) * sizeof(WCHAR));
    if (copy) memcpy(copy, text, ((size_t)n + 1) * sizeof(WCHAR));
    return copy;
}

int CompareNames(LPCWSTR a, LPCWSTR b)
{
    if (!a) return b ? -1 : 0;
    if (!b) return 1;
    for (;; ++a, ++b) {
        if (*a != *b) return *a < *b ? -1 : 1;
        if (!*a) return 0;
    }
}

int CompareRegions(const void* a, const void* b)
{
    const ZoneEntry* x = *(ZoneEntry* const*)a;
    const ZoneEntry* y = *(ZoneEntry* const*)b;
    return CompareNames(x->region, y->region);
}

int CompareCountries(const void* a, const void* b)
{
    const ZoneEntry* x = *(ZoneEntry* const*)a;
    const ZoneEntry* y = *(ZoneEntry* const*)b;
    return CompareNames(x->country, y->country);
}

// Frees an entry's texts and the entry (nothing for null).
void Discard(ZoneEntry* e)
{
    if (!e) return;
    e->Free();
    delete e;
}

void FreeEntries(CQorPtrArray& list)
{
    for (int i = 0; i < list.GetCount(); ++i) Discard((ZoneEntry*)list.GetAt(i));
    list.RemoveAll();
}

}  // namespace

void ZoneEntry::Free()
{
    LPWSTR* texts[] = {&exitPrefix, &trunkPrefix, &region, &country, &capital, &currency, &languages, &timeZone};
    for (LPWSTR* t : texts) {
        free(*t);
        *t = nullptr;
    }
}

CZoneTable::CZoneTable()
    : m_areas(0, 8), m_countries(0, 8), m_homeCode(1), m_homeKind(ZONE_KIND_AREA), m_module(nullptr), m_selected(-1),
      m_countryMode(0)
{
    m_homeNumber[0] = 0;
    m_homeExit[0] = 0;
    m_homeTrunk[0] = 0;
    InitializeCriticalSection(&m_lock);
}

CZoneTable::~CZoneTable()
{
    DeleteCriticalSection(&m_lock);
    FreeEntries(m_areas);
    FreeEntries(m_countries);
}

bool CZoneTable::Load()
{
    EnterCriticalSection(&m_lock);
    bool result = true;
    if (m_areas.GetCount() == 0 && m_countries.GetCount() == 0) {
        result = false;
        HRSRC res = FindResourceW(m_module, u"IDR_CSV_ZONEFINDERS", u"TXT");
        HGLOBAL data = res ? LoadResource(m_module, res) : nullptr;
        const char* bytes = data ? (const char*)LockResource(data) : nullptr;
        if (bytes) result = LoadFromBuffer(bytes, SizeofResource(m_module, res));
        // The time zones are optional: without them the places keep their standard offsets.
        HRSRC times = result ? FindResourceW(m_module, u"IDR_CSV_ZONETIMES", u"TXT") : nullptr;
        HGLOBAL timesData = times ? LoadResource(m_module, times) : nullptr;
        const char* timesBytes = timesData ? (const char*)LockResource(timesData) : nullptr;
        if (timesBytes) LoadZoneTimes(timesBytes, SizeofResource(m_module, times));
    }
    LeaveCriticalSection(&m_lock);
    return result;
}

bool CZoneTable::LoadFromBuffer(const char* bytes, DWORD size)
{
    if (!bytes && size) return false;
    EnterCriticalSection(&m_lock);
    bool result = true;
    if (m_areas.GetCount() == 0 && m_countries.GetCount() == 0) {
        char* text = (char*)malloc((size_t)size + 1);
        if (!text) {
            result = false;
        } else {
            if (size) memcpy(text, bytes, size);
            text[size] = 0;
            result = ParseLocked(text);
            free(text);
            SortLists();
        }
    }
    LeaveCriticalSection(&m_lock);
    return result;
}

// Splits the text into lines at LF and adds each line; a line with fewer than 14 commas ends
// the load (what was read stays).
bool CZoneTable::ParseLocked(const char* text)
{
    WCHAR line[kLineChars];
    const char* p = text;
    while (*p) {
        const char* end = p;
        while (*end && *end != '\n') ++end;
        int bytes = (int)(end - p);
        // A line that does not fit the line buffer cannot be read whole: it is skipped.
        // (A CR at its end goes with the trimming.)
        int fits = bytes < kLineChars || (bytes == kLineChars && p[bytes - 1] == '\r');
        if (bytes > 0 && fits) {
            int n =
                MultiByteToWideChar(CP_ACP, 0, p, bytes < kLineChars ? bytes : kLineChars - 1, line, kLineChars - 1);
            line[n > 0 ? n : 0] = 0;
            int r = AddLine(line);
            if (r < 0) return false;  // out of memory
            if (r == 0) return true;  // malformed line: stop here
        }
        p = *end ? end + 1 : end;
    }
    return true;
}

// 1 added (or blank and skipped), 0 malformed, -1 out of memory.
int CZoneTable::AddLine(LPWSTR line)
{
    // Trim both ends (this removes the CR).
    LPWSTR start = line;
    while (IsSpace(*start)) ++start;
    int len = Length(start);
    while (len > 0 && IsSpace(start[len - 1])) start[--len] = 0;
    if (len == 0) return 1;

    LPWSTR fields[kFields];
    int count = 0;
    fields[count++] = start;
    for (LPWSTR c = start; *c && count < kFields; ++c) {
        if (*c == ',') {
            *c = 0;
            fields[count++] = c + 1;
        }
    }
    if (count < kFields) return 0;

    // Every number is range-checked before it is used: a code out of range names no place (the
    // line is skipped), any other number out of range reads as its empty field.
    const int country = FieldInt(fields[0], 0), areaCode = FieldInt(fields[1], 0);
    if (!ValidCodes(country, areaCode)) return 1;

    ZoneEntry* e = new (std::nothrow) ZoneEntry();
    if (!e) return -1;
    // A text that cannot be copied is out of memory, not an empty field.
    bool failed = false;
    auto text = [&failed](LPCWSTR t) {
        LPWSTR copy = DupText(t);
        if (!copy && Length(t) > 0) failed = true;
        return copy;
    };
    e->countryCode = country;
    e->areaCode = areaCode;
    e->exitPrefix = text(fields[2]);
    e->trunkPrefix = text(fields[3]);
    e->country = text(fields[4]);
    e->region = text(fields[5]);
    e->utcOffset = Bounded(FieldInt(fields[6], -1), kMinUtcOffset, kMaxUtcOffset, -1);
    e->globeFrame = Bounded(FieldInt(fields[7], 0), 0, kGlobeFrames - 1, 0);
    e->markerX = Bounded(FieldInt(fields[8], -1), 0, 100, -1);
    e->markerY = Bounded(FieldInt(fields[9], -1), 0, 100, -1);
    e->capital = text(fields[10]);
    e->currency = text(fields[11]);
    e->languages = text(fields[12]);
    e->population = Bounded(FieldInt(fields[13], 0), 0, INT_MAX, 0);
    e->populationYear = Bounded(FieldInt(fields[14], 0), 0, 9999, 0);

    ZoneEntry* second = nullptr;
    bool area = e->countryCode == 1 && e->areaCode != 0;
    if (area && !e->region) {
        // A NANP place of its own (the Bahamas...): named by its country, and also in the
        // country list under 1000 + its area code.
        e->region = text(e->country);
        second = new (std::nothrow) ZoneEntry(*e);
        if (second) {
            second->areaCode = 0;
            second->countryCode = 1000 + e->areaCode;
            second->region = nullptr;
            second->exitPrefix = text(e->exitPrefix);
            second->trunkPrefix = text(e->trunkPrefix);
            second->country = text(e->country);
            second->capital = text(e->capital);
            second->currency = text(e->currency);
            second->languages = text(e->languages);
        } else {
            failed = true;
        }
    }
    if (failed || (area && FAILED(m_areas.Add(e))) || (!area && FAILED(m_countries.Add(e)))) {
        Discard(e);
        Discard(second);
        return -1;
    }
    if (second && FAILED(m_countries.Add(second))) {
        Discard(second);
        return -1;
    }
    return 1;
}

int CZoneTable::LoadZoneTimes(const char* bytes, DWORD size)
{
    if (!bytes) return 0;
    int given = 0;
    const char* end = bytes + size;
    for (const char* p = bytes; p < end;) {
        const char* eol = p;
        while (eol < end && *eol != '\n' && *eol) ++eol;
        int n = (int)(eol - p);
        if (n > 0 && n < kLineChars && *p != '#') {
            WCHAR line[kLineChars];
            int w = MultiByteToWideChar(CP_ACP, 0, p, n, line, kLineChars - 1);
            line[w > 0 ? w : 0] = 0;
            for (int i = w - 1; i >= 0 && IsSpace(line[i]); --i) line[i] = 0;
            // country,area,name,rule: the rule is the rest of the line (it holds commas).
            LPWSTR fields[4] = {line, nullptr, nullptr, nullptr};
            int count = 1;
            for (LPWSTR c = line; *c && count < 4; ++c)
                if (*c == ',') {
                    *c = 0;
                    fields[count++] = c + 1;
                }
            CZoneRule rule;
            int country = count == 4 ? FieldInt(fields[0], 0) : -1, area = count == 4 ? FieldInt(fields[1], 0) : -1;
            if (ValidCodes(country, area) && *fields[2] && rule.Parse(fields[3]))
                given += ApplyZone(country, area, fields[2], rule);
        }
        if (eol < end && !*eol) break;
        p = eol + 1;
    }
    return given;
}

// Gives the zone to the line's entries: the entry of its list and, for a NANP place of its
// own, its country-list entry under 1000 + the area code. Answers how many took it.
int CZoneTable::ApplyZone(int country, int area, LPCWSTR name, const CZoneRule& rule)
{
    int given = 0;
    auto give = [&](ZoneEntry* e) {
        LPWSTR copy = DupText(name);
        if (!copy) return;
        free(e->timeZone);
        e->timeZone = copy;
        e->rule = rule;
        ++given;
    };
    bool nanpArea = country == 1 && area != 0;
    for (int i = 0; nanpArea && i < m_areas.GetCount(); ++i)
        if (AreaAt(i)->areaCode == area) give(AreaAt(i));
    int listed = nanpArea ? 1000 + area : country;
    for (int i = 0; i < m_countries.GetCount(); ++i) {
        ZoneEntry* e = CountryAt(i);
        if (e->countryCode == listed && e->areaCode == (nanpArea ? 0 : area)) give(e);
    }
    return given;
}

void CZoneTable::SortLists()
{
    if (m_areas.GetCount() > 0) m_areas.Sort(CompareRegions);
    if (m_countries.GetCount() > 0) m_countries.Sort(CompareCountries);
}

void CZoneTable::ClearAreaList()
{
    FreeEntries(m_areas);
    m_selected = -1;
}

void CZoneTable::ClearCountryList()
{
    FreeEntries(m_countries);
    m_selected = -1;
}

void CZoneTable::ClearLists()
{
    ClearAreaList();
    ClearCountryList();
}

ZoneEntry* CZoneTable::AreaAt(int index)
{
    return (index >= 0 && index < m_areas.GetCount()) ? (ZoneEntry*)m_areas.GetAt(index) : nullptr;
}

ZoneEntry* CZoneTable::CountryAt(int index)
{
    return (index >= 0 && index < m_countries.GetCount()) ? (ZoneEntry*)m_countries.GetAt(index) : nullptr;
}

int CZoneTable::AreaCount() const { return m_areas.GetCount(); }
int CZoneTable::CountryCount() const { return m_countries.GetCount(); }

bool CZoneTable::Select(int code, int kind)
{
    m_countryMode = kind == ZONE_KIND_COUNTRY;
    m_selected = -1;
    if (kind == ZONE_KIND_COUNTRY) {
        for (int i = 0; i < m_countries.GetCount(); ++i)
            if (CountryAt(i)->countryCode == code) {
                m_selected = i;
                return true;
            }
        return false;
    }
    if (code > 1000) code -= 1000;
    for (int i = 0; i < m_areas.GetCount(); ++i)
        if (AreaAt(i)->areaCode == code) {
            m_selected = i;
            return true;
        }
    return false;
}

ZoneEntry* CZoneTable::Selected()
{
    if (m_selected < 0) return nullptr;
    return m_countryMode ? CountryAt(m_selected) : AreaAt(m_selected);
}

void CZoneTable::LocalTime(SYSTEMTIME* out)
{
    if (!out) return;
    SYSTEMTIME utc;
    GetSystemTime(&utc);
    if (!LocalTimeAt(Selected(), utc, out)) GetLocalTime(out);
}

BOOL CZoneTable::LocalTimeAt(const ZoneEntry* e, const SYSTEMTIME& utc, SYSTEMTIME* out)
{
    if (!e || !out) return FALSE;
    if (e->rule.IsSet()) return e->rule.ToLocal(utc, out);
    // No rule: the standard offset of the table, whole hours without daylight saving.
    if (e->utcOffset == -1 || e->utcOffset < -24 || e->utcOffset > 24) return FALSE;
    FILETIME ft;
    if (!SystemTimeToFileTime(&utc, &ft)) return FALSE;
    ULONGLONG ticks = ((ULONGLONG)ft.dwHighDateTime << 32) | ft.dwLowDateTime;
    ticks += (ULONGLONG)((LONGLONG)e->utcOffset * 3600 * 10000000LL);
    ft.dwLowDateTime = (DWORD)ticks;
    ft.dwHighDateTime = (DWORD)(ticks >> 32);
    return FileTimeToSystemTime(&ft, out);
}

// Whether the number begins with a dialling prefix; *length gets how many characters of the
// number it covers. The prefix is written as the table writes it: alternatives separated by
// "/", "x" for any digit, and other signs ("8-10*": dial 8, wait, dial 10) not dialled.
bool CZoneTable::StartsWithPrefix(LPCWSTR prefix, LPCWSTR number, int* length)
{
    const WCHAR* alt = prefix;
    while (*alt) {
        int n = 0, digits = 0, ok = 1;
        const WCHAR* p = alt;
        for (; *p && *p != '/'; ++p) {
            if (*p >= '0' && *p <= '9') {
                ok = ok && number[n] == *p;
                ++n;
                ++digits;
            } else if (*p == 'x' || *p == 'X') {
                ok = ok && number[n] >= '0' && number[n] <= '9';
                ++n;
                ++digits;
            }
            if (!ok) break;
        }
        if (ok && digits > 0) {
            *length = n;
            return true;
        }
        while (*p && *p != '/') ++p;
        alt = *p ? p + 1 : p;
    }
    return false;
}

bool CZoneTable::MatchNumber(LPCWSTR number, int* code, int* kind)
{
    if (!number || !*number) return false;
    WCHAR copy[kNumberChars];
    StringCchCopyW(copy, kNumberChars, number);
    int len = Length(copy);
    int national = 0, international = 0, cut = HomeExitPrefixLength(copy);
    if (cut > 0) {
        // Dialled with the exit prefix ("00 65 6123 4567" from Europe): what follows is a
        // country code and a number abroad, however short.
        memmove(copy, copy + cut, (size_t)(len - cut + 1) * sizeof(WCHAR));
        len -= cut;
        international = 1;
    } else if (len > 10 && m_homeTrunk[0] == '0' && StartsWithPrefix(m_homeTrunk, copy, &cut)) {
        // Dialled with the home country's trunk prefix ("020 7946 0123" in the United
        // Kingdom): a national number, whatever its length. Only a trunk prefix that begins
        // with 0 tells, as no country code begins with 0.
        national = 1;
    }
    if (!international && ((len >= 7 && len <= 10) || national) && m_homeKind != ZONE_KIND_AREA) {
        if (code) *code = m_homeCode;
        if (kind) *kind = m_homeKind;
        return true;
    }
    if (!international && len == 7 && m_homeKind == ZONE_KIND_AREA && m_homeCode >= 200 && m_homeCode <= 999 &&
        copy[0] >= '2') {
        // A local number of the North American home's own area (NXX-XXXX).
        if (code) *code = m_homeCode;
        if (kind) *kind = m_homeKind;
        return true;
    }
    if (MatchCountryCode(copy, code, kind)) return true;
    if (code) *code = 0;
    return false;
}

bool CZoneTable::MatchCountryCode(LPCWSTR number, int* code, int* kind)
{
    if (!number || !*number) return false;
    const int len = Length(number) < kNumberChars ? Length(number) : kNumberChars - 1;
    if (number[0] == '7') {
        if (code) *code = 7;
        if (kind) *kind = ZONE_KIND_COUNTRY;
        return true;
    }
    int c2 = len >= 2 ? LeadingDigits(number, 2) : -1;
    int c3 = len >= 3 ? LeadingDigits(number, 3) : -1;
    int c4 = len >= 4 ? LeadingDigits(number, 4) : -1;
    for (int i = 0; i < m_countries.GetCount(); ++i) {
        int cc = CountryAt(i)->countryCode;
        if (cc <= 0) continue;
        int found = cc == c2 ? c2 : cc == c3 ? c3 : cc == c4 ? c4 : -1;
        if (found >= 0) {
            if (code) *code = found;
            if (kind) *kind = ZONE_KIND_COUNTRY;
            return true;
        }
    }
    if (number[0] == '1' && len >= 4) {
        int area = LeadingDigits(number + 1, 3);
        if (area >= 0) {
            if (code) *code = area;
            if (kind) *kind = ZONE_KIND_AREA;
            return true;
        }
    }
    return false;
}

bool CZoneTable::HomeIsNorthAmerican() const
{
    return m_homeKind == ZONE_KIND_AREA || m_homeCode == 1 || (m_homeCode > 1000 && m_homeCode <= 1999);
}

bool CZoneTable::WrittenWithCountryCode(LPCWSTR number)
{
    for (const WCHAR* p = number; p && *p; ++p) {
        if (*p == '+') return true;
        if (*p >= '0' && *p <= '9') return false;
    }
    return false;
}

bool CZoneTable::BeginsWithHomeExitPrefix(LPCWSTR number) const { return HomeExitPrefixLength(number) > 0; }

int CZoneTable::HomeExitPrefixLength(LPCWSTR number) const
{
    int cut = 0;
    if (!m_homeExit[0] || !number || !StartsWithPrefix(m_homeExit, number, &cut) || !number[cut]) return 0;
    return cut;
}

bool CZoneTable::SetHomeNumber(LPCWSTR number)
{
    m_homeNumber[0] = 0;
    m_homeExit[0] = 0;
    m_homeTrunk[0] = 0;
    m_homeCode = 1;
    m_homeKind = ZONE_KIND_COUNTRY;
    if (!number) return false;
    StringCchCopyW(m_homeNumber, kNumberChars, number);
    // The phone gives its number as it is written ("+1 201 555-0100"): only digits match.
    // A number written with "+" begins with its country code, whatever its length.
    const bool international = WrittenWithCountryCode(m_homeNumber);
    StripNonDigits(m_homeNumber);
    if (international) {
        if (!MatchCountryCode(m_homeNumber, &m_homeCode, &m_homeKind)) {
            m_homeCode = 0;  // no country: taken as a North American home without an area
            m_homeKind = ZONE_KIND_AREA;
        }
    } else {
        MatchNumber(m_homeNumber, &m_homeCode, &m_homeKind);
    }
    Select(m_homeCode, m_homeKind);
    m_homeExit[0] = 0;
    m_homeTrunk[0] = 0;
    ZoneEntry* e = Selected();
    if (e && e->exitPrefix)
        StringCchCopyW(m_homeExit, kExitChars, e->exitPrefix);
    else if (m_homeCode == 391 && m_homeKind == ZONE_KIND_AREA)
        StringCchCopyW(m_homeExit, kExitChars, u"011");
    if (e && e->trunkPrefix && m_homeKind == ZONE_KIND_COUNTRY) StringCchCopyW(m_homeTrunk, kExitChars, e->trunkPrefix);
    return true;
}

int CZoneTable::StripNonDigits(LPWSTR text)
{
    if (!text) return 0;
    int kept = 0;
    for (LPWSTR p = text; *p; ++p)
        if (*p >= '0' && *p <= '9') text[kept++] = *p;
    text[kept] = 0;
    return kept;
}
