// The wide C run-time: formatting, strings, tokenizers, conversions, stdio on device paths.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "temp_device.h"
#include "windows.h"

namespace {

std::string Narrow(const std::u16string& s)
{
    std::string out;
    for (char16_t c : s) out += c < 0x80 ? char(c) : '#';
    return out;
}

template <typename... A>
std::u16string Fmt(const WCHAR* fmt, A... args)
{
    WCHAR buf[256];
    int n = _snwprintf(buf, 256, fmt, args...);
    EXPECT_GE(n, 0) << Narrow(fmt);
    return buf;
}

TEST(WideFormat, Conversions)
{
    const WCHAR wide[] = u"Caf\u00e9";
    struct Case {
        std::u16string got;
        std::u16string want;
    };
    const Case cases[] = {
        {Fmt(u"%s|%S", wide, "ascii"), u"Caf\u00e9|ascii"},
        {Fmt(u"%hs|%ls|%ws", "n", u"w", u"x"), u"n|w|x"},
        {Fmt(u"[%c%C]", WCHAR(0x263A), 'z'), u"[\u263Az]"},
        {Fmt(u"%d %i %u", -42, 7, 4000000000u), u"-42 7 4000000000"},
        {Fmt(u"%x %X %#x %o", 255u, 255u, 255u, 8u), u"ff FF 0xff 10"},
        {Fmt(u"%ld %lu %lx", LONG(-5), ULONG(4294967295u), LONG(0x1234)), u"-5 4294967295 1234"},
        {Fmt(u"%I64d %I64u %lld", INT64(-9000000000LL), UINT64(18446744073709551615ULL), INT64(1) << 40),
         u"-9000000000 18446744073709551615 1099511627776"},
        {Fmt(u"%hd %hu", 70000, 70000), u"4464 4464"},
        {Fmt(u"%.2i:%.2i", 7, 5), u"07:05"},
        {Fmt(u"%d:%02d%s %02d/%02d", 9, 5, u"am", 3, 14), u"9:05am 03/14"},
        {Fmt(u"%5d|%-5d|%05d|%+d|% d", 42, 42, -42, 42, 42), u"   42|42   |-0042|+42| 42"},
        {Fmt(u"%*d|%-*d|%.*s", 4, 1, 3, 2, 2, u"abc"), u"   1|2  |ab"},
        {Fmt(u"%.3d|%.0d|", 5, 0), u"005||"},
        {Fmt(u"%8s|%-4s|%.1s", u"ab", u"c", u"xyz"), u"      ab|c   |x"},
        {Fmt(u"%s %S", static_cast<const WCHAR*>(nullptr), static_cast<const char*>(nullptr)), u"(null) (null)"},
        {Fmt(u"%p", reinterpret_cast<void*>(0xAB12)), u"000000000000AB12"},
        {Fmt(u"100%% %q"), u"100% %q"},
        {Fmt(u"%.2f %e %g", 3.14159, 1500.0, 0.5), u"3.14 1.500000e+03 0.5"},
        {Fmt(u"%S", "\x80\xe9"), u"\u20ac\u00e9"},  // narrow text is Windows-1252
        {Fmt(u"+%s (%s) %s-%s", u"1", u"425", u"555", u"0100"), u"+1 (425) 555-0100"},
    };
    for (const Case& c : cases) EXPECT_EQ(Narrow(c.got), Narrow(c.want)) << Narrow(c.want);
    for (const Case& c : cases) EXPECT_TRUE(c.got == c.want) << Narrow(c.want);
}

template <size_t N>
int FormatInto(WCHAR (&buf)[N], const WCHAR* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    int n = vswprintf(buf, fmt, args);
    va_end(args);
    return n;
}

TEST(WideFormat, BoundedBuffersAreCutAndTerminated)
{
    WCHAR buf[8];
    for (auto& c : buf) c = 'X';
    EXPECT_EQ(_snwprintf(buf, 8, u"%s", u"abcdefghij"), -1);
    EXPECT_EQ(std::u16string(buf), u"abcdefg");

    EXPECT_EQ(_snwprintf(buf, 8, u"%d", 1234567), 7);  // exactly fits with its terminator
    EXPECT_EQ(std::u16string(buf), u"1234567");
    EXPECT_EQ(_snwprintf(buf, 8, u"%d", 12345678), -1);
    EXPECT_EQ(std::u16string(buf), u"1234567");

    // The two-argument form on an array never writes past it.
    WCHAR small[6];
    EXPECT_EQ(swprintf(small, u"%s-%s", u"long", u"text"), -1);
    EXPECT_EQ(std::u16string(small), u"long-");
    EXPECT_EQ(swprintf(small, u"%i", 42), 2);
    EXPECT_EQ(std::u16string(small), u"42");

    // ISO form with a count.
    WCHAR iso[4];
    EXPECT_EQ(swprintf(iso, 4, u"%s", u"abcd"), -1);
    EXPECT_EQ(std::u16string(iso), u"abc");

    // The va_list form on an array is bounded as well.
    EXPECT_EQ(FormatInto(small, u"%s", u"abcdefgh"), -1);
    EXPECT_EQ(std::u16string(small), u"abcde");

    // Length only.
    EXPECT_EQ(_scwprintf(u"%s=%d", u"key", 1234), 8);

    // Absurd widths and precisions end: the counting stops growing, the text after them stays.
    EXPECT_EQ(_snwprintf(buf, 8, u"%99999999999999dZ", 5), -1);
    EXPECT_EQ(std::u16string(buf), u"       ");
    EXPECT_EQ(_snwprintf(buf, 8, u"%.99999999999999dZ", 5), -1);
    EXPECT_EQ(std::u16string(buf), u"0000000");
    EXPECT_EQ(_scwprintf(u"%-999999999.1fZ", 2.5), 1000000000);
    EXPECT_EQ(_snwprintf(buf, 8, u"%-999999999.1fZ", 2.5), -1);
    EXPECT_EQ(std::u16string(buf), u"2.5    ");

    // The unbounded pointer form writes everything.
    WCHAR big[64];
    WCHAR* p = big;
    EXPECT_EQ(swprintf(p, u"%s %d", u"value", 99), 8);
    EXPECT_EQ(std::u16string(big), u"value 99");
}

TEST(WideStrings, CopiesComparesSearches)
{
    WCHAR buf[32];
    wcscpy(buf, u"Ring");
    wcscat(buf, u"Tone");
    EXPECT_EQ(wcslen(buf), 8u);
    wcsncat(buf, u"Kuvo!", 4);
    EXPECT_EQ(std::u16string(buf), u"RingToneKuvo");

    WCHAR pad[6];
    wcsncpy(pad, u"ab", 6);
    EXPECT_EQ(pad[2], 0);
    EXPECT_EQ(pad[5], 0);

    EXPECT_LT(wcscmp(u"abc", u"abd"), 0);
    EXPECT_GT(wcscmp(u"abc", u"ab"), 0);
    EXPECT_EQ(wcsncmp(u"abcx", u"abcy", 3), 0);
    EXPECT_EQ(_wcsicmp(u"\\Windows\\X.DAT", u"\\windows\\x.dat"), 0);
    EXPECT_EQ(_wcsicmp(u"\u00c9cole", u"\u00e9COLE"), 0);
    // Folding to lower case puts '_' (0x5F) before letters, not between 'Z' and 'a'.
    EXPECT_GT(_wcsicmp(u"Z", u"_"), 0);
    EXPECT_EQ(_wcsnicmp(u"HELLOx", u"hello", 5), 0);

    const WCHAR* path = u"\\Windows\\ring.wav";
    EXPECT_EQ(wcsrchr(path, '\\') - path, 8);
    EXPECT_EQ(wcschr(path, '.') - path, 13);
    EXPECT_EQ(wcschr(path, 0) - path, 17);
    EXPECT_EQ(wcsstr(path, u"ring") - path, 9);
    EXPECT_EQ(wcsstr(path, u"rang"), nullptr);
    EXPECT_EQ(wcsspn(u"  \tx", u" \t"), 3u);
    EXPECT_EQ(wcscspn(u"abc,def", u",;"), 3u);
    EXPECT_EQ(*wcspbrk(u"abc;def", u",;"), u';');

    WCHAR up[] = u"Mix\u00e9d";
    EXPECT_EQ(std::u16string(_wcsupr(up)), u"MIX\u00c9D");
    EXPECT_EQ(std::u16string(_wcslwr(up)), u"mix\u00e9d");
}

TEST(WideStrings, NumbersAndClasses)
{
    struct Case {
        const WCHAR* text;
        int value;
    } cases[] = {{u"  42abc", 42},
                 {u"-17", -17},
                 {u"+8", 8},
                 {u"abc", 0},
                 {u"", 0},
                 {u"\t\n 5", 5},
                 {u"99999999999", 2147483647},
                 {u"-99999999999", -2147483647 - 1}};
    for (const auto& c : cases) EXPECT_EQ(_wtoi(c.text), c.value);
    WCHAR* end;
    EXPECT_EQ(wcstol(u"0x1F rest", &end, 16), 31);
    EXPECT_EQ(std::u16string(end), u" rest");
    EXPECT_EQ(wcstol(u"99999999999", nullptr, 10), 2147483647);
    EXPECT_EQ(wcstol(u"zz", &end, 10), 0);
    EXPECT_EQ(wcstoul(u"4294967295", nullptr, 10), 4294967295u);
    // The most negative numbers themselves, and one beyond them.
    EXPECT_EQ(_wtoi(u"-2147483648"), -2147483647 - 1);
    EXPECT_EQ(_wtoi64(u"-9223372036854775808"), INT64_MIN);
    EXPECT_EQ(_wtoi64(u"-9223372036854775809"), INT64_MIN);
    EXPECT_EQ(_wtoi64(u"9223372036854775807"), INT64_MAX);
    WCHAR num[16];
    EXPECT_EQ(std::u16string(_itow(-305, num, 10)), u"-305");
    EXPECT_EQ(std::u16string(_itow(255, num, 16)), u"ff");

    for (WCHAR c : {u' ', u'\t', u'\r', u'\n', u'\v', u'\f'}) EXPECT_TRUE(iswspace(c));
    EXPECT_FALSE(iswspace(u'x'));
    EXPECT_TRUE(iswdigit(u'7'));
    EXPECT_FALSE(iswdigit(u'\u0663'));
    EXPECT_TRUE(iswalpha(u'\u00e9'));
    EXPECT_TRUE(iswctype(u'Q', _ALPHA));
    EXPECT_TRUE(iswctype(u'5', _DIGIT));
    EXPECT_FALSE(iswctype(u'-', _ALPHA | _DIGIT));
    EXPECT_EQ(towupper(u'\u00ff'), u'\u0178');
    EXPECT_EQ(towlower(u'\u0416'), u'\u0436');
}

// Case and letters of every script, by Unicode's simple case mappings and its letter properties.
TEST(WideStrings, CaseAndLettersOfEveryScript)
{
    struct Case {
        WCHAR lower, upper;
    } pairs[] = {
        {u'a', u'A'},           {u'\u00f3', u'\u00d3'},  // ó
        {u'\u00ff', u'\u0178'}, {u'\u0101', u'\u0100'},  // ÿ, ā
        {u'\u0180', u'\u0243'}, {u'\u01c6', u'\u01c4'},  // ƀ, dž (Latin Extended-B)
        {u'\u0263', u'\u0194'}, {u'\u1e01', u'\u1e00'},  // ɣ, ḁ (Latin Extended Additional)
        {u'\u03b1', u'\u0391'}, {u'\u03ac', u'\u0386'},  // α, ά (Greek, with its accent)
        {u'\u03c3', u'\u03a3'}, {u'\u1f00', u'\u1f08'},  // σ, ἀ (Greek Extended)
        {u'\u0436', u'\u0416'}, {u'\u0491', u'\u0490'},  // ж, ґ (Cyrillic)
        {u'\u0561', u'\u0531'}, {u'\u10d0', u'\u1c90'},  // Armenian ա, Georgian ა
        {u'\uab70', u'\u13a0'}, {u'\u2c30', u'\u2c00'},  // Cherokee, Glagolitic
        {u'\uff41', u'\uff21'}, {u'\u24d0', u'\u24b6'},  // fullwidth a, circled a
    };
    for (const Case& c : pairs) {
        SCOPED_TRACE(::testing::Message() << "U+" << std::hex << unsigned(c.upper));
        EXPECT_EQ(towupper(c.lower), c.upper);
        EXPECT_EQ(towlower(c.upper), c.lower);
        EXPECT_EQ(towupper(c.upper), c.upper);
        EXPECT_EQ(towlower(c.lower), c.lower);
        EXPECT_TRUE(iswupper(c.upper));
        EXPECT_TRUE(iswlower(c.lower));
        EXPECT_FALSE(iswupper(c.lower));
    }
    // Simple mappings only: one character becomes one character.
    EXPECT_EQ(towupper(u'\u00df'), u'\u00df');  // ß has no one-letter capital
    EXPECT_EQ(towlower(u'\u1e9e'), u'\u00df');  // ẞ lowers to ß
    EXPECT_EQ(towupper(u'\u03c2'), u'\u03a3');  // the final sigma
    EXPECT_EQ(towlower(u'\u0130'), u'i');       // İ
    EXPECT_EQ(towupper(u'\u0131'), u'I');       // ı
    EXPECT_EQ(towupper(u'\u00b5'), u'\u039c');  // the micro sign is a mu
    EXPECT_TRUE(iswlower(u'\u00df'));
    // Letters without case, and what is no letter at all.
    // Combining marks go with the letters they mark: a virama, a Thai tone mark, an accent.
    for (WCHAR c : {u'\u4e2d', u'\u3042', u'\u30ab', u'\u05d0', u'\u0627', u'\uac00', u'\u0e01', u'\u0915', u'\u094d',
                    u'\u0e48', u'\u0301'}) {
        SCOPED_TRACE(::testing::Message() << "U+" << std::hex << unsigned(c));
        EXPECT_TRUE(iswalpha(c));
        EXPECT_TRUE(iswctype(c, _ALPHA));
        EXPECT_EQ(towupper(c), c);
        EXPECT_EQ(towlower(c), c);
        EXPECT_FALSE(iswupper(c) || iswlower(c));
    }
    for (WCHAR c : {u'1', u'-', u' ', u'\u00d7', u'\u3000', u'\u2603', WCHAR(0xD83C), WCHAR(0xDF38), u'\u0663'}) {
        SCOPED_TRACE(::testing::Message() << "U+" << std::hex << unsigned(c));
        EXPECT_FALSE(iswalpha(c));
        EXPECT_EQ(towupper(c), c);
        EXPECT_EQ(towlower(c), c);
    }

    // The case-blind comparisons fold both ways, in every script.
    EXPECT_EQ(_wcsicmp(u"L\u00f3pez, Sof\u00eda", u"L\u00d3PEZ, SOF\u00cdA"), 0);
    EXPECT_EQ(_wcsicmp(u"\u0418\u0432\u0430\u043d", u"\u0418\u0412\u0410\u041d"), 0);              // Иван
    EXPECT_EQ(_wcsicmp(u"\u039d\u03af\u03ba\u03bf\u03c2", u"\u039d\u038a\u039a\u039f\u03a3"), 0);  // Νίκος
    EXPECT_EQ(_wcsicmp(u"\u10d0", u"\u1c90"), 0);
    EXPECT_NE(_wcsicmp(u"\u4e2d", u"\u4e00"), 0);
    EXPECT_LT(_wcsicmp(u"\u0430", u"\u0411"), 0);  // а before Б, as in lower case
    EXPECT_EQ(_wcsnicmp(u"\u00c9COLE x", u"\u00e9cole y", 5), 0);
    WCHAR word[] = u"stra\u00dfe \u0433\u043e\u0440\u043e\u0434";
    EXPECT_EQ(std::u16string(_wcsupr(word)), u"STRA\u00dfE \u0413\u041e\u0420\u041e\u0414");
    EXPECT_EQ(std::u16string(_wcslwr(word)), u"stra\u00dfe \u0433\u043e\u0440\u043e\u0434");
}

TEST(WideStrings, TokenizersKeepTheirPositionPerThread)
{
    WCHAR line[] = u"a,,b;c";
    std::u16string seen;
    for (WCHAR* t = wcstok(line, u",;"); t; t = wcstok(nullptr, u",;")) seen += std::u16string(t) + u"|";
    EXPECT_EQ(seen, u"a|b|c|");

    char csv[] = "201,NJ,,Newark";
    ASSERT_STREQ(strtok(csv, ","), "201");
    // Another thread tokenizing meanwhile does not disturb this one.
    std::thread other([] {
        char mine[] = "x y";
        EXPECT_STREQ(strtok(mine, " "), "x");
        EXPECT_STREQ(strtok(nullptr, " "), "y");
        EXPECT_EQ(strtok(nullptr, " "), nullptr);
    });
    other.join();
    EXPECT_STREQ(strtok(nullptr, ","), "NJ");
    EXPECT_STREQ(strtok(nullptr, ","), "Newark");
    EXPECT_EQ(strtok(nullptr, ","), nullptr);
    EXPECT_EQ(wcstok(nullptr, u","), nullptr);  // finished text stays finished

    EXPECT_EQ(_stricmp("ABC\xc9", "abc\xe9"), 0);
    EXPECT_LT(_stricmp("a", "B"), 0);
}

TEST(CodePage, ConversionsNeverAnswerAnErrorCount)
{
    WCHAR wide[16];
    // Every byte maps; the undefined ones keep their value.
    EXPECT_EQ(mbstowcs(wide, "\x80\x81\xe9z", 16), 4u);
    EXPECT_EQ(std::u16string(wide), u"\u20ac\u0081\u00e9z");

    char narrow[16];
    // Characters outside the code page become '?', and the count is the characters written.
    EXPECT_EQ(wcstombs(narrow, u"a\u20ac\u4e2d\u00e9", 16), 4u);
    EXPECT_STREQ(narrow, "a\x80?\xe9");

    // The count bounds the output; no terminator when it is reached first.
    std::memset(narrow, 'Z', sizeof narrow);
    EXPECT_EQ(wcstombs(narrow, u"abcdef", 3), 3u);
    EXPECT_EQ(narrow[3], 'Z');
    EXPECT_EQ(wcstombs(nullptr, u"abcdef", 0), 6u);

    // The kernel's code-page calls agree.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "\x93hi\x94", -1, wide, 16), 5);
    EXPECT_EQ(std::u16string(wide), u"\u201chi\u201d");
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "\xc3\xa9\xff", 3, wide, 16), 2);
    EXPECT_EQ(wide[0], u'\u00e9');
    EXPECT_EQ(wide[1], u'\ufffd');
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "\xff", 1, wide, 16), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_UNICODE_TRANSLATION));
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abcdef", -1, wide, 3), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abcdef", -1, nullptr, 0), 7);

    BOOL defaulted = FALSE;
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"x\u4e2d", 2, narrow, 16, nullptr, &defaulted), 2);
    EXPECT_TRUE(defaulted);
    EXPECT_EQ(narrow[1], '?');
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"\u00e9\U0001F600", -1, narrow, 16, nullptr, nullptr), 7);
    EXPECT_STREQ(narrow, "\xc3\xa9\xf0\x9f\x98\x80");
}

TEST(WideStdio, FilesOnDevicePaths)
{
    plat::testing::TempDevice device;
    FILE* f = _wfopen(u"\\Windows\\Notes.TXT", u"w");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(fputws(u"first \u00e9\nsecond\n", f), 0);
    fclose(f);

    f = _wfopen(u"\\windows\\notes.txt", u"r");
    ASSERT_NE(f, nullptr);
    WCHAR line[64];
    ASSERT_NE(fgetws(line, 64, f), nullptr);
    EXPECT_EQ(std::u16string(line), u"first \u00e9\n");
    ASSERT_NE(fgetws(line, 4, f), nullptr);  // cut at the buffer
    EXPECT_EQ(std::u16string(line), u"sec");
    fclose(f);

    // Binary mode reads and writes UTF-16LE units and records as they are.
    f = _wfopen(u"\\windows\\rec.dat", u"wb");
    ASSERT_NE(f, nullptr);
    const WCHAR rec[4] = {u'A', u'\u263A', 0, 0};
    EXPECT_EQ(fwrite(rec, sizeof rec, 1, f), 1u);
    fclose(f);
    f = _wfopen(u"\\WINDOWS\\REC.DAT", u"rb");
    ASSERT_NE(f, nullptr);
    fseek(f, 0, SEEK_END);
    EXPECT_EQ(ftell(f), 8);
    fseek(f, 0, SEEK_SET);
    ASSERT_NE(fgetws(line, 64, f), nullptr);
    EXPECT_EQ(std::u16string(line), u"A\u263A");
    fclose(f);

    EXPECT_EQ(_wfopen(u"\\windows\\missing.dat", u"rb"), nullptr);
    EXPECT_EQ(_wfopen(u"\\windows\\bad|name", u"wb"), nullptr);
}

}  // namespace
