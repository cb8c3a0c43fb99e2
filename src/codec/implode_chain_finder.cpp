#include "codec/implode_chain_finder.hpp"

#include <algorithm>
#include <iterator>

namespace voderi::codec {

namespace {

// Length of the match at `there` given the XOR of the first eight bytes.
unsigned match_length(const std::uint8_t* here, const std::uint8_t* there, std::uint64_t difference, unsigned limit) {
    if (difference != 0) return std::min(limit, static_cast<unsigned>(std::countr_zero(difference) >> 3));
    return limit <= 8 ? limit : 8 + common_length(there + 8, here + 8, limit - 8);
}

}  // namespace

void chain_finder_reset(ImplodeChainFinder& finder) {
    std::fill(std::begin(finder.pair_last), std::end(finder.pair_last), 0);
    std::fill(std::begin(finder.head3), std::end(finder.head3), 0);
    std::fill(std::begin(finder.head4), std::end(finder.head4), 0);
    std::fill(std::begin(finder.chain), std::end(finder.chain), 0);
}

// Each table takes only positions whose key lies wholly in the input.
void chain_finder_insert_tail(ImplodeChainFinder& finder, std::uint32_t position) {
    const std::uint64_t bytes = load_le64(finder.data + position);
    const auto stored = static_cast<std::uint16_t>(position);
    if (position + 3 < finder.data_end) {
        std::uint16_t& head4 = finder.head4[chain_hash4(bytes)];
        finder.chain[position % ImplodeChainFinder::kChainSize] = head4;
        head4 = stored;
    }
    if (position + 2 < finder.data_end) {
        std::uint16_t* head3 = finder.head3 + 2 * chain_hash3(bytes);
        head3[1] = head3[0];
        head3[0] = stored;
    }
    if (position + 1 < finder.data_end) finder.pair_last[chain_pair_key(bytes)] = stored;
}

unsigned chain_finder_find(ImplodeChainFinder& finder, std::uint32_t position, unsigned limit,
                           ImplodeMatch* matches, unsigned& pair_distance) {
    const std::uint8_t* const here = finder.data + position;
    const std::uint64_t bytes = load_le64(here);
    // Earlier input that a match may reach: the dictionary, and no farther
    // back than the first byte.
    const std::uint32_t reach = std::min<std::uint32_t>(finder.dictionary_size, position);
    std::uint16_t& pair_slot = finder.pair_last[chain_pair_key(bytes)];
    std::uint16_t* const head3 = finder.head3 + 2 * chain_hash3(bytes);
    std::uint16_t& head4 = finder.head4[chain_hash4(bytes)];

    pair_distance = 0;
    if (limit >= 2) {
        const std::uint32_t distance = distance_to(position, pair_slot);
        if (distance - 1 < std::min<std::uint32_t>(256, reach) && ((load_le64(here - distance) ^ bytes) & 0xFFFF) == 0)
            pair_distance = distance;
    }

    // The nearest match of 3 bytes or more: the newer of the two positions
    // kept for its hash that really matches.
    unsigned found = 0;
    unsigned best = 2;
    for (unsigned slot = 0; slot < 2 && limit >= 3; ++slot) {
        const std::uint32_t distance = distance_to(position, head3[slot]);
        if (distance - 1 >= reach) break;
        const std::uint8_t* there = here - distance;
        const std::uint64_t difference = load_le64(there) ^ bytes;
        if ((difference & 0xFFFFFF) != 0) continue;
        best = match_length(here, there, difference, limit);
        matches[found++] = {static_cast<std::uint16_t>(best), static_cast<std::uint16_t>(distance)};
        break;
    }

    // Longer ones, nearest first, so each new best length is also the
    // nearest of its length. A 4-byte match is never nearer than the nearest
    // 3-byte one. A distance that does not grow means a stale entry: the
    // chain ends there.
    if (limit >= 4 && best < limit && best < finder.nice_length) {
        std::uint32_t distance = distance_to(position, head4);
        std::uint32_t previous = 0;
        for (unsigned tries = finder.chain_depth; tries > 0 && distance > previous && distance <= reach; --tries) {
            const std::uint8_t* there = here - distance;
            const std::uint64_t difference = load_le64(there) ^ bytes;
            // Cheap rejection of a candidate no longer than the best so far.
            const bool longer = best < 7 ? (difference & ((std::uint64_t{1} << (8 * (best + 1))) - 1)) == 0
                                         : difference == 0 && there[best] == here[best];
            if (longer) {
                const unsigned length = match_length(here, there, difference, limit);
                if (length > best) {
                    best = length;
                    matches[found++] = {static_cast<std::uint16_t>(best), static_cast<std::uint16_t>(distance)};
                    if (best >= finder.nice_length || best == limit) break;
                }
            }
            previous = distance;
            distance = distance_to(position, finder.chain[(position - distance) % ImplodeChainFinder::kChainSize]);
        }
    }

    // Record the position (as chain_finder_insert does, with the slots at hand).
    if (position + 8 > finder.data_end) {
        chain_finder_insert_tail(finder, position);
        return found;
    }
    const auto stored = static_cast<std::uint16_t>(position);
    finder.chain[position % ImplodeChainFinder::kChainSize] = head4;
    head4 = stored;
    head3[1] = head3[0];
    head3[0] = stored;
    pair_slot = stored;
    return found;
}

}  // namespace voderi::codec
