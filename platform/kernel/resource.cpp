// Resources: the compiled resource file (.res) of each module, parsed once at registration.
//
// A .res file is a sequence of entries, each DWORD-aligned: DWORD data size, DWORD header size,
// type and name (0xFFFF and a WORD number, or a terminated UTF-16 string), DWORD-aligned, then
// DWORD data version, WORD memory flags, WORD language, DWORD version, DWORD characteristics,
// followed by the data.
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "plat/resources.h"
#include "windows.h"

namespace {

// Keeps each module's resources as a table of entries that point into the registered .res bytes,
// and serves lookups, loads and strings from it. Registration parses the file into a new table and
// appends it to the store under the lock. An HRSRC is the address of an Entry, and loading turns
// it into a plain pointer to the data, so nothing is copied. The registered bytes must therefore
// outlive every use of the resources, and a table's entries must not move or change once it is in
// the store.
struct ResId {
    WORD number = 0;      // when the name is empty
    std::u16string name;  // upper case
};

struct Entry {
    ResId type;
    ResId name;
    WORD language = 0;
    // Points into the buffer given to RegisterModuleResources; the entry does not own it.
    const uint8_t* data = nullptr;
    DWORD size = 0;
};

struct Table {
    HMODULE module = nullptr;  // null: the program
    std::vector<Entry> entries;
};

struct Store {
    std::mutex lock;
    // Tables are never freed: handles into them stay valid even when a module is registered
    // again.
    std::vector<std::unique_ptr<Table>> tables;
};

Store& Resources()
{
    // Allocated once and not destroyed, so lookups made while static objects are torn down at exit
    // still find it.
    static Store* s = new Store;
    return *s;
}

// Folds ASCII letters only. Stored and requested names both pass through it, which makes lookups
// ignore case for those letters.
char16_t Upper(char16_t c) { return (c >= 'a' && c <= 'z') ? char16_t(c - 'a' + 'A') : c; }

bool ReadDword(const uint8_t* p, size_t size, size_t at, DWORD* out)
{
    // The first test must come first: with `at` past the end the subtraction would wrap to a huge
    // value.
    if (at > size || size - at < 4) return false;
    std::memcpy(out, p + at, 4);
    return true;
}

// Reads one type or name and moves *at past it. *at must not be beyond `end` on entry, as the
// remaining length is an unsigned difference.
bool ReadId(const uint8_t* p, size_t end, size_t* at, ResId* out)
{
    if (end - *at < 2) return false;
    WORD w;
    std::memcpy(&w, p + *at, 2);
    if (w == 0xFFFF) {
        if (end - *at < 4) return false;
        std::memcpy(&out->number, p + *at + 2, 2);
        *at += 4;
        return true;
    }
    for (;;) {
        if (end - *at < 2) return false;
        std::memcpy(&w, p + *at, 2);
        *at += 2;
        if (w == 0) return true;
        out->name.push_back(Upper(char16_t(w)));
    }
}

bool Parse(const uint8_t* p, size_t size, std::vector<Entry>* out)
{
    size_t at = 0;
    while (at < size) {
        DWORD data_size, header_size;
        if (!ReadDword(p, size, at, &data_size) || !ReadDword(p, size, at + 4, &header_size)) return false;
        // The header is checked against the remaining bytes first, so the subtraction for the data
        // size cannot wrap. 32 is the smallest header: 8 bytes of sizes, two 4-byte numbers and 16
        // bytes of fixed fields.
        if (header_size < 32 || header_size > size - at || data_size > size - at - header_size) return false;
        const size_t header_end = at + header_size;
        size_t pos = at + 8;
        Entry e;
        if (!ReadId(p, header_end, &pos, &e.type) || !ReadId(p, header_end, &pos, &e.name)) return false;
        // A numeric type followed by the name "AB" ends at offset 18 of its entry, and the fixed
        // fields then start at 20.
        pos = (pos + 3) & ~size_t(3);
        if (header_end < pos || header_end - pos < 16) return false;
        // Skips the data version (4 bytes) and the memory flags (2 bytes).
        std::memcpy(&e.language, p + pos + 6, 2);
        e.data = p + header_end;
        e.size = data_size;
        // The leading empty entry marks a 32-bit resource file.
        if (!(e.type.name.empty() && e.type.number == 0)) out->push_back(std::move(e));
        // Five bytes of data after a 32-byte header end at 37, so the next entry is at 40. If the
        // last entry lacks its padding, this passes the size and the loop simply ends.
        at = (header_end + data_size + 3) & ~size_t(3);
    }
    return true;
}

// Reads a type or name argument; "#123" means number 123.
ResId ArgId(LPCWSTR s)
{
    ResId id;
    if (IS_INTRESOURCE(s)) {
        // The pointer value itself is the number here and must not be dereferenced.
        id.number = WORD(reinterpret_cast<ULONG_PTR>(s));
        return id;
    }
    if (s[0] == '#') {
        unsigned v = 0;
        const WCHAR* q = s + 1;
        // Stopping once v passes 0xFFFF keeps it from overflowing. "#70000" and "#12a" fail the
        // test below and are looked up as names.
        for (; *q >= '0' && *q <= '9' && v <= 0xFFFF; ++q) v = v * 10 + unsigned(*q - '0');
        if (*q == 0 && q != s + 1 && v <= 0xFFFF) {
            id.number = WORD(v);
            return id;
        }
    }
    for (const WCHAR* q = s; *q; ++q) id.name.push_back(Upper(*q));
    return id;
}

bool Same(const ResId& a, const ResId& b)
{
    // Numbers count only when both names are empty; a named entry does not match a number.
    return a.name.empty() ? (b.name.empty() && a.number == b.number) : a.name == b.name;
}

bool IsProgram(HMODULE module) { return module == nullptr || module == GetModuleHandleW(nullptr); }

// The newest table of a module; the store's lock must be held.
Table* FindTable(HMODULE module)
{
    auto& tables = Resources().tables;
    // New tables are appended, so going backwards makes the latest registration hide earlier ones
    // of the same module.
    for (auto it = tables.rbegin(); it != tables.rend(); ++it) {
        if ((*it)->module == module || (IsProgram(module) && (*it)->module == nullptr)) return it->get();
    }
    return nullptr;
}

// Checks that a handle is an address inside some table before it is dereferenced. Older tables are
// included, so handles found before a new registration still pass. The store's lock must be held.
const Entry* ValidEntry(HMODULE module, HRSRC res)
{
    if (!res) return nullptr;
    const auto* e = reinterpret_cast<const Entry*>(res);
    for (auto& t : Resources().tables) {
        if (!t->entries.empty() && e >= t->entries.data() && e < t->entries.data() + t->entries.size()) return e;
    }
    return nullptr;
}

// A negative language takes the first entry with matching type and name.
HRSRC Find(HMODULE module, LPCWSTR type, LPCWSTR name, int language)
{
    if (!type || !name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const ResId t = ArgId(type), n = ArgId(name);
    std::lock_guard<std::mutex> g(Resources().lock);
    Table* table = FindTable(module);
    if (!table) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    bool type_seen = false;
    const Entry* fallback = nullptr;
    for (const Entry& e : table->entries) {
        if (!Same(e.type, t)) continue;
        type_seen = true;
        if (!Same(e.name, n)) continue;
        if (language < 0 || e.language == language) return reinterpret_cast<HRSRC>(const_cast<Entry*>(&e));
        // Only the low ten bits, the primary language, decide: 0x0400 accepts another language,
        // 0x0409 does not. The search goes on, so a later exact match still wins.
        if (!fallback && (language & 0x3FF) == 0) fallback = &e;  // neutral language: any
    }
    if (fallback) return reinterpret_cast<HRSRC>(const_cast<Entry*>(fallback));
    // Tells a missing type from a type that exists but lacks this name.
    SetLastError(type_seen ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
}

}  // namespace

namespace plat {

bool RegisterModuleResources(HMODULE module, const uint8_t* res, size_t size)
{
    if (!res && size) return false;
    auto table = std::make_unique<Table>();
    // The program is stored as null whether it was named by null or by its own handle, which is
    // what FindTable expects.
    table->module = IsProgram(module) ? nullptr : module;
    // Parsed before the lock is taken and before the table is published, so a damaged file leaves
    // earlier registrations in force.
    if (!Parse(res, size, &table->entries)) return false;
    std::lock_guard<std::mutex> g(Resources().lock);
    Resources().tables.push_back(std::move(table));
    return true;
}

}  // namespace plat

// Name comes before type here, but after it in FindResourceExW and Find.
HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type) { return Find(module, type, name, -1); }

HRSRC FindResourceExW(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language)
{
    return Find(module, type, name, language);
}

HGLOBAL LoadResource(HMODULE module, HRSRC resource)
{
    std::lock_guard<std::mutex> g(Resources().lock);
    const Entry* e = ValidEntry(module, resource);
    if (!e) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // An empty resource still gets a non-null handle.
    static const uint8_t kEmpty[4] = {};
    return const_cast<uint8_t*>(e->size ? e->data : kEmpty);
}

// LoadResource already returned the address of the data.
LPVOID LockResource(HGLOBAL data) { return data; }

DWORD SizeofResource(HMODULE module, HRSRC resource)
{
    std::lock_guard<std::mutex> g(Resources().lock);
    const Entry* e = ValidEntry(module, resource);
    if (!e) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return e->size;
}

// Loading allocates nothing, so there is nothing to release.
BOOL FreeResource(HGLOBAL) { return FALSE; }

int LoadStringW(HINSTANCE module, UINT id, LPWSTR buffer, int chars)
{
    if (!buffer || chars < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Leaves an empty string behind for the failures below. With chars 0 the buffer is not a text
    // buffer and stays untouched.
    if (chars > 0) buffer[0] = 0;
    if (id > 0xFFFF) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return 0;
    }
    // Strings are kept in blocks of 16: block (id / 16) + 1, each string a WORD count and text.
    HRSRC res = FindResourceW(module, MAKEINTRESOURCEW((id >> 4) + 1), RT_STRING);
    if (!res) return 0;
    const uint8_t* p = static_cast<const uint8_t*>(LoadResource(module, res));
    const DWORD size = SizeofResource(module, res);
    size_t at = 0;
    // String 37 is in block 3 at index 5, so the five strings before it are stepped over by their
    // counts.
    for (UINT k = 0; k <= (id & 15); ++k) {
        if (size - at < 2 || at > size) return 0;
        WORD len;
        std::memcpy(&len, p + at, 2);
        at += 2;
        if (size_t(len) * 2 > size - at) return 0;
        if (k == (id & 15)) {
            // Unused ids in a block have a count of 0, which is reported as a missing string.
            if (len == 0) {
                SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
                return 0;
            }
            const WCHAR* text = reinterpret_cast<const WCHAR*>(p + at);
            // With chars 0 the buffer receives a pointer to the text inside the resource. That
            // text has no terminator, so the returned length is needed to read it.
            if (chars == 0) {
                *reinterpret_cast<const WCHAR**>(buffer) = text;
                return len;
            }
            // One place is kept for the terminator: "Hello" with chars 4 gives "Hel" and returns
            // 3.
            const int n = len < chars - 1 ? len : chars - 1;
            std::memcpy(buffer, text, size_t(n) * 2);
            buffer[n] = 0;
            return n;
        }
        at += size_t(len) * 2;
    }
    return 0;
}
