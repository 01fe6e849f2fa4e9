#include "CallerPlace.h"

#include <strsafe.h>

#include "ZoneTable.h"

int FormatNanpNumber(WCHAR* text, UINT chars, WCHAR (&area)[4])
{
    area[0] = 0;
    if (!text || chars == 0) return 0;
    int n = CZoneTable::StripNonDigits(text);
    const WCHAR* ten = nullptr;
    if (n == 10)
        ten = text;
    else if (n == 11 && text[0] == u'1')
        ten = text + 1;
    if (!ten || chars < 18) return 0;
    WCHAR digits[11];
    for (int i = 0; i < 10; ++i) digits[i] = ten[i];
    digits[10] = 0;
    swprintf(text, chars, u"+1 (%.3s) %.3s-%.4s", digits, digits + 3, digits + 6);
    for (int i = 0; i < 3; ++i) area[i] = digits[i];
    area[3] = 0;
    return 1;
}

void FormatLocalTime(CZoneTable* zones, WCHAR* text, UINT chars)
{
    SYSTEMTIME t = {};
    zones->LocalTime(&t);
    swprintf(text, chars, u"Local Time: %.2i:%.2i", (int)t.wHour, (int)t.wMinute);
}

namespace {

// The North American form of a number of that plan when its area code is in the table: the
// number's text becomes the form and the area is selected.
bool SelectNanpArea(CZoneTable* zones, const WCHAR* digits, WCHAR* number, UINT numberChars)
{
    WCHAR area[4];
    WCHAR formatted[LOOKUP_NUMBER_CHARS];
    StringCchCopyW(formatted, LOOKUP_NUMBER_CHARS, digits);
    if (!FormatNanpNumber(formatted, LOOKUP_NUMBER_CHARS, area) || !zones->Select(_wtoi(area), ZONE_KIND_AREA))
        return false;
    StringCchCopyW(number, numberChars, formatted);
    return true;
}

}  // namespace

int LookupCallerPlace(CZoneTable* zones, WCHAR* number, UINT numberChars, WCHAR* place, UINT placeChars,
                      WCHAR* localTime, UINT timeChars)
{
    if (!zones || !number) return 0;
    zones->Select(-1, ZONE_KIND_COUNTRY);  // drops an earlier caller's place
    WCHAR digits[LOOKUP_DIGIT_CHARS];
    StringCchCopyW(digits, LOOKUP_DIGIT_CHARS, number);
    const bool international = CZoneTable::WrittenWithCountryCode(digits);
    int n = CZoneTable::StripNonDigits(digits);
    if (n < 7) return 0;

    // Only a number of the North American plan takes its form ("+1" and ten digits, or one
    // without a prefix); any other number keeps its text.
    const bool nanpLength = n == 10 || (n == 11 && digits[0] == u'1');
    bool found = false;
    int code = 0, kind = 0;
    if (international) {
        // "+64 9 309 1234": the digits begin with the country code.
        found = (n == 11 && digits[0] == u'1' && SelectNanpArea(zones, digits, number, numberChars)) ||
                (zones->MatchCountryCode(digits, &code, &kind) && zones->Select(code, kind));
    } else if (zones->BeginsWithHomeExitPrefix(digits)) {
        // Dialled with the home's exit prefix ("00 65 6123 4567" in Europe): abroad.
        found = zones->MatchNumber(digits, &code, &kind) && zones->Select(code, kind);
    } else if (nanpLength && (n == 11 || zones->HomeIsNorthAmerican())) {
        // A number of the plan: placed by its area code, never by a country that its digits
        // happen to begin with (a toll-free 800 is no international freephone number).
        found = SelectNanpArea(zones, digits, number, numberChars);
    } else {
        // A national number of the home country, or one whose country code came without "+".
        found = zones->MatchNumber(digits, &code, &kind) && zones->Select(code, kind);
    }
    ZoneEntry* entry = found ? zones->Selected() : nullptr;
    if (!entry) return 0;
    const WCHAR* name = (entry->region && entry->region[0]) ? entry->region : entry->country;
    StringCchCopyW(place, placeChars, name ? name : u"");
    if (localTime) FormatLocalTime(zones, localTime, timeChars);
    return 1;
}
