// The shipped area-code table and its time zones against sources made apart from them: the
// North American area codes of Debian's miscfiles (/usr/share/misc/na.phone.gz, a list kept by
// hand from the numbering plan's own publications, not from the phone-number library that the
// generator reads), and the C library's reading of tzdata for the zone of every place.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ZoneRule.h"
#include "plat/text.h"

namespace {

const char* kNaPhone = "/usr/share/misc/na.phone.gz";

std::string SourceFile(const std::string& relative)
{
    const char* root = std::getenv("DORVANE_SOURCE_DIR");
    std::ifstream in(std::string(root ? root : ".") + "/" + relative, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::stringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> Fields(const std::string& line, size_t most)
{
    std::vector<std::string> fields;
    size_t start = 0;
    while (fields.size() + 1 < most) {
        size_t comma = line.find(',', start);
        if (comma == std::string::npos) break;
        fields.push_back(line.substr(start, comma - start));
        start = comma + 1;
    }
    fields.push_back(line.substr(start));
    return fields;
}

// Letters only, lower case, without the word "the": "Washington D.C." and "washington dc",
// "Saint Vincent and the Grenadines" and "Saint Vincent and Grenadines" compare equal.
std::string Simple(const std::string& name)
{
    std::string out, word;
    for (size_t i = 0; i <= name.size(); ++i) {
        char c = i < name.size() ? name[i] : ' ';
        if (std::isalpha(static_cast<unsigned char>(c))) {
            word += char(std::tolower(static_cast<unsigned char>(c)));
        } else if (c == ' ' || c == '/' || c == '-') {
            if (word != "the") out += word;
            word.clear();
        }
    }
    return out;
}

std::string Join(const std::set<std::string>& codes)
{
    std::string out;
    for (const std::string& c : codes) out += (out.empty() ? "" : " ") + c;
    return out.empty() ? "none" : out;
}

// Area code -> the place the table names for it (its region, or its country).
std::map<std::string, std::string> TableAreaCodes()
{
    std::map<std::string, std::string> codes;
    for (const std::string& line : Lines(SourceFile("services/data/zonefinders.csv"))) {
        std::vector<std::string> f = Fields(line, 15);
        if (f.size() == 15 && f[0] == "1" && !f[1].empty()) codes[f[1]] = f[5].empty() ? f[4] : f[5];
    }
    return codes;
}

TEST(ZoneDataSources, EveryAreaCodeOfTheSecondSourceIsInTheTableWithItsPlace)
{
    gzFile in = gzopen(kNaPhone, "rb");
    ASSERT_NE(in, nullptr) << kNaPhone << " is missing (Debian package miscfiles, installed by scripts/setup.sh)";
    // "Area Code : City : State/Province : Abbrev."; one line per city.
    std::map<std::string, std::set<std::string>> second;
    char buffer[512];
    while (gzgets(in, buffer, sizeof buffer)) {
        std::string line = buffer;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> parts;
        std::stringstream fields(line);
        std::string part;
        while (std::getline(fields, part, ':')) parts.push_back(part);
        if (parts.size() >= 3 && parts[0].size() == 3) second[parts[0]].insert(parts[2]);
    }
    gzclose(in);
    const std::map<std::string, std::string> table = TableAreaCodes();
    ASSERT_GT(second.size(), 300u);

    std::set<std::string> missingFromTable, missingFromSecond;
    for (const auto& [code, places] : second)
        if (!table.count(code)) missingFromTable.insert(code);
    for (const auto& [code, place] : table)
        if (!second.count(code)) missingFromSecond.insert(code);
    std::printf("area codes: %zu in the table, %zu in %s\n", table.size(), second.size(), kNaPhone);
    std::printf("missing from the table: %s\n", Join(missingFromTable).c_str());
    // The second source is older than the table: codes opened since then are only listed.
    std::printf("missing from %s: %s\n", kNaPhone, Join(missingFromSecond).c_str());
    EXPECT_TRUE(missingFromTable.empty()) << "area codes missing from the table: " << Join(missingFromTable);

    // Both name the same state, province or country for a code (a code shared by several
    // provinces is named by all of them in the table).
    const std::map<std::string, std::string> aliases = {{"districtofcolumbia", "washingtondc"}};
    for (const auto& [code, places] : second) {
        auto it = table.find(code);
        if (it == table.end()) continue;
        for (const std::string& place : places) {
            std::string want = Simple(place);
            if (aliases.count(want)) want = aliases.at(want);
            EXPECT_NE(Simple(it->second).find(want), std::string::npos)
                << "area code " << code << ": the table says " << it->second << ", the second source " << place;
        }
    }
}

struct ZoneLine {
    std::string key;  // "country,area"
    std::string name, rule;
};

std::vector<ZoneLine> ZoneLines()
{
    std::vector<ZoneLine> zones;
    for (const std::string& line : Lines(SourceFile("services/data/zonetimes.csv"))) {
        if (line[0] == '#') continue;
        std::vector<std::string> f = Fields(line, 4);
        if (f.size() == 4) zones.push_back({f[0] + "," + f[1], f[2], f[3]});
    }
    return zones;
}

// Each zone line names a line of the table, each place of the table with an offset has its
// zone, and the table's offset is the zone's winter time in whole hours (the lower of its
// two offsets: Ireland's rule calls summer time standard).
TEST(ZoneDataSources, ZoneFileAndTableDescribeTheSamePlaces)
{
    std::map<std::string, std::string> offsets;  // "country,area" -> column 7
    for (const std::string& line : Lines(SourceFile("services/data/zonefinders.csv"))) {
        std::vector<std::string> f = Fields(line, 15);
        ASSERT_EQ(f.size(), 15u) << line;
        offsets[f[0] + "," + f[1]] = f[6];
    }
    std::vector<ZoneLine> zones = ZoneLines();
    ASSERT_GT(zones.size(), 600u);
    std::set<std::string> zoned;
    for (const ZoneLine& z : zones) {
        SCOPED_TRACE(z.key + " " + z.name);
        EXPECT_TRUE(zoned.insert(z.key).second) << "given twice";
        ASSERT_TRUE(offsets.count(z.key)) << "no such line in the table";
        CZoneRule rule;
        ASSERT_TRUE(rule.Parse(plat::Utf8ToWide(z.rule).c_str())) << z.rule;
        if (offsets[z.key].empty()) continue;  // "1,": North America as a whole
        int lower = std::min(rule.StandardOffsetSeconds(), rule.DaylightOffsetSeconds());
        EXPECT_EQ(std::atoi(offsets[z.key].c_str()), lower / 3600) << z.rule;
    }
    for (const auto& [key, offset] : offsets) {
        if (offset.empty()) continue;
        EXPECT_TRUE(zoned.count(key)) << key << " has an offset but no zone";
    }
}

// The rule of every place gives the offset the C library finds in tzdata for its zone, at
// instants spread over a year. Morocco and Palestine are the exceptions: their clocks change
// around Ramadan, on dates tzdata lists year by year and no yearly rule can hold; the rule is
// right for the rest of the year.
TEST(ZoneDataSources, RulesGiveTheOffsetsOfTzdata)
{
    const char* saved = std::getenv("TZ");
    std::string before = saved ? saved : "";
    std::map<std::string, std::string> rules;
    for (const ZoneLine& z : ZoneLines()) rules[z.name] = z.rule;
    struct tm start = {};
    start.tm_year = 2025 - 1900;
    start.tm_mday = 1;
    const time_t from = timegm(&start);
    int mismatches = 0;
    for (const auto& [name, text] : rules) {
        const bool ramadan =
            name == "Africa/Casablanca" || name == "Africa/El_Aaiun" || name == "Asia/Gaza" || name == "Asia/Hebron";
        int wrong = 0, samples = 0;
        CZoneRule rule;
        ASSERT_TRUE(rule.Parse(plat::Utf8ToWide(text).c_str())) << text;
        setenv("TZ", (":" + name).c_str(), 1);
        tzset();
        for (time_t t = from; t < from + 366 * 86400; t += 13 * 3600 + 17 * 60) {
            struct tm local;
            localtime_r(&t, &local);
            ++samples;
            ULONGLONG ticks = (ULONGLONG)(t + 11644473600LL) * 10000000ULL;
            FILETIME ft = {(DWORD)ticks, (DWORD)(ticks >> 32)};
            if (rule.OffsetSecondsAt(ft) == local.tm_gmtoff) continue;
            ++wrong;
            if (!ramadan && ++mismatches < 20)
                ADD_FAILURE() << name << " (" << text << ") at " << t << ": " << rule.OffsetSecondsAt(ft)
                              << " s, tzdata " << local.tm_gmtoff << " s";
        }
        if (!ramadan) continue;
        EXPECT_LT(wrong * 8, samples) << name << ": more than Ramadan differs";
    }
    if (saved)
        setenv("TZ", before.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
    EXPECT_EQ(mismatches, 0);
}

// Rules of the forms tzdata uses, and text that is no rule.
TEST(ZoneRule, ReadsThePosixForms)
{
    struct Case {
        const char16_t* text;
        BOOL ok;
        int standard;  // seconds east of UTC
        BOOL daylight;
    } cases[] = {
        {u"EST5EDT,M3.2.0,M11.1.0", TRUE, -5 * 3600, TRUE},
        {u"<+0530>-5:30", TRUE, 5 * 3600 + 1800, FALSE},
        {u"<+0545>-5:45", TRUE, 5 * 3600 + 2700, FALSE},
        {u"NST3:30NDT,M3.2.0,M11.1.0", TRUE, -(3 * 3600 + 1800), TRUE},
        {u"IST-2IDT,M3.4.4/26,M10.5.0", TRUE, 2 * 3600, TRUE},
        {u"<-02>2<-01>,M3.5.0/-1,M10.5.0/0", TRUE, -2 * 3600, TRUE},
        {u"IST-1GMT0,M10.5.0,M3.5.0/1", TRUE, 3600, TRUE},
        {u"WART4WARST,J1/0,J365/25", TRUE, -4 * 3600, TRUE},
        {u"EST5EDT", TRUE, -5 * 3600, TRUE},
        {u"UTC0", TRUE, 0, FALSE},
        {u"", FALSE, 0, FALSE},
        {u"EST", FALSE, 0, FALSE},
        {u"E5", FALSE, 0, FALSE},
        {u"EST5EDT,M13.1.0,M11.1.0", FALSE, 0, FALSE},
        {u"EST5EDT,M3.2.0", FALSE, 0, FALSE},
        {u"EST5EDT,M3.2.0/200,M11.1.0", FALSE, 0, FALSE},
        {u"<+05", FALSE, 0, FALSE},
        {u"EST99999999999", FALSE, 0, FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(plat::WideToUtf8(c.text));
        CZoneRule rule;
        EXPECT_EQ(rule.Parse(c.text), c.ok);
        EXPECT_EQ(rule.IsSet(), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(rule.StandardOffsetSeconds(), c.standard);
        EXPECT_EQ(rule.HasDaylight(), c.daylight);
    }
    CZoneRule none;
    EXPECT_FALSE(none.Parse(nullptr));
    SYSTEMTIME utc = {}, local = {};
    utc.wYear = 2026;
    utc.wMonth = 1;
    utc.wDay = 1;
    EXPECT_FALSE(none.ToLocal(utc, &local));
}

}  // namespace
