/*
 * Turns command arguments into registry paths, types and numbers, and turns stored values and
 * error codes back into terminal text. Stored text and error messages go through Printable, which
 * escapes in UTF-16 and converts to UTF-8 at the end. RequireDevice comes first, as it finds the
 * device and opens its registry quietly; RequireRegistry then asks for the status and reports it.
 * Fail and UsageError print the error and give the exit code, 1 or 2. RegistryReader lets a
 * listing make several reads and report the first real failure once, through Done.
 */
#include "tool_text.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "plat/registry.h"
#include "plat/text.h"
#include "regext.h"

namespace devicetool {
namespace {

// Changes ASCII letters only, so the bytes of a UTF-8 sequence, all 0x80 or above, pass through
// unchanged and the locale plays no part.
std::string Upper(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 32);
    return s;
}

}  // namespace

// Splits at the first slash of either kind: "hkcu/Software/App" becomes HKEY_CURRENT_USER and
// "Software\App". Text without a slash is a hive alone, with an empty path. On an unknown hive
// neither output is written.
bool ParseRegistryPath(const std::string& text, HKEY* root, std::u16string* path)
{
    std::string hive = text, rest;
    size_t slash = text.find_first_of("\\/");
    if (slash != std::string::npos) {
        hive = text.substr(0, slash);
        rest = text.substr(slash + 1);
    }
    // Registry paths separate keys with a backslash, so a forward slash in the argument is read as
    // a separator and never as part of a key name.
    for (char& c : rest)
        if (c == '/') c = '\\';
    hive = Upper(hive);
    if (hive == "HKLM" || hive == "HKEY_LOCAL_MACHINE")
        *root = HKEY_LOCAL_MACHINE;
    else if (hive == "HKCU" || hive == "HKEY_CURRENT_USER")
        *root = HKEY_CURRENT_USER;
    else
        return false;
    *path = plat::Utf8ToWide(rest);
    return true;
}

// Every root but HKEY_LOCAL_MACHINE comes out as "HKCU", so this fits only the two roots that
// ParseRegistryPath gives.
const char* HiveName(HKEY root) { return root == HKEY_LOCAL_MACHINE ? "HKLM" : "HKCU"; }

bool ParseValueType(const std::string& text, DWORD* type)
{
    std::string t = Upper(text);
    // Searching backwards from position 0 tests the start of the text only. "reg_dword" becomes
    // "REG_DWORD" and then "DWORD", so both spellings meet in the same comparisons.
    if (t.rfind("REG_", 0) == 0) t = t.substr(4);
    if (t == "SZ")
        *type = REG_SZ;
    else if (t == "EXPAND_SZ")
        *type = REG_EXPAND_SZ;
    else if (t == "DWORD")
        *type = REG_DWORD;
    else if (t == "BINARY")
        *type = REG_BINARY;
    else if (t == "MULTI_SZ")
        *type = REG_MULTI_SZ;
    else
        return false;
    return true;
}

// Knows REG_NONE, which ParseValueType does not accept, and shows a type without a name here by
// its number, as in "type 11".
std::string TypeName(DWORD type)
{
    switch (type) {
    case REG_NONE: return "REG_NONE";
    case REG_SZ: return "REG_SZ";
    case REG_EXPAND_SZ: return "REG_EXPAND_SZ";
    case REG_BINARY: return "REG_BINARY";
    case REG_DWORD: return "REG_DWORD";
    case REG_MULTI_SZ: return "REG_MULTI_SZ";
    default: return "type " + std::to_string(type);
    }
}

bool ParseDword(const std::string& text, DWORD* value)
{
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    // Base 0 lets the prefix choose the base: "0x10" is 16 and "010" is 8.
    long long v = std::strtoll(text.c_str(), &end, 0);
    // errno catches numbers too big for a long long, and *end catches trailing or wholly
    // unreadable text. The range joins the signed and unsigned 32-bit ones, so "-1" and
    // "4294967295" both store 0xFFFFFFFF.
    if (errno || *end || v < -2147483648LL || v > 0xFFFFFFFFLL) return false;
    *value = DWORD(uint32_t(v));
    return true;
}

std::string FormatValue(DWORD type, const std::vector<BYTE>& data, bool for_list)
{
    // Reads little-endian UTF-16 from *i up to a NUL and leaves *i just past it, so the next call
    // starts at the next string. With the bytes 41 00 00 00 42 00 the first call gives "A" and
    // leaves *i at 4.
    auto text_at = [&](size_t* i) {
        std::u16string s;
        // Adding to the index instead of subtracting from size() keeps empty data from wrapping
        // around to a huge limit. An odd last byte is ignored.
        for (; *i + 1 < data.size(); *i += 2) {
            char16_t c = char16_t(data[*i] | (data[*i + 1] << 8));
            if (!c) {
                *i += 2;
                break;
            }
            s += c;
        }
        return Printable(s);
    };
    char buf[64];
    // A REG_DWORD of any other length falls through to the hex dump, so damaged data is still
    // shown. The value 42 prints as "42", or as "42 (0x0000002a)" in a list.
    if (type == REG_DWORD && data.size() == 4) {
        DWORD v;
        std::memcpy(&v, data.data(), 4);
        if (!for_list) return std::to_string(v);
        std::snprintf(buf, sizeof(buf), "%u (0x%08x)", v, v);
        return buf;
    }
    if (type == REG_SZ || type == REG_EXPAND_SZ) {
        size_t i = 0;
        std::string s = text_at(&i);
        return for_list ? "\"" + s + "\"" : s;
    }
    if (type == REG_MULTI_SZ) {
        std::string out;
        size_t i = 0;
        bool first = true;
        while (i + 1 < data.size()) {
            // Without this stop the closing NUL would be read as one more, empty string. For "A",
            // NUL, "B", NUL, NUL the reads start at bytes 0 and 4, and byte 8 ends the loop. Data
            // lacking the closing NUL ends by the loop condition.
            if (data[i] == 0 && data[i + 1] == 0) break;  // the list's final terminator
            std::string s = text_at(&i);
            if (for_list)
                out += (first ? "\"" : " \"") + s + "\"";
            else
                out += (first ? "" : "\n") + s;
            first = false;
        }
        return out;
    }
    // Binary data, types without a text form and a DWORD of the wrong length end here as spaced
    // hex pairs, such as "01 ff". Empty data gives an empty string.
    std::string out;
    for (size_t i = 0; i < data.size(); ++i) {
        std::snprintf(buf, sizeof(buf), "%s%02x", i ? " " : "", data[i]);
        out += buf;
    }
    return out;
}

// These characters show nothing themselves but can change the order in which the text around them
// is displayed.
bool IsDirectionMark(char16_t c)
{
    return c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

std::string Printable(const std::u16string& text, bool keep_lines)
{
    std::u16string out;
    for (char16_t c : text) {
        char hex[8] = "";
        // Only line feed and tab are exempt under keep_lines; a carriage return, which could
        // overwrite the line on a terminal, still becomes \x0D.
        if ((c < 0x20 || (c >= 0x7F && c <= 0x9F)) && !(keep_lines && (c == u'\n' || c == u'\t')))
            std::snprintf(hex, sizeof hex, "\\x%02X", unsigned(c));
        else if (IsDirectionMark(c))
            std::snprintf(hex, sizeof hex, "\\u%04X", unsigned(c));
        if (!hex[0]) {
            out.push_back(c);
            continue;
        }
        for (const char* p = hex; *p; ++p) out.push_back(char16_t(*p));
    }
    return plat::WideToUtf8(out.data(), out.size());
}

// Goes through UTF-16 because C1 controls and direction marks take several bytes in UTF-8: U+0085
// is C2 85 there, but a single unit in the loop above.
std::string Printable(const std::string& utf8, bool keep_lines)
{
    return Printable(plat::Utf8ToWide(utf8), keep_lines);
}

std::string NamedDevice()
{
    const char* env = std::getenv("DORVANE_DEVICE");
    const std::string named = env && *env ? env : "device";
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(named, ec);
    // Normalizing works on the text alone, so ".." is folded without following symbolic links:
    // "a/../dev" under /tmp gives "/tmp/dev". If no absolute path can be made, the name is
    // returned as given.
    return ec ? named : p.lexically_normal().string();
}

namespace {

// Opens the device's registry without the registry's own report of a failure on standard
// error: the commands say what failed in the tool's own error line.
void OpenRegistryQuietly()
{
    // Text already buffered must reach the real standard error before the descriptor is switched.
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
    // Switches only when the original was saved, as it could not be put back otherwise. The
    // descriptor belongs to the whole process, so other threads' error output is silenced too
    // until it is restored.
    if (saved >= 0 && quiet >= 0) dup2(quiet, STDERR_FILENO);
    plat::RegistryStatus();
    if (saved >= 0) {
        dup2(saved, STDERR_FILENO);
        close(saved);
    }
    if (quiet >= 0) close(quiet);
}

}  // namespace

bool RequireDevice()
{
    std::error_code ec;
    const std::string dir = NamedDevice();
    // The file device.version is what makes a directory a device. With the error code argument, a
    // path that cannot be examined counts as no device instead of throwing.
    if (std::filesystem::is_regular_file(std::filesystem::path(dir) / "device.version", ec)) {
        // The outcome is not looked at here: true means that a device exists, while
        // RequireRegistry tells whether its registry can be read.
        OpenRegistryQuietly();
        return true;
    }
    Fail("no device at " + dir + " (make one with 'create')");
    return false;
}

int Fail(const std::string& message)
{
    std::fflush(stdout);  // what was printed before comes before the error
    std::fprintf(stderr, "dorvane-device-tool: %s\n", Printable(message).c_str());
    return 1;
}

int UsageError(const std::string& command, const std::string& message)
{
    std::fprintf(stderr, "dorvane-device-tool: %s\nTry 'dorvane-device-tool %s --help'.\n", Printable(message).c_str(),
                 Printable(command).c_str());
    return 2;
}

namespace {

// A Win32 error of the device's stores in words; empty for one without words here.
const char* Win32Words(LONG code)
{
    switch (code) {
    case ERROR_FILE_NOT_FOUND: return "not found";
    case ERROR_ACCESS_DENIED: return "access denied";
    case ERROR_INVALID_PARAMETER: return "invalid name or data";
    case ERROR_INVALID_DATA: return "a value of another type";
    case ERROR_KEY_DELETED: return "the key was deleted";
    case ERROR_MORE_DATA: return "too large";
    case ERROR_INSUFFICIENT_BUFFER: return "too long";
    case ERROR_DISK_FULL: return "the disk is full";
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return "out of memory";
    case ERROR_SHARING_VIOLATION: return "held by another process for too long";
    case ERROR_WRITE_FAULT:
    case ERROR_CANTWRITE: return "its file cannot be written";
    case ERROR_READ_FAULT:
    case ERROR_CANTREAD: return "its file cannot be read";
    case ERROR_CANTOPEN: return "its file cannot be opened";
    case ERROR_BADDB:
    case ERROR_REGISTRY_CORRUPT: return "its file is damaged";
    default: return "";
    }
}

}  // namespace

std::string RegistryErrorText(LONG code)
{
    const std::string words = Win32Words(code);
    // These codes concern the key, name or data asked for and not the registry as a whole, so the
    // words stand alone, without number or reason.
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_INVALID_PARAMETER || code == ERROR_MORE_DATA) return words;
    // A registry that cannot be used at all says why: which file, and what its database said.
    std::string reason;
    plat::RegistryStatus(&reason);
    std::string text = (words.empty() ? "an error" : words) + " (registry error " + std::to_string(code) + ")";
    return reason.empty() ? text : text + ": " + reason;
}

std::string HresultText(HRESULT hr)
{
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", unsigned(hr));
    std::string words;
    // Takes the Win32 code back out of the HRESULT: 0x80070070 has facility 7 and code 0x70, which
    // is 112, the full disk.
    if (HRESULT_FACILITY(hr) == FACILITY_WIN32) words = Win32Words(LONG(HRESULT_CODE(hr)));
    // These tests come after the table so that they replace its words. E_INVALIDARG is Win32 error
    // 87 in HRESULT form, so it would otherwise read "invalid name or data".
    if (hr == E_OUTOFMEMORY) words = "out of memory";
    if (hr == E_ACCESSDENIED) words = "access denied";
    if (hr == E_INVALIDARG) words = "not a usable value";
    if (hr == E_FAIL) words = "its file could not be read or written";
    return (words.empty() ? "an error" : words) + " (" + code + ")";
}

bool RequireRegistry()
{
    std::string reason;
    if (plat::RegistryStatus(&reason) == ERROR_SUCCESS) return true;
    Fail("cannot read the registry: " + reason);
    return false;
}

// The quotes keep an empty text, shown as "", apart from a value that is not set.
std::string ShownText(const std::optional<std::u16string>& text)
{
    return text ? "\"" + Printable(*text) + "\"" : "(not set)";
}

std::string ShownNumber(const std::optional<DWORD>& value, bool as_signed)
{
    if (!value) return "(not set)";
    // The same 32 bits read in two ways: 0xFFFFFFFF is -1 when signed and 4294967295 otherwise.
    return as_signed ? std::to_string(int32_t(*value)) : std::to_string(*value);
}

// error_ is written only while it is empty, so later failures do not replace the first. A text too
// long for the caller's buffer also counts as not set and leaves no error.
bool RegistryReader::Check(HRESULT hr, LPCWSTR name)
{
    if (SUCCEEDED(hr)) return true;
    // Missing, or of another type: not set. Anything else is a registry that failed.
    if (hr != HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) && hr != HRESULT_FROM_WIN32(ERROR_INVALID_DATA) &&
        hr != HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER) && error_.empty())
        error_ = "cannot read the state value \"" + plat::WideToUtf8(name) +
                 "\": " + RegistryErrorText(LONG(HRESULT_CODE(hr)));
    return false;
}

std::optional<DWORD> RegistryReader::Dword(HKEY root, LPCWSTR path, LPCWSTR name)
{
    DWORD v = 0;
    if (!Check(RegistryGetDWORD(root, path, name, &v), name)) return std::nullopt;
    return v;
}

std::optional<std::u16string> RegistryReader::Text(HKEY root, LPCWSTR path, LPCWSTR name)
{
    WCHAR buf[512];
    if (!Check(RegistryGetString(root, path, name, buf, 512), name)) return std::nullopt;
    return std::u16string(buf);
}

// Belongs after the last read. The error is not cleared, so a second call would print it again.
int RegistryReader::Done()
{
    if (error_.empty()) return 0;
    return Fail(error_);
}

}  // namespace devicetool
