// Area-code and country-code table: the world's country calling codes and the North
// American area codes, loaded once from the CSV resource "IDR_CSV_ZONEFINDERS" of type "TXT",
// with the time zone of each place from the resource "IDR_CSV_ZONETIMES" beside it.
#pragma once

#include <windows.h>

#include "QorPtrArray.h"
#include "ZoneRule.h"

// Kinds of code passed to Select and answered by MatchNumber.
#define ZONE_KIND_AREA 0     // NANP area code
#define ZONE_KIND_COUNTRY 1  // country calling code

// One place. The texts are owned (null or a heap copy); Free releases them.
struct ZoneEntry {
    LPWSTR exitPrefix;
    LPWSTR trunkPrefix;
    LPWSTR region;
    LPWSTR country;
    LPWSTR capital;
    LPWSTR currency;
    LPWSTR languages;
    int areaCode;
    int countryCode;
    int utcOffset;  // whole hours; -1 unknown
    int markerX;    // percent of the globe frame's side; -1 unknown
    int markerY;
    int globeFrame;  // 0 to 30
    int population;
    int populationYear;
    LPWSTR timeZone;  // tz name of the place ("Europe/Berlin"), null when unknown
    CZoneRule rule;   // its offsets and daylight saving; not set when unknown

    void Free();
};

class CZoneTable {
public:
    CZoneTable();
    ~CZoneTable();
    CZoneTable(const CZoneTable&) = delete;
    CZoneTable& operator=(const CZoneTable&) = delete;

    // The module that holds the resource; set before Load.
    void SetModule(HMODULE module) { m_module = module; }

    // Parses the resource once. 1 when the table is loaded (also when it already was), 0 when
    // the resource is missing or memory runs out.
    bool Load();
    // Parses CSV bytes as Load does with the resource's bytes (once per table, like Load).
    bool LoadFromBuffer(const char* bytes, DWORD size);
    // Gives the places their time zones from the text of the time-zone resource: lines of
    // country code, area code, tz name and rule (the rest of the line), "#" lines being
    // comments. Lines that name no place or carry an unreadable rule are passed over. Answers
    // how many places got a zone.
    int LoadZoneTimes(const char* bytes, DWORD size);

    void ClearAreaList();
    void ClearCountryList();
    void ClearLists();

    ZoneEntry* AreaAt(int index);
    ZoneEntry* CountryAt(int index);
    int AreaCount() const;
    int CountryCount() const;

    // Selects the first entry with the code: kind 1 in the country list, kind 0 in the area
    // list (a code above 1000 loses 1000). 1 when found, else 0 and no selection.
    bool Select(int code, int kind);
    ZoneEntry* Selected();
    // The list the selection refers to: ZONE_KIND_COUNTRY or ZONE_KIND_AREA.
    int SelectedKind() const { return m_countryMode ? ZONE_KIND_COUNTRY : ZONE_KIND_AREA; }
    // Date and time at the selected place by its own rule (daylight saving and offsets of
    // half an hour included); by its standard offset in whole hours when it has no rule; the
    // device's local time when its offset is unknown or nothing is selected.
    void LocalTime(SYSTEMTIME* out);
    // The same for an entry and a UTC time; FALSE (out untouched) when the entry's offset is
    // unknown.
    static BOOL LocalTimeAt(const ZoneEntry* entry, const SYSTEMTIME& utc, SYSTEMTIME* out);
    // Code and kind for a phone number of digits (at most 63 are read); 1 when found. A number
    // that begins with the home exit prefix is international: it loses the prefix and is never
    // taken for a national number. Otherwise, with a home country, numbers of 7 to 10 digits
    // and numbers of more dialled with its trunk prefix 0 are at home; with a North American
    // home, a number of 7 digits is a local call in the home area. Then "7..." is code 7, the
    // first 2, 3 or 4 digits name a country, and "1" with 3 more digits an area code.
    bool MatchNumber(LPCWSTR number, int* code, int* kind);
    // Code and kind for the digits of a number written with its country code ("+64 9 309
    // 1234"): "7..." is code 7, the first 2, 3 or 4 digits name a country, and "1" with 3 more
    // digits an area code; 1 when found (at most 63 digits are read).
    bool MatchCountryCode(LPCWSTR number, int* code, int* kind);
    // Whether a number's text gives its country code: a "+" before its first digit.
    static bool WrittenWithCountryCode(LPCWSTR number);
    // Whether the digits of a number begin with the home's exit prefix and go on after it.
    bool BeginsWithHomeExitPrefix(LPCWSTR number) const;
    // Whether the home lies in the North American numbering plan (or is not known), where a
    // number of ten digits is a national number of the plan.
    bool HomeIsNorthAmerican() const;
    // Takes the phone's own number as the phone writes it (signs and blanks are dropped; a
    // leading "+" says the country code is there): home code, kind, exit and trunk prefixes.
    bool SetHomeNumber(LPCWSTR number);
    // Keeps only the characters "0" to "9" of a text, in place; answers how many are left
    // (0 for an empty or null text).
    static int StripNonDigits(LPWSTR text);

    LPCWSTR HomeNumber() const { return m_homeNumber; }
    LPCWSTR HomeExitPrefix() const { return m_homeExit; }
    int HomeCode() const { return m_homeCode; }
    int HomeKind() const { return m_homeKind; }

    static const int kNumberChars = 64;  // home number and MatchNumber's working copy
    static const int kExitChars = 8;     // home exit prefix
    static const int kLineChars = 256;   // one CSV line after conversion

private:
    bool ParseLocked(const char* text);
    int AddLine(LPWSTR line);
    int ApplyZone(int country, int area, LPCWSTR name, const CZoneRule& rule);
    void SortLists();
    static bool StartsWithPrefix(LPCWSTR prefix, LPCWSTR number, int* length);
    // How many digits of the number the home exit prefix covers; 0 when it does not begin
    // the number or nothing follows it.
    int HomeExitPrefixLength(LPCWSTR number) const;

    CQorPtrArray m_areas;      // ZoneEntry*, sorted by region name
    CQorPtrArray m_countries;  // ZoneEntry*, sorted by country name
    WCHAR m_homeNumber[kNumberChars];
    WCHAR m_homeExit[kExitChars];
    WCHAR m_homeTrunk[kExitChars];  // trunk prefix of the home country
    int m_homeCode;
    int m_homeKind;
    CRITICAL_SECTION m_lock;
    HMODULE m_module;
    int m_selected;
    int m_countryMode;
};
