// State of one implode run and the parsers that turn a block of input into
// tokens. The encoder reads its input into one buffer: the last 4096 bytes
// already encoded (the reach of the largest dictionary), the block being
// parsed, and a few bytes of lookahead so that the last positions of a block
// can still be hashed. Everything is allocated once, with the encoder.
#pragma once

#include <cstdint>

#include "codec/code_tables.hpp"
#include "codec/implode.hpp"
#include "codec/implode_bit_writer.hpp"
#include "codec/implode_match_finder.hpp"
#include "codec/implode_tables.hpp"

struct ImplodeEncoder {
    static constexpr std::uint32_t kHistory = 4096;     // bytes kept before the block
    static constexpr std::uint32_t kBlock = 1u << 17;   // bytes parsed per step
    static constexpr std::uint32_t kLookahead = 8;      // bytes read past the block
    static constexpr std::uint32_t kSlack = 16;         // readable bytes past the data, for word compares
    static constexpr std::uint32_t kBufferSize = kHistory + kBlock + kLookahead;
    static constexpr std::uint32_t kMaxParse = kHistory + kBlock;  // longest block (the first one)
    static_assert(kBlock % 65536 == 0, "the match finder keeps positions modulo 65536");

    ImplodeLevel level = ImplodeLevel::normal;
    unsigned literal_mode = 0;
    unsigned dictionary_bits = 6;  // low distance bits of matches longer than 2

    // Price in bits of each token, from the fixed codes.
    std::uint8_t literal_cost[256];
    std::uint8_t length_cost[kMaxMatchLength + 1];         // flag, length code and extra bits
    std::uint8_t distance_cost[4096 + 1];                  // distance code and low bits, length >= 3
    std::uint8_t pair_distance_cost[kLengthTwoMaxDistance + 1];  // the same for length 2

    ImplodeMatchFinder finder;
    ImplodeBitWriter writer;

    // Optimal parse: cheapest cost of reaching each position of the block and
    // the token that gets there (length in the low 10 bits, distance above;
    // length 1 is a literal). `path` receives the chosen tokens in order.
    std::uint32_t cost[kMaxParse + 1];
    std::uint32_t step[kMaxParse + 1];
    std::uint32_t path[kMaxParse];
    ImplodeMatch matches[kMaxMatchLength];

    std::uint8_t buffer[kBufferSize + kSlack];
};

void encoder_setup(ImplodeEncoder& encoder, const ImplodeOptions& options, ImplodeWrite write, void* context);

// Encodes the input bytes buffer[start, end) as tokens. Matches stay inside
// the block; the finder must already know every earlier position.
void parse_optimal(ImplodeEncoder& encoder, std::uint32_t start, std::uint32_t end);
void parse_greedy(ImplodeEncoder& encoder, std::uint32_t start, std::uint32_t end);

inline void emit_literal(ImplodeEncoder& encoder, std::uint8_t byte) {
    const ImplodeBits& token = kLiteralTokens[encoder.literal_mode][byte];
    bit_writer_put(encoder.writer, token.value, token.count);
}

// One match: flag, length code and extra bits, distance code, low bits; at
// most 16 + 8 + 6 = 30 bits, so one call.
inline void emit_match(ImplodeEncoder& encoder, unsigned length, unsigned distance) {
    const unsigned low_bits = length == 2 ? kLengthTwoLowBits : encoder.dictionary_bits;
    const unsigned value = distance - 1;
    const ImplodeBits& head = kLengthTokens[length];
    const ImplodeBits& code = kDistanceCodesReversed[value >> low_bits];
    const std::uint32_t low = value & ((1u << low_bits) - 1);
    bit_writer_put(encoder.writer, head.value | (code.value << head.count) | (low << (head.count + code.count)),
                   head.count + code.count + low_bits);
}
