#include "BlockListIndex.h"

#include <algorithm>
#include <cstring>

#include "BlockList.h"
#include "RecordFile.h"

namespace {

// The digits of a caller number or a record text (of at most BLOCK_TEXT_CHARS characters), with
// one leading 1 skipped, into out (BLOCK_TEXT_CHARS characters); their count. *any tells whether
// the text held a digit at all (a 1 alone leaves no digits, but names the number 1).
size_t MatchDigits(const WCHAR* text, char* out, bool* any)
{
    size_t n = 0;
    for (size_t i = 0; i < BLOCK_TEXT_CHARS && text[i]; ++i) {
        const WCHAR c = text[i];
        if (c >= u'0' && c <= u'9') out[n++] = static_cast<char>(c);
    }
    *any = n != 0;
    if (n && out[0] == '1') {
        memmove(out, out + 1, n - 1);
        --n;
    }
    return n;
}

// The digits a load makes room for at first, for each record.
const size_t kDigitsPerRecord = 16;

}  // namespace

void BlockDigitSet::Clear()
{
    m_digits.clear();
    m_entries.clear();
    m_table.clear();
    m_longest = 0;
}

void BlockDigitSet::Reserve(size_t count, size_t chars)
{
    m_entries.reserve(count);
    m_digits.reserve(chars);
}

void BlockDigitSet::Add(const char* digits, size_t length)
{
    m_entries.push_back(Entry{static_cast<uint32_t>(m_digits.size()), static_cast<uint32_t>(length)});
    m_digits.append(digits, length);
    m_longest = std::max(m_longest, length);
}

void BlockDigitSet::Build()
{
    m_table.clear();
    if (m_entries.empty()) return;
    size_t size = 16;
    while (size < 2 * m_entries.size()) size *= 2;
    m_table.assign(size, 0);
    const size_t mask = size - 1;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const Entry& e = m_entries[i];
        uint64_t hash = Start();
        for (size_t k = 0; k < e.length; ++k) hash = Step(hash, m_digits[e.offset + k]);
        size_t slot = static_cast<size_t>(hash) & mask;
        while (m_table[slot]) slot = (slot + 1) & mask;
        m_table[slot] = static_cast<uint32_t>(i + 1);
    }
}

bool BlockDigitSet::Holds(uint64_t hash, const char* digits, size_t length) const
{
    const size_t mask = m_table.size() - 1;
    for (size_t slot = static_cast<size_t>(hash) & mask; m_table[slot]; slot = (slot + 1) & mask) {
        const Entry& e = m_entries[m_table[slot] - 1];
        if (e.length == length && memcmp(m_digits.data() + e.offset, digits, length) == 0) return true;
    }
    return false;
}

bool BlockDigitSet::Contains(const char* digits, size_t length) const
{
    if (m_table.empty() || length > m_longest) return false;
    uint64_t hash = Start();
    for (size_t k = 0; k < length; ++k) hash = Step(hash, digits[k]);
    return Holds(hash, digits, length);
}

bool BlockDigitSet::ContainsAPrefixOf(const char* digits, size_t length) const
{
    if (m_table.empty()) return false;
    // Each length in turn, the hash of the first digits worked out on the way.
    uint64_t hash = Start();
    const size_t longest = std::min(length, m_longest);
    for (size_t n = 1; n <= longest; ++n) {
        hash = Step(hash, digits[n - 1]);
        if (Holds(hash, digits, n)) return true;
    }
    return false;
}

void BlockListIndex::Begin(size_t count)
{
    m_contacts.clear();
    m_numbers.Clear();
    m_prefixes.Clear();
    m_contacts.reserve(count);
    m_numbers.Reserve(count, count * kDigitsPerRecord);
    m_prefixes.Reserve(count, count * kDigitsPerRecord);
}

void BlockListIndex::Take(const BlockEntry& entry)
{
    switch (entry.kind) {
    case BLOCK_CONTACT: m_contacts.push_back(static_cast<LONG>(entry.oid)); break;
    case BLOCK_NUMBER:
    case BLOCK_PREFIX:
    case BLOCK_AREA_CODE: {
        // A record without digits names no number and matches nobody. A whole number whose
        // digits are a 1 alone matches the callers whose digits are that 1 (see Matches); a
        // prefix or area code of no digits past the 1 would start every number and matches
        // nobody.
        char digits[BLOCK_TEXT_CHARS];
        bool any = false;
        const size_t n = MatchDigits(entry.text, digits, &any);
        if (!any) break;
        if (entry.kind == BLOCK_NUMBER)
            m_numbers.Add(digits, n);
        else if (n)
            m_prefixes.Add(digits, n);
        break;
    }
    default: break;  // any other kind never matches
    }
}

void BlockListIndex::End()
{
    SortRecordsByKey(m_contacts, [](LONG oid) { return static_cast<uint32_t>(oid) ^ 0x80000000u; });
    m_numbers.Build();
    m_prefixes.Build();
}

bool BlockListIndex::Matches(const CallerInfo* caller) const
{
    if (!caller) return false;
    // A record from a damaged file may hold -1, 0 or 1: that names no contact, and must not
    // block every caller who is not one.
    if (IsValidContactOid(caller->oid) && std::binary_search(m_contacts.begin(), m_contacts.end(), caller->oid))
        return true;
    char digits[BLOCK_TEXT_CHARS];
    bool any = false;
    const size_t n = MatchDigits(caller->number, digits, &any);
    // A caller without digits (withheld, private) has no number that a record could name.
    if (!any) return false;
    return m_numbers.Contains(digits, n) || m_prefixes.ContainsAPrefixOf(digits, n);
}
