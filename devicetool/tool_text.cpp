#include "tool_text.h"

#include <cerrno>
#include <filesystem>
#include <cstdlib>
#include <cstring>

#include "plat/registry.h"
#include "plat/text.h"

namespace devicetool {
namespace {

std::string Upper(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 32);
    return s;
}

}  // namespace

bool ParseRegistryPath(const std::string& text, HKEY* root, std::u16string* path)
{
    std::string hive = text, rest;
    size_t slash = text.find_first_of("\\/");
    if (slash != std::string::npos) {
        hive = text.substr(0, slash);
        rest = text.substr(slash + 1);
    }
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

const char* HiveName(HKEY root) { return root == HKEY_LOCAL_MACHINE ? "HKLM" : "HKCU"; }

bool ParseValueType(const std::string& text, DWORD* type)
{
    std::string t = Upper(text);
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
    long long v = std::strtoll(text.c_str(), &end, 0);
    if (errno || *end || v < -2147483648LL || v > 0xFFFFFFFFLL) return false;
    *value = DWORD(uint32_t(v));
    return true;
}

std::string FormatValue(DWORD type, const std::vector<BYTE>& data, bool for_list)
{
    auto text_at = [&](size_t* i) {
        std::u16string s;
        for (; *i + 1 < data.size(); *i += 2) {
            char16_t c = char16_t(data[*i] | (data[*i + 1] << 8));
            if (!c) {
                *i += 2;
                break;
            }
            s += c;
        }
        return plat::WideToUtf8(s.c_str(), s.size());
    };
    char buf[64];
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
    std::string out;
    for (size_t i = 0; i < data.size(); ++i) {
        std::snprintf(buf, sizeof(buf), "%s%02x", i ? " " : "", data[i]);
        out += buf;
    }
    return out;
}

std::string Printable(const std::u16string& text, bool keep_lines)
{
    std::u16string out;
    for (char16_t c : text) {
        if ((c < 0x20 || (c >= 0x7F && c <= 0x9F)) && !(keep_lines && (c == u'\n' || c == u'\t'))) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", unsigned(c));
            for (const char* p = hex; *p; ++p) out.push_back(char16_t(*p));
        } else {
            out.push_back(c);
        }
    }
    return plat::WideToUtf8(out.data(), out.size());
}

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
    return ec ? named : p.lexically_normal().string();
}

bool RequireDevice()
{
    std::error_code ec;
    const std::string dir = NamedDevice();
    if (std::filesystem::is_regular_file(std::filesystem::path(dir) / "device.version", ec)) return true;
    Fail("no device at " + dir + " (make one with 'create')");
    return false;
}

int Fail(const std::string& message)
{
    std::fprintf(stderr, "dorvane-device-tool: %s\n", message.c_str());
    return 1;
}

int UsageError(const std::string& command, const std::string& message)
{
    std::fprintf(stderr, "dorvane-device-tool: %s\nTry 'dorvane-device-tool %s --help'.\n", message.c_str(),
                 command.c_str());
    return 2;
}

std::string RegistryErrorText(LONG code)
{
    std::string reason;
    switch (code) {
    case ERROR_FILE_NOT_FOUND: return "not found";
    case ERROR_ACCESS_DENIED: return "refused (a key with subkeys cannot be deleted)";
    case ERROR_INVALID_PARAMETER: return "invalid name or data";
    case ERROR_KEY_DELETED: return "the key was deleted";
    case ERROR_MORE_DATA: return "too large";
    default:
        plat::RegistryStatus(&reason);
        return "registry error " + std::to_string(code) + (reason.empty() ? "" : ": " + reason);
    }
}

}  // namespace devicetool
