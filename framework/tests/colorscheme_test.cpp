// Colour schemes: the four programs' image tables, the accent colours, the margin, and the skin
// pictures every table names.
#include "QorColorScheme.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>

#include "../../Contacts/ContactsSkin.h"
#include "../../Dialcore/DialcoreSkin.h"
#include "../../Dialrules/DialrulesSkin.h"
#include "../../Zonefinder/ZonefinderSkin.h"
#include "plat/device.h"
#include "temp_device.h"

namespace {

namespace fs = std::filesystem;

// Pairs a program's skin tables with its name. The name does more than label failures: it picks
// the program for a lookup case, is the key into the expected picture sizes, and is the directory
// under the source tree that holds art/skin.rc, so it has to match that directory exactly.
struct Program {
    const char* name;
    QorSkinProgram skin;
};
const Program kPrograms[] = {
    {"Dialcore", DialcoreSkin},
    {"Contacts", ContactsSkin},
    {"Dialrules", DialrulesSkin},
    {"Zonefinder", ZonefinderSkin},
};

// The tests stand for Contacts.
class SchemeTest : public ::testing::Test {
protected:
    void SetUp() override { QorSetSkinProgram(&ContactsSkin); }
    // The scheme and the current program are global. Left as a test set them, they would change
    // the lookups of whichever test runs next.
    void TearDown() override
    {
        QorColorScheme = 0;
        QorSetSkinProgram(nullptr);
    }
    void UseScreen(const char* screen)
    {
        plat::SetDeviceSetting("screen", screen);
        plat::SetDeviceDir(device_.dir());  // a new generation reads the setting again
    }
    plat::testing::TempDevice device_;
};

}  // namespace

TEST_F(SchemeTest, TablesGiveTheSchemesPictures)
{
    // One lookup: the id asked for under a scheme and resolution, and the id that must come back.
    // An id equal to the one asked for means that nothing was substituted.
    struct Case {
        const char* program;
        UINT id;
        int scheme;
        BOOL hi;
        UINT expected;
    } cases[] = {
        // Dialcore's one row; an id that keys no row is the same under every scheme.
        {"Dialcore", 244, 0, FALSE, 244},
        {"Dialcore", 244, 0, TRUE, 245},
        {"Dialcore", 244, 5, TRUE, 280},
        {"Dialcore", 246, 3, FALSE, 246},
        {"Dialcore", 246, 3, TRUE, 246},
        // Contacts: high-resolution ids that are not id + 1.
        {"Contacts", 256, 1, TRUE, 180},
        {"Contacts", 256, 0, TRUE, 254},
        {"Contacts", 255, 0, TRUE, 257},
        {"Contacts", 146, 0, TRUE, 306},
        {"Contacts", 156, 4, FALSE, 221},
        {"Contacts", 155, 5, TRUE, 224},
        {"Contacts", 178, 2, TRUE, 203},
        {"Contacts", 176, 4, TRUE, 199},
        // The second row keyed 136 is never reached.
        {"Contacts", 136, 3, FALSE, 238},
        {"Contacts", 136, 3, TRUE, 239},
        {"Contacts", 136, 0, TRUE, 137},
        // Dialrules and Zonefinder share the ids of their common rows.
        {"Dialrules", 149, 5, TRUE, 185},
        {"Dialrules", 147, 1, FALSE, 154},
        {"Dialrules", 146, 2, TRUE, 160},
        {"Dialrules", 144, 3, TRUE, 166},
        {"Zonefinder", 146, 2, TRUE, 160},
        {"Zonefinder", 144, 4, FALSE, 172},
        {"Zonefinder", 149, 5, TRUE, 149},
        // A scheme outside 0..5 changes nothing.
        {"Contacts", 256, 7, TRUE, 256},
        {"Contacts", 256, -1, FALSE, 256},
        {"Dialrules", 144, 6, FALSE, 144},
    };
    for (const Case& c : cases) {
        const QorSkinProgram* skin = nullptr;
        for (const Program& p : kPrograms)
            if (std::string(p.name) == c.program) skin = &p.skin;
        ASSERT_NE(nullptr, skin);
        EXPECT_EQ(c.expected, QorSchemeImageIdIn(skin->schemeImages, skin->schemeImageRows, c.id, c.scheme, c.hi))
            << c.program << " id " << c.id << " scheme " << c.scheme << (c.hi ? " high" : " low");
    }
    // The row count says 3 but there is no table, so the lookup has to test the pointer before it
    // trusts the count.
    EXPECT_EQ(42u, QorSchemeImageIdIn(nullptr, 3, 42, 0, FALSE));
}

TEST_F(SchemeTest, ProgramLookupFollowsTheSchemeAndTheScreen)
{
    UseScreen("qvga");
    QorColorScheme = 1;
    // The same id and scheme give 251 on the small screen and 180 on the large one further down;
    // the caller passes neither scheme nor resolution.
    EXPECT_EQ(251u, GetSchemeImageId(256));
    QorColorScheme = 7;
    EXPECT_EQ(256u, GetSchemeImageId(256));
    UseScreen("vga");
    QorColorScheme = 1;
    EXPECT_EQ(180u, GetSchemeImageId(256));
    QorColorScheme = 0;
    EXPECT_EQ(306u, GetSchemeImageId(146));
    EXPECT_EQ(999u, GetSchemeImageId(999));
    // Another program's table once that program is named; none, and nothing is substituted.
    QorSetSkinProgram(&DialcoreSkin);
    // The screen is still vga and the scheme 0, so 244 gives its high-resolution id. Contacts' row
    // for 146 no longer applies, and that id comes back as it is.
    EXPECT_EQ(245u, GetSchemeImageId(244));
    EXPECT_EQ(146u, GetSchemeImageId(146));
    QorSetSkinProgram(nullptr);
    EXPECT_EQ(244u, GetSchemeImageId(244));
    EXPECT_EQ(146u, GetSchemeImageId(146));
    // With no program named, the getter still returns a record that can be read, with a zero
    // template id.
    EXPECT_EQ(0u, QorGetSkinProgram()->modalTemplate);
}

TEST_F(SchemeTest, AccentColourAndMargin)
{
    // Schemes outside 0 to 5 fall back to the colour of scheme 0. The picture lookup behaves
    // differently: it hands the id back unchanged.
    const struct {
        int scheme;
        COLORREF colour;
    } accents[] = {
        {0, RGB(119, 175, 57)}, {1, RGB(34, 96, 139)},  {2, RGB(142, 94, 31)},
        {3, RGB(142, 31, 88)},  {4, RGB(106, 34, 139)}, {5, RGB(160, 13, 13)},
        {6, RGB(119, 175, 57)}, {7, RGB(119, 175, 57)}, {-1, RGB(119, 175, 57)},
    };
    for (const auto& a : accents) {
        QorColorScheme = a.scheme;
        EXPECT_EQ(a.colour, GetSchemeColor()) << a.scheme;
    }
    UseScreen("qvga");
    EXPECT_EQ(5, QorScreenMargin());
    UseScreen("vga");
    EXPECT_EQ(10, QorScreenMargin());
}

namespace {

// The environment variable wins if it is set and not empty. Otherwise the root is found from this
// file's path, by dropping the file name, then tests, then framework.
fs::path SourceDir()
{
    if (const char* v = std::getenv("DORVANE_SOURCE_DIR"); v && *v) return v;
    return fs::path(__FILE__).parent_path().parent_path().parent_path();
}

// Without the environment variable, climbs from the running executable to the nearest directory
// that holds a CMakeCache.txt. The result is an empty path if the link cannot be read or the root
// is reached, so callers must check for that.
fs::path BuildDir()
{
    if (const char* v = std::getenv("DORVANE_BUILD_DIR"); v && *v) return v;
    std::error_code ec;
    for (fs::path p = fs::read_symlink("/proc/self/exe", ec).parent_path(); !ec && p != p.root_path();
         p = p.parent_path())
        if (fs::exists(p / "CMakeCache.txt", ec)) return p;
    return {};
}

// Width, height and PNG colour type from a PNG file's header; false when it is no PNG.
bool PngHeader(const fs::path& file, int* width, int* height, int* colourType)
{
    std::ifstream in(file, std::ios::binary);
    // Enough for the fixed start of a PNG: 8 bytes of signature, the length and name of the IHDR
    // chunk, then width at 16, height at 20, bit depth at 24 and colour type at 25. Width and
    // height have their high byte first. A shorter file counts as no PNG.
    unsigned char h[26];
    if (!in.read(reinterpret_cast<char*>(h), sizeof h)) return false;
    static const unsigned char sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (std::memcmp(h, sig, 8) != 0 || std::memcmp(h + 12, "IHDR", 4) != 0) return false;
    *width = (h[16] << 24) | (h[17] << 16) | (h[18] << 8) | h[19];
    *height = (h[20] << 24) | (h[21] << 16) | (h[22] << 8) | h[23];
    *colourType = h[25];
    return true;
}

struct Size {
    int w, h;
};

}  // namespace

// Every id of every program's table, under each scheme and resolution, and the painter's
// background, names a picture with alpha of the size the table gives.
TEST_F(SchemeTest, EveryProgramShipsThePicturesItsTableNames)
{
    const fs::path build = BuildDir();
    ASSERT_FALSE(build.empty()) << "no build tree found";
    // By program, then by the id that keys the table row, with the low-resolution size first and
    // the high-resolution one second.
    const std::map<std::string, std::map<UINT, std::pair<Size, Size>>> sizes = {
        {"Dialcore", {{244, {{184, 23}, {368, 46}}}}},
        {"Contacts",
         {{256, {{14, 17}, {25, 29}}},
          {255, {{17, 14}, {29, 25}}},
          {146, {{15, 15}, {32, 32}}},
          {136, {{40, 40}, {80, 80}}},
          {156, {{49, 49}, {97, 97}}},
          {155, {{11, 19}, {23, 36}}},
          {178, {{20, 20}, {20, 20}}},
          {176, {{184, 23}, {368, 46}}}}},
        {"Dialrules",
         {{149, {{28, 28}, {56, 56}}},
          {147, {{11, 19}, {23, 36}}},
          {146, {{20, 20}, {20, 20}}},
          {144, {{184, 23}, {368, 46}}}}},
        {"Zonefinder", {{146, {{20, 20}, {20, 20}}}, {144, {{184, 23}, {368, 46}}}}},
    };
    // Captures the id and the quoted file name of a resource line. The resource type reads GIF,
    // yet the files are checked as PNGs further down.
    const std::regex picture(R"(^\s*(\d+)\s+GIF\s+\"([^\"]+)\")");

    for (const Program& p : kPrograms) {
        SCOPED_TRACE(p.name);
        std::ifstream rc(SourceDir() / p.name / "art" / "skin.rc");
        ASSERT_TRUE(rc) << "no skin.rc";
        std::map<UINT, std::string> files;
        for (std::string line; std::getline(rc, line);) {
            std::smatch m;
            if (std::regex_search(line, m, picture)) {
                const UINT id = UINT(std::stoul(m[1]));
                // emplace keeps the first entry and reports the second, so an id used twice fails
                // here and is not silently overwritten.
                EXPECT_TRUE(files.emplace(id, m[2]).second) << "id " << id << " named twice";
            }
        }
        // Records a failure and returns, so one bad picture does not keep the remaining ids from
        // being checked.
        auto check = [&](UINT id, Size want) {
            auto f = files.find(id);
            if (f == files.end()) {
                ADD_FAILURE() << "id " << id << " has no picture";
                return;
            }
            int w = 0, h = 0, type = 0;
            if (!PngHeader(build / "art" / f->second, &w, &h, &type)) {
                ADD_FAILURE() << "id " << id << ": " << f->second << " is missing or no PNG";
                return;
            }
            EXPECT_EQ(want.w, w) << "id " << id;
            EXPECT_EQ(want.h, h) << "id " << id;
            // 6 is PNG's colour type for RGB with an alpha channel.
            EXPECT_EQ(6, type) << "id " << id << " has no alpha";
        };
        const auto& rows = sizes.at(p.name);
        // Contacts has two rows keyed 136, so its table is one longer than the list of sizes: 9
        // rows against 8. A row added to a table without a size here fails this count.
        ASSERT_EQ(int(rows.size()) + (std::string(p.name) == "Contacts" ? 1 : 0), p.skin.schemeImageRows);
        for (int r = 0; r < p.skin.schemeImageRows; ++r) {
            const QorSchemeImageRow& row = p.skin.schemeImages[r];
            const auto& sz = rows.at(row.ids[0]);
            // Twelve ids a row: six schemes, each at two resolutions, with the low one in the even
            // columns. The second row keyed 136 is checked too, although lookups do not reach it.
            for (int col = 0; col < 12; ++col) check(row.ids[col], col % 2 ? sz.second : sz.first);
        }
        // The painter's backgrounds are not part of the scheme table, so the loop above does not
        // cover them.
        check(p.skin.backgroundImage, Size{20, 20});
        check(p.skin.backgroundImageHi, Size{40, 40});
    }
}
