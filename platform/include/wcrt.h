// The wide C run-time of the platform, on 16-bit WCHAR text.
//
// These are overloads on WCHAR (char16_t), never the host C library's wchar_t functions.
// swprintf and vswprintf follow the platform: %s is wide text, %S narrow text, %c a wide
// character, %C a narrow one. The ANSI code page is Windows-1252; conversions never fail,
// a character the code page cannot hold becomes '?'.
#pragma once

// The host's headers come first, so that their own wide names see only the host's functions.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <string>
#include <type_traits>

#include "windef.h"
#include "winerror.h"

// Lengths, copies, joins.
size_t wcslen(const WCHAR* s);
size_t wcsnlen(const WCHAR* s, size_t max);
WCHAR* wcscpy(WCHAR* dst, const WCHAR* src);
WCHAR* wcsncpy(WCHAR* dst, const WCHAR* src, size_t n);
WCHAR* wcscat(WCHAR* dst, const WCHAR* src);
WCHAR* wcsncat(WCHAR* dst, const WCHAR* src, size_t n);
WCHAR* _wcsdup(const WCHAR* s);  // free() the result

// Comparisons. The case-insensitive ones compare each character upper-cased and then lower-cased
// (towupper, towlower), so that letters of every script that differ only in case are equal and
// the order is that of lower case.
int wcscmp(const WCHAR* a, const WCHAR* b);
int wcsncmp(const WCHAR* a, const WCHAR* b, size_t n);
int _wcsicmp(const WCHAR* a, const WCHAR* b);
int _wcsnicmp(const WCHAR* a, const WCHAR* b, size_t n);
#define wcsicmp _wcsicmp
#define wcsnicmp _wcsnicmp

// Searches.
const WCHAR* wcsstr(const WCHAR* s, const WCHAR* pattern);
WCHAR* wcsstr(WCHAR* s, const WCHAR* pattern);
const WCHAR* wcschr(const WCHAR* s, WCHAR c);
WCHAR* wcschr(WCHAR* s, WCHAR c);
const WCHAR* wcsrchr(const WCHAR* s, WCHAR c);
WCHAR* wcsrchr(WCHAR* s, WCHAR c);
size_t wcsspn(const WCHAR* s, const WCHAR* accept);
size_t wcscspn(const WCHAR* s, const WCHAR* reject);
const WCHAR* wcspbrk(const WCHAR* s, const WCHAR* accept);
WCHAR* wcspbrk(WCHAR* s, const WCHAR* accept);
// Two-argument tokenizer; its position is kept per thread.
WCHAR* wcstok(WCHAR* s, const WCHAR* delimiters);

// Numbers.
int _wtoi(const WCHAR* s);
long _wtol(const WCHAR* s);
INT64 _wtoi64(const WCHAR* s);
long wcstol(const WCHAR* s, WCHAR** end, int base);
unsigned long wcstoul(const WCHAR* s, WCHAR** end, int base);
WCHAR* _itow(int value, WCHAR* buf, int radix);
WCHAR* _ltow(long value, WCHAR* buf, int radix);
WCHAR* _ultow(unsigned long value, WCHAR* buf, int radix);

// Character classes and case. Space is blank, tab, CR, LF, VT, FF (and the no-break space);
// digits are '0' to '9'. Over the basic plane (surrogates are no letters and map to themselves)
// the letters are the linguistic characters of every script (Unicode's alphabetic characters
// and its combining marks), upper and lower case are Unicode's properties, and the case
// mappings its simple ones.
WCHAR towupper(WCHAR c);
WCHAR towlower(WCHAR c);
int iswspace(WCHAR c);
int iswdigit(WCHAR c);
int iswxdigit(WCHAR c);
int iswalpha(WCHAR c);
int iswalnum(WCHAR c);
int iswupper(WCHAR c);
int iswlower(WCHAR c);
int iswpunct(WCHAR c);
int iswprint(WCHAR c);
int iswcntrl(WCHAR c);
// iswctype masks as on the platform.
typedef unsigned short wctype16_t;
#define _UPPER 0x1
#define _LOWER 0x2
#define _DIGIT 0x4
#define _SPACE 0x8
#define _PUNCT 0x10
#define _CONTROL 0x20
#define _BLANK 0x40
#define _HEX 0x80
#define _ALPHA (0x0100 | _UPPER | _LOWER)
int iswctype(WCHAR c, wctype16_t mask);
WCHAR* _wcsupr(WCHAR* s);
WCHAR* _wcslwr(WCHAR* s);
#define wcsupr _wcsupr
#define wcslwr _wcslwr

// Formatting. Conversions: %s %S %c %C %d %i %u %o %x %X %p %e %f %g %%, flags "-+ #0", width
// and precision (also '*'), sizes h l ll I64 I32 (w for wide). Results are counted in
// characters without the terminator.
//
// The bounded forms write at most `count` characters, terminator included, and always
// terminate (count > 0). _snwprintf answers -1 when the text was cut; vswprintf/swprintf with
// a count answer -1 as well.
int _vsnwprintf(WCHAR* buf, size_t count, const WCHAR* fmt, va_list args);
int _snwprintf(WCHAR* buf, size_t count, const WCHAR* fmt, ...);
int vswprintf(WCHAR* buf, size_t count, const WCHAR* fmt, va_list args);
int swprintf(WCHAR* buf, size_t count, const WCHAR* fmt, ...);
// The number of characters the formatting gives, without writing.
int _vscwprintf(const WCHAR* fmt, va_list args);
int _scwprintf(const WCHAR* fmt, ...);
// The platform's two-argument forms swprintf(buf, fmt, ...) and vswprintf(buf, fmt, args): on a
// WCHAR array they are bounded by the array's size (the text is cut and terminated, answering
// -1); through a pointer they write the whole result, which the caller's buffer must hold.
int plat_vswprintf_unbounded(WCHAR* buf, const WCHAR* fmt, va_list args);
int plat_swprintf_unbounded(WCHAR* buf, const WCHAR* fmt, ...);

template <size_t N, typename... Args>
inline int swprintf(WCHAR (&buf)[N], const WCHAR* fmt, Args... args)
{
    return _snwprintf(buf, N, fmt, args...);
}
template <typename P, typename... Args>
requires std::is_same_v<P, WCHAR*>
inline int swprintf(P buf, const WCHAR* fmt, Args... args) { return plat_swprintf_unbounded(buf, fmt, args...); }
template <size_t N>
inline int vswprintf(WCHAR (&buf)[N], const WCHAR* fmt, va_list args)
{
    return vswprintf(static_cast<WCHAR*>(buf), N, fmt, args);
}
template <typename P>
requires std::is_same_v<P, WCHAR*>
inline int vswprintf(P buf, const WCHAR* fmt, va_list args) { return plat_vswprintf_unbounded(buf, fmt, args); }

// Narrow helpers. strtok keeps its position per thread; sprintf and the other narrow
// functions are the host's.
char* plat_strtok(char* s, const char* delimiters);
#define strtok plat_strtok
int _stricmp(const char* a, const char* b);
int _strnicmp(const char* a, const char* b, size_t n);
#define stricmp _stricmp
#define strnicmp _strnicmp
char* _strupr(char* s);
char* _strlwr(char* s);

// Windows-1252 conversions. At most `count` characters (bytes) are written; the result is the
// number written, never an error count; a null destination asks for the length needed. No
// terminator is written when the count is reached first.
size_t mbstowcs(WCHAR* dst, const char* src, size_t count);
size_t wcstombs(char* dst, const WCHAR* src, size_t count);
int mbtowc(WCHAR* dst, const char* src, size_t n);
int wctomb(char* dst, WCHAR c);

// Files over the device's file system: device paths ("\windows\x.dat"), matched
// case-insensitively, never leaving it. fread, fwrite, fseek, ftell and fclose are the host's.
// fgetws and fputws read and write UTF-16LE units in binary mode, Windows-1252 bytes in
// text mode (opened without 'b').
FILE* _wfopen(const WCHAR* path, const WCHAR* mode);
WCHAR* fgetws(WCHAR* buf, int count, FILE* f);
int fputws(const WCHAR* s, FILE* f);
int _wremove(const WCHAR* path);
int _wrename(const WCHAR* from, const WCHAR* to);
