// What the block list's records match, worked out once for every caller: the object ids of
// the contacts, the digits of the whole numbers and those of the prefixes and area codes.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "CallerInfo.h"

struct BlockEntry;

// Digit strings, found by their digits in a hash table.
class BlockDigitSet {
public:
    void Clear();
    // Room for count strings of about chars digits in all; memory not used is not touched.
    void Reserve(size_t count, size_t chars);
    void Add(const char* digits, size_t length);
    // Makes the table once every string is added.
    void Build();
    bool Contains(const char* digits, size_t length) const;
    // Whether one of the strings (none of them empty) starts digits.
    bool ContainsAPrefixOf(const char* digits, size_t length) const;

private:
    static uint64_t Start() { return 0xCBF29CE484222325ull; }
    static uint64_t Step(uint64_t hash, char digit) { return (hash ^ uint8_t(digit)) * 0x100000001B3ull; }
    bool Holds(uint64_t hash, const char* digits, size_t length) const;

    struct Entry {
        uint32_t offset, length;
    };
    std::string m_digits;  // the strings one after another
    std::vector<Entry> m_entries;
    std::vector<uint32_t> m_table;  // 1 + an entry's index, 0 free; a power of two long
    size_t m_longest = 0;
};

class BlockListIndex {
public:
    // Starts again for count records (a guess).
    void Begin(size_t count);
    // The next record, its text terminated.
    void Take(const BlockEntry& entry);
    // Once every record is taken.
    void End();
    // Whether the caller matches a record. A record without digits matches no number, and a
    // caller without digits matches no number record.
    bool Matches(const CallerInfo* caller) const;

private:
    std::vector<LONG> m_contacts;  // sorted
    BlockDigitSet m_numbers;       // the digits of the whole numbers, one leading 1 left out
    BlockDigitSet m_prefixes;      // the same of the prefixes and area codes
};
