// The implode driver: header, blocks of input through the chosen parser,
// end code. Input comes in through `read` into the encoder's one buffer,
// which slides down by a block once the block is encoded, keeping the last
// 4096 bytes as history.
#include "codec/implode.hpp"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "codec/implode_encoder.hpp"

namespace voderi::codec {

namespace {

// How far each optimal parse looks. Both levels search every position
// with the tree finder, which gives the nearest match of every length, so
// neither misses a match the data holds. A match of `jump_length` or more is
// taken as it is and the positions inside it are not expanded: at 64 bytes
// (the best level) that costs about 0.02% of the stream, at 14 (the default
// level) about 0.3%, and the default level first checks that the next
// position has no longer match, as a lazy greedy encoder would. The fast
// level has its own parser and tables.
struct LevelSettings {
    unsigned jump_length;  // a match this long is taken at once
    bool lazy_jump;        // ... unless the next position has a longer one
};

LevelSettings level_settings(Level level) {
    if (level == Level::normal) return {14, true};
    return {64, false};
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

void reset_writer(ImplodeBitWriter& writer, voderi_write_fn write, void* context) {
    writer.bits = 0;
    writer.count = 0;
    writer.used = 0;
    writer.write = write;
    writer.context = context;
    writer.refused = false;
}

// The write callback of a way whose stream is held in memory.
int hold_bytes(void* context, const unsigned char* data, std::size_t size) {
    auto& held = *static_cast<ImplodeHeld*>(context);
    try {
        held.bytes.insert(held.bytes.end(), data, data + size);
    } catch (const std::bad_alloc&) {
        held.out_of_memory = true;
        return 1;
    }
    return 0;
}

void setup_way(ImplodeWay& way, unsigned literal_mode) {
    way.literal_mode = literal_mode;
    for (unsigned byte = 0; byte < 256; ++byte) {
        way.literal_cost[byte] = kLiteralTokens[literal_mode][byte].count;
        way.literal_node[byte] = (std::uint64_t{way.literal_cost[byte]} << 32) | 1;
    }
}

// Ends the choice of the literal mode: the way that has put out fewer bytes
// (plain literals on a tie) hands its held stream to `io` and goes on alone
// as the first way, writing to `io` from then on.
Result choose_way(ImplodeEncoder& encoder, const StreamIo& io) {
    if (encoder.held[0].out_of_memory || encoder.held[1].out_of_memory) return Result::no_memory;
    const unsigned chosen = (way_bits(encoder, 1) + 7) / 8 < (way_bits(encoder, 0) + 7) / 8 ? 1 : 0;
    ImplodeWay& first = encoder.ways[0];
    if (chosen == 1) {
        const ImplodeWay& second = encoder.ways[1];
        first.literal_mode = second.literal_mode;
        std::memcpy(first.literal_cost, second.literal_cost, sizeof first.literal_cost);
        std::memcpy(first.literal_node, second.literal_node, sizeof first.literal_node);
        first.writer.bits = second.writer.bits;
        first.writer.count = second.writer.count;
        first.writer.used = second.writer.used;
        std::memcpy(first.writer.buffer, second.writer.buffer, second.writer.used + ImplodeBitWriter::kRoom);
    }
    encoder.way_count = 1;
    encoder.fast_prices = first.literal_cost;
    first.writer.write = io.write;
    first.writer.context = io.context;
    const std::vector<std::uint8_t>& held = encoder.held[chosen].bytes;
    const bool refused = !held.empty() && io.write(io.context, held.data(), held.size()) != 0;
    encoder.held[0].bytes.clear();
    encoder.held[1].bytes.clear();
    first.writer.refused = refused;
    return refused ? Result::write_failed : Result::ok;
}

}  // namespace

void encoder_setup(ImplodeEncoder& encoder, const ImplodeOptions& options, const StreamIo& io) {
    encoder.level = options.level;
    encoder.dictionary_bits = dictionary_bits_for(options.dictionary_size);
    const unsigned bits = encoder.dictionary_bits;

    // Automatic literals: both ways side by side, each stream held until
    // one is chosen.
    const bool open = options.literal_mode == LiteralMode::automatic;
    encoder.way_count = open ? 2 : 1;
    for (unsigned w = 0; w < encoder.way_count; ++w) {
        setup_way(encoder.ways[w], open ? w : options.literal_mode == LiteralMode::coded ? 1 : 0);
        encoder.held[w].bytes.clear();
        encoder.held[w].out_of_memory = false;
        if (open)
            reset_writer(encoder.ways[w].writer, hold_bytes, &encoder.held[w]);
        else
            reset_writer(encoder.ways[w].writer, io.write, io.context);
    }
    encoder.fast_prices = encoder.ways[0].literal_cost;
    for (unsigned length = 0; length <= kMaxMatchLength; ++length)
        encoder.length_cost[length] = length >= kMinMatchLength ? kLengthTokens[length].count : 0;
    encoder.distance_cost[0] = 0;
    for (unsigned distance = 1; distance <= 4096; ++distance)
        encoder.distance_cost[distance] = static_cast<std::uint8_t>(kDistanceCodeLengths[((distance - 1) >> bits) & 63] + bits);
    encoder.pair_distance_cost[0] = 0;
    for (unsigned distance = 1; distance <= kLengthTwoMaxDistance; ++distance)
        encoder.pair_distance_cost[distance] =
            static_cast<std::uint8_t>(kDistanceCodeLengths[(distance - 1) >> kLengthTwoLowBits] + kLengthTwoLowBits);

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
    std::memset(encoder.buffer, 0, sizeof encoder.buffer);
}

Result implode_stream(ImplodeEncoder& encoder, const ImplodeOptions& options, const StreamIo& io) {
    encoder_setup(encoder, options, io);
    for (unsigned w = 0; w < encoder.way_count; ++w) {
        ImplodeWay& way = encoder.ways[w];
        bit_writer_put_byte(way.writer, static_cast<std::uint8_t>(way.literal_mode));
        bit_writer_put_byte(way.writer, static_cast<std::uint8_t>(encoder.dictionary_bits));
    }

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
        if (encoder.way_count == 2 &&
            std::max(way_bits(encoder, 0), way_bits(encoder, 1)) / 8 >= ImplodeEncoder::kHeldLimit) {
            const Result chosen = choose_way(encoder, io);
            if (chosen != Result::ok) return chosen;
        }
        if (encoder.held[0].out_of_memory || encoder.held[1].out_of_memory) return Result::no_memory;
        if (encoder.ways[0].writer.refused) return Result::write_failed;
        if (ended) break;

        constexpr std::uint32_t shift = ImplodeEncoder::kBlock;
        std::memmove(encoder.buffer, encoder.buffer + shift, available - shift);
        available -= shift;
        cursor -= shift;
    }

    const ImplodeBits& end_code = kLengthTokens[kEndLength];
    for (unsigned w = 0; w < encoder.way_count; ++w) {
        bit_writer_put(encoder.ways[w].writer, end_code.value, end_code.count);
        bit_writer_finish(encoder.ways[w].writer);
    }
    if (encoder.way_count == 2) {
        const Result chosen = choose_way(encoder, io);
        if (chosen != Result::ok) return chosen;
    }
    return encoder.ways[0].writer.refused ? Result::write_failed : Result::ok;
}

}  // namespace voderi::codec
