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

// Digit strings, found by their digits: a string of up to 16 digits as one number, in a sorted
// table; longer ones (which no phone number needs) in a sorted table of their own.
class BlockDigitSet {
public:
    static constexpr size_t kTextChars = 256;  // BLOCK_TEXT_CHARS
    // The digits of a caller number or a record text (of at most kTextChars characters), with
    // one leading 1 left out.
    struct Digits {
        const char* digits;
        size_t length;
        bool any;      // whether the text held a digit at all (a 1 alone leaves none)
        uint64_t key;  // the first 16 as one number: digit d as the four bits d + 1, the first the highest
        char all[kTextChars + 16];
    };
    static void Read(const WCHAR* text, Digits* out);

    void Clear();
    // Room for count strings; memory not used is not touched.
    void Reserve(size_t count);
    void Add(const Digits& digits);
    // The strings added.
    size_t Count() const { return m_short.size() + m_long.size(); }
    // Makes the tables once every string is added; spare: room for Count() numbers.
    void Build(uint64_t* spare);
    bool Contains(const Digits& digits) const;
    // Whether one of the strings (none of them empty) starts digits.
    bool ContainsAPrefixOf(const Digits& digits) const;

private:
    static constexpr size_t kShortDigits = 16;
    // The number of the first n digits of digits.
    static uint64_t KeyOf(const Digits& digits, size_t n) { return n ? digits.key & ~(~0ull >> (4 * n)) : 0; }
    // Eight digit characters (or '0' - 1 past the end) as 32 bits, the first the highest.
    static uint64_t EightDigits(const char* at);
    bool ContainsLong(const Digits& digits, size_t length) const;

    std::vector<uint64_t> m_short;    // sorted
    std::vector<std::string> m_long;  // sorted
    uint32_t m_lengths = 0;           // bit n: a string of n digits is in m_short
    size_t m_longest = 0;
};

class BlockListIndex {
public:
    // Starts again for count records (a guess).
    void Begin(size_t count);
    // The next record, its text terminated.
    void Take(const BlockEntry& entry);
    // What End can use as spare room: this many 64-bit numbers.
    size_t SpareNeeded() const;
    // Once every record is taken; spare: room for SpareNeeded() numbers, or null.
    void End(uint64_t* spare);
    // Whether the caller matches a record. A record without digits matches no number, and a
    // caller without digits matches no number record.
    bool Matches(const CallerInfo* caller) const;

private:
    std::vector<LONG> m_contacts;  // sorted
    BlockDigitSet m_numbers;       // the digits of the whole numbers, one leading 1 left out
    BlockDigitSet m_prefixes;      // the same of the prefixes and area codes
};
