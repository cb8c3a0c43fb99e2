// Match finder of the encoder: hash chains over the last 4096 positions for
// matches of 3 bytes or more, and a table of the latest position of every
// byte pair for length-2 matches (which reach only 256 back, so the nearest
// pair is the only one worth knowing).
//
// The tables hold positions modulo 65536 (the buffer slides by multiples of
// that, so they never need rebasing) and are small enough to stay in cache.
// A stored position may therefore be stale or not match at all; every
// candidate is checked against the data, so a match found is always real,
// lies within the dictionary and never before the start of the input.
#pragma once

#include <cstdint>

struct ImplodeMatch {
    std::uint16_t length;
    std::uint16_t distance;
};

struct ImplodeMatchFinder {
    static constexpr unsigned kHashBits = 15;
    static constexpr unsigned kChainSize = 4096;  // the largest dictionary

    const std::uint8_t* data = nullptr;  // the encoder's buffer
    std::uint32_t data_end = 0;          // bytes of `data` that hold input
    unsigned dictionary_size = 4096;
    unsigned chain_depth = 16;    // candidates tried per position
    unsigned nice_length = 518;   // a match this long ends the search

    std::uint16_t head[1u << kHashBits];  // latest position per 3-byte hash
    std::uint16_t chain[kChainSize];      // previous position with the same hash, by position mod 4096
    std::uint16_t pair_last[1u << 16];    // latest position per byte pair
};

void match_finder_reset(ImplodeMatchFinder& finder);

// Records `position` without searching.
void match_finder_insert(ImplodeMatchFinder& finder, std::uint32_t position);

// Searches the matches at `position` no longer than `limit` bytes, then
// records the position. Writes the matches of 3 bytes or more to `matches`
// by increasing length, each the nearest of its length, and returns their
// number; sets `pair_distance` to the distance of the nearest length-2
// match within reach, or 0.
unsigned match_finder_find(ImplodeMatchFinder& finder, std::uint32_t position, unsigned limit,
                           ImplodeMatch* matches, unsigned& pair_distance);

// Length of the common prefix of a and b, at most `limit`; may read up to 7
// bytes past a + limit and b + limit.
unsigned common_length(const std::uint8_t* a, const std::uint8_t* b, unsigned limit);
