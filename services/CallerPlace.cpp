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

int LookupCallerPlace(CZoneTable* zones, WCHAR* number, UINT numberChars, WCHAR* place, UINT placeChars,
                      WCHAR* localTime, UINT timeChars)
{
    if (!zones || !number) return 0;
    zones->Select(-1, ZONE_KIND_COUNTRY);  // drops an earlier caller's place
    WCHAR digits[LOOKUP_DIGIT_CHARS];
    StringCchCopyW(digits, LOOKUP_DIGIT_CHARS, number);
    int n = CZoneTable::StripNonDigits(digits);
    if (n < 7) return 0;

    bool found = false;
    if (n == 10 || (n == 11 && digits[0] == u'1')) {
        WCHAR area[4];
        WCHAR formatted[LOOKUP_NUMBER_CHARS];
        StringCchCopyW(formatted, LOOKUP_NUMBER_CHARS, digits);
        if (FormatNanpNumber(formatted, LOOKUP_NUMBER_CHARS, area) && zones->Select(_wtoi(area), ZONE_KIND_AREA)) {
            StringCchCopyW(number, numberChars, formatted);
            found = true;
        } else {
            StringCchCopyW(number, numberChars, digits);
        }
    }
    if (!found) {
        int code = 0, kind = 0;
        if (zones->MatchNumber(digits, &code, &kind)) found = zones->Select(code, kind) != 0;
    }
    ZoneEntry* entry = found ? zones->Selected() : nullptr;
    if (!entry) return 0;
    const WCHAR* name = (entry->region && entry->region[0]) ? entry->region : entry->country;
    StringCchCopyW(place, placeChars, name ? name : u"");
    if (localTime) FormatLocalTime(zones, localTime, timeChars);
    return 1;
}
