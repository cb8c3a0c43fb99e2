#include "codec/implode_match_finder.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>

namespace {

std::uint64_t load64(const std::uint8_t* p) {
    std::uint64_t value;
    std::memcpy(&value, p, 8);
    return value;
}

std::uint32_t hash3(const std::uint8_t* p) {
    const std::uint32_t key = p[0] | (p[1] << 8) | (p[2] << 16);
    return (key * 2654435761u) >> (32 - ImplodeMatchFinder::kHashBits);
}

std::uint32_t pair_key(const std::uint8_t* p) { return p[0] | (p[1] << 8); }

// Distance from a stored position (modulo 65536) to `position`.
std::uint32_t distance_to(std::uint32_t position, std::uint16_t stored) {
    return static_cast<std::uint16_t>(position - stored);
}

}  // namespace

unsigned common_length(const std::uint8_t* a, const std::uint8_t* b, unsigned limit) {
    unsigned length = 0;
    if constexpr (std::endian::native == std::endian::little) {
        while (length < limit) {
            const std::uint64_t difference = load64(a + length) ^ load64(b + length);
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
    std::fill(std::begin(finder.head), std::end(finder.head), 0);
    std::fill(std::begin(finder.chain), std::end(finder.chain), 0);
    std::fill(std::begin(finder.pair_last), std::end(finder.pair_last), 0);
}

void match_finder_insert(ImplodeMatchFinder& finder, std::uint32_t position) {
    const std::uint8_t* p = finder.data + position;
    if (position + 2 < finder.data_end) {
        const std::uint32_t h = hash3(p);
        finder.chain[position % ImplodeMatchFinder::kChainSize] = finder.head[h];
        finder.head[h] = static_cast<std::uint16_t>(position);
    }
    if (position + 1 < finder.data_end) finder.pair_last[pair_key(p)] = static_cast<std::uint16_t>(position);
}

unsigned match_finder_find(ImplodeMatchFinder& finder, std::uint32_t position, unsigned limit,
                           ImplodeMatch* matches, unsigned& pair_distance) {
    const std::uint8_t* here = finder.data + position;
    // Earlier input that a match may reach: the dictionary, and no farther
    // back than the first byte.
    const std::uint32_t reach = std::min<std::uint32_t>(finder.dictionary_size, position);
    pair_distance = 0;
    if (limit >= 2) {
        const std::uint32_t distance = distance_to(position, finder.pair_last[pair_key(here)]);
        if (distance - 1 < std::min<std::uint32_t>(256, reach) && pair_key(here - distance) == pair_key(here))
            pair_distance = distance;
    }
    unsigned found = 0;
    if (limit >= 3) {
        // Nearer candidates come first, so each new best length is also the
        // nearest (cheapest) match of that length. A distance that does not
        // grow means a stale entry: the chain ends there.
        const std::uint64_t here8 = load64(here);
        std::uint32_t distance = distance_to(position, finder.head[hash3(here)]);
        std::uint32_t previous = 0;
        unsigned best = 2;
        for (unsigned tries = finder.chain_depth; tries > 0 && distance > previous && distance <= reach; --tries) {
            const std::uint8_t* there = here - distance;
            const std::uint64_t difference = load64(there) ^ here8;
            const unsigned length = difference != 0 ? std::countr_zero(difference) >> 3
                                    : limit <= 8        ? limit
                                                        : 8 + common_length(there + 8, here + 8, limit - 8);
            if (length > best) {
                best = std::min(length, limit);
                matches[found++] = {static_cast<std::uint16_t>(best), static_cast<std::uint16_t>(distance)};
                if (best >= finder.nice_length || best == limit) break;
            }
            previous = distance;
            distance = distance_to(position, finder.chain[(position - distance) % ImplodeMatchFinder::kChainSize]);
        }
    }
    match_finder_insert(finder, position);
    return found;
}
