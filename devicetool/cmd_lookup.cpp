// lookup NUMBER: what the area-code and country-code table matches for a phone number, and
// the local time there by the device's clock.
//
// The table is read from the CSV file the programs carry as their resource: --table FILE,
// else $DORVANE_ZONE_TABLE, else services/data/zonefinders.csv of the source tree this tool
// was built from.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "ZoneTable.h"
#include "command.h"
#include "plat/text.h"
#include "tool_text.h"
#include "windows.h"

namespace devicetool {
namespace {

const char* kName = "lookup";

std::string DefaultTable()
{
    if (const char* env = std::getenv("DORVANE_ZONE_TABLE"); env && *env) return env;
    std::string here = __FILE__;  // .../devicetool/cmd_lookup.cpp
    size_t cut = here.rfind("/devicetool/");
    std::string root = cut == std::string::npos ? "." : here.substr(0, cut);
    return root + "/services/data/zonefinders.csv";
}

std::string Text(LPCWSTR text) { return text ? plat::WideToUtf8(text) : std::string("-"); }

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

int Run(const std::vector<std::string>& args)
{
    std::string table_path = DefaultTable();
    std::string home, number;
    bool have_number = false;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--table" || args[i] == "--home") {
            if (i + 1 >= args.size()) return UsageError(kName, args[i] + " needs a value");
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

    // The table is some tens of kilobytes; a larger file (or a device such as /dev/zero) is
    // not one.
    const size_t kMaxTableBytes = 16u << 20;
    std::ifstream in(table_path, std::ios::binary);
    if (!in) return Fail("cannot read the area-code table " + table_path);
    std::string csv(kMaxTableBytes + 1, '\0');
    in.read(csv.data(), std::streamsize(csv.size()));
    if (in.bad()) return Fail("cannot read the area-code table " + table_path);
    csv.resize(size_t(in.gcount()));
    if (csv.size() > kMaxTableBytes) return Fail("the area-code table " + table_path + " is too large");

    CZoneTable table;
    if (!table.LoadFromBuffer(csv.data(), (DWORD)csv.size()) || table.CountryCount() == 0)
        return Fail("the area-code table " + table_path + " holds no entries");
    if (!home.empty()) table.SetHomeNumber(plat::Utf8ToWide(home).c_str());

    std::u16string digits = plat::Utf8ToWide(number);
    CZoneTable::StripNonDigits(digits.data());
    digits.resize(std::char_traits<char16_t>::length(digits.c_str()));
    std::printf("number:      %s (digits %s)\n", number.c_str(), plat::WideToUtf8(digits.c_str()).c_str());
    if (!home.empty())
        std::printf("home:        %s (%s %d, exit prefix %s)\n", home.c_str(),
                    table.HomeKind() == ZONE_KIND_COUNTRY ? "country code" : "area code", table.HomeCode(),
                    table.HomeExitPrefix()[0] ? plat::WideToUtf8(table.HomeExitPrefix()).c_str() : "-");

    int code = 0, kind = 0;
    if (!table.MatchNumber(digits.c_str(), &code, &kind) || !table.Select(code, kind)) {
        std::printf("match:       none\n");
        return 1;
    }
    const ZoneEntry* e = table.Selected();
    std::printf("match:       %s %d\n", kind == ZONE_KIND_COUNTRY ? "country code" : "area code", code);
    std::printf("country:     %s\n", Text(e->country).c_str());
    if (kind == ZONE_KIND_AREA) std::printf("region:      %s\n", Text(e->region).c_str());
    std::printf("capital:     %s\n", Text(e->capital).c_str());
    std::printf("currency:    %s\n", Text(e->currency).c_str());
    std::printf("languages:   %s\n", Text(e->languages).c_str());
    if (e->population)
        std::printf("population:  %s (%d)\n", Grouped(e->population).c_str(), e->populationYear);
    else
        std::printf("population:  -\n");
    std::printf("exit prefix: %s   trunk prefix: %s\n", Text(e->exitPrefix).c_str(), Text(e->trunkPrefix).c_str());
    if (e->utcOffset == -1)
        std::printf("UTC offset:  unknown\n");
    else
        std::printf("UTC offset:  %+d h\n", e->utcOffset);
    SYSTEMTIME there = {}, device = {};
    table.LocalTime(&there);
    GetLocalTime(&device);
    std::printf("local time:  %02d:%02d%s (device %02d:%02d)\n", there.wHour, there.wMinute,
                e->utcOffset == -1 ? " (the device's)" : "", device.wHour, device.wMinute);
    if (e->markerX > 0 && e->markerY > 0)
        std::printf("globe:       frame %d, marker at %d %%, %d %%\n", e->globeFrame, e->markerX, e->markerY);
    else
        std::printf("globe:       frame %d, no marker\n", e->globeFrame);
    return 0;
}

Registrar reg({kName, "lookup NUMBER [--home OWN_NUMBER] [--table FILE]",
               "shows what the area-code and country-code table matches for a phone number (its place, "
               "codes, capital, currency, population) and the local time there; --home gives the phone's "
               "own number, which decides the exit prefix and national numbers; the table is the CSV file "
               "--table, $DORVANE_ZONE_TABLE or the source tree's services/data/zonefinders.csv",
               Run});

}  // namespace
}  // namespace devicetool
