/*
 * Turns a call's number-type code, talk time and start time into display text. Both formatters
 * build the text in a local narrow buffer, then hand it to Widen, which cuts it to the caller's
 * buffer.
 */
#include "CallText.h"

#include <cstdio>

#include "QorStrings.h"

namespace {

struct NumberTypeName {
    const WCHAR* code;
    const WCHAR* name;
};
const NumberTypeName kNumberTypes[] = {
    {u"w", u"Work"},    {u"wfx", u"Work Fax"}, {u"m", u"Mobile"},     {u"h", u"Home"},
    {u"pgr", u"Pager"}, {u"car", u"Car"},      {u"hfx", u"Home Fax"}, {u"co", u"Company"},
    {u"w2", u"Work 2"}, {u"h2", u"Home 2"},    {u"rdo", u"Radio"},    {u"ast", u"Assistant"},
};

// Keeps one place for the terminator: with chars 6, "01:02:03" becomes "01:02". A null out or
// chars below 1 writes nothing.
void Widen(const char* narrow, WCHAR* out, int chars)
{
    if (!out || chars < 1) return;
    int i = 0;
    for (; narrow[i] && i < chars - 1; ++i) out[i] = WCHAR(narrow[i]);
    out[i] = 0;
}

}  // namespace

const WCHAR* CallNumberTypeName(const WCHAR* code)
{
    CQorStrings* strings = CQorStrings::Instance();
    if (code && strings)
        for (const NumberTypeName& t : kNumberTypes)
            if (strings->Compare(code, t.code) == 0) return t.name;
    return u"Unknown";
}

void FormatCallDuration(DWORD seconds, WCHAR* out, int chars)
{
    const unsigned s = seconds;
    char text[32];
    // 3599 seconds gives "59:59" and 3661 gives "01:01:01".
    if (s >= 3600)
        snprintf(text, sizeof text, "%02u:%02u:%02u", s / 3600, (s % 3600) / 60, s % 60);
    else
        snprintf(text, sizeof text, "%02u:%02u", s / 60, s % 60);
    Widen(text, out, chars);
}

void FormatCallTime(const SYSTEMTIME& t, WCHAR* out, int chars)
{
    // Hours 0 and 12 both show as 12, and 13 as 1; AM or PM comes from the unconverted t.wHour.
    const int hour = t.wHour == 0 ? 12 : t.wHour > 12 ? t.wHour - 12 : t.wHour;
    char text[64];
    snprintf(text, sizeof text, "%d:%02d %s - %02d/%02d/%04d", hour, int(t.wMinute), t.wHour >= 12 ? "PM" : "AM",
             int(t.wMonth), int(t.wDay), int(t.wYear));
    Widen(text, out, chars);
}
