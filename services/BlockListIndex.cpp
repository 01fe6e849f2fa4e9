#include "BlockListIndex.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string_view>

#include "BlockList.h"
#include "RecordFile.h"

static_assert(BlockDigitSet::kTextChars == BLOCK_TEXT_CHARS);

namespace {

bool LongLess(const std::string& a, std::string_view b) { return std::string_view(a) < b; }

}  // namespace

uint64_t BlockDigitSet::EightDigits(const char* at)
{
    uint64_t x;
    memcpy(&x, at, sizeof(x));
    // Each digit d as d + 1, the characters past the end as 0; the first digit the highest byte.
    x = __builtin_bswap64(x - 0x2F2F2F2F2F2F2F2Full);
    x = (x | (x >> 4)) & 0x00FF00FF00FF00FFull;
    x = (x | (x >> 8)) & 0x0000FFFF0000FFFFull;
    return (x | (x >> 16)) & 0x00000000FFFFFFFFull;
}

void BlockDigitSet::Read(const WCHAR* text, Digits* out)
{
    // Every character is written, and kept when it is a digit.
    char* all = out->all;
    size_t n = 0;
    for (size_t i = 0; i < kTextChars; ++i) {
        const WCHAR c = text[i];
        if (!c) break;
        all[n] = static_cast<char>(c);
        n += static_cast<unsigned>(c - u'0') < 10u;
    }
    out->any = n != 0;
    const size_t first = n && out->all[0] == '1' ? 1 : 0;
    out->digits = out->all + first;
    out->length = n - first;
    memset(out->all + n, '0' - 1, 16);
    out->key = EightDigits(out->digits) << 32 | EightDigits(out->digits + 8);
}

void BlockDigitSet::Clear()
{
    m_short.clear();
    m_long.clear();
    m_lengths = 0;
    m_longest = 0;
}

void BlockDigitSet::Reserve(size_t count) { m_short.reserve(count); }

void BlockDigitSet::Add(const Digits& digits)
{
    m_longest = std::max(m_longest, digits.length);
    if (digits.length > kShortDigits) {
        m_long.emplace_back(digits.digits, digits.length);
        return;
    }
    m_short.push_back(digits.key);
    m_lengths |= 1u << digits.length;
}

void BlockDigitSet::Build(uint64_t* spare)
{
    SortRecordsByKey(
        m_short.data(), m_short.size(), [](uint64_t key) { return key; }, spare);
    std::sort(m_long.begin(), m_long.end());
}

bool BlockDigitSet::ContainsLong(const Digits& digits, size_t length) const
{
    const std::string_view wanted(digits.digits, length);
    auto it = std::lower_bound(m_long.begin(), m_long.end(), wanted, LongLess);
    return it != m_long.end() && std::string_view(*it) == wanted;
}

bool BlockDigitSet::Contains(const Digits& digits) const
{
    if (digits.length > m_longest) return false;
    if (digits.length > kShortDigits) return ContainsLong(digits, digits.length);
    return ((m_lengths >> digits.length) & 1) && std::binary_search(m_short.begin(), m_short.end(), digits.key);
}

bool BlockDigitSet::ContainsAPrefixOf(const Digits& digits) const
{
    // The lengths of the strings there, each in turn: the first digits of a number are its
    // highest bits.
    const size_t longest = std::min(digits.length, m_longest);
    for (uint32_t lengths = m_lengths & ((2u << std::min(longest, kShortDigits)) - 1) & ~1u; lengths;
         lengths &= lengths - 1) {
        const size_t n = static_cast<size_t>(std::countr_zero(lengths));
        if (std::binary_search(m_short.begin(), m_short.end(), KeyOf(digits, n))) return true;
    }
    for (size_t n = kShortDigits + 1; n <= longest; ++n)
        if (ContainsLong(digits, n)) return true;
    return false;
}

void BlockListIndex::Begin(size_t count)
{
    m_contacts.clear();
    m_numbers.Clear();
    m_prefixes.Clear();
    m_contacts.reserve(count);
    m_numbers.Reserve(count);
    m_prefixes.Reserve(count);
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
        BlockDigitSet::Digits digits;
        BlockDigitSet::Read(entry.text, &digits);
        if (!digits.any) break;
        if (entry.kind == BLOCK_NUMBER)
            m_numbers.Add(digits);
        else if (digits.length)
            m_prefixes.Add(digits);
        break;
    }
    default: break;  // any other kind never matches
    }
}

size_t BlockListIndex::SpareNeeded() const
{
    return std::max({m_contacts.size(), m_numbers.Count(), m_prefixes.Count()});
}

void BlockListIndex::End(uint64_t* spare)
{
    std::vector<uint64_t> own;
    if (!spare) {
        own.resize(SpareNeeded());
        spare = own.data();
    }
    static_assert(sizeof(LONG) <= sizeof(uint64_t));
    SortRecordsByKey(
        m_contacts.data(), m_contacts.size(), [](LONG oid) { return static_cast<uint32_t>(oid) ^ 0x80000000u; },
        reinterpret_cast<LONG*>(spare));
    m_numbers.Build(spare);
    m_prefixes.Build(spare);
}

bool BlockListIndex::Matches(const CallerInfo* caller) const
{
    if (!caller) return false;
    // A record from a damaged file may hold -1, 0 or 1: that names no contact, and must not
    // block every caller who is not one.
    if (IsValidContactOid(caller->oid) && std::binary_search(m_contacts.begin(), m_contacts.end(), caller->oid))
        return true;
    BlockDigitSet::Digits digits;
    BlockDigitSet::Read(caller->number, &digits);
    // A caller without digits (withheld, private) has no number that a record could name.
    if (!digits.any) return false;
    return m_numbers.Contains(digits) || m_prefixes.ContainsAPrefixOf(digits);
}
