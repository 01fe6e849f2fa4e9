#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "plat/resources.h"
#include "resource_test.h"
#include "windows.h"

namespace {

std::string Bytes(HMODULE module, HRSRC r)
{
    const char* p = static_cast<const char*>(LockResource(LoadResource(module, r)));
    return p ? std::string(p, SizeofResource(module, r)) : std::string();
}

}  // namespace

TEST(Resources, FindsTheProgramsOwnResourcesByNumberAndName)
{
    HMODULE self = GetModuleHandleW(nullptr);
    struct Case {
        LPCWSTR name;
        LPCWSTR type;
        std::string bytes;
    };
    const std::string txt = "line one\r\nline,two\r\n";
    const Case cases[] = {
        {MAKEINTRESOURCEW(IDR_BLOB), u"GIF", txt},
        {MAKEINTRESOURCEW(IDR_BLOB), u"gif", txt},
        {u"#300", u"GIF", txt},
        {u"IDR_CSV_ZONEFINDERS", u"TXT", txt},
        {u"idr_csv_zonefinders", u"Txt", txt},
        {u"HI_RES_AWARE", u"CEUX", std::string("\x01\x00", 2)},
        {MAKEINTRESOURCEW(7), RT_RCDATA, "abc"},
    };
    for (const Case& c : cases) {
        for (HMODULE m : {self, HMODULE(nullptr)}) {
            HRSRC r = FindResourceW(m, c.name, c.type);
            ASSERT_NE(nullptr, r);
            EXPECT_EQ(c.bytes, Bytes(m, r));
        }
    }
    // The bytes stay where they are: a second lookup answers the same memory.
    HRSRC a = FindResourceW(self, MAKEINTRESOURCEW(IDR_BLOB), u"GIF");
    EXPECT_EQ(LockResource(LoadResource(self, a)),
              LockResource(LoadResource(self, FindResourceW(self, u"#300", u"GIF"))));
    EXPECT_FALSE(FreeResource(LoadResource(self, a)));

    HRSRC dlg = FindResourceW(self, MAKEINTRESOURCEW(IDD_EMPTY), RT_DIALOG);
    ASSERT_NE(nullptr, dlg);
    DWORD style;
    ASSERT_GE(SizeofResource(self, dlg), 18u);
    std::memcpy(&style, LockResource(LoadResource(self, dlg)), 4);
    EXPECT_EQ(0x80080048u, style);
}

TEST(Resources, MissingResourcesSayWhy)
{
    HMODULE self = GetModuleHandleW(nullptr);
    SetLastError(0);
    EXPECT_EQ(nullptr, FindResourceW(self, MAKEINTRESOURCEW(999), u"GIF"));
    EXPECT_EQ(DWORD(ERROR_RESOURCE_NAME_NOT_FOUND), GetLastError());
    EXPECT_EQ(nullptr, FindResourceW(self, MAKEINTRESOURCEW(IDR_BLOB), u"PNG"));
    EXPECT_EQ(DWORD(ERROR_RESOURCE_TYPE_NOT_FOUND), GetLastError());
    EXPECT_EQ(nullptr, FindResourceW(self, u"#30x", u"GIF"));
    EXPECT_EQ(nullptr, FindResourceW(self, nullptr, u"GIF"));
    EXPECT_EQ(nullptr, LoadResource(self, nullptr));
    int bogus = 0;
    EXPECT_EQ(nullptr, LoadResource(self, reinterpret_cast<HRSRC>(&bogus)));
    EXPECT_EQ(0u, SizeofResource(self, reinterpret_cast<HRSRC>(&bogus)));
    // A module that has no resources at all.
    int other = 0;
    EXPECT_EQ(nullptr, FindResourceW(reinterpret_cast<HMODULE>(&other), MAKEINTRESOURCEW(IDR_BLOB), u"GIF"));
}

TEST(Resources, LoadsStrings)
{
    HINSTANCE self = GetModuleHandleW(nullptr);
    WCHAR buf[64];
    EXPECT_EQ(10, LoadStringW(self, IDS_FIRST, buf, 64));
    EXPECT_EQ(std::u16string(u"Block list"), buf);
    EXPECT_EQ(8, LoadStringW(self, IDS_QUOTED, buf, 64));
    EXPECT_EQ(std::u16string(u"Say \"hi\""), buf);
    EXPECT_EQ(6, LoadStringW(self, IDS_UNICODE, buf, 64));
    EXPECT_EQ(std::u16string(u"Z\u00fcrich"), buf);

    // Cut to the buffer, always terminated.
    EXPECT_EQ(7, LoadStringW(self, IDS_LONG, buf, 8));
    EXPECT_EQ(std::u16string(u"A strin"), buf);
    // Zero length: a pointer to the text itself.
    const WCHAR* text = nullptr;
    EXPECT_EQ(45, LoadStringW(self, IDS_LONG, reinterpret_cast<LPWSTR>(&text), 0));
    ASSERT_NE(nullptr, text);
    EXPECT_EQ(std::u16string(u"A string that is longer than the small buffer"), std::u16string(text, 45));

    // Missing strings: one in an existing block, one in a block that does not exist.
    buf[0] = 'x';
    EXPECT_EQ(0, LoadStringW(self, IDS_EMPTY_NEIGHBOUR, buf, 64));
    EXPECT_EQ(0, buf[0]);
    EXPECT_EQ(0, LoadStringW(self, 5000, buf, 64));
    EXPECT_EQ(0, LoadStringW(self, IDS_FIRST, nullptr, 64));
    // A negative size is refused; nothing is written.
    buf[0] = u'x';
    EXPECT_EQ(0, LoadStringW(self, IDS_FIRST, buf, -1));
    EXPECT_EQ(u'x', buf[0]);
}

TEST(Resources, RefusesDamagedResourceFiles)
{
    int module_tag = 0;
    HMODULE m = reinterpret_cast<HMODULE>(&module_tag);
    // A well-formed file: the empty leading entry and one RCDATA entry named 5 holding "hi".
    const uint8_t good[] = {0, 0,    0,    0,    32,   0, 0,    0,    0xFF, 0xFF, 0,    0,    0xFF, 0xFF, 0,   0, 0,
                            0, 0,    0,    0,    0,    0, 0,    0,    0,    0,    0,    0,    0,    0,    0,   2, 0,
                            0, 0,    32,   0,    0,    0, 0xFF, 0xFF, 10,   0,    0xFF, 0xFF, 5,    0,    0,   0, 0,
                            0, 0x30, 0x10, 0x09, 0x04, 0, 0,    0,    0,    0,    0,    0,    0,    'h',  'i', 0, 0};
    ASSERT_TRUE(plat::RegisterModuleResources(m, good, sizeof good));
    HRSRC r = FindResourceW(m, MAKEINTRESOURCEW(5), RT_RCDATA);
    ASSERT_NE(nullptr, r);
    EXPECT_EQ("hi", Bytes(m, r));

    std::vector<uint8_t> bad(good, good + sizeof good);
    bad[32] = 200;  // data size beyond the end
    EXPECT_FALSE(plat::RegisterModuleResources(m, bad.data(), bad.size()));
    EXPECT_FALSE(plat::RegisterModuleResources(m, good, 20));  // cut inside a header
    bad.assign(good, good + sizeof good);
    bad[36] = 8;  // header too short for its fields
    EXPECT_FALSE(plat::RegisterModuleResources(m, bad.data(), bad.size()));
    // An unterminated name running to the end of the header.
    bad.assign(good, good + sizeof good);
    for (int i = 40; i < 64; ++i) bad[i] = 'A';
    EXPECT_FALSE(plat::RegisterModuleResources(m, bad.data(), bad.size()));
    // The earlier registration is untouched by the refused ones.
    EXPECT_EQ("hi", Bytes(m, FindResourceW(m, MAKEINTRESOURCEW(5), RT_RCDATA)));
}
