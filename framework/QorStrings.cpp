/*
 * Wraps the C runtime's string functions for wide and narrow text with null checks, and keeps one
 * shared instance for the process. Most functions write into a buffer of the caller without
 * knowing its size, so the caller must provide room for the result and its terminator. Functions
 * that return new text allocate it with new[], and Free releases it. Mid carries the partial cases
 * of Left and Right, and Delete and Insert are built on those two. Bad arguments are answered with
 * E_INVALIDARG, false, null, 0 or -1, depending on the return type.
 */
#include "QorStrings.h"

#include <mutex>
#include <new>

namespace {

CQorStrings* g_instance = nullptr;
// Guards the pointer only, not the use of the object: ReleaseInstance may be called only when no
// caller still holds the result of Instance.
std::mutex g_instance_lock;

HRESULT FromLastError()
{
    DWORD code = GetLastError();
    // A failure with no recorded cause is still a failure.
    if (code == 0) return E_FAIL;
    // A plain Win32 code is wrapped as an HRESULT, so 5 becomes 0x80070005. A code with the top
    // bit set is negative as a LONG and passes unchanged.
    return (LONG)code > 0 ? HRESULT(0x80070000u | (code & 0xFFFF)) : HRESULT(code);
}

// The trailing parentheses zero the array, so a caller that fills all but the last character has
// its terminator already. Null, not an exception, when memory runs out.
WCHAR* NewWide(size_t chars) { return new (std::nothrow) WCHAR[chars](); }

}  // namespace

CQorStrings* CQorStrings::Instance()
{
    std::lock_guard<std::mutex> lock(g_instance_lock);
    // Made on first use, and made afresh if asked for again after ReleaseInstance. Null when the
    // allocation fails.
    if (!g_instance) g_instance = new (std::nothrow) CQorStrings;
    return g_instance;
}

void CQorStrings::ReleaseInstance()
{
    std::lock_guard<std::mutex> lock(g_instance_lock);
    delete g_instance;
    g_instance = nullptr;
}

size_t CQorStrings::Length(const WCHAR* text) { return text ? wcslen(text) : 0; }

bool CQorStrings::IsEmpty(const WCHAR* text) { return !text || !*text; }

HRESULT CQorStrings::Copy(WCHAR* destination, const WCHAR* source)
{
    if (!destination || !source) return E_INVALIDARG;
    // The one extra character is the terminator. memmove lets source and destination overlap, as
    // when a text is shifted within its own buffer.
    if (destination != source) memmove(destination, source, (wcslen(source) + 1) * sizeof(WCHAR));
    return S_OK;
}

HRESULT CQorStrings::Clear(WCHAR* destination)
{
    if (!destination) return E_INVALIDARG;
    destination[0] = 0;
    return S_OK;
}

bool CQorStrings::Append(WCHAR* destination, const WCHAR* source)
{
    if (!destination || !source) return false;
    wcscat(destination, source);
    return true;
}

int CQorStrings::Compare(const WCHAR* a, const WCHAR* b)
{
    // A null on either side, or on both, gives -1, so two nulls do not compare as equal.
    if (!a || !b) return -1;
    return wcscmp(a, b);
}

int CQorStrings::CompareNoCase(const WCHAR* a, const WCHAR* b)
{
    if (!a || !b) return -1;
    return _wcsicmp(a, b);
}

// -1 stands for a null pointer, but it is also what the text "-1" gives. Text that does not start
// with a number gives 0.
int CQorStrings::ToInt(const WCHAR* text) { return text ? _wtoi(text) : -1; }

// The result counts from the beginning of the text, not from start: "bc" in "abcabc" from 2 is
// found at 4. A start equal to the length is allowed, and an empty pattern is found at start
// itself.
int CQorStrings::FindFrom(const WCHAR* text, const WCHAR* pattern, int start)
{
    if (!text || !pattern || start < 0 || size_t(start) > Length(text)) return -1;
    const WCHAR* found = wcsstr(text + start, pattern);
    return found ? int(found - text) : -1;
}

int CQorStrings::Find(const WCHAR* text, const WCHAR* pattern) { return FindFrom(text, pattern, 0); }

int CQorStrings::IndexOf(const WCHAR* text, const WCHAR* pattern)
{
    if (!text || !pattern) return -1;
    // One byte per character in the ANSI code page, so byte offsets are character indexes.
    char* narrow_text = new (std::nothrow) char[wcslen(text) + 1]();
    // WideToNarrow writes at most one byte per source character plus the terminator, so these
    // sizes suffice.
    char* narrow_pattern = new (std::nothrow) char[wcslen(pattern) + 1]();
    int result = -1;
    if (narrow_text && narrow_pattern && WideToNarrow(narrow_text, text) == S_OK &&
        WideToNarrow(narrow_pattern, pattern) == S_OK)
        result = IndexOfNarrow(narrow_text, narrow_pattern);
    // Reached on every path after the allocations; delete[] accepts the null of a failed one.
    delete[] narrow_text;
    delete[] narrow_pattern;
    return result;
}

WCHAR* CQorStrings::Tokenize(WCHAR* text, const WCHAR* delimiters)
{
    if (!delimiters) return nullptr;
    // wcstok writes terminators into the text and remembers its place between calls. A null text
    // is let through on purpose of that protocol: it asks for the next token of the text given
    // before.
    return wcstok(text, delimiters);
}

HRESULT CQorStrings::TrimLeft(WCHAR* text)
{
    if (IsEmpty(text)) return E_INVALIDARG;
    WCHAR* p = text;
    while (*p && iswspace(*p)) ++p;
    // Moves the rest with its terminator to the front: for two blanks and "ab", three characters
    // move.
    if (p != text) memmove(text, p, (wcslen(p) + 1) * sizeof(WCHAR));
    return S_OK;
}

HRESULT CQorStrings::TrimRight(WCHAR* text)
{
    if (IsEmpty(text)) return E_INVALIDARG;
    // i is unsigned and tested against 0 before text[i - 1] is read, so a text of blanks only ends
    // as an empty string.
    for (size_t i = Length(text); i > 0 && iswspace(text[i - 1]); --i) text[i - 1] = 0;
    return S_OK;
}

HRESULT CQorStrings::Trim(WCHAR* text)
{
    HRESULT hr = TrimRight(text);
    if (hr == S_OK) hr = TrimLeft(text);
    return hr;
}

HRESULT CQorStrings::Mid(WCHAR* destination, const WCHAR* source, int start, int count)
{
    if (!destination || !source || start < 0 || count < 0) return E_INVALIDARG;
    // Works on a copy, so that destination and source may be one buffer.
    WCHAR* copy = Duplicate(source);
    if (!copy) return E_OUTOFMEMORY;
    HRESULT hr = E_INVALIDARG;
    // Both values are known to be non-negative here, so the size_t sum cannot wrap as an int sum
    // could. From "abcdef", start 2 and count 3 give "cde"; a range reaching past the end is
    // refused and leaves the destination untouched.
    if (size_t(start) + size_t(count) <= Length(copy)) {
        destination[0] = 0;
        memcpy(destination, copy + start, size_t(count) * sizeof(WCHAR));
        destination[count] = 0;
        hr = S_OK;
    }
    delete[] copy;
    return hr;
}

bool CQorStrings::Left(WCHAR* destination, const WCHAR* source, int count)
{
    if (!destination || !source) return false;
    if (count < 0) count = 0;
    // Mid refuses ranges past the end, so a count that covers the whole text goes to Copy instead.
    if (size_t(count) < Length(source)) return Mid(destination, source, 0, count) == S_OK;
    return Copy(destination, source) == S_OK;
}

bool CQorStrings::Right(WCHAR* destination, const WCHAR* source, int count)
{
    if (!destination || !source) return false;
    if (count < 0) count = 0;
    const size_t length = Length(source);
    // The last two characters of "abcdef" are Mid from 4, which is "ef".
    if (size_t(count) < length) return Mid(destination, source, int(length) - count, count) == S_OK;
    return Copy(destination, source) == S_OK;
}

void CQorStrings::Delete(int start, int count, WCHAR* text)
{
    if (!text || count <= 0) return;
    if (start < 0) start = 0;
    const int length = int(Length(text));
    if (start >= length) return;
    // Compared by subtraction, because start + count could overflow for a very large count.
    if (count > length - start) count = length - start;
    WCHAR* head = NewWide(size_t(length) + 1);
    WCHAR* tail = NewWide(size_t(length) + 1);
    // Both parts are copied out before the text is overwritten. Deleting 3 characters at 2 from
    // "abcdef" joins "ab" and "f". If an allocation or copy fails, the text stays as it was.
    if (head && tail && Left(head, text, start) && Right(tail, text, length - start - count)) {
        wcscpy(text, head);
        wcscat(text, tail);
    }
    delete[] head;
    delete[] tail;
}

HRESULT CQorStrings::Insert(WCHAR* text, const WCHAR* insertion, int position)
{
    if (!text || !insertion || position < 0) return E_INVALIDARG;
    const int length = int(Length(text));
    // A position past the end means append, which needs no working buffer.
    if (position > length) position = length;
    size_t combined = size_t(length) + Length(insertion) + 1;
    if (position == length) {
        wcscat(text, insertion);
        return S_OK;
    }
    WCHAR* buffer = NewWide(combined);
    if (!buffer) return E_OUTOFMEMORY;
    HRESULT hr;
    if (position == 0) {
        wcscpy(buffer, insertion);
        wcscat(buffer, text);
        hr = Copy(text, buffer);
    } else {
        // The tail is saved separately and joined after the insertion: "XY" at 1 in "abcd" is
        // built as "a", "XY", "bcd". The caller's buffer must hold the combined length and
        // terminator, here 7 characters.
        WCHAR* tail = NewWide(size_t(length) + 1);
        if (!tail) {
            hr = E_OUTOFMEMORY;
        } else if (!Left(buffer, text, position) || !Right(tail, text, length - position)) {
            hr = FromLastError();
        } else {
            wcscat(buffer, insertion);
            wcscat(buffer, tail);
            hr = Copy(text, buffer);
        }
        delete[] tail;
    }
    delete[] buffer;
    return hr;
}

HRESULT CQorStrings::FormatV(WCHAR* destination, size_t capacity, const WCHAR* format, va_list args)
{
    if (!destination || !format || capacity == 0) return E_INVALIDARG;
    // Emptied before formatting, so an argument that points into the destination would be read as
    // an empty string.
    destination[0] = 0;
    // A result longer than the capacity comes back as a negative count and is reported like a bad
    // format. The arguments are used up by this call; va_end stays with the caller.
    return _vsnwprintf(destination, capacity, format, args) < 0 ? E_INVALIDARG : S_OK;
}

HRESULT CQorStrings::FormatBounded(WCHAR* destination, size_t capacity, const WCHAR* format, ...)
{
    va_list args;
    va_start(args, format);
    HRESULT hr = FormatV(destination, capacity, format, args);
    va_end(args);
    return hr;
}

// No capacity is passed, so the destination must be large enough for the longest result the format
// can produce.
HRESULT CQorStrings::FormatUnbounded(WCHAR* destination, const WCHAR* format, ...)
{
    if (!destination || !format) return E_INVALIDARG;
    destination[0] = 0;
    va_list args;
    va_start(args, format);
    int n = vswprintf(static_cast<WCHAR*>(destination), format, args);
    va_end(args);
    return n < 0 ? E_INVALIDARG : S_OK;
}

WCHAR* CQorStrings::Duplicate(const WCHAR* text)
{
    if (!text) return nullptr;
    size_t length = wcslen(text);
    WCHAR* copy = NewWide(length + 1);
    // The terminator is not copied; NewWide has already zeroed the last character.
    if (copy) memcpy(copy, text, length * sizeof(WCHAR));
    return copy;
}

// For text allocated with new[] only. The caller's pointer is set to null, so a second call
// returns false instead of deleting twice.
bool CQorStrings::Free(WCHAR** text)
{
    if (!text || !*text) return false;
    delete[] * text;
    *text = nullptr;
    return true;
}

bool CQorStrings::Free(char** text)
{
    if (!text || !*text) return false;
    delete[] * text;
    *text = nullptr;
    return true;
}

size_t CQorStrings::LengthNarrow(const char* text) { return text ? strlen(text) : 0; }

HRESULT CQorStrings::CopyNarrow(char* destination, const char* source)
{
    if (!destination || !source) return E_INVALIDARG;
    if (destination != source) memmove(destination, source, strlen(source) + 1);
    return S_OK;
}

HRESULT CQorStrings::ClearNarrow(char* destination)
{
    if (!destination) return E_INVALIDARG;
    destination[0] = 0;
    return S_OK;
}

char* CQorStrings::DuplicateNarrow(const char* text)
{
    if (!text) return nullptr;
    size_t length = strlen(text);
    char* copy = new (std::nothrow) char[length + 1]();
    // The array was zeroed when allocated, so the last byte already ends the text.
    if (copy) memcpy(copy, text, length);
    return copy;
}

int CQorStrings::FindNarrow(const char* text, const char* pattern, int start)
{
    if (!text || !pattern || start < 0 || size_t(start) > LengthNarrow(text)) return -1;
    const char* found = strstr(text + start, pattern);
    return found ? int(found - text) : -1;
}

int CQorStrings::IndexOfNarrow(const char* text, const char* pattern)
{
    if (!text || !pattern) return -1;
    const char* last = strrchr(text, pattern[0]);
    if (!last) return -1;
    int offset = int(last - text);
    return FindNarrow(text, pattern, offset) >= 0 ? offset : -1;
}

char* CQorStrings::TokenizeNarrow(char* text, const char* delimiters)
{
    if (!delimiters) return nullptr;
    return strtok(text, delimiters);
}

HRESULT CQorStrings::NarrowToWide(WCHAR* destination, const char* source)
{
    if (!destination || !source) return E_INVALIDARG;
    destination[0] = 0;
    // There are never more wide characters than source bytes, so the destination needs
    // strlen(source) + 1 characters. With this limit mbstowcs may stop before writing a
    // terminator, which is why one is set below.
    size_t count = mbstowcs(destination, source, strlen(source));
    if (count == size_t(-1)) count = 0;  // never written at an error count
    destination[count] = 0;
    return S_OK;
}

HRESULT CQorStrings::WideToNarrow(char* destination, const WCHAR* source)
{
    if (!destination || !source) return E_INVALIDARG;
    destination[0] = 0;
    size_t count = wcstombs(destination, source, wcslen(source));
    // A character that cannot be converted leaves an empty string and still returns S_OK. Used as
    // an index, the error count would write far outside the buffer.
    if (count == size_t(-1)) count = 0;
    destination[count] = 0;
    return S_OK;
}

int CQorStrings::LoadString(WCHAR* buffer, UINT id, int size, HINSTANCE module)
{
    // A size of 0 must not reach LoadStringW, which would then store a pointer to the resource in
    // the buffer instead of copying text.
    if (!buffer || !module || size <= 0) return 0;
    return ::LoadStringW(module, id, buffer, size);
}

WCHAR CQorStrings::FirstChar(const WCHAR* text) { return text ? text[0] : 0; }

void CQorStrings::FormatInt(WCHAR* buffer, int value)
{
    if (!buffer) return;
    // The longest result is "-2147483648", so the buffer needs 12 characters with the terminator.
    FormatUnbounded(buffer, u"%i", value);
}

HRESULT CQorStrings::MakeUpper(WCHAR* text)
{
    if (!text || !text[0]) return E_INVALIDARG;
    // Changes only a to z, whatever the locale; accented and other letters stay as they are.
    for (WCHAR* p = text; *p; ++p)
        if (*p >= u'a' && *p <= u'z') *p = WCHAR(*p - u'a' + u'A');
    return S_OK;
}

HRESULT CQorStrings::SetModule(HMODULE module)
{
    if (!module) return E_INVALIDARG;
    m_module = module;
    return S_OK;
}

bool CQorStrings::AppendChar(WCHAR* text, WCHAR character)
{
    if (!text) return false;
    const size_t length = wcslen(text);
    // Overwrites the old terminator and sets a new one behind it, so the buffer must hold two
    // characters more than the present length.
    text[length] = character;
    text[length + 1] = 0;
    return true;
}

int CQorStrings::FindNoCase(const WCHAR* text, const WCHAR* pattern, int start)
{
    if (!text || !text[0] || !pattern || !pattern[0] || start < 0) return -1;
    // On the wide texts themselves: an offset is a character index in every script.
    const size_t length = wcslen(text), n = wcslen(pattern);
    // A start too close to the end, or past it, never enters the loop and gives -1. "WORLD" in
    // "Hello World" from 0 is found at 6.
    for (size_t i = size_t(start); i + n <= length; ++i)
        if (!_wcsnicmp(text + i, pattern, n)) return int(i);
    return -1;
}

WCHAR* CQorStrings::SubString(const WCHAR* text, int start, int count)
{
    if (!text || start < 0 || count < 0) return nullptr;
    const size_t length = wcslen(text);
    // A range that is only partly inside the text is refused, not shortened. A count of 0 within
    // range still returns an allocated empty string, which the caller must free.
    if (size_t(start) + size_t(count) > length) return nullptr;
    WCHAR* copy = NewWide(size_t(count) + 1);
    if (!copy) return nullptr;
    memcpy(copy, text + start, size_t(count) * sizeof(WCHAR));
    copy[count] = 0;
    return copy;
}
