// Entry ids and property values of the messaging library.
#include <cstring>

#include "mapi_internal.h"
#include "mapix.h"
#include "plat/text.h"
#include "windows.h"

namespace plat::mapi {

namespace {

// Lowest byte first: 0x1234 in 2 bytes gives 34 12.
void PutLe(std::vector<uint8_t>* out, uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i) out->push_back(uint8_t(v >> (8 * i)));
}

uint64_t GetLe(const uint8_t* p, int bytes)
{
    uint64_t v = 0;
    // Starts at the last byte, so the first ends up lowest: 34 12 gives 0x12, then 0x1234.
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

}  // namespace

std::vector<uint8_t> EncodeEntryId(const EntryRef& ref)
{
    // The fixed start takes 8 bytes, which puts the uid at offset 8, the store at 16, the folder
    // at 20 and the message at 24, 32 bytes in all. DecodeEntryId reads at these offsets, so a
    // change of layout must be made in both.
    std::vector<uint8_t> out = {0, 0, 0, 0, 'D', 'V', uint8_t(ref.kind), 1};
    PutLe(&out, ref.uid, 8);
    PutLe(&out, uint32_t(ref.store), 4);
    PutLe(&out, uint32_t(ref.folder), 4);
    PutLe(&out, uint64_t(ref.message), 8);
    return out;
}

// Checks everything before writing *out, so a refused id leaves the caller's EntryRef as it was.
bool DecodeEntryId(ULONG cb, const void* bytes, EntryRef* out)
{
    if (!bytes || cb != kEntryIdSize) return false;
    const auto* p = static_cast<const uint8_t*>(bytes);
    if (p[0] || p[1] || p[2] || p[3] || p[4] != 'D' || p[5] != 'V' || p[7] != 1) return false;
    if (p[6] < uint8_t(EntryKind::kStore) || p[6] > uint8_t(EntryKind::kMessage)) return false;
    EntryRef r;
    r.kind = EntryKind(p[6]);
    r.uid = GetLe(p + 8, 8);
    r.store = int(GetLe(p + 16, 4));
    // Kept as a plain number until IsFolder has accepted it; only then is it turned into a Folder.
    int folder = int(GetLe(p + 20, 4));
    r.message = int64_t(GetLe(p + 24, 8));
    if (r.store != kSmsStore && r.store != kMailStore) return false;
    if (r.kind != EntryKind::kStore && !IsFolder(folder)) return false;
    // Stored messages have positive ids, so an id encoded from an unsaved message, with 0, does
    // not decode.
    if (r.kind == EntryKind::kMessage && r.message <= 0) return false;
    // A store id has no folder. Whatever its bytes hold is ignored and the default put in, so
    // equal stores decode alike.
    r.folder = r.kind == EntryKind::kStore ? Folder::kReceived : Folder(folder);
    *out = r;
    return true;
}

std::vector<uint8_t> StoreEntryId(uint64_t uid, int store)
{
    return EncodeEntryId({EntryKind::kStore, uid, store, Folder::kReceived, 0});
}

std::vector<uint8_t> FolderEntryId(uint64_t uid, int store, Folder folder)
{
    return EncodeEntryId({EntryKind::kFolder, uid, store, folder, 0});
}

std::vector<uint8_t> MessageEntryId(uint64_t uid, const Message& m)
{
    return EncodeEntryId({EntryKind::kMessage, uid, m.store, m.folder, m.id});
}

uint64_t NowFileTime()
{
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    return (uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

// Like the other three makers, puts the type of the value into the tag whatever type the caller's
// tag had. PackProps picks the field to copy by that type, so tag and value must agree.
Prop Prop::Long(ULONG tag, LONG v)
{
    Prop p;
    p.tag = CHANGE_PROP_TYPE(tag, PT_LONG);
    p.l = v;
    return p;
}

Prop Prop::Time(ULONG tag, uint64_t ft)
{
    Prop p;
    p.tag = CHANGE_PROP_TYPE(tag, PT_SYSTIME);
    p.ft = ft;
    return p;
}

Prop Prop::Text(ULONG tag, std::u16string v)
{
    Prop p;
    p.tag = CHANGE_PROP_TYPE(tag, PT_UNICODE);
    p.text = std::move(v);
    return p;
}

Prop Prop::Binary(ULONG tag, std::vector<uint8_t> v)
{
    Prop p;
    p.tag = CHANGE_PROP_TYPE(tag, PT_BINARY);
    p.bin = std::move(v);
    return p;
}

namespace {

// Matches by id alone, so a text asked for in another string type is still found; Answer then
// settles the type.
const Prop* Find(const PropList& have, ULONG tag)
{
    for (const Prop& p : have)
        if (PROP_ID(p.tag) == PROP_ID(tag)) return &p;
    return nullptr;
}

// The value to hand out for one asked-for tag: the property, converted, or an error value.
Prop Answer(const PropList& have, ULONG wanted)
{
    const Prop* p = Find(have, wanted);
    ULONG want_type = PROP_TYPE(wanted);
    Prop out;
    if (!p) {
        out.tag = CHANGE_PROP_TYPE(wanted, PT_ERROR);
        out.err = MAPI_E_NOT_FOUND;
        return out;
    }
    ULONG have_type = PROP_TYPE(p->tag);
    if (want_type == PT_UNSPECIFIED || want_type == have_type) return *p;
    // Only the tag changes here. The text stays UTF-16 until PackProps writes it out, but
    // PayloadSize already goes by the new type.
    if (want_type == PT_STRING8 && have_type == PT_UNICODE) {
        out = *p;
        out.tag = CHANGE_PROP_TYPE(wanted, PT_STRING8);
        return out;
    }
    out.tag = CHANGE_PROP_TYPE(wanted, PT_ERROR);
    out.err = MAPI_E_INVALID_TYPE;
    return out;
}

// Rounds up to a multiple of 8: 13 gives 16, and 16 stays 16.
size_t Align8(size_t n) { return (n + 7) & ~size_t(7); }

// The room a value needs behind the array, terminator included: "Hi" as PT_UNICODE is 3 units, 6
// bytes, rounded to 8. PackProps uses this both to size the block and to step through it, so it
// must cover whatever the switch there writes.
size_t PayloadSize(const Prop& p)
{
    switch (PROP_TYPE(p.tag)) {
    case PT_UNICODE: return Align8((p.text.size() + 1) * sizeof(WCHAR));
    case PT_STRING8: return Align8(p.text.size() + 1);
    case PT_BINARY: return Align8(p.bin.size());
    default: return 0;
    }
}

}  // namespace

// Works in two passes: settle the values and add up their sizes, then fill a single block with the
// array in front and the texts and binaries behind it. One MAPIFreeBuffer on the array therefore
// releases everything.
HRESULT PackProps(const PropList& have, const SPropTagArray* wanted, ULONG* count, LPSPropValue* out)
{
    if (!count || !out) return MAPI_E_INVALID_PARAMETER;
    *count = 0;
    *out = nullptr;
    PropList values;
    if (wanted) {
        for (ULONG i = 0; i < wanted->cValues; ++i) values.push_back(Answer(have, wanted->aulPropTag[i]));
    } else {
        values = have;
    }
    size_t head = Align8(values.size() * sizeof(SPropValue));
    size_t total = head;
    for (const Prop& p : values) total += PayloadSize(p);
    // Checked while the total is still a size_t, before it is narrowed to ULONG for the
    // allocation.
    if (total > 0x7FFFFFF0u) return MAPI_E_NOT_ENOUGH_MEMORY;
    void* block = nullptr;
    // Even an empty list gets a block of one byte, so success always hands back a pointer that can
    // be freed.
    if (MAPIAllocateBuffer(ULONG(total ? total : 1), &block) != S_OK) return MAPI_E_NOT_ENOUGH_MEMORY;
    auto* array = static_cast<SPropValue*>(block);
    uint8_t* payload = static_cast<uint8_t*>(block) + head;
    bool errors = false;
    for (size_t i = 0; i < values.size(); ++i) {
        const Prop& p = values[i];
        SPropValue& v = array[i];
        v.ulPropTag = p.tag;
        switch (PROP_TYPE(p.tag)) {
        case PT_LONG: v.Value.l = p.l; break;
        case PT_SYSTIME:
            v.Value.ft.dwLowDateTime = DWORD(p.ft);
            v.Value.ft.dwHighDateTime = DWORD(p.ft >> 32);
            break;
        case PT_UNICODE:
            v.Value.lpszW = reinterpret_cast<LPWSTR>(payload);
            std::memcpy(payload, p.text.c_str(), (p.text.size() + 1) * sizeof(WCHAR));
            break;
        case PT_STRING8: {
            v.Value.lpszA = reinterpret_cast<LPSTR>(payload);
            // One byte is written per UTF-16 unit, which is the count PayloadSize reserved.
            for (size_t k = 0; k < p.text.size(); ++k) plat::WideToCp1252(p.text[k], v.Value.lpszA + k);
            v.Value.lpszA[p.text.size()] = 0;
            break;
        }
        case PT_BINARY:
            v.Value.bin.cb = ULONG(p.bin.size());
            v.Value.bin.lpb = p.bin.empty() ? nullptr : payload;
            if (!p.bin.empty()) std::memcpy(payload, p.bin.data(), p.bin.size());
            break;
        case PT_ERROR:
            v.Value.err = p.err;
            errors = true;
            break;
        default: break;
        }
        // Moves on by the rounded size, keeping each payload 8-aligned from the start of the
        // block; values held in the array itself move it by 0.
        payload += PayloadSize(p);
    }
    *count = ULONG(values.size());
    *out = array;
    return errors ? MAPI_W_ERRORS_RETURNED : S_OK;
}

// On false, for a null pointer or a type that is not text, *out is left alone. Apply reports that
// as a wrong type, while ModifyRecipients passes over the property.
bool TextOf(const SPropValue& v, std::u16string* out)
{
    if (PROP_TYPE(v.ulPropTag) == PT_UNICODE) {
        if (!v.Value.lpszW) return false;
        *out = v.Value.lpszW;
        return true;
    }
    if (PROP_TYPE(v.ulPropTag) == PT_STRING8) {
        if (!v.Value.lpszA) return false;
        out->clear();
        for (const char* p = v.Value.lpszA; *p; ++p) out->push_back(plat::Cp1252ToWide(static_cast<unsigned char>(*p)));
        return true;
    }
    return false;
}

void ReportProblems(const std::vector<SPropProblem>& problems, LPSPropProblemArray* out)
{
    if (!out) return;
    *out = nullptr;
    if (problems.empty()) return;
    void* block = nullptr;
    // Counted from where aProblem begins, so the block holds exactly as many entries as there are
    // problems.
    size_t size = offsetof(SPropProblemArray, aProblem) + problems.size() * sizeof(SPropProblem);
    // Without memory the array stays null and nothing is reported; SetProps has already taken over
    // the changes by then.
    if (MAPIAllocateBuffer(ULONG(size), &block) != S_OK) return;
    auto* array = static_cast<SPropProblemArray*>(block);
    array->cProblem = ULONG(problems.size());
    for (size_t i = 0; i < problems.size(); ++i) array->aProblem[i] = problems[i];
    *out = array;
}

}  // namespace plat::mapi
