// The framework's text helper: copies, comparisons, searches, cuts, joins, conversions and
// formatting of wide (UTF-16) and narrow (Windows-1252) zero-terminated texts in caller buffers.
//
// Null arguments never fault. Results: 0 (S_OK) success, E_INVALIDARG for unusable arguments,
// E_OUTOFMEMORY when a working copy cannot be made; yes/no operations answer true or false;
// searches and comparisons answer -1 for null arguments or when nothing is found. Destinations must be
// large enough for their results; Format on a WCHAR array is bounded by the array.
#pragma once

#include <windows.h>

#include <type_traits>

class CQorStrings {
public:
    CQorStrings() = default;
    virtual ~CQorStrings() = default;

    // The process-wide instance, made on first use (null when it cannot be allocated; a later
    // call tries again). ReleaseInstance destroys it; each program calls it once at exit.
    static CQorStrings* Instance();
    static void ReleaseInstance();

    // Wide texts; lengths and indexes in characters.
    size_t Length(const WCHAR* text);
    bool IsEmpty(const WCHAR* text);
    HRESULT Copy(WCHAR* destination, const WCHAR* source);
    HRESULT Clear(WCHAR* destination);
    // False (nothing appended) when either text is null.
    bool Append(WCHAR* destination, const WCHAR* source);
    int Compare(const WCHAR* a, const WCHAR* b);
    // Ordinal comparison of both texts with the letters of every script folded to one case.
    int CompareNoCase(const WCHAR* a, const WCHAR* b);
    int ToInt(const WCHAR* text);
    int FindFrom(const WCHAR* text, const WCHAR* pattern, int start);
    int Find(const WCHAR* text, const WCHAR* pattern);
    int IndexOf(const WCHAR* text, const WCHAR* pattern);
    // The next token, as wcstok does (a null text continues the previous one on this thread).
    WCHAR* Tokenize(WCHAR* text, const WCHAR* delimiters);
    HRESULT TrimLeft(WCHAR* text);
    HRESULT TrimRight(WCHAR* text);
    HRESULT Trim(WCHAR* text);
    HRESULT Mid(WCHAR* destination, const WCHAR* source, int start, int count);
    // False when either text is null or the copy failed.
    bool Left(WCHAR* destination, const WCHAR* source, int count);
    bool Right(WCHAR* destination, const WCHAR* source, int count);
    void Delete(int start, int count, WCHAR* text);
    HRESULT Insert(WCHAR* text, const WCHAR* insertion, int position);

    // Clears the destination and formats into it (swprintf conversions). On a WCHAR array the
    // result is cut to the array and E_INVALIDARG answered when it did not fit; through a
    // pointer the caller's buffer must hold the whole result.
    template <size_t N, typename... Args>
    HRESULT Format(WCHAR (&destination)[N], const WCHAR* format, Args... args)
    {
        return FormatBounded(destination, N, format, args...);
    }
    template <typename P, typename... Args>
    requires std::is_same_v<P, WCHAR*> HRESULT Format(P destination, const WCHAR* format, Args... args)
    {
        return FormatUnbounded(destination, format, args...);
    }
    HRESULT FormatV(WCHAR* destination, size_t capacity, const WCHAR* format, va_list args);

    // Heap copies, released with Free (which also clears the caller's pointer and answers
    // whether there was a copy to release).
    WCHAR* Duplicate(const WCHAR* text);
    bool Free(WCHAR** text);
    bool Free(char** text);

    // Narrow texts; lengths and offsets in bytes.
    size_t LengthNarrow(const char* text);
    HRESULT CopyNarrow(char* destination, const char* source);
    HRESULT ClearNarrow(char* destination);
    char* DuplicateNarrow(const char* text);
    int FindNarrow(const char* text, const char* pattern, int start);
    int IndexOfNarrow(const char* text, const char* pattern);
    char* TokenizeNarrow(char* text, const char* delimiters);

    // LoadStringW's result; 0 without buffer or module, or for a size below 1.
    int LoadString(WCHAR* buffer, UINT id, int size, HINSTANCE module);
    // The first UTF-16 unit, 0 for a null text.
    WCHAR FirstChar(const WCHAR* text);
    // The value in decimal ("%i"); nothing for a null buffer, which must hold 12 characters.
    void FormatInt(WCHAR* buffer, int value);
    // "a" to "z" become upper case in place; E_INVALIDARG for a null or empty text.
    HRESULT MakeUpper(WCHAR* text);

    // Conversions through the ANSI code page (Windows-1252; unmappable characters become '?').
    HRESULT NarrowToWide(WCHAR* destination, const char* source);
    HRESULT WideToNarrow(char* destination, const WCHAR* source);

    // Keeps the module the program's string resources come from; E_INVALIDARG for null.
    HRESULT SetModule(HMODULE module);
    // Appends one character (the destination must have room); false for a null text.
    bool AppendChar(WCHAR* text, WCHAR character);
    // Case-insensitive Find from `start`: the index of the first place at or after it where the
    // pattern stands, the letters of every script folded to one case as CompareNoCase folds
    // them; -1 for a null or empty text or pattern, a start outside the text, or none.
    int FindNoCase(const WCHAR* text, const WCHAR* pattern, int start);
    // A heap copy (Free) of `count` characters from `start`; null for a null text, a negative
    // start or count, a range beyond the text, or out of memory.
    WCHAR* SubString(const WCHAR* text, int start, int count);

private:
    HRESULT FormatBounded(WCHAR* destination, size_t capacity, const WCHAR* format, ...);
    HRESULT FormatUnbounded(WCHAR* destination, const WCHAR* format, ...);

    HMODULE m_module = nullptr;
};
