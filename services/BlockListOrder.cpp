#include "BlockListOrder.h"

#include "BlockList.h"

void BlockLoadOrder::Reserve(size_t count)
{
    // Memory that is not used is not touched.
    m_texts.reserve(count);
    m_contacts.reserve(count);
}

void BlockLoadOrder::Take(bool contact, LONG oid, size_t length)
{
    const uint32_t index = static_cast<uint32_t>(m_taken++);
    if (contact)
        m_contacts.emplace_back(static_cast<uint32_t>(oid) ^ 0x80000000u, index);
    else
        m_texts.push_back(RecordTextAt{nullptr, static_cast<uint32_t>(length), index});
}

std::vector<uint32_t> BlockLoadOrder::Sorted()
{
    // The records that are no contacts by their texts, then the contacts by object id; both
    // sorts keep equal records in file order.
    SortRecordTexts(m_texts.data(), m_texts.size());
    SortRecordsByKey(m_contacts, [](const std::pair<uint32_t, uint32_t>& c) { return c.first; });
    std::vector<uint32_t> order;
    order.reserve(m_taken);
    for (const RecordTextAt& t : m_texts) order.push_back(t.index);
    for (const auto& c : m_contacts) order.push_back(c.second);
    return order;
}

void OrderBlockEntriesAsLoaded(std::vector<BlockEntry*>& records)
{
    BlockLoadOrder order;
    order.Reserve(records.size());
    for (const BlockEntry* e : records)
        order.Take(e->kind == BLOCK_CONTACT, static_cast<LONG>(e->oid), RecordTextLength(e->text, BLOCK_TEXT_CHARS));
    std::vector<BlockEntry*> ordered;
    ordered.reserve(records.size());
    for (uint32_t i : order.Order([&](uint32_t index) { return records[index]->text; })) ordered.push_back(records[i]);
    records.swap(ordered);
}
