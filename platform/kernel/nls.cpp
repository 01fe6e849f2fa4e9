// Code-page conversions and the device locale's date and time texts (English, United States).
#include <cstring>
#include <string>
#include <vector>

#include "plat/text.h"
#include "windows.h"

namespace {

// Converts text between bytes and UTF-16 and writes dates and times out by picture strings. Both
// conversions build the whole result in a local string first and only then look at the caller's
// buffer, so a size query and a real call do the same work. The date and time functions settle a
// SYSTEMTIME and a picture, let Expand walk the picture and call back for each element, and hand
// the text to Finish. Conversions count a terminator only if the source length included it, while
// Finish adds one and counts it.
bool DecodeUtf8(const unsigned char* s, int n, std::u16string* out, bool strict)
{
    int i = 0;
    while (i < n) {
        unsigned char b = s[i];
        char32_t cp;
        int extra;
        if (b < 0x80) {
            cp = b;
            extra = 0;
        } else if ((b & 0xE0) == 0xC0 && b >= 0xC2) {
            cp = b & 0x1F;
            extra = 1;
        } else if ((b & 0xF0) == 0xE0) {
            cp = b & 0x0F;
            extra = 2;
        } else if ((b & 0xF8) == 0xF0 && b <= 0xF4) {
            cp = b & 0x07;
            extra = 3;
        } else {
            if (strict) return false;
            // Outside strict mode a bad byte costs one U+FFFD and decoding resumes at the very
            // next byte, so a valid character after the damage is still found.
            out->push_back(0xFFFD);
            ++i;
            continue;
        }
        // The last byte of the sequence is at i + extra, so a sequence cut off by the end of the
        // input fails here before anything past it is read.
        bool ok = i + extra < n;
        // Each continuation byte adds six bits: E2 82 AC starts with 0x02, becomes 0x82, then
        // 0x20AC, the euro sign.
        for (int k = 1; ok && k <= extra; ++k) {
            if ((s[i + k] & 0xC0) != 0x80)
                ok = false;
            else
                cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        if (ok) {
            // Smallest value allowed for each count of extra bytes. E0 80 80 decodes to 0, below
            // 0x800, and is refused as an overlong form; surrogate values are refused as well.
            static const char32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
            if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) ok = false;
        }
        if (!ok) {
            if (strict) return false;
            out->push_back(0xFFFD);
            ++i;
            continue;
        }
        i += extra + 1;
        if (cp >= 0x10000) {
            // Splits into a surrogate pair: U+1F600 leaves 0xF600, whose upper bits 0x3D give D83D
            // and lower bits 0x200 give DE00.
            cp -= 0x10000;
            out->push_back(char16_t(0xD800 + (cp >> 10)));
            out->push_back(char16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            out->push_back(char16_t(cp));
        }
    }
    return true;
}

// Length 0 asks for the size, so the count is returned and dst is not touched. A buffer that is
// too short gets nothing written, and no terminator is added beyond what the text holds.
int Deliver(const std::u16string& text, LPWSTR dst, int dst_len)
{
    if (dst_len == 0) return int(text.size());
    if (int(text.size()) > dst_len) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    for (size_t i = 0; i < text.size(); ++i) dst[i] = text[i];
    return int(text.size());
}

}  // namespace

UINT GetACP() { return 1252; }

int MultiByteToWideChar(UINT code_page, DWORD flags, LPCSTR src, int src_len, LPWSTR dst, int dst_len)
{
    // A length of -1 means null-terminated; other negative lengths and an empty source are errors,
    // which leaves 0 free to mean failure.
    if (!src || src_len == 0 || src_len < -1 || dst_len < 0 || (dst_len > 0 && !dst)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The terminator is converted too when the length is -1, so "abc" gives 4, while an explicit
    // length of 3 gives 3.
    int n = src_len == -1 ? int(std::strlen(src)) + 1 : src_len;
    auto* bytes = reinterpret_cast<const unsigned char*>(src);
    std::u16string out;
    // Enough for both branches: a code-page byte makes one unit, and even a four-byte UTF-8
    // sequence makes only two.
    out.reserve(size_t(n));
    switch (code_page) {
    case CP_ACP:
    case CP_OEMACP:
    case CP_THREAD_ACP:
    case 1252:
        for (int i = 0; i < n; ++i) out.push_back(plat::Cp1252ToWide(bytes[i]));
        break;
    case CP_UTF8:
        if (!DecodeUtf8(bytes, n, &out, flags & MB_ERR_INVALID_CHARS)) {
            SetLastError(ERROR_NO_UNICODE_TRANSLATION);
            return 0;
        }
        break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return 0;
    }
    return Deliver(out, dst, dst_len);
}

int WideCharToMultiByte(UINT code_page, DWORD flags, LPCWSTR src, int src_len, LPSTR dst, int dst_len,
                        LPCSTR default_char, LPBOOL used_default)
{
    if (!src || src_len == 0 || src_len < -1 || dst_len < 0 || (dst_len > 0 && !dst)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    int n = src_len == -1 ? int(wcslen(src)) + 1 : src_len;
    std::string out;
    bool defaulted = false;
    switch (code_page) {
    case CP_ACP:
    case CP_OEMACP:
    case CP_THREAD_ACP:
    case 1252:
        for (int i = 0; i < n; ++i) {
            char b;
            if (!plat::WideToCp1252(src[i], &b)) {
                defaulted = true;
                // Without a caller's substitute, a character that has no 1252 byte becomes a
                // question mark.
                b = default_char ? *default_char : '?';
            }
            out.push_back(b);
        }
        break;
    case CP_UTF8:
        // UTF-8 has no use for a substitute character, so asking for one, or for the report of its
        // use, is an error.
        if (default_char || used_default) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        out = plat::WideToUtf8(src, size_t(n));
        break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return 0;
    }
    // Set before the size checks, so a pure size query also tells whether characters were
    // replaced.
    if (used_default) *used_default = defaulted;
    if (dst_len == 0) return int(out.size());
    if (int(out.size()) > dst_len) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(dst, out.data(), out.size());
    return int(out.size());
}

LCID GetUserDefaultLCID() { return 0x0409; }
LCID GetSystemDefaultLCID() { return 0x0409; }
LANGID GetUserDefaultLangID() { return 0x0409; }

// ---- Date and time texts ----

namespace {

const char* const kDays[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char* const kMonths[12] = {"January", "February", "March",     "April",   "May",      "June",
                                 "July",    "August",   "September", "October", "November", "December"};

// Accepts the default and neutral locales, or English (United States). Only the low 16 bits, the
// language, are compared, so a different sort order in the upper bits does not matter.
bool KnownLocale(LCID locale)
{
    return locale == LOCALE_USER_DEFAULT || locale == LOCALE_SYSTEM_DEFAULT || locale == LOCALE_NEUTRAL ||
           (locale & 0xFFFF) == 0x0409;
}

void Append(std::u16string* out, const std::string& s)
{
    // The cast through unsigned char keeps bytes from 0x80 up from being sign-extended into 0xFFxx
    // units.
    for (char c : s) out->push_back(char16_t(static_cast<unsigned char>(c)));
}

// Pads with zeros to at least `digits` places and does not cut longer numbers: 5 with 2 digits
// gives "05", 12 with 1 digit gives "12".
void Number(std::u16string* out, int v, int digits)
{
    std::string s = std::to_string(v);
    while (int(s.size()) < digits) s.insert(s.begin(), '0');
    Append(out, s);
}

// Expands a picture: a run of one letter is one element, 'text' is literal ('' is a quote).
// Elements of `skip` are left out together with the literal text just before them.
template <typename Element>
bool Expand(const WCHAR* picture, const std::u16string& letters, const std::u16string& skip, Element element,
            std::u16string* out)
{
    // It is held back because only the next element decides whether it is written or dropped.
    std::u16string pending;  // literal text since the last element
    bool any = false;
    for (const WCHAR* p = picture; *p;) {
        if (*p == '\'' && p[1] == '\'') {
            pending.push_back('\'');
            p += 2;
            continue;
        }
        if (*p == '\'') {
            ++p;
            // A quote that is not closed runs to the end of the picture.
            while (*p) {
                if (*p == '\'' && p[1] == '\'') {
                    pending.push_back('\'');
                    p += 2;
                } else if (*p == '\'') {
                    ++p;
                    break;
                } else {
                    pending.push_back(*p++);
                }
            }
            continue;
        }
        if (letters.find(*p) != std::u16string::npos) {
            WCHAR c = *p;
            int run = 0;
            while (*p == c) ++run, ++p;
            if (skip.find(c) != std::u16string::npos) {
                // With "h:mm:ss tt" and s skipped, the colon before ss is dropped but the blank
                // after it stays for tt, giving "3:07 PM". Text ahead of the first written element
                // is kept.
                if (any) pending.clear();
                continue;
            }
            *out += pending;
            pending.clear();
            if (!element(c, run, out)) return false;
            any = true;
            continue;
        }
        // Letters outside `letters` count as literal text even without quotes.
        pending.push_back(*p++);
    }
    *out += pending;
    return true;
}

int Finish(const std::u16string& text, LPWSTR out, int out_len)
{
    // The returned length includes the terminator, unlike that of Deliver.
    int need = int(text.size()) + 1;
    if (out_len == 0) return need;
    if (!out || out_len < need) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    for (size_t i = 0; i < text.size(); ++i) out[i] = text[i];
    out[text.size()] = 0;
    return need;
}

}  // namespace

int GetDateFormatW(LCID locale, DWORD flags, const SYSTEMTIME* date, LPCWSTR format, LPWSTR out, int out_len)
{
    // A caller's picture and the style flags exclude each other, as do the two styles.
    if (out_len < 0 || (out_len > 0 && !out) || !KnownLocale(locale) ||
        (format && (flags & (DATE_SHORTDATE | DATE_LONGDATE))) ||
        ((flags & DATE_SHORTDATE) && (flags & DATE_LONGDATE))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    SYSTEMTIME st;
    if (date) {
        st = *date;
        // Only the date part counts, so stray time fields in the caller's structure must not make
        // the conversion below fail.
        st.wHour = st.wMinute = st.wSecond = st.wMilliseconds = 0;
        FILETIME ft;
        if (!SystemTimeToFileTime(&st, &ft)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        // The round trip replaces the caller's wDayOfWeek, so it need not be filled in, and the
        // value can index kDays.
        FileTimeToSystemTime(&ft, &st);  // gives the day of the week
    } else {
        GetLocalTime(&st);
    }
    // Without a picture or a style flag the short form is used.
    const WCHAR* picture = format ? format : (flags & DATE_LONGDATE) ? u"dddd, MMMM d, yyyy" : u"M/d/yyyy";
    std::u16string text;
    auto element = [&](WCHAR c, int run, std::u16string* o) {
        if (c == 'd') {
            // One letter gives the plain number, two pad it with a zero, three give the first
            // three letters of the name and four or more the full name.
            if (run <= 2)
                Number(o, st.wDay, run);
            else if (run == 3)
                Append(o, std::string(kDays[st.wDayOfWeek]).substr(0, 3));
            else
                Append(o, kDays[st.wDayOfWeek]);
        } else if (c == 'M') {
            if (run <= 2)
                Number(o, st.wMonth, run);
            else if (run == 3)
                Append(o, std::string(kMonths[st.wMonth - 1]).substr(0, 3));
            else
                Append(o, kMonths[st.wMonth - 1]);
        } else if (c == 'y') {
            // For 2005, "y" gives 5 and "yy" gives 05; three or more letters give the whole year.
            if (run <= 2)
                Number(o, st.wYear % 100, run);
            else
                Number(o, st.wYear, 1);
        } else if (c == 'g') {
            Append(o, "A.D.");
        }
        return true;
    };
    Expand(picture, u"dMyg", u"", element, &text);
    return Finish(text, out, out_len);
}

int GetTimeFormatW(LCID locale, DWORD flags, const SYSTEMTIME* time, LPCWSTR format, LPWSTR out, int out_len)
{
    if (out_len < 0 || (out_len > 0 && !out) || !KnownLocale(locale)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    SYSTEMTIME st;
    if (time) {
        st = *time;
        // Only the time fields are checked, since the date fields are not used by any element.
        if (st.wHour > 23 || st.wMinute > 59 || st.wSecond > 59 || st.wMilliseconds > 999) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
    } else {
        GetLocalTime(&st);
    }
    const WCHAR* picture = format ? format : u"h:mm:ss tt";
    std::u16string skip;
    // Leaving out the minutes leaves out the seconds as well.
    if (flags & (TIME_NOSECONDS | TIME_NOMINUTESORSECONDS)) skip += u"s";
    if (flags & TIME_NOMINUTESORSECONDS) skip += u"m";
    if (flags & TIME_NOTIMEMARKER) skip += u"t";
    bool force24 = flags & TIME_FORCE24HOURFORMAT;
    std::u16string text;
    auto element = [&](WCHAR c, int run, std::u16string* o) {
        int digits = run >= 2 ? 2 : 1;
        if (c == 'h' && !force24) {
            // Hours 0 and 12 both show as 12, and 13 shows as 1.
            int h = st.wHour % 12;
            // With the 24-hour flag set, h falls through to the next branch and prints the same as
            // H.
            Number(o, h == 0 ? 12 : h, digits);
        } else if (c == 'h' || c == 'H') {
            Number(o, st.wHour, digits);
        } else if (c == 'm') {
            Number(o, st.wMinute, digits);
        } else if (c == 's') {
            Number(o, st.wSecond, digits);
        } else if (c == 't') {
            const char* marker = st.wHour < 12 ? "AM" : "PM";
            // A single t gives only A or P.
            Append(o, run == 1 ? std::string(1, marker[0]) : std::string(marker));
        }
        return true;
    };
    Expand(picture, u"hHmst", skip, element, &text);
    // A marker left out leaves no trailing blank behind.
    while (!text.empty() && text.back() == ' ' && (flags & TIME_NOTIMEMARKER)) text.pop_back();
    return Finish(text, out, out_len);
}
