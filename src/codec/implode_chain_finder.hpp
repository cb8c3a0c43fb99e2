// Hash-chain match finder of the encoder. For each position the parser
// wants, for each length, the nearest match of that length (the nearest is
// the cheapest).
// Three tables give it: the latest position of every byte pair (length-2
// matches reach only 256 back, so the nearest pair is all that matters), the
// latest two positions of every 3-byte hash (the nearest match of 3 bytes
// or more), and hash chains of 4-byte hashes over the last 4096 positions for
// the longer matches, nearest first.
//
// The tables hold positions modulo 65536 (the buffer slides by multiples of
// that, so they never need rebasing) and are small enough to stay in cache.
// A stored position may therefore be stale or not match at all; every
// candidate is checked against the data, so a match found is always real,
// lies within the dictionary and never before the start of the input.
#pragma once

#include <cstdint>

#include "codec/byte_order.hpp"
#include "codec/implode_hash.hpp"
#include "codec/implode_match.hpp"

namespace voderi::codec {

struct ImplodeChainFinder {
    static constexpr unsigned kHash3Bits = 15;
    static constexpr unsigned kHash4Bits = 15;
    static constexpr unsigned kChainSize = 4096;  // the largest dictionary

    const std::uint8_t* data = nullptr;  // the encoder's buffer, readable 8 bytes past data_end
    std::uint32_t data_end = 0;          // bytes of `data` that hold input
    unsigned dictionary_size = 4096;
    unsigned chain_depth = 16;    // chain candidates tried per position
    unsigned nice_length = 518;   // a match this long ends the search

    std::uint16_t pair_last[1u << 16];      // latest position per byte pair
    std::uint16_t head3[2u << kHash3Bits];  // latest two positions per 3-byte hash, the newer first
    std::uint16_t head4[1u << kHash4Bits];  // latest position per 4-byte hash
    std::uint16_t chain[kChainSize];        // previous position with the same 4-byte hash, by position mod 4096
};

inline std::uint32_t chain_pair_key(std::uint64_t bytes) { return static_cast<std::uint32_t>(bytes & 0xFFFF); }
inline std::uint32_t chain_hash3(std::uint64_t bytes) { return hash_bytes<3, ImplodeChainFinder::kHash3Bits>(bytes); }
inline std::uint32_t chain_hash4(std::uint64_t bytes) { return hash_bytes<4, ImplodeChainFinder::kHash4Bits>(bytes); }

void chain_finder_reset(ImplodeChainFinder& finder);

// Records `position` near the end of the input, where fewer than 8 bytes follow.
void chain_finder_insert_tail(ImplodeChainFinder& finder, std::uint32_t position);

// Records `position` without searching.
inline void chain_finder_insert(ImplodeChainFinder& finder, std::uint32_t position) {
    if (position + 8 > finder.data_end) {
        chain_finder_insert_tail(finder, position);
        return;
    }
    const std::uint64_t bytes = load_le64(finder.data + position);
    const auto stored = static_cast<std::uint16_t>(position);
    std::uint16_t& head4 = finder.head4[chain_hash4(bytes)];
    finder.chain[position % ImplodeChainFinder::kChainSize] = head4;
    head4 = stored;
    std::uint16_t* head3 = finder.head3 + 2 * chain_hash3(bytes);
    head3[1] = head3[0];
    head3[0] = stored;
    finder.pair_last[chain_pair_key(bytes)] = stored;
}

// Searches the matches at `position` no longer than `limit` bytes, then
// records the position. Writes the matches of 3 bytes or more to `matches`
// by increasing length, each the nearest of its length, and returns their
// number; sets `pair_distance` to the distance of the nearest length-2
// match within reach, or 0.
unsigned chain_finder_find(ImplodeChainFinder& finder, std::uint32_t position, unsigned limit,
                           ImplodeMatch* matches, unsigned& pair_distance);

}  // namespace voderi::codec
