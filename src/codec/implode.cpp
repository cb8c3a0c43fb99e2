// The implode driver: header, blocks of input through the chosen parser,
// end code. Input comes in through `read` into the encoder's one buffer,
// which slides down by a block once the block is encoded, keeping the last
// 4096 bytes as history.
#include "codec/implode.hpp"

#include <algorithm>
#include <cstring>

#include "codec/implode_encoder.hpp"

namespace voderi::codec {

namespace {

// How far each optimal parse looks. Both levels search every position
// with the tree finder, which gives the nearest match of every length, so
// neither misses a match the data holds. The best level relaxes every
// position; the default level takes a match of `jump_length` or more as it
// is and does not expand the positions inside it, unless the next position
// has a longer one (the lazy check a greedy encoder makes, so that the jump
// never does worse than one). The fast level has its own parser and tables.
struct LevelSettings {
    unsigned jump_length;  // a match this long is taken at once
    bool lazy_jump;        // ... unless the next position has a longer one
};

LevelSettings level_settings(Level level) {
    if (level == Level::normal) return {14, true};
    return {kMaxMatchLength, false};
}

unsigned dictionary_bits_for(unsigned dictionary_size) {
    switch (dictionary_size) {
        case 1024: return 4;
        case 2048: return 5;
        default: return 6;
    }
}

void parse_block(ImplodeEncoder& encoder, std::uint32_t start, std::uint32_t end) {
    if (encoder.level == Level::fast)
        parse_fast(encoder, start, end);
    else
        parse_optimal(encoder, start, end);
}

}  // namespace

void encoder_setup(ImplodeEncoder& encoder, const ImplodeOptions& options, const StreamIo& io) {
    encoder.level = options.level;
    encoder.literal_mode = options.literal_mode == LiteralMode::coded ? 1 : 0;
    encoder.dictionary_bits = dictionary_bits_for(options.dictionary_size);
    const unsigned bits = encoder.dictionary_bits;

    for (unsigned byte = 0; byte < 256; ++byte) encoder.literal_cost[byte] = kLiteralTokens[encoder.literal_mode][byte].count;
    for (unsigned length = 0; length <= kMaxMatchLength; ++length)
        encoder.length_cost[length] = length >= kMinMatchLength ? kLengthTokens[length].count : 0;
    encoder.distance_cost[0] = 0;
    for (unsigned distance = 1; distance <= 4096; ++distance)
        encoder.distance_cost[distance] = static_cast<std::uint8_t>(kDistanceCodeLengths[((distance - 1) >> bits) & 63] + bits);
    encoder.pair_distance_cost[0] = 0;
    for (unsigned distance = 1; distance <= kLengthTwoMaxDistance; ++distance)
        encoder.pair_distance_cost[distance] =
            static_cast<std::uint8_t>(kDistanceCodeLengths[(distance - 1) >> kLengthTwoLowBits] + kLengthTwoLowBits);

    for (unsigned byte = 0; byte < 256; ++byte) encoder.literal_node[byte] = (std::uint64_t{encoder.literal_cost[byte]} << 32) | 1;
    for (unsigned length = 0; length <= kMaxMatchLength; ++length)
        encoder.length_node[length] = (std::uint64_t{encoder.length_cost[length]} << 32) | length;
    for (unsigned distance = 0; distance <= 4096; ++distance)
        encoder.distance_node[distance] = (std::uint64_t{encoder.distance_cost[distance]} << 32) | (distance << 10);
    for (unsigned distance = 0; distance <= kLengthTwoMaxDistance; ++distance)
        encoder.pair_node[distance] =
            (static_cast<std::uint64_t>(encoder.pair_distance_cost[distance] + encoder.length_cost[2]) << 32) | (distance << 10) | 2;
    encoder.pair_node[0] = std::uint64_t{0x7FFFFFFF} << 32;

    const LevelSettings settings = level_settings(options.level);
    encoder.dictionary_size = 1u << (bits + 6);
    encoder.data_end = 0;
    ImplodeTreeFinder& tree = encoder.tree;
    tree.data = encoder.buffer;
    tree.data_end = 0;
    tree.dictionary_size = encoder.dictionary_size;
    encoder.jump_length = settings.jump_length;
    encoder.lazy_jump = settings.lazy_jump;
    if (options.level != Level::fast) tree_finder_reset(tree);
    std::memset(&encoder.fast, 0, sizeof encoder.fast);

    encoder.writer.bits = 0;
    encoder.writer.count = 0;
    encoder.writer.used = 0;
    encoder.writer.write = io.write;
    encoder.writer.context = io.context;
    encoder.writer.refused = false;
    std::memset(encoder.buffer, 0, sizeof encoder.buffer);
}

Result implode_stream(ImplodeEncoder& encoder, const ImplodeOptions& options, const StreamIo& io) {
    encoder_setup(encoder, options, io);

    bit_writer_put_byte(encoder.writer, static_cast<std::uint8_t>(encoder.literal_mode));
    bit_writer_put_byte(encoder.writer, static_cast<std::uint8_t>(encoder.dictionary_bits));

    std::uint32_t available = 0;  // bytes of input in the buffer
    std::uint32_t cursor = 0;     // first byte not yet encoded
    bool ended = false;
    for (;;) {
        while (!ended && available < ImplodeEncoder::kBufferSize) {
            const std::size_t got = io.read(io.context, encoder.buffer + available, ImplodeEncoder::kBufferSize - available);
            if (got == 0)
                ended = true;
            else
                available += static_cast<std::uint32_t>(std::min<std::size_t>(got, ImplodeEncoder::kBufferSize - available));
        }
        // Until the input ends, the lookahead stays unparsed so that every
        // position of the block can be hashed.
        const std::uint32_t end = ended ? available : available - ImplodeEncoder::kLookahead;
        encoder.data_end = available;
        encoder.tree.data_end = available;
        if (end > cursor) parse_block(encoder, cursor, end);
        cursor = end;
        if (encoder.writer.refused) return Result::write_failed;
        if (ended) break;

        constexpr std::uint32_t shift = ImplodeEncoder::kBlock;
        std::memmove(encoder.buffer, encoder.buffer + shift, available - shift);
        available -= shift;
        cursor -= shift;
    }

    const ImplodeBits& end_code = kLengthTokens[kEndLength];
    bit_writer_put(encoder.writer, end_code.value, end_code.count);
    bit_writer_finish(encoder.writer);
    return encoder.writer.refused ? Result::write_failed : Result::ok;
}

}  // namespace voderi::codec
