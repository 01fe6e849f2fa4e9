// registry get|set|list|delete: reads and writes the device's registry.
#include <cstdio>
#include <string>
#include <vector>

#include "command.h"
#include "plat/text.h"
#include "tool_text.h"
#include "windows.h"

namespace devicetool {
namespace {

// Turns the words after the command name into registry calls. Run picks the handler by the first
// word, which stays at index 0, so the handlers' size checks count it. Get, Set, List and the
// deletion of a value open their key through OpenFor into an OpenKey, which closes it on return;
// deleting a whole key works from the hive root and opens nothing. Set encodes its data before it
// opens the key, because opening for it may create the key. Handlers return 0 on success and
// otherwise the result of UsageError or Fail.
const char* kName = "registry";

// Owns one key handle until the handler returns. The key stays null when nothing was opened, and
// the destructor then closes nothing. Pass it by pointer, as OpenFor takes it: a copy would close
// the same handle twice.
struct OpenKey {
    HKEY key = nullptr;
    ~OpenKey()
    {
        if (key) RegCloseKey(key);
    }
};

// Returns 0 with out->key open; callers return any other value at once as their own exit code.
// With create set, a key that does not exist is made; otherwise it must exist already.
int OpenFor(const std::string& path_text, bool create, OpenKey* out)
{
    HKEY root;
    std::u16string path;
    if (!ParseRegistryPath(path_text, &root, &path))
        return UsageError(kName, "'" + path_text + "' does not start with a hive (HKLM or HKCU)");
    if (!RequireDevice()) return 1;
    LONG rc = create ? RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &out->key, nullptr)
                     : RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &out->key);
    if (rc != ERROR_SUCCESS) return Fail("key " + path_text + ": " + RegistryErrorText(rc));
    return 0;
}

// Asks twice: first with a null buffer, which gives only the type and size, then with a buffer of
// that size. On false, *rc holds the reason for the caller's message.
bool ReadValue(HKEY key, const std::u16string& name, DWORD* type, std::vector<BYTE>* data, LONG* rc)
{
    DWORD size = 0;
    *rc = RegQueryValueExW(key, name.c_str(), nullptr, type, nullptr, &size);
    if (*rc != ERROR_SUCCESS) return false;
    data->resize(size);
    *rc = RegQueryValueExW(key, name.c_str(), nullptr, type, data->data(), &size);
    // The value can shrink between the two calls, so the vector takes the size the second one
    // reported; leftover bytes would otherwise be shown as data.
    data->resize(size);
    return *rc == ERROR_SUCCESS;
}

int Get(const std::vector<std::string>& a)
{
    if (a.size() != 3) return UsageError(kName, "registry get needs HIVE\\KEY and VALUE");
    OpenKey k;
    if (int rc = OpenFor(a[1], false, &k)) return rc;
    DWORD type = 0;
    std::vector<BYTE> data;
    LONG rc;
    if (!ReadValue(k.key, plat::Utf8ToWide(a[2]), &type, &data, &rc))
        return Fail("value \"" + a[2] + "\" of " + a[1] + ": " + RegistryErrorText(rc));
    std::printf("%s\n", FormatValue(type, data, false).c_str());
    return 0;
}

bool EncodeData(DWORD type, const std::vector<std::string>& words, std::vector<BYTE>* out, std::string* why)
{
    // Writes UTF-16 with the low byte first, then a two-byte zero terminator: "A" becomes 41 00 00
    // 00.
    auto put_text = [&](const std::string& s) {
        for (char16_t c : plat::Utf8ToWide(s)) {
            out->push_back(BYTE(c));
            out->push_back(BYTE(c >> 8));
        }
        out->push_back(0);
        out->push_back(0);
    };
    switch (type) {
    case REG_DWORD: {
        DWORD v;
        if (words.size() != 1 || !ParseDword(words[0], &v)) {
            *why = "a dword value is one number (decimal, 0x hexadecimal or negative)";
            return false;
        }
        out->assign(reinterpret_cast<BYTE*>(&v), reinterpret_cast<BYTE*>(&v) + 4);
        return true;
    }
    case REG_SZ:
    case REG_EXPAND_SZ:
        if (words.size() != 1) {
            *why = "a text value is one argument (quote it)";
            return false;
        }
        put_text(words[0]);
        return true;
    case REG_MULTI_SZ:
        for (const auto& w : words) put_text(w);
        // One more zero character ends the list: a and b give 61 00 00 00 62 00 00 00 00 00.
        out->push_back(0);
        out->push_back(0);
        return true;
    default: {  // REG_BINARY: hexadecimal bytes, spaced or not
        std::string hex;
        // Words are joined before they are cut into pairs, so "0a ff" as two arguments, "0aff" and
        // "0 aff" give the same two bytes, 0A and FF.
        for (const auto& w : words) hex += w;
        if (hex.size() % 2) {
            *why = "binary data is an even number of hexadecimal digits";
            return false;
        }
        for (size_t i = 0; i < hex.size(); i += 2) {
            char* end = nullptr;
            std::string pair = hex.substr(i, 2);
            unsigned long b = std::strtoul(pair.c_str(), &end, 16);
            // strtoul by itself accepts a sign or a leading space, so "+5" would pass as 05
            // without the second test. In "5g" the parse stops at g, and *end is then not zero.
            if (*end || pair.find_first_of("+- x") != std::string::npos) {
                *why = "'" + pair + "' is not a hexadecimal byte";
                return false;
            }
            out->push_back(BYTE(b));
        }
        return true;
    }
    }
}

int Set(const std::vector<std::string>& a)
{
    // Four words are enough at this point because binary and multi_sz may be set without data,
    // which stores an empty value or an empty list.
    if (a.size() < 4) return UsageError(kName, "registry set needs HIVE\\KEY, VALUE, TYPE and DATA");
    DWORD type;
    if (!ParseValueType(a[3], &type))
        return UsageError(kName, "unknown type '" + a[3] + "' (sz, expand_sz, dword, binary, multi_sz)");
    std::vector<BYTE> data;
    std::string why;
    if (!EncodeData(type, std::vector<std::string>(a.begin() + 4, a.end()), &data, &why) ||
        (type != REG_MULTI_SZ && type != REG_BINARY && a.size() < 5))
        return UsageError(kName, why.empty() ? "no data given" : why);
    OpenKey k;
    if (int rc = OpenFor(a[1], true, &k)) return rc;
    LONG rc = RegSetValueExW(k.key, plat::Utf8ToWide(a[2]).c_str(), 0, type, data.data(), DWORD(data.size()));
    // RegFlushKey writes the change to disk before success is reported, and a failed flush counts
    // as a failed write.
    if (rc == ERROR_SUCCESS) rc = RegFlushKey(k.key);
    if (rc != ERROR_SUCCESS) return Fail("cannot write \"" + a[2] + "\": " + RegistryErrorText(rc));
    return 0;
}

int List(const std::vector<std::string>& a)
{
    if (a.size() != 2) return UsageError(kName, "registry list needs HIVE\\KEY");
    OpenKey k;
    if (int rc = OpenFor(a[1], false, &k)) return rc;
    WCHAR name[16384];
    for (DWORD i = 0;; ++i) {
        // The call replaces cch with the length of the name, so it is set again on each pass. Key
        // names have at most 255 characters, and 256 leaves room for the terminator.
        DWORD cch = 256;
        LONG rc = RegEnumKeyExW(k.key, i, name, &cch, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        if (rc != ERROR_SUCCESS) return Fail("cannot list " + a[1] + ": " + RegistryErrorText(rc));
        std::printf("%s\\\n", Printable(std::u16string(name, cch)).c_str());
    }
    for (DWORD i = 0;; ++i) {
        DWORD cch = 16384, type = 0, size = 0;
        LONG rc = RegEnumValueW(k.key, i, name, &cch, nullptr, &type, nullptr, &size);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        if (rc != ERROR_SUCCESS) return Fail("cannot list " + a[1] + ": " + RegistryErrorText(rc));
        std::u16string value_name(name, cch);
        std::vector<BYTE> data;
        if (!ReadValue(k.key, value_name, &type, &data, &rc)) continue;  // removed meanwhile
        // A key's default value is the one with an empty name.
        std::string shown = value_name.empty() ? "(default)" : Printable(value_name);
        std::printf("%-28s %-13s %s\n", shown.c_str(), TypeName(type).c_str(), FormatValue(type, data, true).c_str());
    }
    return 0;
}

int Delete(const std::vector<std::string>& a)
{
    if (a.size() != 2 && a.size() != 3) return UsageError(kName, "registry delete needs HIVE\\KEY [VALUE]");
    if (a.size() == 3) {
        OpenKey k;
        if (int rc = OpenFor(a[1], false, &k)) return rc;
        LONG rc = RegDeleteValueW(k.key, plat::Utf8ToWide(a[2]).c_str());
        if (rc == ERROR_SUCCESS) rc = RegFlushKey(k.key);
        if (rc != ERROR_SUCCESS) return Fail("cannot delete \"" + a[2] + "\": " + RegistryErrorText(rc));
        return 0;
    }
    HKEY root;
    std::u16string path;
    if (!ParseRegistryPath(a[1], &root, &path))
        return UsageError(kName, "'" + a[1] + "' does not start with a hive (HKLM or HKCU)");
    if (!RequireDevice()) return 1;
    LONG rc = RegDeleteKeyW(root, path.c_str());
    // RegDeleteKeyW does not remove a key that still has subkeys, so those must be deleted first,
    // the deepest ones before their parents.
    if (rc == ERROR_ACCESS_DENIED) return Fail("cannot delete key " + a[1] + ": it has subkeys");
    if (rc != ERROR_SUCCESS) return Fail("cannot delete key " + a[1] + ": " + RegistryErrorText(rc));
    RegFlushKey(root);
    return 0;
}

int Run(const std::vector<std::string>& a)
{
    if (a.empty()) return UsageError(kName, "registry needs get, set, list or delete");
    if (a[0] == "get") return Get(a);
    if (a[0] == "set") return Set(a);
    if (a[0] == "list") return List(a);
    if (a[0] == "delete") return Delete(a);
    return UsageError(kName, "unknown registry command '" + a[0] + "' (get, set, list, delete)");
}

Registrar reg({kName, "registry get|set|list|delete HIVE\\KEY [VALUE [TYPE DATA...]]",
               "read, write, list or delete registry values and keys; HIVE is HKLM or HKCU, TYPE is sz, "
               "expand_sz, dword, binary (hex bytes) or multi_sz (one argument per string)",
               Run});

}  // namespace
}  // namespace devicetool
