#include "codec/implode_match_finder.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>

namespace {

std::uint32_t hash3(const std::uint8_t* p) {
    const std::uint32_t key = p[0] | (p[1] << 8) | (p[2] << 16);
    return (key * 2654435761u) >> (32 - ImplodeMatchFinder::kHashBits);
}

std::uint32_t pair_key(const std::uint8_t* p) { return p[0] | (p[1] << 8); }

void slide_table(std::int32_t* table, std::size_t size, std::int32_t shift) {
    for (std::size_t i = 0; i < size; ++i)
        table[i] = table[i] >= shift ? table[i] - shift : ImplodeMatchFinder::kNoPosition;
}

}  // namespace

unsigned common_length(const std::uint8_t* a, const std::uint8_t* b, unsigned limit) {
    unsigned length = 0;
    if constexpr (std::endian::native == std::endian::little) {
        while (length < limit) {
            std::uint64_t wa, wb;
            std::memcpy(&wa, a + length, 8);
            std::memcpy(&wb, b + length, 8);
            const std::uint64_t difference = wa ^ wb;
            if (difference != 0) return std::min(limit, length + (std::countr_zero(difference) >> 3));
            length += 8;
        }
        return limit;
    } else {
        while (length < limit && a[length] == b[length]) ++length;
        return length;
    }
}

void match_finder_reset(ImplodeMatchFinder& finder) {
    std::fill(std::begin(finder.head), std::end(finder.head), ImplodeMatchFinder::kNoPosition);
    std::fill(std::begin(finder.chain), std::end(finder.chain), ImplodeMatchFinder::kNoPosition);
    std::fill(std::begin(finder.pair_last), std::end(finder.pair_last), ImplodeMatchFinder::kNoPosition);
}

void match_finder_slide(ImplodeMatchFinder& finder, std::uint32_t shift) {
    const auto amount = static_cast<std::int32_t>(shift);
    slide_table(finder.head, std::size(finder.head), amount);
    slide_table(finder.chain, std::size(finder.chain), amount);
    slide_table(finder.pair_last, std::size(finder.pair_last), amount);
    finder.data_end -= shift;
}

void match_finder_insert(ImplodeMatchFinder& finder, std::uint32_t position) {
    const std::uint8_t* p = finder.data + position;
    if (position + 1 < finder.data_end) finder.pair_last[pair_key(p)] = static_cast<std::int32_t>(position);
    if (position + 2 < finder.data_end) {
        const std::uint32_t h = hash3(p);
        finder.chain[position % ImplodeMatchFinder::kChainSize] = finder.head[h];
        finder.head[h] = static_cast<std::int32_t>(position);
    }
}

unsigned match_finder_find(ImplodeMatchFinder& finder, std::uint32_t position, unsigned limit,
                           ImplodeMatch* matches, unsigned& pair_distance) {
    const std::uint8_t* here = finder.data + position;
    const auto current = static_cast<std::int32_t>(position);
    pair_distance = 0;
    if (limit >= 2) {
        const std::int32_t previous = finder.pair_last[pair_key(here)];
        if (previous >= current - static_cast<std::int32_t>(256)) pair_distance = static_cast<unsigned>(current - previous);
    }
    unsigned found = 0;
    if (limit >= 3) {
        // Nearer candidates come first, so each new best length is also the
        // nearest (cheapest) match of that length.
        const std::int32_t oldest = current - static_cast<std::int32_t>(finder.dictionary_size);
        std::int32_t candidate = finder.head[hash3(here)];
        unsigned best = 2;
        for (unsigned tries = finder.chain_depth; candidate >= oldest && tries > 0; --tries) {
            const std::uint8_t* there = finder.data + candidate;
            if (there[best] == here[best] && there[0] == here[0] && there[1] == here[1]) {
                const unsigned length = common_length(there, here, limit);
                if (length > best) {
                    best = length;
                    matches[found++] = {static_cast<std::uint16_t>(length), static_cast<std::uint16_t>(current - candidate)};
                    if (length >= finder.nice_length || length == limit) break;
                }
            }
            candidate = finder.chain[static_cast<std::uint32_t>(candidate) % ImplodeMatchFinder::kChainSize];
        }
    }
    match_finder_insert(finder, position);
    return found;
}
