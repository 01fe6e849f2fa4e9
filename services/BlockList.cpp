#include "BlockList.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>

#include "BlockListOrder.h"
#include "QorUtils.h"

namespace {

// The digits of a caller number or a record text (an array of BLOCK_TEXT_CHARS characters), with
// one leading 1 skipped, into out (BLOCK_TEXT_CHARS + 1 characters); their count. *any tells
// whether the text held a digit at all (a 1 alone leaves no digits, but names the number 1).
size_t MatchDigits(const WCHAR* text, WCHAR* out, bool* any)
{
    size_t n = 0;
    for (size_t i = 0; i < BLOCK_TEXT_CHARS && text[i]; ++i) {
        WCHAR c = text[i];
        if (c >= u'0' && c <= u'9') out[n++] = c;
    }
    out[n] = 0;
    *any = n != 0;
    if (n && out[0] == u'1') {
        memmove(out, out + 1, n * sizeof(WCHAR));
        --n;
    }
    return n;
}

void TakeText(BlockEntry& entry) { TerminateRecordText(entry.text); }

}  // namespace

BlockEntry* InitBlockEntry(BlockEntry* entry)
{
    if (entry) memset(entry, 0, sizeof(*entry));
    return entry;
}

CBlockList::CBlockList(CQorStrings* strings) : m_strings(strings), m_entries(0, 8) {}

CBlockList::~CBlockList() { DestroyRecordList(m_entries, m_block); }

RecordLoadResult CBlockList::Load()
{
    RecordReload<BlockEntry> reload(m_entries, m_block);
    std::vector<BlockEntry*> records;
    // What the matching and the order need is taken from each record while it is in the cache;
    // the matching does not depend on the order, and is worked out in file order.
    BlockLoadOrder order;
    bool indexing = false;
    RecordLoadResult result = reload.Read(BLOCKLIST_FILE, records, [&](BlockEntry& entry) {
        TakeText(entry);
        if (!indexing) {
            // The old matching goes once the list's records are gone.
            BeginIndex();
            order.Reserve(m_block.Count());
            indexing = true;
        }
        IndexEntry(entry);
        order.Take(entry);
    });
    if (result == RECFILE_READ_FAILED) {
        Trace(TEXT("cannot read %s: nothing is saved until it reads again"), BLOCKLIST_FILE);
        m_readFailed = true;
        if (!reload.Taken()) return result;  // the list keeps what it had
    }
    if (!indexing) BeginIndex();
    EndIndex();
    order.Order(records);
    if (!reload.Finish(records)) {
        result = RECFILE_READ_FAILED;
        Reindex();
    }
    m_readFailed = result == RECFILE_READ_FAILED;
    return result;
}

bool CBlockList::Save()
{
    if (m_readFailed) {
        // The file holds more than this list knows of.
        Trace(TEXT("not writing %s: it could not be read"), BLOCKLIST_FILE);
        return false;
    }
    RecordSaveResult saved = SaveRecordArray(BLOCKLIST_FILE, sizeof(BlockEntry), m_entries);
    if (saved == RECFILE_WRITE_FAILED) Trace(TEXT("trouble writing file %s"), BLOCKLIST_FILE);
    if (saved != RECFILE_SAVED) return false;
    BumpBlocklistChanged();
    return true;
}

RecordResult CBlockList::Add(BlockEntry* entry)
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
    Reindex();
    return Save() ? REC_SAVED : REC_KEPT_UNSAVED;
}

RecordResult CBlockList::Remove(const BlockEntry* entry)
{
    if (!entry) return REC_REFUSED;
    int before = GetCount();
    BlockEntry* owned = const_cast<BlockEntry*>(entry);
    m_entries.Remove(owned);
    if (GetCount() != before - 1) return REC_REFUSED;
    m_block.Free(owned);
    Reindex();
    return Save() ? REC_SAVED : REC_KEPT_UNSAVED;
}

const BlockEntry* CBlockList::FindNumber(const WCHAR* text) const
{
    if (RecordTextLength(text, BLOCK_TEXT_CHARS) == 0) return nullptr;
    for (int i = 0; i < GetCount(); ++i) {
        const BlockEntry* entry = GetAt(i);
        if (entry && RecordTextCompare(entry->text, text, BLOCK_TEXT_CHARS) == 0) return entry;
    }
    return nullptr;
}

const BlockEntry* CBlockList::FindContact(LONG oid) const
{
    if (!IsValidContactOid(oid)) return nullptr;
    for (int i = 0; i < GetCount(); ++i) {
        const BlockEntry* entry = GetAt(i);
        if (entry && entry->kind == BLOCK_CONTACT && static_cast<LONG>(entry->oid) == oid) return entry;
    }
    return nullptr;
}

void CBlockList::Reindex()
{
    BeginIndex();
    for (int i = 0; i < GetCount(); ++i) IndexEntry(*GetAt(i));
    EndIndex();
}

void CBlockList::BeginIndex()
{
    m_contacts.clear();
    m_digits.clear();
    m_numbers.clear();
    m_prefixes.clear();
    m_sorting.clear();
}

void CBlockList::IndexEntry(const BlockEntry& entry)
{
    switch (entry.kind) {
    case BLOCK_CONTACT: m_contacts.push_back(static_cast<LONG>(entry.oid)); break;
    case BLOCK_NUMBER:
    case BLOCK_PREFIX:
    case BLOCK_AREA_CODE: {
        // A record without digits names no number and matches nobody. A whole number whose
        // digits are a 1 alone matches the callers whose digits are that 1 (see IsBlocked); a
        // prefix or area code of no digits past the 1 would start every number and matches
        // nobody.
        WCHAR digits[BLOCK_TEXT_CHARS + 1];
        bool any = false;
        const size_t n = MatchDigits(entry.text, digits, &any);
        if (!any || (n == 0 && entry.kind != BLOCK_NUMBER)) break;
        (entry.kind == BLOCK_NUMBER ? m_numbers : m_sorting)
            .push_back(Pattern{static_cast<uint32_t>(m_digits.size()), static_cast<uint32_t>(n), 0});
        m_digits.append(digits, n);
        break;
    }
    default: break;  // any other kind never matches
    }
}

void CBlockList::EndIndex()
{
    SortRecordsByKey(m_contacts, [](LONG oid) { return static_cast<uint32_t>(oid) ^ 0x80000000u; });
    SortRecordTexts(m_digits.data(), m_numbers.data(), m_numbers.size());
    SortRecordTexts(m_digits.data(), m_sorting.data(), m_sorting.size());
    // In sorted order a pattern that starts with another comes after it, with only patterns
    // starting with that other one in between.
    for (const Pattern& p : m_sorting)
        if (m_prefixes.empty() || !Digits(p).starts_with(Digits(m_prefixes.back()))) m_prefixes.push_back(p);
}

bool CBlockList::IsBlocked(const CallerInfo* caller) const
{
    if (!caller) return false;
    // A record from a damaged file may hold -1, 0 or 1: that names no contact, and must not
    // block every caller who is not one.
    if (IsValidContactOid(caller->oid) && std::binary_search(m_contacts.begin(), m_contacts.end(), caller->oid))
        return true;
    WCHAR buffer[BLOCK_TEXT_CHARS + 1];
    bool any = false;
    const std::u16string_view digits(buffer, MatchDigits(caller->number, buffer, &any));
    // A caller without digits (withheld, private) has no number that a record could name.
    if (!any) return false;
    auto below = [this](const Pattern& p, std::u16string_view d) { return Digits(p) < d; };
    auto number = std::lower_bound(m_numbers.begin(), m_numbers.end(), digits, below);
    if (number != m_numbers.end() && Digits(*number) == digits) return true;
    // Of patterns none of which starts another, only the greatest one not above the caller's
    // digits can start them.
    auto after = std::upper_bound(m_prefixes.begin(), m_prefixes.end(), digits,
                                  [this](std::u16string_view d, const Pattern& p) { return d < Digits(p); });
    return after != m_prefixes.begin() && digits.starts_with(Digits(*(after - 1)));
}

int CBlockList::CompareBlockEntries(const void* a, const void* b)
{
    const BlockEntry* x = static_cast<const BlockEntry*>(a);
    const BlockEntry* y = static_cast<const BlockEntry*>(b);
    if (!x || !y) return x == y ? 0 : (x ? 1 : -1);
    const bool cx = x->kind == BLOCK_CONTACT, cy = y->kind == BLOCK_CONTACT;
    if (cx != cy) return cx ? 1 : -1;
    if (cx) {
        const LONG ox = static_cast<LONG>(x->oid), oy = static_cast<LONG>(y->oid);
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
