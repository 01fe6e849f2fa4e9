/*
 * Sorts a block list by first moving the contacts behind all other records, then ordering the
 * front part by text and the back part by oid, each sort staying on its side of the split.
 */
#include "BlockListOrder.h"

#include <algorithm>
#include <cstdint>

#include "BlockList.h"

namespace {

// Contacts, whose object ids order them: after the others.
bool IsContact(DWORD kind) { return kind == BLOCK_CONTACT; }

// Flipping the top bit makes unsigned order match signed order: -1 becomes 0x7FFFFFFF and 1
// becomes 0x80000001.
uint32_t OidKey(DWORD oid) { return oid ^ 0x80000000u; }

}  // namespace

void OrderBlockEntries(RecordStore<BlockEntry>& entries, const std::vector<bool>& contacts)
{
    // The flags go by file position, so the split must run before a sort moves records.
    const int texts = entries.Partition([&contacts](int index) { return contacts[size_t(index)]; });
    entries.SortByText(0, texts, 0);
    entries.SortByDword(texts, entries.Count() - texts, offsetof(BlockEntry, oid), true);
}

void OrderBlockEntriesAsLoaded(std::vector<BlockEntry*>& records)
{
    std::stable_partition(records.begin(), records.end(), [](const BlockEntry* e) { return !IsContact(e->kind); });
    const size_t texts =
        size_t(std::find_if(records.begin(), records.end(), [](const BlockEntry* e) { return IsContact(e->kind); }) -
               records.begin());
    std::vector<BlockEntry*> spare(records.size());
    SortByRecordTexts(
        records.data(), texts, [](const BlockEntry* e) { return RecordText::Of(e->text, BLOCK_TEXT_CHARS); },
        spare.data());
    SortRecordsByKey(
        records.data() + texts, records.size() - texts, [](const BlockEntry* e) { return OidKey(e->oid); },
        spare.data());
}
