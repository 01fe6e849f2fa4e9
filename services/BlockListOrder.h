// The order of the block list after a load: the order of CBlockList::CompareBlockEntries,
// records that compare equal in file order, worked out in linear time for the texts the
// records hold.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

struct BlockEntry;

// The records are taken one by one as the file is read (while each is in the cache), and put
// in order once all are there.
class BlockLoadOrder {
public:
    // Room for count records (a guess; more may be taken).
    void Reserve(size_t count);
    // The next record of the file, its text terminated.
    void Take(const BlockEntry& entry);
    // Puts records, the records taken in the order they were taken, in the list's order.
    void Order(std::vector<BlockEntry*>& records) const;

private:
    // What the order takes from a record.
    struct Record {
        uint32_t offset, length;  // the text, in the buffer of texts
        LONG oid;
        bool contact;
    };

    std::vector<WCHAR> m_chars;  // the texts side by side: sorts read a few pages, not one per record
    std::vector<Record> m_records;
};

// The same for records all in memory: each taken in turn, then put in order.
void OrderBlockEntriesAsLoaded(std::vector<BlockEntry*>& records);
