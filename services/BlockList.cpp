#include "BlockList.h"

#include <cstring>
#include <new>

#include "QorUtils.h"

namespace {

// The digits of a caller number or a record text, with one leading 1 skipped. Both are arrays
// of BLOCK_TEXT_CHARS characters, so their digits always fit.
typedef WCHAR MatchBuffer[BLOCK_TEXT_CHARS + 1];

void MatchDigits(const WCHAR* text, MatchBuffer& out)
{
    size_t n = 0;
    for (size_t i = 0; i < BLOCK_TEXT_CHARS && text[i]; ++i) {
        WCHAR c = text[i];
        if (c >= u'0' && c <= u'9') out[n++] = c;
    }
    out[n] = 0;
    if (out[0] == u'1') memmove(out, out + 1, n * sizeof(WCHAR));
}

bool DigitsEqual(const WCHAR* a, const WCHAR* b) { return RecordTextCompare(a, b, BLOCK_TEXT_CHARS + 1) == 0; }

}  // namespace

BlockEntry* InitBlockEntry(BlockEntry* entry)
{
    if (entry) memset(entry, 0, sizeof(*entry));
    return entry;
}

CBlockList::CBlockList(CQorStrings* strings) : m_strings(strings), m_entries(0, 8) {}

CBlockList::~CBlockList() { DestroyRecordList<BlockEntry>(m_entries); }

bool CBlockList::TakeLoaded(void* context, const BYTE* bytes)
{
    CBlockList* self = static_cast<CBlockList*>(context);
    BlockEntry* entry = new (std::nothrow) BlockEntry();
    if (!entry) return false;
    memcpy(entry, bytes, sizeof(*entry));
    TerminateRecordText(entry->text);
    if (self->m_entries.InsertSorted(entry, &CBlockList::CompareBlockEntries) != S_OK) {
        delete entry;
        return false;
    }
    return true;
}

int CBlockList::Load()
{
    ClearRecordList<BlockEntry>(m_entries);
    return LoadRecordFile(BLOCKLIST_FILE, sizeof(BlockEntry), &CBlockList::TakeLoaded, this);
}

int CBlockList::Save()
{
    int saved = SaveRecordArray(BLOCKLIST_FILE, sizeof(BlockEntry), m_entries);
    if (saved == RECFILE_WRITE_FAILED) Trace(TEXT("trouble writing file %s"), BLOCKLIST_FILE);
    if (saved != RECFILE_SAVED) return 0;
    BumpBlocklistChanged();
    return 1;
}

int CBlockList::Add(BlockEntry* entry)
{
    if (!entry) return REC_REFUSED;
    if (entry->kind == BLOCK_CONTACT && !IsValidContactOid(static_cast<LONG>(entry->oid))) return REC_REFUSED;
    if (RecordTextLength(entry->text, BLOCK_TEXT_CHARS) == 0) return REC_REFUSED;
    for (int i = 0; i < GetCount(); ++i) {
        const BlockEntry* other = GetAt(i);
        if (!other || other->kind != entry->kind) continue;
        if (entry->kind == BLOCK_CONTACT ? other->oid == entry->oid
                                         : RecordTextCompare(other->text, entry->text, BLOCK_TEXT_CHARS) == 0)
            return REC_REFUSED;
    }
    TerminateRecordText(entry->text);
    if (m_entries.Add(entry) != S_OK) return REC_REFUSED;
    return Save() ? REC_SAVED : REC_KEPT_UNSAVED;
}

int CBlockList::Remove(BlockEntry* entry)
{
    if (!entry) return REC_REFUSED;
    int before = GetCount();
    m_entries.Remove(entry);
    if (GetCount() != before - 1) return REC_REFUSED;
    delete entry;
    return Save() ? REC_SAVED : REC_KEPT_UNSAVED;
}

BlockEntry* CBlockList::FindNumber(const WCHAR* text) const
{
    if (RecordTextLength(text, BLOCK_TEXT_CHARS) == 0) return nullptr;
    for (int i = 0; i < GetCount(); ++i) {
        BlockEntry* entry = GetAt(i);
        if (entry && RecordTextCompare(entry->text, text, BLOCK_TEXT_CHARS) == 0) return entry;
    }
    return nullptr;
}

BlockEntry* CBlockList::FindContact(LONG oid) const
{
    if (!IsValidContactOid(oid)) return nullptr;
    for (int i = 0; i < GetCount(); ++i) {
        BlockEntry* entry = GetAt(i);
        if (entry && entry->kind == BLOCK_CONTACT && static_cast<LONG>(entry->oid) == oid) return entry;
    }
    return nullptr;
}

bool CBlockList::Matches(const BlockEntry* entry, const CallerInfo* caller, const WCHAR* caller_digits)
{
    switch (entry->kind) {
    case BLOCK_CONTACT:
        // A record from a damaged file may hold -1, 0 or 1: that names no contact, and must not
        // block every caller who is not one.
        return IsValidContactOid(caller->oid) && static_cast<LONG>(entry->oid) == caller->oid;
    case BLOCK_NUMBER: {
        MatchBuffer digits;
        MatchDigits(entry->text, digits);
        // A record without digits names no number.
        return digits[0] && DigitsEqual(digits, caller_digits);
    }
    case BLOCK_PREFIX:
    case BLOCK_AREA_CODE: {
        MatchBuffer digits;
        MatchDigits(entry->text, digits);
        size_t n = RecordTextLength(digits, BLOCK_TEXT_CHARS + 1);
        // An empty pattern would match every caller.
        if (n == 0) return false;
        for (size_t i = 0; i < n; ++i)
            if (caller_digits[i] != digits[i]) return false;  // also stops at the caller's end
        return true;
    }
    default: return false;
    }
}

int CBlockList::IsBlocked(const CallerInfo* caller) const
{
    if (!caller) return 0;
    MatchBuffer caller_digits;
    MatchDigits(caller->number, caller_digits);
    for (int i = 0; i < GetCount(); ++i) {
        const BlockEntry* entry = GetAt(i);
        if (entry && Matches(entry, caller, caller_digits)) return 1;
    }
    return 0;
}

int CBlockList::CompareBlockEntries(const void* a, const void* b)
{
    const BlockEntry* x = static_cast<const BlockEntry*>(a);
    const BlockEntry* y = static_cast<const BlockEntry*>(b);
    if (!x || !y || !x->text[0] || !y->text[0]) return -1;
    if (x->kind == BLOCK_CONTACT && y->kind == BLOCK_CONTACT) {
        LONG ox = static_cast<LONG>(x->oid), oy = static_cast<LONG>(y->oid);
        return ox < oy ? -1 : (ox > oy ? 1 : 0);
    }
    return RecordTextCompare(x->text, y->text, BLOCK_TEXT_CHARS);
}

void CBlockList::BumpBlocklistChanged() { BumpChangeCounter(BLOCKLIST_COUNTER); }

void CBlockList::DigitsOnly(WCHAR* text)
{
    if (!text) return;
    WCHAR* out = text;
    for (const WCHAR* in = text; *in; ++in)
        if (*in >= u'0' && *in <= u'9') *out++ = *in;
    *out = 0;
}
