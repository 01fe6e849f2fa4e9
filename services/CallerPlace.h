// What the incoming-call screen and the device tool name for a caller's number: the number
// (in its North American form where it has one), the caller's place and the local time there,
// found in the area-code table with the phone's own number as the home.
#pragma once

#include <windows.h>

class CZoneTable;

// The work buffer of the place lookup: longer numbers are cut to its size.
#define LOOKUP_DIGIT_CHARS 32
// The longest number text the lookup writes back, with its terminator.
#define LOOKUP_NUMBER_CHARS 64

// Removes every non-digit from `text`. With 10 digits, or 11 of which the first is 1, the text
// becomes "+1 (AAA) BBB-CCCC" (it must hold 18 characters) and `area` the three digits AAA;
// answers 1. Other counts leave the digits alone and answer 0.
int FormatNanpNumber(WCHAR* text, UINT chars, WCHAR (&area)[4]);

// Finds the caller's place. Looks at the first LOOKUP_DIGIT_CHARS - 1 characters of `number`
// (64 characters). A number written with "+" is placed by its country code, and so is one that
// begins with the home's exit prefix; a number of the North American plan ("+1" and ten
// digits, eleven digits beginning with 1, or ten digits at a North American home) by its area
// code, and its text becomes the North American form when that area is in the table; any other
// number as MatchNumber places it. A text not put in that form stays as it came. Numbers of
// fewer than 7 digits are not looked up. When a place is selected `place` becomes its region
// (or its country when the region is empty) and `localTime` its "Local Time: hh:mm"; answers
// 1. Otherwise the zone table has no selection, the texts are left alone, and the answer is 0.
int LookupCallerPlace(CZoneTable* zones, WCHAR* number, UINT numberChars, WCHAR* place, UINT placeChars,
                      WCHAR* localTime, UINT timeChars);

// "Local Time: hh:mm" at the zone table's selected place.
void FormatLocalTime(CZoneTable* zones, WCHAR* text, UINT chars);
