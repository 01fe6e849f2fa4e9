#include "BlockListOrder.h"

#include <cstdint>
#include <utility>

#include "BlockList.h"

void BlockLoadOrder::Reserve(size_t count) { m_records.reserve(count); }

void BlockLoadOrder::Take(const BlockEntry& entry)
{
    const size_t length = RecordTextLength(entry.text, BLOCK_TEXT_CHARS);
    m_records.push_back(Record{static_cast<uint32_t>(m_chars.size()), static_cast<uint32_t>(length),
                               static_cast<LONG>(entry.oid), entry.kind == BLOCK_CONTACT});
    m_chars.insert(m_chars.end(), entry.text, entry.text + length);
}

void BlockLoadOrder::Order(std::vector<BlockEntry*>& records) const
{
    if (records.size() < 2) return;
    // The records that are no contacts by their texts, then the contacts by object id; both
    // sorts keep equal records in file order.
    std::vector<RecordTextRef> texts;
    std::vector<std::pair<uint32_t, uint32_t>> contacts;  // signed oid as an unsigned key, record
    for (size_t i = 0; i < m_records.size(); ++i) {
        const Record& r = m_records[i];
        if (r.contact)
            contacts.emplace_back(static_cast<uint32_t>(r.oid) ^ 0x80000000u, static_cast<uint32_t>(i));
        else
            texts.push_back(RecordTextRef{r.offset, r.length, static_cast<uint32_t>(i)});
    }
    SortRecordTexts(m_chars.data(), texts.data(), texts.size());
    SortRecordsByKey(contacts, [](const std::pair<uint32_t, uint32_t>& c) { return c.first; });
    std::vector<BlockEntry*> ordered;
    ordered.reserve(records.size());
    for (const RecordTextRef& t : texts) ordered.push_back(records[t.index]);
    for (const auto& c : contacts) ordered.push_back(records[c.second]);
    records.swap(ordered);
}

void OrderBlockEntriesAsLoaded(std::vector<BlockEntry*>& records)
{
    BlockLoadOrder order;
    order.Reserve(records.size());
    for (const BlockEntry* e : records) order.Take(*e);
    order.Order(records);
}
