// State of one implode run and the parsers that turn a block of input into
// tokens. The encoder reads its input into one buffer: the last 4096 bytes
// already encoded (the reach of the largest dictionary), the block being
// parsed, and a few bytes of lookahead so that the last positions of a block
// can still be hashed. Everything is allocated once, with the encoder.
#pragma once

#include <cstdint>
#include <vector>

#include "codec/code_tables.hpp"
#include "codec/implode_bit_writer.hpp"
#include "codec/implode_match.hpp"
#include "codec/implode_tables.hpp"
#include "codec/implode_tree_finder.hpp"
#include "codec/stream_io.hpp"
#include "voderi/codec.hpp"

namespace voderi::codec {

// Tables of the fast level's parser (positions modulo 65536, as in the
// match finder, and checked against the data the same way).
struct ImplodeFastTables {
    static constexpr unsigned kHeadBits = 13;
    static constexpr unsigned kWays = 4;
    // The latest four positions per 3-byte hash, 16 bits each, the newest in
    // the low bits: recording one is a shift and a store.
    std::uint64_t head[1u << kHeadBits];
    std::uint16_t pair_last[1u << 16];  // latest position per byte pair
};

// The encoder's steps: it keeps the last 4096 bytes encoded (the reach of
// the largest dictionary) before the block it parses, and reads the longest
// match and a word past it.
inline constexpr std::uint32_t kImplodeHistory = 4096;
inline constexpr std::uint32_t kImplodeBlock = 1u << 17;
inline constexpr std::uint32_t kImplodeLookahead = 520;
// The longest block: the first one, when the input ends within the first
// buffer of it.
inline constexpr std::uint32_t kImplodeMaxParse = kImplodeHistory + kImplodeBlock + kImplodeLookahead;

// One way of writing the literals: its literal mode, the prices that mode
// gives them, the optimal parse's state under those prices, and the stream
// being written. The encoder follows one way, or two side by side while it
// has still to choose the literal mode.
struct ImplodeWay {
    static constexpr std::uint32_t kRingSize = 2048;  // twice a ring of more positions than a match reaches

    unsigned literal_mode = 0;
    std::uint8_t literal_cost[256];    // price in bits of each literal token
    std::uint64_t literal_node[256];   // the same as a node of the optimal parse (see ImplodeEncoder)
    std::uint64_t ring[kRingSize];     // cheapest way found so far to the positions ahead (see implode_parse.cpp)
    std::uint32_t tokens[kImplodeMaxParse + 1];  // the token of the cheapest way to each position the parse expanded, and to the end
    ImplodeBitWriter writer;
};

// A way's stream while the literal mode is still open.
struct ImplodeHeld {
    std::vector<std::uint8_t> bytes;
    bool out_of_memory = false;
};

// Page-aligned, so that where its tables and buffers fall relative to each
// other in the cache does not depend on what the heap held before: left to
// chance, the fast level's speed moved by a quarter from one program to
// another.
struct alignas(4096) ImplodeEncoder {
    static constexpr std::uint32_t kHistory = kImplodeHistory;  // bytes kept before the block
    static constexpr std::uint32_t kBlock = kImplodeBlock;      // bytes parsed per step
    static constexpr std::uint32_t kLookahead = kImplodeLookahead;
    static constexpr std::uint32_t kSlack = 16;         // readable bytes past the data, for word compares
    static constexpr std::uint32_t kBufferSize = kHistory + kBlock + kLookahead;
    static constexpr std::uint32_t kMaxParse = kImplodeMaxParse;
    static_assert(kMaxParse == kBufferSize);
    static_assert(kBlock % 65536 == 0, "the match finder keeps positions modulo 65536");

    Level level = Level::normal;
    unsigned dictionary_bits = 6;  // low distance bits of matches longer than 2
    unsigned dictionary_size = 4096;
    std::uint32_t data_end = 0;    // bytes of `buffer` that hold input

    // Price in bits of each token, from the fixed codes (a literal's is its
    // way's).
    std::uint8_t length_cost[kMaxMatchLength + 1];         // flag, length code and extra bits
    std::uint8_t distance_cost[4096 + 1];                  // distance code and low bits, length >= 3
    std::uint8_t pair_distance_cost[kLengthTwoMaxDistance + 1];  // the same for length 2

    ImplodeTreeFinder tree;  // the optimal parse's
    ImplodeFastTables fast;
    // The literal prices the fast parse chooses its tokens by: its way's.
    // With two ways, each parses the first block alone in its own prices;
    // after it, one greedy parse writes the same tokens to both, priced
    // every 4096 bytes by the literals of the way that is ahead, so that the
    // stream that wins was mostly chosen in its own prices.
    const std::uint8_t* fast_prices = nullptr;
    ImplodeFastTables fast_apart;  // the tables of the fast level's first block as the second way parses it
    // With automatic literals both ways are followed and their streams
    // held, until the input ends or one of them reaches kHeldLimit bytes;
    // the smaller stream then goes out and its way goes on alone.
    static constexpr std::size_t kHeldLimit = std::size_t{4} << 20;
    ImplodeWay ways[2];
    unsigned way_count = 1;
    ImplodeHeld held[2];

    // The optimal parse works on nodes: a price in bits in the high 32 bits
    // and a token in the low ones (length in bits 0-9, distance above them;
    // length 1 is a literal), so that keeping the cheaper of two ways to
    // reach a position is one unsigned minimum. The tables below are the
    // parts such a node is summed from.
    std::uint64_t length_node[kMaxMatchLength + 1];
    std::uint64_t distance_node[4096 + 1];
    std::uint64_t pair_node[kLengthTwoMaxDistance + 1];  // length 2 and its distance together
    unsigned jump_length = 518;     // a match this long is taken without looking inside it
    bool lazy_jump = false;         // ... unless the next position has a longer one

    std::uint32_t path[kMaxParse];        // the chosen tokens, in order
    ImplodeMatchList lists[2];            // the finder's results at a position and the next

    std::uint8_t buffer[kBufferSize + kSlack];
};

void encoder_setup(ImplodeEncoder& encoder, const ImplodeOptions& options, const StreamIo& io);

// Bits way `w` has put out so far, held or not.
inline std::uint64_t way_bits(const ImplodeEncoder& encoder, unsigned w) {
    const ImplodeBitWriter& writer = encoder.ways[w].writer;
    return (std::uint64_t{encoder.held[w].bytes.size()} + writer.used) * 8 + writer.count;
}

// Encodes the input bytes buffer[start, end) as tokens. Matches stay inside
// the block; the finder must already know every earlier position.
void parse_optimal(ImplodeEncoder& encoder, std::uint32_t start, std::uint32_t end);
void parse_fast(ImplodeEncoder& encoder, std::uint32_t start, std::uint32_t end);

inline void emit_literal(ImplodeWay& way, std::uint8_t byte) {
    const ImplodeBits& token = kLiteralTokens[way.literal_mode][byte];
    bit_writer_put(way.writer, token.value, token.count);
}

inline void emit_match(ImplodeWay& way, unsigned dictionary_bits, unsigned length, unsigned distance) {
    const ImplodeBits bits = match_bits(length, distance, dictionary_bits);
    bit_writer_put(way.writer, bits.value, bits.count);
}

}  // namespace voderi::codec
