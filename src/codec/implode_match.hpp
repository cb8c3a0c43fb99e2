// What the encoder's match finders hand to the parse, and the comparison
// they all use.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>

#include "codec/byte_order.hpp"
#include "codec/code_tables.hpp"

namespace voderi::codec {

struct ImplodeMatch {
    std::uint16_t length;
    std::uint16_t distance;
};

// What a finder found at one position.
struct ImplodeMatchList {
    unsigned count;          // matches of 3 bytes or more, by increasing length, each the nearest of its length
    unsigned pair_distance;  // the nearest length-2 match, or 0
    ImplodeMatch matches[kMaxMatchLength];
};

// Length of the common prefix of a and b, at most `limit`; may read up to 7
// bytes past a + limit and b + limit.
inline unsigned common_length(const std::uint8_t* a, const std::uint8_t* b, unsigned limit) {
    unsigned length = 0;
    while (length < limit) {
        const std::uint64_t difference = load_le64(a + length) ^ load_le64(b + length);
        if (difference != 0) return std::min(limit, length + (static_cast<unsigned>(std::countr_zero(difference)) >> 3));
        length += 8;
    }
    return limit;
}

}  // namespace voderi::codec
