// The order of the block list after a load: the order of CBlockList::CompareBlockEntries,
// records that compare equal in file order, worked out in linear time for the texts the
// records hold.
#pragma once

#include <windows.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "RecordFile.h"

struct BlockEntry;

// The records are taken one by one in file order, and put in order once all are there.
class BlockLoadOrder {
public:
    // Room for count records.
    void Reserve(size_t count);
    // The next record: whether it is a contact, its object id and the length of its text.
    void Take(bool contact, LONG oid, size_t length);
    size_t Count() const { return m_taken; }
    // The list's order: the indexes of the records taken (0 the first), in the order they go.
    // text(index) is the first character of the text of a record that is no contact.
    template <class Text>
    std::vector<uint32_t> Order(Text text)
    {
        for (RecordTextAt& t : m_texts) t.text = text(t.index);
        return Sorted();
    }

private:
    std::vector<uint32_t> Sorted();

    std::vector<RecordTextAt> m_texts;                      // the records that are no contacts
    std::vector<std::pair<uint32_t, uint32_t>> m_contacts;  // signed oid as an unsigned key, record
    size_t m_taken = 0;
};

// The same for records all in memory: each taken in turn, then put in order.
void OrderBlockEntriesAsLoaded(std::vector<BlockEntry*>& records);
