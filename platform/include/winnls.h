// Code pages and locale formatting.
#pragma once

#include "windef.h"
#include "winerror.h"

// CP_ACP (and CP_OEMACP, 1252) is Windows-1252: every byte maps; a character it cannot hold
// becomes the default character '?'.
#define CP_ACP 0
#define CP_OEMACP 1
#define CP_MACCP 2
#define CP_THREAD_ACP 3
#define CP_SYMBOL 42
#define CP_UTF7 65000
#define CP_UTF8 65001
#define MB_PRECOMPOSED 0x00000001
#define MB_ERR_INVALID_CHARS 0x00000008
#define WC_NO_BEST_FIT_CHARS 0x00000400
#define WC_COMPOSITECHECK 0x00000200
#define WC_DEFAULTCHAR 0x00000040
#ifndef ERROR_NO_UNICODE_TRANSLATION
#define ERROR_NO_UNICODE_TRANSLATION 1113L
#endif

// Answers the characters (bytes) written, or the size needed when the output size is 0; a
// length of -1 includes the terminator. 0 with ERROR_INSUFFICIENT_BUFFER when the output is
// too small, ERROR_INVALID_PARAMETER for an unknown code page or bad arguments.
int MultiByteToWideChar(UINT code_page, DWORD flags, LPCSTR src, int src_len, LPWSTR dst, int dst_len);
int WideCharToMultiByte(UINT code_page, DWORD flags, LPCWSTR src, int src_len, LPSTR dst, int dst_len,
                        LPCSTR default_char, LPBOOL used_default);
UINT GetACP();

#define MAKELANGID(p, s) ((((WORD)(s)) << 10) | (WORD)(p))
#define MAKELCID(lgid, srtid) ((DWORD)((((DWORD)((WORD)(srtid))) << 16) | ((DWORD)((WORD)(lgid)))))
#define LANG_NEUTRAL 0x00
#define LANG_ENGLISH 0x09
#define SUBLANG_DEFAULT 0x01
#define SUBLANG_ENGLISH_US 0x01
#define SORT_DEFAULT 0x0
#define LOCALE_SYSTEM_DEFAULT 0x0800
#define LOCALE_USER_DEFAULT 0x0400
#define LOCALE_NEUTRAL 0x0000
LCID GetUserDefaultLCID();
LCID GetSystemDefaultLCID();
LANGID GetUserDefaultLangID();

#define DATE_SHORTDATE 0x00000001
#define DATE_LONGDATE 0x00000002
#define DATE_USE_ALT_CALENDAR 0x00000004
#define TIME_NOMINUTESORSECONDS 0x00000001
#define TIME_NOSECONDS 0x00000002
#define TIME_NOTIMEMARKER 0x00000004
#define TIME_FORCE24HOURFORMAT 0x00000008
#define LOCALE_NOUSEROVERRIDE 0x80000000

// The device locale is English (United States): short date "M/d/yyyy", long date
// "dddd, MMMM d, yyyy", time "h:mm:ss tt". A format picture may be given instead
// (d dd ddd dddd M MM MMM MMMM y yy yyyy; h hh H HH m mm s ss t tt; 'quoted text').
// A null time asks for the current local time. Answers the characters written with the
// terminator, or the size needed when the output size is 0; 0 with ERROR_INVALID_PARAMETER
// for an invalid date or time.
int GetDateFormatW(LCID locale, DWORD flags, const SYSTEMTIME* date, LPCWSTR format, LPWSTR out, int out_len);
int GetTimeFormatW(LCID locale, DWORD flags, const SYSTEMTIME* time, LPCWSTR format, LPWSTR out, int out_len);
#define GetDateFormat GetDateFormatW
#define GetTimeFormat GetTimeFormatW
