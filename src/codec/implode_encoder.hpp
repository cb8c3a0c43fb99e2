// State of one implode stream and the parsers that turn a block of input
// into tokens. The encoder reads its input into one buffer: the last 4096
// bytes already encoded (the reach of the largest dictionary), the block
// being parsed, and a few bytes of lookahead so that the last positions of
// a block can still be hashed.
//
// The work area is kept from stream to stream and sized by what a stream
// needs: each level's tables come with the first stream of that level, and
// the arrays that follow the input (its buffer, the optimal parse's tokens)
// with the input's size, up to one buffer, when that is known beforehand.
// Nothing in it is cleared between streams. Every table the finders keep is
// indexed by a hash or a position and holds positions, and a position found
// there counts only once its bytes have been compared with the new one's;
// since every position of a stream goes into the tables, a position of the
// current stream that passes the comparison was put there by the current
// stream, and is what a fresh table would hold. What earlier streams left
// in a table can never pass for it (see implode_tree_finder.hpp), so a kept
// encoder writes exactly the bytes of a new one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

#include "codec/code_tables.hpp"
#include "codec/implode_bit_writer.hpp"
#include "codec/implode_match.hpp"
#include "codec/implode_tables.hpp"
#include "codec/implode_tree_finder.hpp"
#include "voderi/codec.hpp"

namespace voderi::codec {

// A memory page, in bytes: the work area's parts are aligned to it.
inline constexpr std::size_t kPageSize = 4096;

// Tables of the fast level's parser (positions modulo 65536, as in the
// match finder, and checked against the data the same way). Page-aligned,
// as the input buffer is, so that where they fall relative to it in the
// cache does not depend on what the heap held before: left to chance, the
// fast level's speed moved by a quarter from one program to another.
struct alignas(kPageSize) ImplodeFastTables {
    static constexpr unsigned kHeadBits = 13;
    static constexpr unsigned kSlots = 4;  // positions kept per 3-byte hash
    // The latest four positions per 3-byte hash, 16 bits each, the newest in
    // the low bits: recording one is a shift and a store.
    std::uint64_t head[1u << kHeadBits];
    std::uint16_t pair_last[1u << 16];  // latest position per byte pair
};

// The encoder's steps: it keeps the last kLargestDictionary bytes encoded
// before the block it parses, and reads the longest match and a word past
// it.
inline constexpr std::uint32_t kImplodeBlock = 1u << 17;
inline constexpr std::uint32_t kImplodeLookahead = 520;
inline constexpr std::uint32_t kImplodeBufferSize = kLargestDictionary + kImplodeBlock + kImplodeLookahead;
inline constexpr std::uint32_t kImplodeSlack = 16;  // readable bytes past the data, for word compares
static_assert(kImplodeBlock % 65536 == 0, "the match finders keep positions modulo 65536");

// The optimal parse's prices of the positions ahead, per way (see
// implode_parse.cpp): twice a ring of more positions than a match reaches.
inline constexpr std::uint32_t kImplodeRingSize = 2048;

// The optimal levels' tables, page-aligned as the fast level's.
struct alignas(kPageSize) ImplodeOptimalTables {
    ImplodeTreeFinder tree;
    std::uint64_t rings[2][kImplodeRingSize];
    ImplodeMatchList lists[2];  // the finder's results at a position and the next
};

// One way of writing the literals: its literal mode and the stream being
// written, with the optimal parse's state under that mode's prices. The
// encoder follows one way, or two side by side while it has still to
// choose the literal mode.
struct ImplodeWay {
    unsigned literal_mode = 0;
    const std::uint8_t* literal_cost = nullptr;  // kLiteralCost of the mode
    std::uint64_t* ring = nullptr;               // cheapest way found so far to the positions ahead
    std::uint32_t* tokens = nullptr;             // the token of the cheapest way to each position the parse expanded, and to the end
    ImplodeBitWriter writer;                     // the stream, held until it is handed over
};

struct FreeBlock {
    void operator()(void* block) const noexcept { std::free(block); }
};

// The parts of the work area, each allocated when first needed.
struct ImplodeWorkArea {
    std::uint32_t capacity = 0;  // input bytes `buffer` holds, and positions `path` and `tokens` hold
    std::unique_ptr<std::uint8_t[], FreeBlock> buffer;
    std::unique_ptr<std::uint32_t[], FreeBlock> path;
    std::unique_ptr<std::uint32_t[], FreeBlock> tokens[2];
    std::unique_ptr<ImplodeOptimalTables> optimal;
    std::unique_ptr<ImplodeFastTables> fast[2];
};

struct ImplodeEncoder {
    enum class Phase : std::uint8_t { open, finished, failed };

    ImplodeWorkArea work;

    // The stream's options.
    Level level = Level::normal;
    unsigned dictionary_bits = 6;  // low distance bits of matches longer than 2
    unsigned dictionary_size = kLargestDictionary;
    unsigned jump_length = 518;    // a match this long is taken without looking inside it
    bool lazy_jump = false;        // ... unless the next position has a longer one
    bool look_inside = false;      // its positions are searched, and expanded where that may pay
    const std::uint8_t* distance_cost = nullptr;  // kDistanceCost of the dictionary

    // The stream so far.
    Phase phase = Phase::failed;
    Result failure = Result::ok;  // while failed
    std::uint8_t* buffer = nullptr;  // the input: history, block, lookahead
    std::uint32_t available = 0;     // bytes of `buffer` that hold input
    std::uint32_t cursor = 0;        // first byte not yet encoded
    std::uint32_t data_end = 0;      // bytes of `buffer` the parse may read as input
    std::size_t handed = 0;          // bytes of the first way's stream handed over
    // A piece of a longer stream (implode_start_piece): no header, no end
    // code, and every way's stream kept to the end. `unrecorded` bytes of
    // history before the piece wait to go into the tables, which happens
    // once the buffer holds what follows them.
    // The last `tail` bytes of a piece's input are what follows it, there
    // to be compared as one stream's lookahead would be, never encoded.
    bool piece = false;
    std::uint32_t unrecorded = 0;
    std::uint32_t tail = 0;

    ImplodeTreeFinder* tree = nullptr;  // the optimal levels'
    ImplodeMatchList* lists = nullptr;
    std::uint32_t* path = nullptr;      // the chosen tokens, in order
    ImplodeFastTables* fast = nullptr;  // the fast level's, of the way ahead
    ImplodeFastTables* fast_apart = nullptr;  // the fast level's first block as the second way parses it
    // The literal prices the fast parse chooses its tokens by: its way's.
    // With two ways, each parses the first block alone in its own prices;
    // after it, one greedy parse writes the same tokens to both, priced
    // every 4096 bytes by the literals of the way that is ahead, so that the
    // stream that wins was mostly chosen in its own prices.
    const std::uint8_t* fast_prices = nullptr;

    // With automatic literals both ways are followed and their streams
    // held, until the input ends or one of them reaches kHeldLimit bytes;
    // the smaller stream then goes out and its way goes on alone.
    static constexpr std::size_t kHeldLimit = std::size_t{4} << 20;
    ImplodeWay ways[2];
    unsigned way_count = 1;
};

// Sets up a stream with `options`, which must be valid (valid_options), and
// gives it its work area: the level's tables, and arrays for `size_hint`
// bytes of input (kUnknownSize: not known), which grow when more comes.
// no_memory leaves the encoder failed.
inline constexpr std::size_t kUnknownSize = SIZE_MAX;
Result implode_start(ImplodeEncoder& encoder, const ImplodeOptions& options, std::size_t size_hint);

// Sets up a stream with `options` (valid) that continues one begun
// elsewhere: `history`, at most kLargestDictionary bytes, is what came just
// before, and goes into the buffer and the tables as if it had been
// encoded; the input given after it ends with `tail` bytes (at most
// kImplodeLookahead) of what follows the piece, which are compared as the
// lookahead of one stream would be, never encoded. The stream has no header, and implode_step with `ended` writes
// no end code, pads nothing and keeps both ways when there are two: the
// caller takes each way's bits (way_bits) as they are. Since every position
// within reach of the piece is then in the tables, the piece's tokens are
// those the stream would have had, given blocks that fall where the
// stream's fall.
Result implode_start_piece(ImplodeEncoder& encoder, const ImplodeOptions& options,
                           std::span<const std::uint8_t> history, std::uint32_t tail);

// The buffer's room for more input, made when the buffer is full but the
// arrays were sized for less (empty when it cannot be had: the encoder has
// failed), and counting `count` bytes placed there.
std::span<std::uint8_t> implode_room(ImplodeEncoder& encoder);
inline void implode_took(ImplodeEncoder& encoder, std::size_t count) {
    encoder.available += static_cast<std::uint32_t>(count);
}

// Encodes what the buffer allows: a block once the buffer is full, and with
// `ended` the rest and the end code. Only with nothing left to hand over,
// so that what is held stays within one block's stream. ok, or no_memory
// (the encoder has failed).
Result implode_step(ImplodeEncoder& encoder, bool ended);

// The stream's bytes ready to be handed over (none while two ways are
// held), and handing `count` of them over.
std::span<const std::uint8_t> implode_ready(const ImplodeEncoder& encoder);
void implode_hand_over(ImplodeEncoder& encoder, std::size_t count);

// Bits way `w` has written so far.
inline std::uint64_t way_bits(const ImplodeEncoder& encoder, unsigned w) {
    const ImplodeBitWriter& writer = encoder.ways[w].writer;
    return std::uint64_t{writer.used} * 8 + writer.count;
}

// Encodes the input bytes buffer[start, end) as tokens. Matches stay inside
// the block; the finder must already know every earlier position.
void parse_optimal(ImplodeEncoder& encoder, std::uint32_t start, std::uint32_t end);
void parse_fast(ImplodeEncoder& encoder, std::uint32_t start, std::uint32_t end);

// Puts the positions buffer[0, end) in the level's tables without encoding
// them: the history a piece starts with.
void record_optimal(ImplodeEncoder& encoder, std::uint32_t end);
void record_fast(ImplodeEncoder& encoder, std::uint32_t end);

inline void emit_literal(ImplodeWay& way, std::uint8_t byte) {
    const ImplodeBits& token = kLiteralTokens[way.literal_mode][byte];
    bit_writer_put(way.writer, token.value, token.count);
}

inline void emit_match(ImplodeWay& way, unsigned dictionary_bits, unsigned length, unsigned distance) {
    const ImplodeBits bits = match_bits(length, distance, dictionary_bits);
    bit_writer_put(way.writer, bits.value, bits.count);
}

}  // namespace voderi::codec
