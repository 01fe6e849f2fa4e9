// Database-volume calls over the call log: "\pim.vol" and its one database "clog.db".
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>
#include <vector>
#include <string>
#include <tuple>

#include "plat/device.h"
#include "plat/handles.h"
#include "plat/phone_standin.h"
#include "winbase.h"
#include "windbase.h"

namespace {

using plat::phone::CallKey;
using plat::phone::CallRecord;

// Object id of "clog.db"; record ids are the call log's own (small, never this value).
constexpr CEOID kCallLogDbOid = 0x7C100001;
constexpr DWORD kVolumeTag = 0x50494D56;  // 'PIMV'
// Sizes the arrays in CeReadRecordPropsEx and the block of CEPROPVALs at the front of its buffer.
// Slot i there carries property number i + 1.
constexpr int kPropCount = 10;

// Guards the set of mounts and the mount counter.
std::mutex g_mu;
std::set<std::tuple<DWORD, DWORD, DWORD, DWORD>> g_mounted;
DWORD g_next_mount = 1;

auto Key(const CEGUID* g) { return std::make_tuple(g->Data1, g->Data2, g->Data3, g->Data4); }

bool IsMounted(const CEGUID* g)
{
    std::lock_guard<std::mutex> lk(g_mu);
    // The null test has to come first, as Key reads through the pointer.
    return g && g_mounted.count(Key(g)) != 0;
}

// Only the first string is folded, and only for ASCII letters, so the second must be given in
// lower case. "PIM.VOL" matches "pim.vol"; "pim.vol2" fails the final test that both strings end
// together.
bool SameNoCase(const WCHAR* a, const char* b)
{
    for (; *a && *b; ++a, ++b) {
        WCHAR x = *a >= 'A' && *a <= 'Z' ? WCHAR(*a + 32) : *a;
        if (x != WCHAR(static_cast<unsigned char>(*b))) return false;
    }
    return *a == 0 && *b == 0;
}

// The state behind an open database handle. It holds a place in the log and no rows, so the calls
// that use it ask the call log afresh. Its mutex is taken before the store's lock, and new code
// must keep that order to avoid a deadlock.
class Database : public plat::KernelObject {
public:
    std::mutex mu;
    CallKey position;  // the record at the position is the first at or after this key
};

// The shared pointer keeps the object alive for the length of the call, even if another thread
// closes the handle meanwhile.
std::shared_ptr<Database> Lookup(HANDLE h)
{
    auto db = plat::LookupHandleAs<Database>(h);
    if (!db) SetLastError(ERROR_INVALID_HANDLE);
    return db;
}

bool Fail(DWORD error)
{
    SetLastError(error);
    return false;
}

// Facility 7 is Win32, so 0x80070020 turns back into 32, ERROR_SHARING_VIOLATION. Failures of
// other facilities become ERROR_BADDB.
void SetFromHr(HRESULT hr) { SetLastError(HRESULT_FACILITY(hr) == 7 ? DWORD(HRESULT_CODE(hr)) : ERROR_BADDB); }

CallKey After(const CallRecord& r)
{
    CallKey k;
    k.start = r.start;
    // Newest first means a lower oid comes later, so the key just behind (200, 5) is (200, 4). Oid
    // 0 has nothing below it and borrows from the time instead: (200, 0) gives (199, UINT32_MAX).
    k.oid = r.oid - 1;
    if (r.oid == 0) {
        k.start = r.start - 1;
        k.oid = UINT32_MAX;
    }
    return k;
}

// Unlike After, this key makes the record itself the current one.
CallKey At(const CallRecord& r)
{
    CallKey k;
    k.start = r.start;
    k.oid = r.oid;
    return k;
}

// The record at the position, S_FALSE when the position is past the end.
HRESULT Current(Database& db, CallRecord* r) { return plat::phone::CallAtOrAfter(db.position, r); }

}  // namespace

BOOL CeMountDBVolEx(PCEGUID pguid, LPWSTR lpszVol, CEVOLUMEOPTIONS* pOptions, DWORD dwFlags)
{
    if (!pguid || !lpszVol) return Fail(ERROR_INVALID_PARAMETER);
    if (pOptions) return Fail(ERROR_NOT_SUPPORTED);
    if (dwFlags != OPEN_EXISTING && dwFlags != OPEN_ALWAYS) return Fail(ERROR_INVALID_PARAMETER);
    // One leading slash of either kind is dropped, so "\pim.vol" and "pim.vol" name the same
    // volume.
    const WCHAR* name = lpszVol[0] == '\\' || lpszVol[0] == '/' ? lpszVol + 1 : lpszVol;
    if (!SameNoCase(name, "pim.vol")) return Fail(ERROR_FILE_NOT_FOUND);
    uint32_t count = 0;
    // Done for its effect: counting opens the store and creates the table if needed, so a store
    // that cannot be used fails the mount and not some later call. The number itself is not
    // needed.
    HRESULT hr = plat::phone::CallCount(&count);
    if (FAILED(hr)) {
        SetFromHr(hr);
        return FALSE;
    }
    std::lock_guard<std::mutex> lk(g_mu);
    // Filled in after the checks have passed, so a failed mount leaves the caller's GUID alone.
    // The counter in Data4 gives repeated mounts their own GUIDs, to be unmounted separately.
    pguid->Data1 = kVolumeTag;
    pguid->Data2 = plat::DeviceGeneration();
    pguid->Data3 = DWORD(getpid());
    pguid->Data4 = g_next_mount++;
    g_mounted.insert(Key(pguid));
    return TRUE;
}

BOOL CeUnmountDBVol(PCEGUID pguid)
{
    std::lock_guard<std::mutex> lk(g_mu);
    // Erasing nothing means the GUID was not mounted or was already unmounted. Database handles
    // that are still open go on working, since they do not look at the mount.
    if (!pguid || !g_mounted.erase(Key(pguid))) return Fail(ERROR_INVALID_PARAMETER);
    return TRUE;
}

BOOL CeFlushDBVol(PCEGUID pguid)
{
    // Every change is committed when it is made.
    if (!IsMounted(pguid)) return Fail(ERROR_INVALID_PARAMETER);
    return TRUE;
}

HANDLE CeOpenDatabaseInSession(HANDLE hSession, PCEGUID pguid, PCEOID poid, LPWSTR lpszName, SORTORDERSPECEX* pSort,
                               DWORD dwFlags, CENOTIFYREQUEST* pRequest)
{
    if (hSession || pSort || pRequest) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return INVALID_HANDLE_VALUE;
    }
    // Clearing the one accepted flag leaves zero for a valid call; another bit that remains is
    // refused.
    if (!IsMounted(pguid) || !poid || (dwFlags & ~DWORD(CEDB_AUTOINCREMENT))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    // A zero id asks for the database by name. A nonzero id has to be the database's own, and the
    // name is then not looked at. Either way the id is written back on success.
    bool by_name = *poid == 0;
    if (by_name ? !(lpszName && SameNoCase(lpszName, "clog.db")) : *poid != kCallLogDbOid) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    *poid = kCallLogDbOid;
    // A new object per open, so two handles move through the log independently.
    return plat::RegisterHandle(std::make_shared<Database>());
}

BOOL CeOidGetInfoEx2(PCEGUID pguid, CEOID oid, CEOIDINFOEX* oidInfo)
{
    if (!IsMounted(pguid) || !oidInfo || oidInfo->wVersion != 2) return Fail(ERROR_INVALID_PARAMETER);
    if (oid != kCallLogDbOid) return Fail(ERROR_INVALID_PARAMETER);
    std::vector<CallRecord> all;
    HRESULT hr = plat::phone::ListCalls(&all);
    if (FAILED(hr)) {
        SetFromHr(hr);
        return FALSE;
    }
    // Built in a local and copied out at the end, so failures leave the caller's structure
    // untouched. The zero fill also ends the name copied in below.
    CEOIDINFOEX info{};
    info.wVersion = 2;
    info.wObjType = OBJTYPE_DATABASE;
    info.infDatabase.wVersion = 2;
    const char* name = "clog.db";
    for (size_t i = 0; name[i]; ++i) info.infDatabase.szDbaseName[i] = WCHAR(name[i]);
    info.infDatabase.dwNumRecords = DWORD(all.size());
    uint64_t size = 0, newest = 0;
    for (const auto& r : all) {
        // An estimate, not the size on disk: 48 bytes per call plus two per UTF-16 unit. A
        // 10-character number with a 4-character name gives 48 + 28 = 76.
        size += 48 + 2 * (r.number.size() + r.name.size() + r.name_type.size());
        // The latest end time stands in as the time of last change, and an empty log reports zero.
        if (r.end > newest) newest = r.end;
    }
    info.infDatabase.dwSize = DWORD(size > 0xFFFFFFFF ? 0xFFFFFFFF : size);
    info.infDatabase.ftLastModified.dwLowDateTime = DWORD(newest);
    info.infDatabase.ftLastModified.dwHighDateTime = DWORD(newest >> 32);
    *oidInfo = info;
    return TRUE;
}

// Moves the handle to a record and returns its oid, or 0 on failure. Offsets are worked out on one
// listing of the log, newest at index 0.
CEOID CeSeekDatabaseEx(HANDLE hDatabase, DWORD dwSeekType, DWORD dwValue, WORD wNumVals, LPDWORD lpdwIndex)
{
    auto db = Lookup(hDatabase);
    if (!db) return 0;
    std::lock_guard<std::mutex> lk(db->mu);
    std::vector<CallRecord> all;
    HRESULT hr = plat::phone::ListCalls(&all);
    if (FAILED(hr)) {
        SetFromHr(hr);
        return 0;
    }
    // Index of the record at the position now.
    size_t here = 0;
    // Counts the records in front of the position, the same order as the query in CallAtOrAfter,
    // and the two must stay in step. If the record at the position was deleted, this stops at the
    // next older one.
    while (here < all.size() && (all[here].start > db->position.start ||
                                 (all[here].start == db->position.start && all[here].oid > db->position.oid)))
        ++here;
    size_t target = all.size();
    switch (dwSeekType) {
    case CEDB_SEEK_BEGINNING: target = dwValue; break;
    case CEDB_SEEK_CURRENT: target = here + dwValue; break;
    // Counts back from the oldest call: with 5 calls, 0 gives index 4 and 2 gives index 2. The
    // comparison comes before the subtraction, which would otherwise wrap for a large value or an
    // empty log.
    case CEDB_SEEK_END: target = dwValue < all.size() ? all.size() - 1 - dwValue : all.size(); break;
    case CEDB_SEEK_CEOID:
        // An oid that is not found leaves target at the size, which the test below treats as past
        // the end.
        for (target = 0; target < all.size() && all[target].oid != dwValue; ++target) {}
        break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return 0;
    }
    if (target >= all.size()) {
        // Past the end: the position stays where it was.
        SetLastError(ERROR_NO_MORE_ITEMS);
        return 0;
    }
    // Stored as a key and not as an index, so calls added or deleted later do not shift the handle
    // to another record.
    db->position = At(all[target]);
    if (lpdwIndex) *lpdwIndex = DWORD(target);
    return all[target].oid;
}

CEOID CeReadRecordPropsEx(HANDLE hDbase, DWORD dwFlags, LPWORD lpcPropID, CEPROPID* rgPropID, LPBYTE* lplpBuffer,
                          LPDWORD lpcbBuffer, HANDLE hHeap)
{
    auto db = Lookup(hDbase);
    if (!db) return 0;
    if (!lpcPropID || !lplpBuffer || !lpcbBuffer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Whole records only: a list of wanted properties or a separate heap is refused.
    if (rgPropID || hHeap || (dwFlags & ~DWORD(CEDB_ALLOWREALLOC))) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return 0;
    }
    std::lock_guard<std::mutex> lk(db->mu);
    CallRecord r;
    HRESULT hr = Current(*db, &r);
    if (FAILED(hr)) {
        SetFromHr(hr);
        return 0;
    }
    if (hr == S_FALSE) {
        SetLastError(ERROR_NO_MORE_ITEMS);
        return 0;
    }
    // Indexed by property slot. Slot 8 is typed as a string below but has no source here, so it is
    // reported as not found.
    const std::u16string* strings[kPropCount] = {};
    bool present[kPropCount] = {};
    strings[0] = &r.number;
    present[0] = r.has_number;
    strings[6] = &r.name;
    present[6] = r.has_name;
    strings[7] = &r.name_type;
    present[7] = r.has_name_type;
    size_t need = sizeof(CEPROPVAL) * kPropCount;
    // Terminators are counted too: a 10-character number adds 11 WCHARs.
    for (int i = 0; i < kPropCount; ++i)
        if (strings[i] && present[i]) need += (strings[i]->size() + 1) * sizeof(WCHAR);
    if (!*lplpBuffer || *lpcbBuffer < need) {
        if (!(dwFlags & CEDB_ALLOWREALLOC)) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return 0;
        }
        // LMEM_MOVEABLE lets the block change address when it grows. The caller's buffer must
        // therefore come from LocalAlloc, and if growing fails, its pointer and size stay as they
        // were.
        HLOCAL grown = *lplpBuffer ? LocalReAlloc(*lplpBuffer, need, LMEM_MOVEABLE) : LocalAlloc(LMEM_FIXED, need);
        if (!grown) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
        *lplpBuffer = static_cast<LPBYTE>(grown);
        *lpcbBuffer = DWORD(need);
    }
    std::memset(*lplpBuffer, 0, need);
    auto* vals = reinterpret_cast<CEPROPVAL*>(*lplpBuffer);
    // The strings are packed right behind the ten CEPROPVALs and pointed to from them, so they
    // live as long as the caller's buffer.
    auto* text = reinterpret_cast<WCHAR*>(*lplpBuffer + sizeof(CEPROPVAL) * kPropCount);
    auto file_time = [](uint64_t v) {
        FILETIME ft;
        ft.dwLowDateTime = DWORD(v);
        ft.dwHighDateTime = DWORD(v >> 32);
        return ft;
    };
    const WORD types[kPropCount] = {CEVT_LPWSTR, CEVT_FILETIME, CEVT_FILETIME, CEVT_UI4,    CEVT_UI4,
                                    CEVT_UI4,    CEVT_LPWSTR,   CEVT_LPWSTR,   CEVT_LPWSTR, CEVT_UI4};
    for (int i = 0; i < kPropCount; ++i) {
        vals[i].propid = PROPIDFromType(types[i], i + 1);
        if (types[i] == CEVT_LPWSTR) {
            if (!strings[i] || !present[i]) {
                // A missing string is flagged, while an empty one gets a valid pointer to a lone
                // terminator.
                vals[i].wFlags = CEDB_PROPNOTFOUND;
                continue;
            }
            std::memcpy(text, strings[i]->data(), strings[i]->size() * sizeof(WCHAR));
            text[strings[i]->size()] = 0;
            vals[i].val.lpwstr = text;
            // The length is in bytes with the terminator and is capped to fit a WORD; the text
            // itself is copied in full.
            vals[i].wLenData = WORD(std::min<size_t>((strings[i]->size() + 1) * sizeof(WCHAR), 0xFFFF));
            text += strings[i]->size() + 1;
        }
    }
    vals[1].val.filetime = file_time(r.start);
    vals[2].val.filetime = file_time(r.end);
    vals[3].val.ulVal = r.iom;
    vals[4].val.ulVal = r.flags;
    vals[5].val.ulVal = r.cidt;
    vals[9].val.ulVal = r.contact;
    *lpcPropID = kPropCount;
    // The position moves after the last possible failure, so a read refused for a small buffer can
    // be repeated on the same record. Repeated reads go from newest to oldest until
    // ERROR_NO_MORE_ITEMS.
    db->position = After(r);
    return r.oid;
}

BOOL CeDeleteRecord(HANDLE hDatabase, CEOID oidRecord)
{
    auto db = Lookup(hDatabase);
    if (!db) return FALSE;
    // Zero is what the seek and read calls return for failure, so it is refused before the log is
    // asked.
    if (oidRecord == 0) return Fail(ERROR_INVALID_PARAMETER);
    std::lock_guard<std::mutex> lk(db->mu);
    // The position is a key, so once the record is gone the position names the next one.
    HRESULT hr = plat::phone::DeleteCall(oidRecord);
    if (FAILED(hr)) {
        SetFromHr(hr);
        return FALSE;
    }
    if (hr == S_FALSE) return Fail(ERROR_NOT_FOUND);
    return TRUE;
}
