// The encoder's view of the fixed codes: for every literal, length and
// distance symbol, the bits to append (already in writing order) and their
// number. Because the codes never change, these bit counts are also the
// exact price of every token, which is what the parsers minimise.
#pragma once

#include <array>
#include <cstdint>

#include "codec/code_tables.hpp"

namespace voderi::codec {

struct ImplodeBits {
    std::uint32_t value;  // bits in writing order, the first in bit 0
    std::uint8_t count;
};

// Literal token, flag bit 0 included; index [literal mode][byte].
inline constexpr auto kLiteralTokens = [] {
    std::array<std::array<ImplodeBits, 256>, 2> tokens{};
    for (unsigned byte = 0; byte < 256; ++byte) {
        tokens[0][byte] = {byte << 1, 9};
        const unsigned length = kLiteralCodeLengths[byte];
        tokens[1][byte] = {static_cast<std::uint32_t>(reverse_bits(kLiteralCodes[byte], length)) << 1,
                           static_cast<std::uint8_t>(1 + length)};
    }
    return tokens;
}();

// Flag bit 1, length code and extra bits, for lengths 2..519 (519 being the
// end code); at most 16 bits.
inline constexpr auto kLengthTokens = [] {
    std::array<ImplodeBits, kEndLength + 1> tokens{};
    for (unsigned symbol = 0; symbol < 16; ++symbol) {
        const unsigned code_length = kLengthCodeLengths[symbol];
        const unsigned code = reverse_bits(kLengthCodes[symbol], code_length);
        const unsigned extra_bits = kLengthExtraBits[symbol];
        for (unsigned extra = 0; extra < (1u << extra_bits); ++extra) {
            const unsigned length = kLengthBase[symbol] + extra;
            tokens[length] = {1u | (code << 1) | (extra << (1 + code_length)),
                              static_cast<std::uint8_t>(1 + code_length + extra_bits)};
        }
    }
    return tokens;
}();

// Distance code by high part H (0..63), without the low bits.
inline constexpr auto kDistanceCodesReversed = [] {
    std::array<ImplodeBits, 64> codes{};
    for (unsigned h = 0; h < 64; ++h)
        codes[h] = {reverse_bits(kDistanceCodes[h], kDistanceCodeLengths[h]), kDistanceCodeLengths[h]};
    return codes;
}();

// A match's bits in one value: flag, length code and extra bits, distance
// code, low bits (2 of them for length 2, else the dictionary bits); at most
// 16 + 8 + 6 = 30 bits. Where a parse works out a literal and a match as
// values and picks one, the match side may be a literal (length 1): its
// distance code is then kept within the table.
inline ImplodeBits match_bits(unsigned length, unsigned distance, unsigned dictionary_bits) {
    const unsigned low_bits = length == 2 ? kLengthTwoLowBits : dictionary_bits;
    const unsigned value = distance - 1;
    const ImplodeBits& head = kLengthTokens[length];
    const ImplodeBits& code = kDistanceCodesReversed[(value >> low_bits) & 63];
    const std::uint32_t low = value & ((1u << low_bits) - 1);
    return {head.value | (code.value << head.count) | (low << (head.count + code.count)),
            static_cast<std::uint8_t>(head.count + code.count + low_bits)};
}

// The prices of the tokens, in bits, as the parsers look them up: they
// depend only on the literal mode and the dictionary size, so they are
// fixed tables too.
inline constexpr auto kLiteralCost = [] {
    std::array<std::array<std::uint8_t, 256>, 2> cost{};
    for (unsigned mode = 0; mode < 2; ++mode)
        for (unsigned byte = 0; byte < 256; ++byte) cost[mode][byte] = kLiteralTokens[mode][byte].count;
    return cost;
}();

// A match's flag, length code and extra bits, by length (0 below 2).
inline constexpr auto kLengthCost = [] {
    std::array<std::uint8_t, kMaxMatchLength + 1> cost{};
    for (unsigned length = kMinMatchLength; length <= kMaxMatchLength; ++length) cost[length] = kLengthTokens[length].count;
    return cost;
}();

// A match's distance code and low bits, by dictionary bits - 4 and distance
// (0 for distance 0): lengths from 3 on.
inline constexpr auto kDistanceCost = [] {
    std::array<std::array<std::uint8_t, kLargestDictionary + 1>, 3> cost{};
    for (unsigned bits = 4; bits <= 6; ++bits)
        for (unsigned distance = 1; distance <= kLargestDictionary; ++distance)
            cost[bits - 4][distance] =
                static_cast<std::uint8_t>(kDistanceCodeLengths[((distance - 1) >> bits) & 63] + bits);
    return cost;
}();

// The same for length 2, whatever the dictionary.
inline constexpr auto kPairDistanceCost = [] {
    std::array<std::uint8_t, kLengthTwoMaxDistance + 1> cost{};
    for (unsigned distance = 1; distance <= kLengthTwoMaxDistance; ++distance)
        cost[distance] = static_cast<std::uint8_t>(kDistanceCodeLengths[(distance - 1) >> kLengthTwoLowBits] + kLengthTwoLowBits);
    return cost;
}();

// The end code: flag 1, length symbol 15 (0000000), eight one-bits.
static_assert(kLengthTokens[kEndLength].value == 0xFF01 && kLengthTokens[kEndLength].count == 16);
// Worked example of the format: length 11 is 1 00100 1.
static_assert(kLengthTokens[11].value == 0b1'0'01001 && kLengthTokens[11].count == 7);

}  // namespace voderi::codec
