// The three fixed prefix codes of DCL implode streams, as code lengths, and
// the rule that turns lengths into codes. Both the encoder and the decoder
// can build what they need from here at compile time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace voderi::codec {

// Matches are 2..518 bytes long; the length value 519 is the end code.
inline constexpr unsigned kMinMatchLength = 2;
inline constexpr unsigned kMaxMatchLength = 518;
inline constexpr unsigned kEndLength = 519;

// Header bytes and the shortest end code: the smallest stream there is.
inline constexpr std::size_t kSmallestStream = 4;

// The largest dictionary, in bytes: the farthest any distance reaches, so
// the history that the decoder keeps and that the encoder searches.
inline constexpr unsigned kLargestDictionary = 4096;

// A length-2 match always carries 2 low distance bits, so it reaches at
// most 64 * 4 = 256 bytes back whatever the dictionary.
inline constexpr unsigned kLengthTwoLowBits = 2;
inline constexpr unsigned kLengthTwoMaxDistance = 256;

// Length symbols 0..15: code length, extra bits and base length. A length is
// base + extra; symbol 15 with all 8 extra bits set (519) ends the stream.
inline constexpr std::array<std::uint8_t, 16> kLengthCodeLengths = {3, 2, 3, 3, 4, 4, 4, 5, 5, 5, 5, 6, 6, 6, 7, 7};
inline constexpr std::array<std::uint8_t, 16> kLengthExtraBits = {0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
inline constexpr std::array<std::uint16_t, 16> kLengthBase = {2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 16, 24, 40, 72, 136, 264};

// Distance symbols 0..63 give the high part of distance - 1.
inline constexpr std::array<std::uint8_t, 64> kDistanceCodeLengths = {
    2, 4, 4, 5, 5, 5, 5, 6, 6, 6, 6, 6, 6, 6, 6, 6,
    6, 6, 6, 6, 6, 6, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,
    7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,
    8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8,
};

// Literal code lengths by byte value (literal mode 1 only).
inline constexpr std::array<std::uint8_t, 256> kLiteralCodeLengths = {
    11, 12, 12, 12, 12, 12, 12, 12, 12,  8,  7, 12, 12,  7, 12, 12,
    12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 13, 12, 12, 12, 12, 12,
     4, 10,  8, 12, 10, 12, 10,  8,  7,  7,  8,  9,  7,  6,  7,  8,
     7,  6,  7,  7,  7,  7,  8,  7,  7,  8,  8, 12, 11,  7,  9, 11,
    12,  6,  7,  6,  6,  5,  7,  8,  8,  6, 11,  9,  6,  7,  6,  6,
     7, 11,  6,  6,  6,  7,  9,  8,  9,  9, 11,  8, 11,  9, 12,  8,
    12,  5,  6,  6,  6,  5,  6,  6,  6,  5, 11,  7,  5,  6,  5,  5,
     6, 10,  5,  5,  5,  5,  8,  7,  8,  8, 10, 11, 11, 12, 12, 12,
    13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13,
    13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13,
    13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13,
    12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12,
    12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12,
    12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12,
    13, 12, 13, 13, 13, 12, 13, 13, 13, 12, 13, 13, 13, 13, 12, 13,
    13, 13, 12, 12, 12, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13,
};

// Codes from code lengths. Symbols are taken by increasing code length, ties
// by symbol; a counter starts at 0 and, for each next symbol, is incremented
// and shifted left by the growth in length, as in any canonical code. This
// format then inverts every bit, so its codes count down from all ones. The
// result holds the code with its first stream bit as the most significant.
template <std::size_t N>
constexpr std::array<std::uint16_t, N> canonical_codes(const std::array<std::uint8_t, N>& lengths) {
    std::array<std::uint16_t, N> codes{};
    unsigned counter = 0;
    unsigned previous_length = 0;
    bool first = true;
    for (unsigned length = 1; length <= 16; ++length) {
        for (std::size_t symbol = 0; symbol < N; ++symbol) {
            if (lengths[symbol] != length) continue;
            if (first) {
                counter = 0;
                first = false;
            } else {
                counter = (counter + 1) << (length - previous_length);
            }
            previous_length = length;
            codes[symbol] = static_cast<std::uint16_t>(((1u << length) - 1) - counter);
        }
    }
    return codes;
}

constexpr std::uint16_t reverse_bits(std::uint16_t value, unsigned count) {
    std::uint16_t reversed = 0;
    for (unsigned i = 0; i < count; ++i) reversed = static_cast<std::uint16_t>((reversed << 1) | ((value >> i) & 1));
    return reversed;
}

inline constexpr auto kLengthCodes = canonical_codes(kLengthCodeLengths);
inline constexpr auto kDistanceCodes = canonical_codes(kDistanceCodeLengths);
inline constexpr auto kLiteralCodes = canonical_codes(kLiteralCodeLengths);

// Known answers from the tables of the format.
static_assert(kLengthCodes[1] == 0b11 && kLengthCodes[0] == 0b101 && kLengthCodes[15] == 0);
static_assert(kDistanceCodes[0] == 0b11 && kDistanceCodes[16] == 0b010110 && kDistanceCodes[63] == 0);
static_assert(kLiteralCodes[0x20] == 0x0F && kLiteralCodes[0x74] == 0x14 && kLiteralCodes[0x00] == 0x49);

}  // namespace voderi::codec
