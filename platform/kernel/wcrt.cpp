// The wide C run-time on 16-bit text, Windows-1252 conversions and the narrow helpers.
#include "wcrt.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <limits>
#include <mutex>
#include <string>
#include <unordered_map>

#include "plat/device.h"
#include "plat/text.h"
#include "winbase.h"

namespace {

// Windows-1252 bytes 0x80..0x9F; 0 marks the five bytes the code page leaves undefined,
// which map to the control character of the same value.
const char16_t kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                  0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Case and letters follow Unicode over the basic plane: the simple case mappings, the Lowercase
// and Uppercase properties, and as letters the alphabetic characters and combining marks
// (wcrt_chars.inc, made by tools/chargen.py).

#include "wcrt_chars.inc"

// Two-step lookup: the high byte of c picks a block, the low byte an entry in it, so pages with
// equal contents can share a block. The result is added to c modulo 65536, which lets an unsigned
// entry lower the value: 0x00E9 plus 0xFFE0 wraps to 0x00C9.
inline uint16_t Delta(const uint8_t (&index)[256], const uint16_t (*blocks)[256], WCHAR c)
{
    return blocks[index[c >> 8]][c & 0xFF];
}

// Bit set read by the isw functions: 1 for letters, 2 for lower case, 4 for upper case.
inline int ClassOf(WCHAR c) { return kClassBlocks[kClassIndex[c >> 8]][c & 0xFF]; }

// Upper-cased, then lower-cased: the letters that differ only in case become one (the final
// sigma and the sigma, the long s and the s, the micro sign and the mu).
inline WCHAR Fold(WCHAR c)
{
    if (c < 0x80) return c >= 'A' && c <= 'Z' ? WCHAR(c + 32) : c;
    return towlower(towupper(c));
}

}  // namespace

namespace plat {

// Has a result for each possible byte: 0x80 gives 0x20AC, the undefined 0x81 gives 0x0081, and
// bytes outside 0x80..0x9F keep their value.
char16_t Cp1252ToWide(unsigned char b)
{
    if (b >= 0x80 && b <= 0x9F) {
        char16_t c = kCp1252High[b - 0x80];
        return c ? c : char16_t(b);
    }
    return char16_t(b);
}

// Inverse of Cp1252ToWide. *out is written even on failure, as '?', so callers that ignore the
// result still get a usable byte.
bool WideToCp1252(char16_t c, char* out)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
        *out = char(c);
        return true;
    }
    for (int i = 0; i < 32; ++i) {
        // Applies the same substitution for undefined bytes as Cp1252ToWide, so 0x0081 returns to
        // byte 0x81. The character 0x0080 finds no match, because byte 0x80 stands for 0x20AC.
        char16_t m = kCp1252High[i] ? kCp1252High[i] : char16_t(0x80 + i);
        if (m == c) {
            *out = char(0x80 + i);
            return true;
        }
    }
    *out = '?';
    return false;
}

std::u16string Utf8ToWide(const std::string& s) { return Utf8ToWide(s.data(), s.size()); }

// Malformed input doesn't stop the conversion; the bad parts become U+FFFD and decoding goes on
// behind them.
std::u16string Utf8ToWide(const char* s, size_t n)
{
    // Plain ASCII, the common case, is widened in one pass.
    size_t ascii = 0;
    while (ascii < n && static_cast<unsigned char>(s[ascii]) < 0x80) ++ascii;
    // Copying char to char16_t directly is right only because these bytes are below 0x80; a higher
    // byte could be sign-extended where char is signed.
    std::u16string out(s, s + ascii);
    if (ascii == n) return out;
    // Enough for the whole result: a byte yields at most one unit, and a four-byte sequence yields
    // two.
    out.reserve(n);
    size_t i = ascii;
    while (i < n) {
        unsigned char b = s[i];
        char32_t cp;
        int extra;
        if (b < 0x80) {
            cp = b;
            extra = 0;
        } else if ((b & 0xE0) == 0xC0) {
            cp = b & 0x1F;
            extra = 1;
        } else if ((b & 0xF0) == 0xE0) {
            cp = b & 0x0F;
            extra = 2;
        } else if ((b & 0xF8) == 0xF0) {
            cp = b & 0x07;
            extra = 3;
        } else {
            // A continuation byte without a lead, or a byte that can't start a sequence.
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            // The bounds test comes first, so a sequence cut off at the end of the input isn't
            // read past n.
            if (i + k >= n || (static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        }
        if (!ok) {
            out.push_back(0xFFFD);
            // Only the lead byte is skipped, so the byte that broke the sequence is decoded on its
            // own: E2 41 gives U+FFFD followed by 'A'.
            ++i;
            continue;
        }
        i += extra + 1;
        if (cp >= 0x10000 && cp <= 0x10FFFF) {
            // Split into a surrogate pair: U+1F600 leaves 0xF600, whose upper bits 0x3D give
            // 0xD83D and whose lower ten bits 0x200 give 0xDE00.
            cp -= 0x10000;
            out.push_back(char16_t(0xD800 + (cp >> 10)));
            out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
        } else if (cp < 0x110000 && !(cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(char16_t(cp));
        } else {
            // Encoded surrogates and values above 0x10FFFF. The sequence has already been
            // consumed, so it gives a single U+FFFD.
            out.push_back(0xFFFD);
        }
    }
    return out;
}

std::string WideToUtf8(const char16_t* s, size_t n)
{
    std::string out;
    // A starting size that fits ASCII; other text makes the string grow, up to three bytes per
    // unit.
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        char32_t cp = s[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            // Joins the pair and skips its second half: 0xD83D 0xDE00 gives 0x10000 + 0xF400 +
            // 0x200 = 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            // A surrogate without its partner, including a high one in the last position, has no
            // valid UTF-8 form.
            cp = 0xFFFD;
        }
        if (cp < 0x80)
            out.push_back(char(cp));
        else if (cp < 0x800) {
            out.push_back(char(0xC0 | (cp >> 6)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(char(0xE0 | (cp >> 12)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (cp >> 18)));
            out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

std::string WideToUtf8(const char16_t* s) { return s ? WideToUtf8(s, wcslen(s)) : std::string(); }

}  // namespace plat

// ---- Lengths, copies, joins ----

size_t wcslen(const WCHAR* s)
{
    const WCHAR* p = s;
    while (*p) ++p;
    return size_t(p - s);
}

// The count is tested before the unit is read, so a buffer of max units needs no terminator.
size_t wcsnlen(const WCHAR* s, size_t max)
{
    size_t n = 0;
    while (n < max && s[n]) ++n;
    return n;
}

WCHAR* wcscpy(WCHAR* dst, const WCHAR* src)
{
    WCHAR* d = dst;
    while ((*d++ = *src++)) {}
    return dst;
}

// Fills exactly n units. A shorter source is padded with zeros; one of n or more units leaves dst
// without a terminator.
WCHAR* wcsncpy(WCHAR* dst, const WCHAR* src, size_t n)
{
    size_t i = 0;
    for (; i < n && src[i]; ++i) dst[i] = src[i];
    for (; i < n; ++i) dst[i] = 0;
    return dst;
}

WCHAR* wcscat(WCHAR* dst, const WCHAR* src)
{
    wcscpy(dst + wcslen(dst), src);
    return dst;
}

// n limits the units taken from src, not the size of dst: the terminator is added on top, so up to
// n + 1 units are written behind the old text.
WCHAR* wcsncat(WCHAR* dst, const WCHAR* src, size_t n)
{
    WCHAR* d = dst + wcslen(dst);
    size_t i = 0;
    for (; i < n && src[i]; ++i) d[i] = src[i];
    d[i] = 0;
    return dst;
}

// The copy comes from malloc and belongs to the caller, who releases it with free. Null input or a
// failed allocation gives null.
WCHAR* _wcsdup(const WCHAR* s)
{
    if (!s) return nullptr;
    size_t n = wcslen(s);
    auto* out = static_cast<WCHAR*>(std::malloc((n + 1) * sizeof(WCHAR)));
    if (out) std::memcpy(out, s, (n + 1) * sizeof(WCHAR));
    return out;
}

// ---- Comparisons ----

int wcscmp(const WCHAR* a, const WCHAR* b)
{
    while (*a && *a == *b) ++a, ++b;
    // Units compare as unsigned 16-bit values, so the order is by code unit, and the result is
    // reduced to -1, 0 or 1.
    return int(*a) - int(*b) < 0 ? -1 : (*a == *b ? 0 : 1);
}

int wcsncmp(const WCHAR* a, const WCHAR* b, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
        // Both strings end here, since the units were just found equal; going on would read past
        // the terminators.
        if (!a[i]) return 0;
    }
    return 0;
}

// Orders by the folded, lower-case values: '_' (0x5F) comes before 'Z', which counts as 'z'
// (0x7A). When one string is a prefix of the other, its terminator differs from the other's unit,
// so the shorter one sorts first.
int _wcsicmp(const WCHAR* a, const WCHAR* b)
{
    for (;; ++a, ++b) {
        WCHAR x = Fold(*a), y = Fold(*b);
        if (x != y) return x < y ? -1 : 1;
        if (!x) return 0;
    }
}

int _wcsnicmp(const WCHAR* a, const WCHAR* b, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        WCHAR x = Fold(a[i]), y = Fold(b[i]);
        if (x != y) return x < y ? -1 : 1;
        if (!x) return 0;
    }
    return 0;
}

// ---- Searches ----

const WCHAR* wcsstr(const WCHAR* s, const WCHAR* pattern)
{
    // An empty pattern matches at the start, even in an empty string, which the loop below
    // wouldn't enter.
    if (!*pattern) return s;
    size_t n = wcslen(pattern);
    for (; *s; ++s)
        if (*s == *pattern && wcsncmp(s, pattern, n) == 0) return s;
    return nullptr;
}
WCHAR* wcsstr(WCHAR* s, const WCHAR* pattern)
{
    return const_cast<WCHAR*>(wcsstr(static_cast<const WCHAR*>(s), pattern));
}

// The match is tested before the end of the string, so searching for 0 returns the terminator's
// position. wcsspn, wcscspn and wcspbrk have to allow for this.
const WCHAR* wcschr(const WCHAR* s, WCHAR c)
{
    for (;; ++s) {
        if (*s == c) return s;
        if (!*s) return nullptr;
    }
}
WCHAR* wcschr(WCHAR* s, WCHAR c) { return const_cast<WCHAR*>(wcschr(static_cast<const WCHAR*>(s), c)); }

// As in wcschr, the terminator takes part in the search, so c == 0 finds the end of the string.
const WCHAR* wcsrchr(const WCHAR* s, WCHAR c)
{
    const WCHAR* found = nullptr;
    for (;; ++s) {
        if (*s == c) found = s;
        if (!*s) return found;
    }
}
WCHAR* wcsrchr(WCHAR* s, WCHAR c) { return const_cast<WCHAR*>(wcsrchr(static_cast<const WCHAR*>(s), c)); }

// The end of s needs its own test: wcschr finds 0 in accept too, and the count would run past the
// terminator.
size_t wcsspn(const WCHAR* s, const WCHAR* accept)
{
    size_t n = 0;
    while (s[n] && wcschr(accept, s[n])) ++n;
    return n;
}

size_t wcscspn(const WCHAR* s, const WCHAR* reject)
{
    size_t n = 0;
    while (s[n] && !wcschr(reject, s[n])) ++n;
    return n;
}

const WCHAR* wcspbrk(const WCHAR* s, const WCHAR* accept)
{
    for (; *s; ++s)
        if (wcschr(accept, *s)) return s;
    return nullptr;
}
WCHAR* wcspbrk(WCHAR* s, const WCHAR* accept)
{
    return const_cast<WCHAR*>(wcspbrk(static_cast<const WCHAR*>(s), accept));
}

namespace {
// Resume points, one per thread and kept apart for wide and narrow text, so a wcstok scan and a
// plat_strtok scan can be interleaved.
thread_local WCHAR* t_wcstok_next = nullptr;
thread_local char* t_strtok_next = nullptr;

// Shared body of wcstok and plat_strtok. It cuts the caller's buffer in place and returns pointers
// into it, so the buffer must be writable and outlive the scan. With "a,,b" and ",", the first
// call returns "a" and resumes at the second comma, the next skips that comma and returns "b", and
// the third returns null.
template <typename C, typename Span, typename CSpan>
C* Tokenize(C* s, const C* delimiters, C*& next, Span span, CSpan cspan)
{
    if (!s) s = next;
    if (!s) return nullptr;
    s += span(s, delimiters);
    if (!*s) {
        // Cleared so that further calls with null keep returning null instead of scanning again.
        next = nullptr;
        return nullptr;
    }
    C* end = s + cspan(s, delimiters);
    if (*end) {
        *end = 0;
        next = end + 1;
    } else {
        // The token ran to the end of the text, so there is nothing left to resume at.
        next = nullptr;
    }
    return s;
}
}  // namespace

WCHAR* wcstok(WCHAR* s, const WCHAR* delimiters)
{
    return Tokenize<WCHAR>(
        s, delimiters, t_wcstok_next, [](const WCHAR* a, const WCHAR* b) { return wcsspn(a, b); },
        [](const WCHAR* a, const WCHAR* b) { return wcscspn(a, b); });
}

char* plat_strtok(char* s, const char* delimiters)
{
    return Tokenize<char>(
        s, delimiters, t_strtok_next, [](const char* a, const char* b) { return std::strspn(a, b); },
        [](const char* a, const char* b) { return std::strcspn(a, b); });
}

// ---- Numbers ----

namespace {

int DigitValue(WCHAR c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    // Above the largest base, 36, so any other character, the terminator included, ends the digit
    // loop.
    return 99;
}

// strtoull-style parse: sign, optional 0x prefix for base 16 or 0, digits. Saturates at
// the 64-bit range; *overflow is set when it did.
uint64_t ParseUnsigned(const WCHAR* s, WCHAR** end, int base, bool* negative, bool* overflow)
{
    const WCHAR* p = s;
    *negative = false;
    *overflow = false;
    while (iswspace(*p)) ++p;
    if (*p == '+' || *p == '-') *negative = (*p++ == '-');
    // The prefix counts only when a hex digit follows. For "0xg" the '0' is parsed as the number
    // and *end points at the 'x'.
    if ((base == 0 || base == 16) && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && DigitValue(p[2]) < 16) {
        p += 2;
        base = 16;
    } else if (base == 0) {
        base = p[0] == '0' ? 8 : 10;
    }
    if (base < 2 || base > 36) {
        // An unusable base consumes nothing and gives 0, without setting errno.
        if (end) *end = const_cast<WCHAR*>(s);
        return 0;
    }
    const WCHAR* digits = p;
    uint64_t value = 0;
    for (; DigitValue(*p) < base; ++p) {
        uint64_t next = value * base + DigitValue(*p);
        // Tests whether value * base + digit exceeds 64 bits without computing it. In base 10, a
        // value of 1844674407370955161 may still take the digit 5 but not 6. Once set, the flag
        // stays, and the remaining digits are consumed so that *end lies behind the whole number.
        if (value > (UINT64_MAX - DigitValue(*p)) / base) *overflow = true;
        value = *overflow ? UINT64_MAX : next;
    }
    // Without digits *end goes back to the very start, before any spaces and sign that were
    // skipped.
    if (end) *end = const_cast<WCHAR*>(p == digits ? s : p);
    return value;
}

// Narrows the 64-bit magnitude from ParseUnsigned to T; a value outside T gives the nearest limit
// and sets errno to ERANGE.
template <typename T>
T ParseSigned(const WCHAR* s, WCHAR** end, int base)
{
    bool negative, overflow;
    uint64_t v = ParseUnsigned(s, end, base, &negative, &overflow);
    using U = std::make_unsigned_t<T>;
    // The negative side reaches one further: for 32 bits the limit is 2147483647, or 2147483648
    // after a minus sign.
    U limit = negative ? U(std::numeric_limits<T>::max()) + 1 : U(std::numeric_limits<T>::max());
    if (overflow || v > limit) {
        errno = ERANGE;
        return negative ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();
    }
    // Negated as unsigned: the most negative value has no positive counterpart.
    return negative ? T(U(0) - U(v)) : T(v);
}

// T must be unsigned, with the sign passed separately in negative. buf must have room for the
// digits, the sign and the terminator, as no size is checked. A radix outside 2..36 gives an empty
// string.
template <typename T>
WCHAR* FormatRadix(T value, bool negative, WCHAR* buf, int radix)
{
    if (!buf) return buf;
    if (radix < 2 || radix > 36) {
        buf[0] = 0;
        return buf;
    }
    // Digits come out lowest first and are turned round below. The space covers 64 bits in radix
    // 2.
    WCHAR tmp[72];
    int n = 0;
    // Runs at least once, so that 0 gives "0".
    do {
        int d = int(value % T(radix));
        tmp[n++] = WCHAR(d < 10 ? '0' + d : 'a' + d - 10);
        value /= T(radix);
    } while (value);
    int i = 0;
    if (negative) buf[i++] = '-';
    while (n) buf[i++] = tmp[--n];
    buf[i] = 0;
    return buf;
}

}  // namespace

// Out-of-range numbers give the nearest limit.
int _wtoi(const WCHAR* s) { return s ? ParseSigned<int32_t>(s, nullptr, 10) : 0; }
// Limited to 32 bits whatever the width of the host's long, as in wcstol, wcstoul, _ltow and
// _ultow.
long _wtol(const WCHAR* s) { return s ? ParseSigned<int32_t>(s, nullptr, 10) : 0; }
INT64 _wtoi64(const WCHAR* s) { return s ? ParseSigned<int64_t>(s, nullptr, 10) : 0; }
long wcstol(const WCHAR* s, WCHAR** end, int base) { return ParseSigned<int32_t>(s, end, base); }

// Out-of-range input gives UINT32_MAX with ERANGE, with or without a minus sign. Otherwise a minus
// sign negates modulo 2^32, so "-1" gives 4294967295 and no error.
unsigned long wcstoul(const WCHAR* s, WCHAR** end, int base)
{
    bool negative, overflow;
    uint64_t v = ParseUnsigned(s, end, base, &negative, &overflow);
    if (overflow || v > UINT32_MAX) {
        errno = ERANGE;
        return UINT32_MAX;
    }
    return negative ? uint32_t(-uint32_t(v)) : uint32_t(v);
}

WCHAR* _itow(int value, WCHAR* buf, int radix)
{
    // Only radix 10 shows a sign; in others the 32-bit pattern is printed, so -1 in radix 16 gives
    // "ffffffff". Negating as unsigned also handles the lowest int, which has no positive
    // counterpart.
    if (radix == 10 && value < 0) return FormatRadix<uint32_t>(uint32_t(0) - uint32_t(value), true, buf, radix);
    return FormatRadix<uint32_t>(uint32_t(value), false, buf, radix);
}
WCHAR* _ltow(long value, WCHAR* buf, int radix) { return _itow(int(int32_t(value)), buf, radix); }
WCHAR* _ultow(unsigned long value, WCHAR* buf, int radix)
{
    return FormatRadix<uint32_t>(uint32_t(value), false, buf, radix);
}

// ---- Character classes ----

WCHAR towupper(WCHAR c)
{
    // ASCII is settled without the tables.
    if (c < 0x80) return c >= 'a' && c <= 'z' ? WCHAR(c - 32) : c;
    return WCHAR(c + Delta(kUpperIndex, kUpperBlocks, c));
}

WCHAR towlower(WCHAR c)
{
    if (c < 0x80) return c >= 'A' && c <= 'Z' ? WCHAR(c + 32) : c;
    return WCHAR(c + Delta(kLowerIndex, kLowerBlocks, c));
}

int iswupper(WCHAR c) { return (ClassOf(c) & 4) != 0; }
int iswlower(WCHAR c) { return (ClassOf(c) & 2) != 0; }
int iswspace(WCHAR c) { return c == ' ' || (c >= 0x09 && c <= 0x0D) || c == 0xA0; }
int iswdigit(WCHAR c) { return c >= '0' && c <= '9'; }
int iswxdigit(WCHAR c) { return iswdigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
int iswalpha(WCHAR c) { return (ClassOf(c) & 1) != 0; }
int iswalnum(WCHAR c) { return iswalpha(c) || iswdigit(c); }
int iswcntrl(WCHAR c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }
int iswprint(WCHAR c) { return !iswcntrl(c) && c != 0xFFFF; }
// Defined by exclusion: whatever is printable and is neither a letter, a digit nor a space.
int iswpunct(WCHAR c) { return iswprint(c) && !iswalnum(c) && !iswspace(c) && c != ' '; }

// Collects the classes c belongs to and returns those named in mask, so a hit is nonzero but not
// necessarily 1. One character can have several: 'a' sets _LOWER, 0x100 and _HEX.
int iswctype(WCHAR c, wctype16_t mask)
{
    int m = 0;
    if (iswupper(c)) m |= _UPPER;
    if (iswlower(c)) m |= _LOWER;
    // 0x100 is the bit for letters in the mask, independent of the case bits.
    if (iswalpha(c)) m |= 0x100;
    if (iswdigit(c)) m |= _DIGIT;
    if (iswspace(c)) m |= _SPACE;
    if (iswpunct(c)) m |= _PUNCT;
    if (iswcntrl(c)) m |= _CONTROL;
    if (c == ' ' || c == '\t') m |= _BLANK;
    if (iswxdigit(c)) m |= _HEX;
    return m & mask;
}

// Works in place, one unit for one unit, so the length is unchanged; s must be writable.
WCHAR* _wcsupr(WCHAR* s)
{
    for (WCHAR* p = s; *p; ++p) *p = towupper(*p);
    return s;
}

WCHAR* _wcslwr(WCHAR* s)
{
    for (WCHAR* p = s; *p; ++p) *p = towlower(*p);
    return s;
}

// ---- Narrow helpers (Windows-1252 case rules) ----

namespace {
unsigned char LowerByte(unsigned char b)
{
    if (b >= 'A' && b <= 'Z') return b + 32;
    // The accented capitals lie 32 below their small letters. 0xD7 is the multiplication sign and
    // has no case, and 0xDF, the sharp s, falls outside the range.
    if (b >= 0xC0 && b <= 0xDE && b != 0xD7) return b + 32;
    // These three pairs lie 16 apart, so 0x8A becomes 0x9A.
    if (b == 0x8A || b == 0x8C || b == 0x8E) return b + 16;
    // The small y with diaeresis is at 0xFF, far from its capital at 0x9F, so it needs its own
    // case.
    if (b == 0x9F) return 0xFF;
    return b;
}
// Mirror of LowerByte. 0xF7 is the division sign, and 0xFF is kept out of the range because its
// capital is 0x9F rather than 0xDF.
unsigned char UpperByte(unsigned char b)
{
    if (b >= 'a' && b <= 'z') return b - 32;
    if (b >= 0xE0 && b <= 0xFE && b != 0xF7) return b - 32;
    if (b == 0x9A || b == 0x9C || b == 0x9E) return b - 16;
    if (b == 0xFF) return 0x9F;
    return b;
}
}  // namespace

// With this bound the comparison ends at a difference or at the terminator.
int _stricmp(const char* a, const char* b) { return _strnicmp(a, b, SIZE_MAX); }

int _strnicmp(const char* a, const char* b, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        // Held as unsigned bytes, so accented letters sort after ASCII even where char is signed.
        unsigned char x = LowerByte(a[i]), y = LowerByte(b[i]);
        if (x != y) return x < y ? -1 : 1;
        if (!x) return 0;
    }
    return 0;
}

char* _strupr(char* s)
{
    for (char* p = s; *p; ++p) *p = char(UpperByte(*p));
    return s;
}

char* _strlwr(char* s)
{
    for (char* p = s; *p; ++p) *p = char(LowerByte(*p));
    return s;
}

// ---- Conversions ----

size_t mbstowcs(WCHAR* dst, const char* src, size_t count)
{
    size_t n = std::strlen(src);
    // One byte makes one unit, so the byte length is the size needed, without the terminator.
    if (!dst) return n;
    size_t i = 0;
    for (; i < n && i < count; ++i) dst[i] = plat::Cp1252ToWide(static_cast<unsigned char>(src[i]));
    // The terminator is written only if there is room. "abc" with count 3 fills three units and
    // returns 3, so a result equal to count means dst is unterminated.
    if (i < count) dst[i] = 0;
    return i;
}

// Same counting and terminator rules as mbstowcs. Characters outside the code page become '?' and
// aren't reported; a surrogate pair gives two of them.
size_t wcstombs(char* dst, const WCHAR* src, size_t count)
{
    size_t n = wcslen(src);
    if (!dst) return n;
    size_t i = 0;
    for (; i < n && i < count; ++i) plat::WideToCp1252(src[i], &dst[i]);
    if (i < count) dst[i] = 0;
    return i;
}

int mbtowc(WCHAR* dst, const char* src, size_t n)
{
    if (!src) return 0;
    if (n == 0) return -1;
    if (dst) *dst = plat::Cp1252ToWide(static_cast<unsigned char>(*src));
    // The terminator is stored like any other byte but reported as length 0.
    return *src ? 1 : 0;
}

// Reports one byte even when c has no equivalent and '?' was stored.
int wctomb(char* dst, WCHAR c)
{
    if (!dst) return 0;
    plat::WideToCp1252(c, dst);
    return 1;
}

// ---- Files ----

namespace {
std::mutex g_file_modes_lock;
// Guarded by g_file_modes_lock. _wfopen overwrites the entry when a FILE address is used again, so
// the mode belongs to the latest opening.
std::unordered_map<FILE*, bool> g_text_files;  // FILE opened by _wfopen -> text mode

bool IsTextFile(FILE* f)
{
    std::lock_guard<std::mutex> lock(g_file_modes_lock);
    auto it = g_text_files.find(f);
    // Streams that _wfopen didn't open, such as stdout, count as text.
    return it == g_text_files.end() ? true : it->second;
}
}  // namespace

// Resolves the device path, reduces the mode to the letters used here, and records text or binary
// for fgetws and fputws. On failure it returns null with errno set.
FILE* _wfopen(const WCHAR* path, const WCHAR* mode)
{
    if (!path || !mode) {
        errno = EINVAL;
        return nullptr;
    }
    std::string host;
    if (!plat::ResolveDevicePath(path, &host)) {
        errno = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : ENOENT;
        return nullptr;
    }
    std::string m;
    bool text = true;
    for (const WCHAR* p = mode; *p; ++p) {
        if (*p == 'r' || *p == 'w' || *p == 'a' || *p == '+')
            m.push_back(char(*p));
        else if (*p == 'b')
            text = false;
        else if (*p == ',')
            break;  // ",ccs=..." is not supported; the mode letters are taken
    }
    if (m.empty() || (m[0] != 'r' && m[0] != 'w' && m[0] != 'a')) {
        errno = EINVAL;
        return nullptr;
    }
    // The host stream is opened as binary in both cases, as fgetws and fputws do the line-end and
    // character conversion themselves.
    m.push_back('b');
    // Opened here rather than by fopen, so that a new file is the owner's alone.
    const bool update = m.find('+') != std::string::npos;
    // '+' overrides the first letter: "w+" gives O_RDWR with O_CREAT and O_TRUNC, plain "w" gives
    // O_WRONLY with the same two.
    int flags = O_CLOEXEC | (update ? O_RDWR : m[0] == 'r' ? O_RDONLY : O_WRONLY);
    if (m[0] == 'w') flags |= O_CREAT | O_TRUNC;
    if (m[0] == 'a') flags |= O_CREAT | O_APPEND;
    const int fd = open(host.c_str(), flags, 0600);
    if (fd < 0) return nullptr;
    FILE* f = fdopen(fd, m.c_str());
    // fdopen takes over the descriptor only when it succeeds.
    if (!f) close(fd);
    if (f) {
        std::lock_guard<std::mutex> lock(g_file_modes_lock);
        g_text_files[f] = text;
    }
    return f;
}

// Reads up to and including a newline, or count - 1 units, and terminates the result. Text files
// are converted from Windows-1252, binary files are read as 16-bit units, low byte first.
WCHAR* fgetws(WCHAR* buf, int count, FILE* f)
{
    if (!buf || count <= 0 || !f) return nullptr;
    bool text = IsTextFile(f);
    int n = 0;
    while (n < count - 1) {
        WCHAR c;
        if (text) {
            int b = std::fgetc(f);
            if (b == EOF) break;
            if (b == '\r') {
                // CR LF becomes a single newline. A CR followed by something else is kept, and the
                // byte read ahead goes back to the stream.
                int next = std::fgetc(f);
                if (next == '\n')
                    b = '\n';
                else if (next != EOF)
                    std::ungetc(next, f);
            }
            c = plat::Cp1252ToWide(static_cast<unsigned char>(b));
        } else {
            int lo = std::fgetc(f);
            if (lo == EOF) break;
            int hi = std::fgetc(f);
            if (hi == EOF) break;
            c = WCHAR(lo | (hi << 8));
        }
        buf[n++] = c;
        if (c == '\n') break;
    }
    // Null means that nothing was read; text before the end of the file is still returned, and the
    // following call gives null. A count of 1 leaves no room for a unit and also ends here.
    if (n == 0) return nullptr;
    buf[n] = 0;
    return buf;
}

// Counterpart of fgetws: text files get CR LF for a newline and Windows-1252 bytes, with '?' for
// what the code page lacks.
int fputws(const WCHAR* s, FILE* f)
{
    if (!s || !f) return EOF;
    bool text = IsTextFile(f);
    for (; *s; ++s) {
        if (text) {
            if (*s == '\n' && std::fputc('\r', f) == EOF) return EOF;
            char b;
            plat::WideToCp1252(*s, &b);
            if (std::fputc(static_cast<unsigned char>(b), f) == EOF) return EOF;
        } else {
            // Low byte first, the order in which fgetws puts a unit together.
            if (std::fputc(*s & 0xFF, f) == EOF || std::fputc(*s >> 8, f) == EOF) return EOF;
        }
    }
    return 0;
}

// A null path or one that can't be resolved gives ENOENT; errors from the removal itself keep the
// errno set by the host.
int _wremove(const WCHAR* path)
{
    std::string host;
    if (!path || !plat::ResolveDevicePath(path, &host)) {
        errno = ENOENT;
        return -1;
    }
    return std::remove(host.c_str());
}

int _wrename(const WCHAR* from, const WCHAR* to)
{
    std::string a, b;
    // Both paths are resolved before anything is renamed, so a bad target leaves the source
    // untouched.
    if (!from || !to || !plat::ResolveDevicePath(from, &a) || !plat::ResolveDevicePath(to, &b)) {
        errno = ENOENT;
        return -1;
    }
    return std::rename(a.c_str(), b.c_str());
}
