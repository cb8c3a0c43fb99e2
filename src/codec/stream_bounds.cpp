// How large a stream can get, both ways: the encoder's output for an input,
// and a stream's output.
#include <array>
#include <cstdint>
#include <limits>

#include "codec/code_tables.hpp"
#include "codec/implode_tables.hpp"
#include "voderi/codec.hpp"

namespace voderi {

namespace {

constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max();

using codec::kLengthCost;
using codec::kMaxMatchLength;

// The most output per bit: a match of the longest length, 518 bytes, whose
// length code and extra bits take 16 bits, at a distance whose code and low
// bits take 6 (distance 1 to 16 with a 1024-byte dictionary).
constexpr unsigned kBestMatchBits = kLengthCost[kMaxMatchLength] + codec::kDistanceCost[0][1];
static_assert(kBestMatchBits == 22);

// The tokens worth considering: for each price in bits, the token that
// makes the most output. Literals: the shortest code (ASCII literals, the
// space) and its flag, 5 bits. Matches: the cheapest distance, with the
// dictionary that gives it.
struct Token {
    unsigned bits;
    unsigned output;
};
constexpr unsigned kLiteralBits = 5;
constexpr auto kTokens = [] {
    std::array<Token, 64> tokens{};
    tokens[kLiteralBits] = {kLiteralBits, 1};
    for (unsigned length = codec::kMinMatchLength; length <= kMaxMatchLength; ++length) {
        const unsigned distance_bits = length == 2 ? codec::kPairDistanceCost[1] : codec::kDistanceCost[0][1];
        const unsigned bits = kLengthCost[length] + distance_bits;
        tokens[bits] = {bits, length};  // lengths ascend: the last of a price is its longest
    }
    return tokens;
}();
static_assert(kTokens[kLiteralBits].output == 1, "no match is as cheap as a literal");

// The most output of tokens in at most `b` bits, for every b below
// kTableBits: a knapsack, solved at compile time. Past the table it grows
// by 518 bytes every 22 bits: the table's last 22 entries show it, and every
// token takes 22 bits or fewer, so from there on the best tokens are those
// of 22 bits fewer and one more longest match.
constexpr unsigned kTableBits = 64 * kBestMatchBits;
constexpr auto kMostOutput = [] {
    std::array<std::uint32_t, kTableBits> most{};
    for (unsigned b = 1; b < kTableBits; ++b) {
        most[b] = most[b - 1];
        for (const Token& token : kTokens)
            if (token.bits != 0 && token.bits <= b && most[b - token.bits] + token.output > most[b])
                most[b] = most[b - token.bits] + token.output;
    }
    return most;
}();
constexpr bool periodic_at_the_end() {
    for (unsigned b = kTableBits - kBestMatchBits; b < kTableBits; ++b)
        if (kMostOutput[b] != kMostOutput[b - kBestMatchBits] + kMaxMatchLength) return false;
    return true;
}
static_assert(periodic_at_the_end(), "the table reaches the longest match's period");
static_assert(kTokens[kBestMatchBits].output == kMaxMatchLength);

}  // namespace

std::size_t implode_bound(std::size_t input_size) noexcept {
    // Header, then at most 14 bits a byte (a literal's flag and longest
    // code: no parse takes a match that costs more than its literals), the
    // 16-bit end code, and the last byte's padding: 4 + ceil(7n / 4) bytes.
    const std::size_t quarters = input_size / 4 * 3 + (3 * (input_size % 4) + 3) / 4;  // ceil(3n / 4)
    if (input_size > kMax - 4 - quarters) return kMax;
    return 4 + input_size + quarters;
}

std::size_t explode_bound(std::size_t stream_size) noexcept {
    // Past the header and the end code, the bits for tokens; the first must
    // be a literal, as no match has anything to copy yet.
    if (stream_size < codec::kSmallestStream + 1) return 0;
    if (stream_size > kMax / 8) return kMax;  // 188 times it would not fit either
    const std::size_t token_bits = 8 * (stream_size - codec::kSmallestStream);
    if (token_bits < kLiteralBits) return 0;
    std::size_t bits = token_bits - kLiteralBits;
    std::size_t longest_matches = 0;
    if (bits >= kTableBits) {
        longest_matches = (bits - (kTableBits - kBestMatchBits)) / kBestMatchBits;
        bits -= longest_matches * kBestMatchBits;
    }
    const std::size_t rest = 1 + std::size_t{kMostOutput[bits]};
    if (longest_matches > (kMax - rest) / kMaxMatchLength) return kMax;
    return rest + longest_matches * kMaxMatchLength;
}

}  // namespace voderi
