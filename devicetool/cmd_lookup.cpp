// lookup NUMBER: the place the incoming-call screen names for a phone number, found by the
// same code as Dialcore (the number's form on the screen, its place and the local time there)
// in the same table, with the device's own number as the home.
//
// The table is the one the programs carry, compiled into this tool as its resource; --table
// FILE reads another CSV file of the same format instead (with zonetimes.csv beside it, when
// there is one).
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "CallerPlace.h"
#include "QorTapi.h"
#include "ZoneTable.h"
#include "command.h"
#include "plat/text.h"
#include "tool_text.h"
#include "windows.h"

namespace devicetool {
namespace {

const char* kName = "lookup";

// The table and the zone file are some tens of kilobytes; a larger file (or a device such
// as /dev/zero) is not one.
const size_t kMaxTableBytes = 16u << 20;

// A null string shows as "-", but an empty one stays empty, which is why Run tests the home's exit
// prefix itself.
std::string Text(LPCWSTR text) { return text ? Printable(std::u16string(text)) : std::string("-"); }

// Puts a comma wherever the number of digits still to come is a multiple of three: 1234567 gives
// 1,234,567. The test for '-' stops a comma right after the sign, so -123456 gives -123,456.
std::string Grouped(int value)
{
    std::string digits = std::to_string(value);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0 && digits[i - 1] != '-') out += ',';
        out += digits[i];
    }
    return out;
}

// 0 read, 1 missing or unreadable, 2 too large.
int ReadFile(const std::string& path, std::string* out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return 1;
    // Asks for one byte more than the limit, so a file of exactly 16 MiB can be told from a larger
    // one, and an endless source stops there too.
    out->assign(kMaxTableBytes + 1, '\0');
    in.read(out->data(), std::streamsize(out->size()));
    // Reaching the end of the file sets eof and fail but not bad, so a short read is normal and
    // gcount gives the real length.
    if (in.bad()) return 1;
    out->resize(size_t(in.gcount()));
    return out->size() > kMaxTableBytes ? 2 : 0;
}

// Returns 0 with the table filled, or the exit status after reporting the error. A table that
// loads but has no countries counts as a failure too.
int LoadTable(CZoneTable* table, const std::string& path)
{
    if (path.empty()) {
        // A null name means the running program's own module, which carries the table as a
        // resource.
        table->SetModule(GetModuleHandleW(nullptr));
        if (!table->Load() || table->CountryCount() == 0) return Fail("the area-code table of this tool is missing");
        return 0;
    }
    std::string csv;
    int read = ReadFile(path, &csv);
    if (read == 1) return Fail("cannot read the area-code table " + path);
    if (read == 2) return Fail("the area-code table " + path + " is too large");
    if (!table->LoadFromBuffer(csv.data(), (DWORD)csv.size()) || table->CountryCount() == 0)
        return Fail("the area-code table " + path + " holds no entries");
    size_t slash = path.rfind('/');
    // Swaps the file name and keeps the directory: "maps/zones.csv" leads to "maps/zonetimes.csv",
    // and a bare "zones.csv" to "zonetimes.csv" in the current directory.
    std::string times = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + "zonetimes.csv";
    std::string zones;
    // The zone file is optional, so one that cannot be read, or is too large, is passed over
    // without a message.
    if (ReadFile(times, &zones) == 0) table->LoadZoneTimes(zones.data(), (DWORD)zones.size());
    return 0;
}

void PrintTime(const char* label, const SYSTEMTIME& t) { std::printf("%s%02d:%02d", label, t.wHour, t.wMinute); }

// Loads the table, sets the home, looks the number up and prints the selected entry. The order
// matters: the home decides the exit prefix and how national numbers are read, and Selected,
// SelectedKind and the home values are read back from the table.
int Run(const std::vector<std::string>& args)
{
    std::string table_path, home, number;
    bool have_number = false, have_home = false;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--table" || args[i] == "--home") {
            if (i + 1 >= args.size()) return UsageError(kName, args[i] + " needs a value");
            if (args[i] == "--home") have_home = true;
            (args[i] == "--table" ? table_path : home) = args[i + 1];
            ++i;
        } else if (args[i].rfind("--", 0) == 0) {
            return UsageError(kName, "unknown option " + args[i]);
        } else if (!have_number) {
            number = args[i];
            have_number = true;
        } else {
            return UsageError(kName, "one NUMBER only (quote a number written with spaces)");
        }
    }
    if (!have_number) return UsageError(kName, "lookup needs a NUMBER");

    CZoneTable table;
    if (int failed = LoadTable(&table, table_path)) return failed;
    // The home is what Dialcore takes: the phone's own number, unless one is given.
    if (!have_home) {
        WCHAR own[LOOKUP_NUMBER_CHARS] = {};
        // Tests for S_OK itself, so another success code also leaves the home empty.
        if (QorGetOwnNumber(own, LOOKUP_NUMBER_CHARS, 1) == S_OK) home = plat::WideToUtf8(own);
    }
    if (!home.empty()) table.SetHomeNumber(plat::Utf8ToWide(home).c_str());

    std::u16string wide = plat::Utf8ToWide(number);
    WCHAR shown[LOOKUP_NUMBER_CHARS] = {};
    // Copies at most LOOKUP_NUMBER_CHARS - 1 characters; the zeroed array supplies the terminator.
    // A longer number is cut.
    for (size_t i = 0; i < wide.size() && i + 1 < LOOKUP_NUMBER_CHARS; ++i) shown[i] = wide[i];
    WCHAR place[256] = u"Unknown";
    // The buffer goes in with its full capacity because the lookup puts the number's screen form
    // into it, which is printed as "shown as" below.
    int found = LookupCallerPlace(&table, shown, LOOKUP_NUMBER_CHARS, place, 256, nullptr, 0);

    std::printf("number:      %s (shown as %s)\n", Printable(number).c_str(), Text(shown).c_str());
    if (!home.empty())
        std::printf("home:        %s (%s %d, exit prefix %s)%s\n", Printable(home).c_str(),
                    table.HomeKind() == ZONE_KIND_COUNTRY ? "country code" : "area code", table.HomeCode(),
                    table.HomeExitPrefix()[0] ? Text(table.HomeExitPrefix()).c_str() : "-",
                    have_home ? "" : " the device's own number");
    else
        std::printf("home:        none (the device has no own number)\n");
    const ZoneEntry* e = found ? table.Selected() : nullptr;
    if (!e) {
        std::printf("match:       none\nplace:       %s\n", Text(place).c_str());
        // Finding no place is an ordinary answer, printed in full, but it still gives exit status
        // 1.
        return 1;
    }
    if (table.SelectedKind() == ZONE_KIND_AREA)
        std::printf("match:       area code %d\n", e->areaCode);
    else
        std::printf("match:       country code %d\n", e->countryCode);
    std::printf("place:       %s\n", Text(place).c_str());
    std::printf("country:     %s\n", Text(e->country).c_str());
    if (table.SelectedKind() == ZONE_KIND_AREA) std::printf("region:      %s\n", Text(e->region).c_str());
    std::printf("capital:     %s\n", Text(e->capital).c_str());
    std::printf("currency:    %s\n", Text(e->currency).c_str());
    std::printf("languages:   %s\n", Text(e->languages).c_str());
    // A population of zero means there is no figure, so the year is left out as well.
    if (e->population)
        std::printf("population:  %s (%d)\n", Grouped(e->population).c_str(), e->populationYear);
    else
        std::printf("population:  -\n");
    std::printf("exit prefix: %s   trunk prefix: %s\n", Text(e->exitPrefix).c_str(), Text(e->trunkPrefix).c_str());
    if (e->utcOffset == -1)
        std::printf("UTC offset:  unknown\n");
    else
        std::printf("UTC offset:  %+d h\n", e->utcOffset);

    SYSTEMTIME utc = {}, there = {}, device = {};
    GetSystemTime(&utc);
    GetLocalTime(&device);
    // Uses the same UTC reading as the offset below, so the time and the daylight saving state
    // belong to one instant.
    bool known = CZoneTable::LocalTimeAt(e, utc, &there);
    if (e->rule.IsSet()) {
        FILETIME now;
        SystemTimeToFileTime(&utc, &now);
        // Turns seconds into minutes. The sign is printed apart from the digits: -12600 s is -210
        // minutes and prints as UTC-03:30, and an offset of -30 minutes would lose its sign if
        // only the hours carried it.
        int offset = e->rule.OffsetSecondsAt(now) / 60;
        std::printf("time zone:   %s, UTC%c%02d:%02d%s\n", Text(e->timeZone).c_str(), offset < 0 ? '-' : '+',
                    (offset < 0 ? -offset : offset) / 60, (offset < 0 ? -offset : offset) % 60,
                    e->rule.IsDaylightAt(now) ? " daylight saving" : "");
    } else {
        std::printf("time zone:   -\n");
    }
    // Without a known local time the device's own is printed, and the label says so.
    if (!known) there = device;
    PrintTime("local time:  ", there);
    PrintTime(known ? " (device " : " (the device's; device ", device);
    std::printf(")\n");
    // Both coordinates must be above zero for the entry to have a marker.
    if (e->markerX > 0 && e->markerY > 0)
        std::printf("globe:       frame %d, marker at %d %%, %d %%\n", e->globeFrame, e->markerX, e->markerY);
    else
        std::printf("globe:       frame %d, no marker\n", e->globeFrame);
    return 0;
}

Registrar reg({kName, "lookup NUMBER [--home OWN_NUMBER] [--table FILE]",
               "shows the place the incoming-call screen names for a phone number, found by Dialcore's own "
               "code: the number as the screen shows it, the place, its codes, capital, currency and "
               "population, its time zone and the local time there. The home (which decides the exit "
               "prefix and national numbers) is the device's own number, or --home; the table is the "
               "one the programs carry, or the CSV file --table (with zonetimes.csv beside it)",
               Run,
               "options:\n"
               "  --home OWN_NUMBER   the phone's own number (default: the device's, tapi own-number)\n"
               "  --table FILE        another area-code table of the same CSV format\n"
               "exit status: 0 a place was found, 1 none (or the table cannot be read), 2 wrong use\n"});

}  // namespace
}  // namespace devicetool
