// The records that the burst writer writes and the test checks: each is whole and names its
// round, so a torn write shows up as a record that does not verify.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "windef.h"

namespace burst {

constexpr int kValues = 12;
constexpr size_t kRecordBytes = 3000;  // spans pages of the database

inline std::string Name(int i) { return "Value" + std::to_string(i); }

inline std::vector<BYTE> Record(uint32_t round, int index)
{
    std::vector<BYTE> r(kRecordBytes);
    uint32_t x = round * 2654435761u ^ uint32_t(index) * 40503u;
    for (size_t i = 0; i < r.size(); ++i) {
        x = x * 1103515245u + 12345u;
        r[i] = BYTE(x >> 24);
    }
    for (int i = 0; i < 4; ++i) r[i] = BYTE(round >> (8 * i));
    return r;
}

// The round a record belongs to, or 0 when it is not a whole record of any round.
inline uint32_t RoundOf(const std::vector<BYTE>& r, int index)
{
    if (r.size() != kRecordBytes) return 0;
    uint32_t round = r[0] | (r[1] << 8) | (r[2] << 16) | (uint32_t(r[3]) << 24);
    return round && Record(round, index) == r ? round : 0;
}

}  // namespace burst
