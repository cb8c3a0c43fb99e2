// The decoder's output window: the history that matches copy from, then the
// block being filled, then room for one token to run past the block's end.
//
//   [ history: kLargestDictionary ][ block: kBlockSize ][ slack ]
//
// Decoded bytes wait in the window until they are handed over (to a write
// callback a block at a time, or copied out by a push call as room allows).
// Once the whole block has been handed over, the last kLargestDictionary
// bytes before its end, and whatever the last token wrote past it, move to
// the front.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "codec/code_tables.hpp"
#include "voderi/voderi.h"

namespace voderi::codec {

// Output block handed to the write callback, in bytes.
inline constexpr std::size_t kBlockSize = VODERI_EXPLODE_BLOCK_SIZE;

// What the decoder may write past the block's end before it stops for the
// block to be handed over, in bytes: one round of the fast loop (two
// literals, then the longest match, 518 bytes, plus the up to 30 bytes a
// copy writes past it), rounded up.
inline constexpr std::size_t kWindowSlack = 1024;

static_assert(kBlockSize >= kLargestDictionary, "a block handed over leaves a full history");

struct ExplodeWindow {
    std::uint8_t bytes[kLargestDictionary + kBlockSize + kWindowSlack];

    std::uint8_t* block() { return bytes + kLargestDictionary; }
    std::uint8_t* block_end() { return bytes + kLargestDictionary + kBlockSize; }

    // Moves the bytes still needed to the front once the block has been
    // handed over: the history, and the output past the block's end, which
    // becomes the start of the next block. `end` is the output's end, at or
    // past block_end(); returns its new place.
    std::uint8_t* slide(std::uint8_t* end) {
        const std::uint8_t* keep = block_end() - kLargestDictionary;
        const std::size_t kept = static_cast<std::size_t>(end - keep);
        std::memmove(bytes, keep, kept);
        return bytes + kept;
    }
};

// Distances 2 to 7 copy whole words from this many bytes back: the smallest
// multiple of the distance that is at least 8.
inline constexpr std::uint8_t kShortDistanceStride[8] = {0, 8, 8, 9, 8, 10, 12, 14};

// Appends `length` bytes found `distance` bytes back, with the result of a
// byte-by-byte copy: where the source overlaps the bytes being written, they
// repeat. May write up to 30 bytes past the match (the window's slack).
// Returns the end of the match.
inline std::uint8_t* copy_match(std::uint8_t* out, std::size_t distance, std::size_t length) {
    std::uint8_t* const end = out + length;
    if (distance >= 16) {
        // Nearly all matches are 32 bytes or shorter: two copies, with no
        // branch on the length to mispredict.
        const std::uint8_t* from = out - distance;
        std::memcpy(out, from, 16);
        std::memcpy(out + 16, from + 16, 16);
        while (length > 32) {
            out += 16;
            from += 16;
            length -= 16;
            std::memcpy(out + 16, from + 16, 16);
        }
    } else if (distance >= 8) {
        const std::uint8_t* from = out - distance;
        do {
            std::memcpy(out, from, 8);
            out += 8;
            from += 8;
        } while (out < end);
    } else if (distance == 1) {
        const std::uint64_t run = 0x0101010101010101u * out[-1];
        do {
            std::memcpy(out, &run, 8);
            out += 8;
        } while (out < end);
    } else {
        // The match repeats with period `distance`, so from the point where a
        // multiple of it lies inside the repeat, that multiple works as the
        // distance too: bytes one at a time up to there, then words.
        const std::size_t stride = kShortDistanceStride[distance];
        std::uint8_t* const words_from = out + (stride - distance);
        while (out < words_from && out < end) {
            *out = out[-static_cast<std::ptrdiff_t>(distance)];
            ++out;
        }
        while (out < end) {
            std::memcpy(out, out - stride, 8);
            out += 8;
        }
    }
    return end;
}

}  // namespace voderi::codec
