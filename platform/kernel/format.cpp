// swprintf and friends with the platform's meaning of the conversions.
#include <cstdint>
#include <string>

#include "wcrt.h"
#include "plat/text.h"

namespace {

// Collects output; writes at most cap - 1 characters into buf and counts all of them.
class Sink {
public:
    // cap is the full buffer size with room for the terminator, which the callers write
    // themselves. With cap 4, "hello" stores "hel" and counts 5; a null buffer or a cap of 0 only
    // counts.
    Sink(WCHAR* buf, size_t cap) : buf_(buf), cap_(cap) {}
    void Put(WCHAR c)
    {
        // Written as n_ + 1 < cap_ because cap_ - 1 would wrap around for a cap of 0.
        if (buf_ && n_ + 1 < cap_) buf_[n_] = c;
        ++n_;
    }
    void Repeat(WCHAR c, int times)
    {
        // What does not fit is only counted.
        for (; times > 0 && buf_ && n_ + 1 < cap_; --times) Put(c);
        // Adds the rest in one step, so a huge width costs no loop once the buffer is full.
        if (times > 0) n_ += size_t(times);
    }
    size_t count() const { return n_; }

private:
    WCHAR* buf_;
    size_t cap_;
    size_t n_ = 0;
};

struct Spec {
    bool left = false, plus = false, space = false, alt = false, zero = false;
    int width = 0;
    // -1 means that no precision was given, which differs from 0: 0 prints no digits for the value
    // zero and no characters of a string.
    int precision = -1;
};

// Length modifier of a conversion. For integers, LongLong and Ptr fetch 64 bits and the others 32,
// with Short cut to 16 afterwards; Long and Wide only matter for choosing wide text in the
// character and string conversions.
enum class Size {
    Default,
    Short,
    Long,
    LongLong,
    Ptr,
    Wide
};

void PutPadded(Sink& out, const Spec& spec, const WCHAR* text, size_t len)
{
    // For width 6 and "abc" the pad is 3, placed before the text, or after it with the '-' flag.
    // String callers clear the zero flag first, so here only single characters can be padded with
    // zeros.
    int pad = spec.width > int(len) ? spec.width - int(len) : 0;
    if (!spec.left) out.Repeat(spec.zero ? WCHAR('0') : WCHAR(' '), pad);
    for (size_t i = 0; i < len; ++i) out.Put(text[i]);
    if (spec.left) out.Repeat(' ', pad);
}

void PutNarrowPadded(Sink& out, const Spec& spec, const char* text, size_t len)
{
    std::u16string w;
    w.reserve(len);
    for (size_t i = 0; i < len; ++i) {
        // Windows-1252 on the way in, as mbstowcs does.
        unsigned char b = text[i];
        w.push_back(plat::Cp1252ToWide(b));
    }
    PutPadded(out, spec, w.data(), w.size());
}

// value is the magnitude and negative its sign, kept apart so that the lowest 64-bit number fits.
// The parts come out in the order blanks, prefix, zeros, digits, trailing blanks.
void PutInteger(Sink& out, Spec spec, uint64_t value, bool negative, int base, bool upper, bool is_signed)
{
    // Digits are stored last first. The longest case, 64 bits in octal, needs 22 of them.
    WCHAR digits[72];
    int n = 0;
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    // Zero with an explicit precision of 0 yields no digits at all.
    if (!(spec.precision == 0 && value == 0)) {
        do {
            digits[n++] = WCHAR(set[value % base]);
            value /= base;
        } while (value);
    }
    int zeros = spec.precision > n ? spec.precision - n : 0;
    // The '#' flag guarantees a leading 0 in octal: 8 gives "010", while a plain zero stays "0"
    // because its digit already serves.
    if (base == 8 && spec.alt && zeros == 0 && (n == 0 || digits[n - 1] != '0')) zeros = 1;
    WCHAR prefix[3];
    int p = 0;
    if (is_signed) {
        if (negative)
            prefix[p++] = '-';
        else if (spec.plus)
            prefix[p++] = '+';
        else if (spec.space)
            prefix[p++] = ' ';
    }
    if (base == 16 && spec.alt && n > 0) {
        prefix[p++] = '0';
        prefix[p++] = upper ? 'X' : 'x';
    }
    int body = p + zeros + n;
    int pad = spec.width > body ? spec.width - body : 0;
    // An explicit precision or '-' switches zero padding off. Zero padding goes after the sign:
    // "%+05d" with 42 has a body of 3 and a pad of 2, giving "+0042". "%8.3d" with 5 gives five
    // blanks and "005".
    bool zero_pad = spec.zero && !spec.left && spec.precision < 0;
    if (!spec.left && !zero_pad) out.Repeat(' ', pad);
    for (int i = 0; i < p; ++i) out.Put(prefix[i]);
    if (zero_pad) out.Repeat('0', pad);
    out.Repeat('0', zeros);
    while (n) out.Put(digits[--n]);
    if (spec.left) out.Repeat(' ', pad);
}

// Walks the format once and takes arguments in step with it, so each conversion must fetch exactly
// the type that was passed, or all later ones go astray. Returns the full length of the text, even
// where the sink dropped part of it, and writes no terminator.
size_t Format(Sink& out, const WCHAR* fmt, va_list args)
{
    static const WCHAR kNullWide[] = u"(null)";
    for (const WCHAR* f = fmt; *f; ++f) {
        if (*f != '%') {
            out.Put(*f);
            continue;
        }
        // Remembered so that a conversion that turns out unknown or unfinished can be copied from
        // its '%'.
        const WCHAR* start = f;
        ++f;
        if (*f == '%') {
            out.Put('%');
            continue;
        }
        Spec spec;
        for (;; ++f) {
            if (*f == '-')
                spec.left = true;
            else if (*f == '+')
                spec.plus = true;
            else if (*f == ' ')
                spec.space = true;
            else if (*f == '#')
                spec.alt = true;
            else if (*f == '0')
                spec.zero = true;
            else
                break;
        }
        if (*f == '*') {
            spec.width = va_arg(args, int);
            if (spec.width < 0) {
                spec.left = true;
                // A negative '*' width means left-aligned with the positive width. INT32_MIN has
                // no positive counterpart, so the largest int takes its place.
                spec.width = spec.width == INT32_MIN ? INT32_MAX : -spec.width;
            }
            ++f;
        } else {
            // Every digit is passed over; a width beyond 10^8 stops growing.
            for (; iswdigit(*f); ++f)
                if (spec.width <= 100000000) spec.width = spec.width * 10 + (*f - '0');
        }
        if (*f == '.') {
            ++f;
            // A dot without digits after it means precision 0.
            spec.precision = 0;
            if (*f == '*') {
                spec.precision = va_arg(args, int);
                // Any negative '*' precision counts as not given.
                if (spec.precision < 0) spec.precision = -1;
                ++f;
            } else {
                for (; iswdigit(*f); ++f)
                    if (spec.precision <= 100000000) spec.precision = spec.precision * 10 + (*f - '0');
            }
        }
        Size size = Size::Default;
        if (*f == 'h') {
            size = Size::Short;
            ++f;
            if (*f == 'h') ++f;
        } else if (*f == 'l') {
            size = Size::Long;
            ++f;
            if (*f == 'l') {
                size = Size::LongLong;
                ++f;
            }
        } else if (*f == 'w') {
            size = Size::Wide;
            ++f;
        } else if (*f == 'I') {
            // Tested left to right, so the look-ahead stops at the terminator when the format ends
            // after 'I'.
            if (f[1] == '6' && f[2] == '4') {
                size = Size::LongLong;
                f += 3;
            } else if (f[1] == '3' && f[2] == '2') {
                size = Size::Default;
                f += 3;
            } else {
                size = Size::Ptr;
                ++f;
            }
        } else if (*f == 'z' || *f == 't' || *f == 'j') {
            size = Size::Ptr;
            ++f;
        } else if (*f == 'L' || *f == 'q') {
            size = Size::LongLong;
            ++f;
        }
        WCHAR conv = *f;
        switch (conv) {
        case 'd':
        case 'i': {
            int64_t v;
            if (size == Size::LongLong || size == Size::Ptr)
                v = va_arg(args, int64_t);
            else
                v = int32_t(va_arg(args, int));  // long is 32 bits on the device
            // Keeps the low 16 bits with their sign: 65535 with "%hd" prints -1.
            if (size == Size::Short) v = int16_t(v);
            bool neg = v < 0;
            // Negating in unsigned arithmetic also works for the lowest value, whose magnitude
            // 9223372036854775808 does not fit in int64_t.
            uint64_t mag = neg ? uint64_t(0) - uint64_t(v) : uint64_t(v);
            PutInteger(out, spec, mag, neg, 10, false, true);
            break;
        }
        case 'u':
        case 'x':
        case 'X':
        case 'o': {
            uint64_t v;
            if (size == Size::LongLong || size == Size::Ptr)
                v = va_arg(args, uint64_t);
            else
                v = uint32_t(va_arg(args, unsigned));
            if (size == Size::Short) v = uint16_t(v);
            int base = conv == 'u' ? 10 : conv == 'o' ? 8 : 16;
            PutInteger(out, spec, v, false, base, conv == 'X', false);
            break;
        }
        case 'p': {
            auto v = reinterpret_cast<uintptr_t>(va_arg(args, void*));
            Spec p = spec;
            // Pads to the full pointer size in upper case without "0x": 0x1A2B gives
            // 0000000000001A2B with 8-byte pointers. Having a precision also means that a larger
            // width is filled with blanks.
            p.precision = int(sizeof(void*) * 2);
            p.alt = false;
            PutInteger(out, p, v, false, 16, true, false);
            break;
        }
        case 'c':
        case 'C': {
            int v = va_arg(args, int);
            // Lower-case 'c' is wide by default and 'C' narrow; 'h' forces narrow on 'c', while
            // 'l' or 'w' forces wide on 'C'. Strings follow the same rule.
            bool narrow =
                (conv == 'c' && size == Size::Short) || (conv == 'C' && size != Size::Long && size != Size::Wide);
            WCHAR c;
            if (narrow) {
                c = plat::Cp1252ToWide(static_cast<unsigned char>(v));
            } else {
                c = WCHAR(v);
            }
            PutPadded(out, spec, &c, 1);
            break;
        }
        case 's':
        case 'S': {
            bool narrow =
                (conv == 's' && size == Size::Short) || (conv == 'S' && size != Size::Long && size != Size::Wide);
            if (narrow) {
                const char* s = va_arg(args, const char*);
                // The replacement goes through the same precision and padding as real text, so
                // "%.3s" of a null pointer prints "(nu".
                if (!s) s = "(null)";
                size_t len = 0;
                while (s[len] && (spec.precision < 0 || len < size_t(spec.precision))) ++len;
                Spec text = spec;
                text.zero = false;
                PutNarrowPadded(out, text, s, len);
            } else {
                const WCHAR* s = va_arg(args, const WCHAR*);
                if (!s) s = kNullWide;
                size_t len = 0;
                while (s[len] && (spec.precision < 0 || len < size_t(spec.precision))) ++len;
                Spec text = spec;
                text.zero = false;
                PutPadded(out, text, s, len);
            }
            break;
        }
        case 'e':
        case 'E':
        case 'f':
        case 'F':
        case 'g':
        case 'G':
        case 'a':
        case 'A': {
            double v = va_arg(args, double);
            // Rebuilds the conversion as a narrow format for the host's snprintf. Length modifiers
            // are left out because the argument is always fetched as double.
            std::string nf = "%";
            if (spec.left) nf += '-';
            if (spec.plus) nf += '+';
            if (spec.space) nf += ' ';
            if (spec.alt) nf += '#';
            if (spec.zero) nf += '0';
            // Very wide fields are padded here (with blanks) instead of through a huge buffer.
            const bool wide_field = spec.width > 1024;
            if (spec.width && !wide_field) nf += std::to_string(spec.width);
            // The cap at 400 digits bounds the text that has to be held in memory.
            if (spec.precision >= 0) nf += "." + std::to_string(spec.precision > 400 ? 400 : spec.precision);
            nf += char(conv);
            char small[64];
            int len = std::snprintf(small, sizeof small, nf.c_str(), v);
            std::string big;
            const char* text = small;
            // snprintf returns the length it needed, so 64 or more means that small was cut. "%f"
            // of 1e100 needs 108 characters and is formatted again into 109 bytes.
            if (len >= int(sizeof small)) {
                big.resize(size_t(len) + 1);
                std::snprintf(big.data(), big.size(), nf.c_str(), v);
                text = big.c_str();
            }
            // Stays 0 for ordinary widths, which snprintf has already applied; padding again would
            // double it.
            const int pad = wide_field && spec.width > len ? spec.width - len : 0;
            if (!spec.left) out.Repeat(' ', pad);
            for (int i = 0; i < len; ++i) out.Put(WCHAR(static_cast<unsigned char>(text[i])));
            if (spec.left) out.Repeat(' ', pad);
            break;
        }
        case 'n':
            // Writing through an argument is refused; the argument is skipped.
            (void)va_arg(args, void*);
            break;
        case 0:
            // A lone '%' at the end is copied.
            for (const WCHAR* p = start; p < f; ++p) out.Put(*p);
            // Steps back so that the loop's own ++f lands on the terminator and stops there, not
            // beyond it.
            --f;
            break;
        default:
            // Unknown conversions are copied as they stand.
            for (const WCHAR* p = start; p <= f; ++p) out.Put(*p);
            break;
        }
    }
    return out.count();
}

// count includes the terminator. With count 4, "abc" fits and returns 3, while "abcd" leaves "abc"
// terminated in the buffer and returns -1.
int Bounded(WCHAR* buf, size_t count, const WCHAR* fmt, va_list args)
{
    if (!fmt || (!buf && count)) return -1;
    Sink out(buf, count);
    size_t n = Format(out, fmt, args);
    // Has to come before the writes below, since with a count of 0 there is no cell for a
    // terminator.
    if (count == 0) return -1;
    if (n < count) {
        buf[n] = 0;
        return int(n);
    }
    buf[count - 1] = 0;
    return -1;
}

}  // namespace

int _vsnwprintf(WCHAR* buf, size_t count, const WCHAR* fmt, va_list args) { return Bounded(buf, count, fmt, args); }

int _snwprintf(WCHAR* buf, size_t count, const WCHAR* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    int n = Bounded(buf, count, fmt, args);
    va_end(args);
    return n;
}

int vswprintf(WCHAR* buf, size_t count, const WCHAR* fmt, va_list args) { return Bounded(buf, count, fmt, args); }

int swprintf(WCHAR* buf, size_t count, const WCHAR* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    int n = Bounded(buf, count, fmt, args);
    va_end(args);
    return n;
}

// Measures without storing and leaves out the terminator, so a buffer for the text needs one unit
// more. The arguments are used up by this; a caller that formats them afterwards needs a va_copy
// made beforehand.
int _vscwprintf(const WCHAR* fmt, va_list args)
{
    if (!fmt) return -1;
    Sink out(nullptr, 0);
    return int(Format(out, fmt, args));
}

int _scwprintf(const WCHAR* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    int n = _vscwprintf(fmt, args);
    va_end(args);
    return n;
}

// The caller must supply room for the whole text and its terminator, as no size is known here.
int plat_vswprintf_unbounded(WCHAR* buf, const WCHAR* fmt, va_list args)
{
    if (!buf || !fmt) return -1;
    // With this cap the sink's limit is never reached in practice, so every character is stored
    // and n is the place of the terminator.
    Sink out(buf, SIZE_MAX);
    size_t n = Format(out, fmt, args);
    buf[n] = 0;
    return int(n);
}

int plat_swprintf_unbounded(WCHAR* buf, const WCHAR* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    int n = plat_vswprintf_unbounded(buf, fmt, args);
    va_end(args);
    return n;
}
