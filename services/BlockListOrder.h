// The order of the block list after a load, built in O(n log n) in general and in linear time
// where the records allow it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

struct BlockEntry;

// Puts the records of a file (given in file order) into the order that inserting each of them
// in turn with CQorPtrArray::InsertSorted and CBlockList::CompareBlockEntries gives: a record
// goes before the first record already placed that the comparison puts after it. That
// comparison is no consistent order across kinds of record (contacts compare by object id among
// themselves and by text with the others; an empty text is less than everything), so the order
// is that of the insertions, not of a sort.
//
// The records are taken one by one as the file is read (while each is in the cache), and put
// in order once all are there.
class BlockLoadOrder {
public:
    // Room for count records (a guess; more may be taken).
    void Reserve(size_t count);
    // The next record of the file, its text terminated.
    void Take(const BlockEntry& entry);
    // Puts records, the records taken in the order they were taken, in the order of the
    // insertions. With insertions_only the insertions are followed one by one even where a
    // sort gives the same order (for tests).
    void Order(std::vector<BlockEntry*>& records, bool insertions_only = false) const;

    // What the order takes from a record.
    struct Record {
        uint32_t offset, length;  // the text, in the buffer of texts
        LONG oid;
        bool contact;
    };

private:
    std::vector<uint32_t> ByText(const std::vector<uint32_t>& which) const;
    std::vector<uint32_t> ByOid(const std::vector<uint32_t>& which) const;
    std::vector<uint32_t> ByInsertions(bool insertions_only) const;

    std::vector<WCHAR> m_chars;  // the texts side by side: sorts read a few pages, not one per record
    std::vector<Record> m_records;
};

// The same for records all in memory: each taken in turn, then put in order.
void OrderBlockEntriesAsLoaded(std::vector<BlockEntry*>& records, bool insertions_only = false);
