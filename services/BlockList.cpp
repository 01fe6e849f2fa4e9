/*
 * Keeps the blocked callers as records in memory, as a file, and as a matching index that answers
 * whether a caller is blocked. A load fills the index while the records are read, then sorts the
 * records; an add or a removal changes the records, rebuilds the index and saves, in that order.
 * IsBlocked reads the index alone, so a change to m_entries needs a rebuild before the next
 * lookup. While m_readFailed is set, saving is refused and the file stays as it is.
 */
#include "BlockList.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>

#include "BlockListOrder.h"
#include "QorUtils.h"

namespace {

void TakeText(BlockEntry& entry) { TerminateRecordText(entry.text); }

}  // namespace

BlockEntry* InitBlockEntry(BlockEntry* entry)
{
    if (entry) memset(entry, 0, sizeof(*entry));
    return entry;
}

CBlockList::CBlockList(CQorStrings* strings)
    : m_strings(strings), m_entries({{offsetof(BlockEntry, text), BLOCK_TEXT_CHARS}})
{
}

CBlockList::~CBlockList() = default;

RecordLoadResult CBlockList::Load()
{
    // What the matching needs is taken from each record while it is in the cache; the matching
    // does not depend on the order, and is worked out in file order.
    const auto scratch = m_entries.HoldScratch();
    // Set once the count callback has cleared the index; while it stays false, the index still
    // describes the earlier records.
    bool indexing = false;
    std::vector<bool> contacts;
    const RecordLoadResult result = m_entries.Load(
        BLOCKLIST_FILE,
        [&](size_t count) {
            // The old matching goes once the list's records are gone.
            m_index.Begin(count);
            contacts.reserve(count);
            indexing = true;
        },
        [&](BlockEntry& entry, int) {
            TakeText(entry);
            m_index.Take(entry);
            contacts.push_back(entry.kind == BLOCK_CONTACT);
        });
    m_readFailed = result == RECFILE_READ_FAILED;
    if (m_readFailed) Trace(TEXT("cannot read %s: nothing is saved until it reads again"), BLOCKLIST_FILE);
    try {
        // There is one flag in contacts per record read, so it can steer the ordering only when
        // the list holds as many records; otherwise Reindex below rebuilds the index.
        if (indexing && contacts.size() == size_t(GetCount())) {
            // The sorts work in the memory the read used.
            m_index.End(m_entries.ScratchFor<uint64_t>(m_index.SpareNeeded()));
            // The index holds oids and digits, not positions, so moving the records now leaves it
            // valid.
            OrderBlockEntries(m_entries, contacts);
            return result;
        }
    } catch (const std::bad_alloc&) {
        m_entries.Clear();
        m_readFailed = true;
    }
    // The records the list kept (the file could not be opened), or none left when memory ran
    // out: the matching follows them.
    Reindex();
    return m_readFailed ? RECFILE_READ_FAILED : result;
}

bool CBlockList::Save()
{
    if (m_readFailed) {
        // The file holds more than this list knows of.
        Trace(TEXT("not writing %s: it could not be read"), BLOCKLIST_FILE);
        return false;
    }
    RecordSaveResult saved = m_entries.Save(BLOCKLIST_FILE);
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
    // Contacts are the same by oid, other kinds by their text: 617 may stand once as a prefix and
    // once as an area code.
    bool duplicate = false;
    m_entries.ForEach([&](const BlockEntry& other, int) {
        if (other.kind == entry->kind &&
            (entry->kind == BLOCK_CONTACT ? other.oid == entry->oid
                                          : RecordTextCompare(other.text, entry->text, BLOCK_TEXT_CHARS) == 0))
            duplicate = true;
    });
    if (duplicate) return REC_REFUSED;
    TerminateRecordText(entry->text);
    if (!m_entries.Append(entry)) return REC_REFUSED;
    // Rebuilt before saving: if memory runs out here, the list is emptied and m_readFailed set, so
    // Save leaves the file alone instead of writing an empty list.
    Reindex();
    return Save() ? REC_SAVED : REC_KEPT_UNSAVED;
}

RecordResult CBlockList::Remove(const BlockEntry* entry)
{
    if (!m_entries.Remove(entry)) return REC_REFUSED;
    Reindex();
    return Save() ? REC_SAVED : REC_KEPT_UNSAVED;
}

const BlockEntry* CBlockList::FindNumber(const WCHAR* text) const
{
    if (RecordTextLength(text, BLOCK_TEXT_CHARS) == 0) return nullptr;
    // The walk does not stop at a match, so the test on found keeps the first one; with none,
    // GetAt(-1) gives null.
    int found = -1;
    m_entries.ForEach([&](const BlockEntry& entry, int i) {
        if (found < 0 && RecordTextCompare(entry.text, text, BLOCK_TEXT_CHARS) == 0) found = i;
    });
    return GetAt(found);
}

const BlockEntry* CBlockList::FindContact(LONG oid) const
{
    if (!IsValidContactOid(oid)) return nullptr;
    int found = -1;
    m_entries.ForEach([&](const BlockEntry& entry, int i) {
        if (found < 0 && entry.kind == BLOCK_CONTACT && static_cast<LONG>(entry.oid) == oid) found = i;
    });
    return GetAt(found);
}

void CBlockList::Reindex()
{
    try {
        m_index.Begin(0);
        m_entries.ForEach([this](const BlockEntry& entry, int) { m_index.Take(entry); });
        m_index.End(nullptr);
    } catch (const std::bad_alloc&) {
        // Without its matching the list matches nobody: it is emptied to match it.
        m_entries.Clear();
        m_index.Begin(0);
        m_index.End(nullptr);
        m_readFailed = true;
    }
}

bool CBlockList::IsBlocked(const CallerInfo* caller) const { return m_index.Matches(caller); }

int CBlockList::CompareBlockEntries(const void* a, const void* b)
{
    const BlockEntry* x = static_cast<const BlockEntry*>(a);
    const BlockEntry* y = static_cast<const BlockEntry*>(b);
    if (!x || !y) return x == y ? 0 : (x ? 1 : -1);
    const bool cx = x->kind == BLOCK_CONTACT, cy = y->kind == BLOCK_CONTACT;
    if (cx != cy) return cx ? 1 : -1;
    if (cx) {
        const LONG ox = static_cast<LONG>(x->oid), oy = static_cast<LONG>(y->oid);
        // Compared, not subtracted, since the difference of two LONGs can overflow. The ids are
        // signed: 0xFFFFFFFF is -1 and comes before 2.
        return ox < oy ? -1 : (ox > oy ? 1 : 0);
    }
    return RecordTextCompare(x->text, y->text, BLOCK_TEXT_CHARS);
}

void CBlockList::BumpBlocklistChanged() { BumpChangeCounter(BLOCKLIST_COUNTER); }

// The write position never passes the read position, so the text can be rewritten in place: "+1
// (617)" becomes "1617", the leading 1 kept.
void CBlockList::DigitsOnly(WCHAR* text)
{
    if (!text) return;
    WCHAR* out = text;
    for (const WCHAR* in = text; *in; ++in)
        if (*in >= u'0' && *in <= u'9') *out++ = *in;
    *out = 0;
}
