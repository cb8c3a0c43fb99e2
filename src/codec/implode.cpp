// The implode engine: the work area, the header, blocks of input through
// the chosen parser, the choice of the literal mode, the end code. Input
// comes into the encoder's one buffer, which slides down by a block once the
// block is encoded, keeping the last 4096 bytes as history.
#include "codec/implode_encoder.hpp"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace voderi::codec {

namespace {

// How far each optimal parse looks. Both levels search every position
// with the tree finder, which gives the nearest match of every length, so
// neither misses a match the data holds. A match of `jump_length` or more is
// taken as it is and the positions inside it are not expanded, with one
// look further first (implode_parse.cpp): at 14 bytes (the default level),
// whether the next position has a longer match, as a lazy greedy encoder
// would; at 64 (the best level), whether any position inside may start a
// cheaper way. That costs the default level about 0.3% of the stream and
// the best level under 0.01%. The fast level has its own parser and
// tables.
struct LevelSettings {
    unsigned jump_length;  // a match this long is taken at once
    bool lazy_jump;        // ... unless the next position has a longer one
    bool look_inside;      // ... or unless a position inside may start a cheaper way
};

LevelSettings level_settings(Level level) {
    if (level == Level::normal) return {14, true, false};
    return {64, false, true};
}

unsigned dictionary_bits_for(unsigned dictionary_size) {
    switch (dictionary_size) {
        case 1024: return 4;
        case 2048: return 5;
        default: return 6;
    }
}

template <typename T>
std::unique_ptr<T[], FreeBlock> allocate_array(std::size_t count) {
    // Whole pages, at least one, as aligned_alloc wants a multiple of the
    // alignment.
    const std::size_t bytes = std::max(kPageSize, (count * sizeof(T) + kPageSize - 1) & ~(kPageSize - 1));
    return std::unique_ptr<T[], FreeBlock>(static_cast<T*>(std::aligned_alloc(kPageSize, bytes)));
}

// Arrays for `capacity` bytes of input. The buffer's bytes past the input
// are read, never used, by the word compares: zero-filled once, so that
// they are never indeterminate.
bool make_arrays(ImplodeWorkArea& work, std::uint32_t capacity, bool optimal, unsigned ways) {
    if (work.capacity < capacity) {
        auto buffer = allocate_array<std::uint8_t>(capacity + kImplodeSlack);
        if (buffer == nullptr) return false;
        std::memset(buffer.get(), 0, capacity + kImplodeSlack);
        if (work.buffer != nullptr) std::memcpy(buffer.get(), work.buffer.get(), work.capacity);
        work.buffer = std::move(buffer);
        work.path.reset();
        work.tokens[0].reset();
        work.tokens[1].reset();
        work.capacity = capacity;
    }
    if (optimal) {
        if (work.path == nullptr && (work.path = allocate_array<std::uint32_t>(work.capacity)) == nullptr) return false;
        for (unsigned w = 0; w < ways; ++w)
            if (work.tokens[w] == nullptr && (work.tokens[w] = allocate_array<std::uint32_t>(work.capacity + 1)) == nullptr)
                return false;
    }
    return true;
}

// The level's tables: once, zero-filled; later streams use them as they are.
bool make_tables(ImplodeWorkArea& work, bool optimal, unsigned ways) {
    if (optimal) {
        if (work.optimal == nullptr) {
            work.optimal.reset(new (std::nothrow) ImplodeOptimalTables);
            if (work.optimal == nullptr) return false;
            tree_finder_reset(work.optimal->tree);
        }
        return true;
    }
    for (unsigned w = 0; w < ways; ++w) {
        if (work.fast[w] != nullptr) continue;
        work.fast[w].reset(new (std::nothrow) ImplodeFastTables);
        if (work.fast[w] == nullptr) return false;
        std::memset(work.fast[w].get(), 0, sizeof(ImplodeFastTables));
    }
    return true;
}

// Points the stream at its arrays.
void attach_arrays(ImplodeEncoder& encoder) {
    ImplodeWorkArea& work = encoder.work;
    encoder.buffer = work.buffer.get();
    encoder.path = work.path.get();
    for (unsigned w = 0; w < 2; ++w) encoder.ways[w].tokens = work.tokens[w].get();
    if (encoder.tree != nullptr) encoder.tree->data = encoder.buffer;
}

Result fail(ImplodeEncoder& encoder, Result result) {
    encoder.phase = ImplodeEncoder::Phase::failed;
    encoder.failure = result;
    return result;
}

void parse_block(ImplodeEncoder& encoder, std::uint32_t start, std::uint32_t end) {
    if (encoder.level == Level::fast)
        parse_fast(encoder, start, end);
    else
        parse_optimal(encoder, start, end);
}

// Ends the choice of the literal mode: the way that has written fewer bytes
// (binary literals on a tie) becomes the first way and goes on alone, its
// held stream ready to be handed over.
void choose_way(ImplodeEncoder& encoder) {
    const bool second = (way_bits(encoder, 1) + 7) / 8 < (way_bits(encoder, 0) + 7) / 8;
    if (second) std::swap(encoder.ways[0], encoder.ways[1]);
    bit_writer_reset(encoder.ways[1].writer);
    encoder.way_count = 1;
    encoder.fast_prices = encoder.ways[0].literal_cost;
}

bool out_of_memory(const ImplodeEncoder& encoder) {
    return encoder.ways[0].writer.out_of_memory || (encoder.way_count == 2 && encoder.ways[1].writer.out_of_memory);
}

}  // namespace

Result implode_start(ImplodeEncoder& encoder, const ImplodeOptions& options, std::size_t size_hint) {
    const bool optimal = options.level != Level::fast;
    const bool open = options.literal_mode == LiteralMode::automatic;
    const unsigned ways = open ? 2 : 1;
    // The buffer for the whole input when it is known to fit, else for
    // the largest block; the writer for that input's stream.
    const bool fits = size_hint < kImplodeBufferSize;
    const std::uint32_t capacity = fits ? static_cast<std::uint32_t>(size_hint) : kImplodeBufferSize;
    const std::size_t stream_hint = fits ? implode_bound(size_hint) : std::size_t{1} << 16;
    ImplodeWorkArea& work = encoder.work;
    bool made = make_tables(work, optimal, ways) && make_arrays(work, std::max(capacity, work.capacity), optimal, ways);
    for (unsigned w = 0; w < ways && made; ++w) {
        bit_writer_reset(encoder.ways[w].writer);
        made = bit_writer_reserve(encoder.ways[w].writer, stream_hint);
    }
    if (!made) return fail(encoder, Result::no_memory);

    encoder.level = options.level;
    encoder.dictionary_bits = dictionary_bits_for(options.dictionary_size);
    encoder.dictionary_size = 1u << (encoder.dictionary_bits + 6);
    encoder.distance_cost = kDistanceCost[encoder.dictionary_bits - 4].data();
    const LevelSettings settings = level_settings(options.level);
    encoder.jump_length = settings.jump_length;
    encoder.lazy_jump = settings.lazy_jump;
    encoder.look_inside = settings.look_inside;

    encoder.tree = optimal ? &work.optimal->tree : nullptr;
    encoder.lists = optimal ? work.optimal->lists : nullptr;
    encoder.fast = optimal ? nullptr : work.fast[0].get();
    encoder.fast_apart = optimal || !open ? nullptr : work.fast[1].get();
    attach_arrays(encoder);
    if (optimal) {
        // The one table cleared from stream to stream (see
        // implode_tree_finder.hpp): the 3-byte chains' heads.
        std::fill(std::begin(encoder.tree->triple_last), std::end(encoder.tree->triple_last), 0);
        encoder.tree->data_end = 0;
        encoder.tree->dictionary_size = encoder.dictionary_size;
    }

    // Automatic literals: both ways side by side, each stream held until
    // one is chosen.
    encoder.way_count = ways;
    for (unsigned w = 0; w < ways; ++w) {
        ImplodeWay& way = encoder.ways[w];
        way.literal_mode = open ? w : options.literal_mode == LiteralMode::ascii ? 1 : 0;
        way.literal_cost = kLiteralCost[way.literal_mode].data();
        way.ring = optimal ? work.optimal->rings[w] : nullptr;
        bit_writer_put_byte(way.writer, static_cast<std::uint8_t>(way.literal_mode));
        bit_writer_put_byte(way.writer, static_cast<std::uint8_t>(encoder.dictionary_bits));
    }
    encoder.fast_prices = encoder.ways[0].literal_cost;

    encoder.phase = ImplodeEncoder::Phase::open;
    encoder.failure = Result::ok;
    encoder.available = 0;
    encoder.cursor = 0;
    encoder.data_end = 0;
    encoder.handed = 0;
    encoder.piece = false;
    encoder.unrecorded = 0;
    encoder.tail = 0;
    return Result::ok;
}

Result implode_start_piece(ImplodeEncoder& encoder, const ImplodeOptions& options,
                           std::span<const std::uint8_t> history, std::uint32_t tail) {
    if (implode_start(encoder, options, kUnknownSize) != Result::ok) return encoder.failure;
    for (unsigned w = 0; w < encoder.way_count; ++w) bit_writer_reset(encoder.ways[w].writer);
    const auto size = static_cast<std::uint32_t>(std::min<std::size_t>(history.size(), kLargestDictionary));
    if (size != 0) std::memcpy(encoder.buffer, history.data() + history.size() - size, size);
    encoder.piece = true;
    encoder.available = size;
    encoder.cursor = size;
    encoder.unrecorded = size;
    encoder.tail = std::min(tail, kImplodeLookahead);
    return Result::ok;
}

std::span<std::uint8_t> implode_room(ImplodeEncoder& encoder) {
    ImplodeWorkArea& work = encoder.work;
    if (encoder.available == work.capacity && work.capacity < kImplodeBufferSize) {
        // The input is longer than the size it was announced with: arrays
        // for the largest block. Nothing has been parsed yet (a block
        // waits for a full buffer), so nothing else moves.
        if (!make_arrays(work, kImplodeBufferSize, encoder.level != Level::fast, encoder.way_count)) {
            fail(encoder, Result::no_memory);
            return {};
        }
        attach_arrays(encoder);
    }
    return {encoder.buffer + encoder.available, work.capacity - encoder.available};
}

Result implode_step(ImplodeEncoder& encoder, bool ended) {
    if (encoder.phase != ImplodeEncoder::Phase::open) return encoder.failure;
    if (!ended && encoder.available < kImplodeBufferSize) return Result::ok;

    // Until the input ends, the lookahead stays unparsed so that every
    // position of the block can be hashed.
    const std::uint32_t end = ended ? encoder.available - encoder.tail : encoder.available - kImplodeLookahead;
    encoder.data_end = encoder.available;
    if (encoder.tree != nullptr) encoder.tree->data_end = encoder.available;
    if (encoder.unrecorded != 0) {
        // The history, now that the bytes after it are there to compare.
        if (encoder.level == Level::fast)
            record_fast(encoder, encoder.unrecorded);
        else
            record_optimal(encoder, encoder.unrecorded);
        encoder.unrecorded = 0;
    }
    if (end > encoder.cursor) parse_block(encoder, encoder.cursor, end);
    encoder.cursor = end;
    if (encoder.way_count == 2 && !encoder.piece &&
        std::max(way_bits(encoder, 0), way_bits(encoder, 1)) / 8 >= ImplodeEncoder::kHeldLimit)
        choose_way(encoder);

    if (ended && encoder.piece) {
        if (out_of_memory(encoder)) return fail(encoder, Result::no_memory);
        encoder.phase = ImplodeEncoder::Phase::finished;
        return Result::ok;
    }
    if (ended) {
        const ImplodeBits& end_code = kLengthTokens[kEndLength];
        for (unsigned w = 0; w < encoder.way_count; ++w) {
            bit_writer_put(encoder.ways[w].writer, end_code.value, end_code.count);
            bit_writer_finish(encoder.ways[w].writer);
        }
        if (out_of_memory(encoder)) return fail(encoder, Result::no_memory);
        if (encoder.way_count == 2) choose_way(encoder);
        encoder.phase = ImplodeEncoder::Phase::finished;
        return Result::ok;
    }
    if (out_of_memory(encoder)) return fail(encoder, Result::no_memory);

    constexpr std::uint32_t shift = kImplodeBlock;
    std::memmove(encoder.buffer, encoder.buffer + shift, encoder.available - shift);
    encoder.available -= shift;
    encoder.cursor -= shift;
    return Result::ok;
}

std::span<const std::uint8_t> implode_ready(const ImplodeEncoder& encoder) {
    if (encoder.way_count != 1 || encoder.phase == ImplodeEncoder::Phase::failed) return {};
    const ImplodeBitWriter& writer = encoder.ways[0].writer;
    return {writer.buffer.get() + encoder.handed, writer.used - encoder.handed};
}

void implode_hand_over(ImplodeEncoder& encoder, std::size_t count) {
    encoder.handed += count;
    ImplodeBitWriter& writer = encoder.ways[0].writer;
    if (encoder.handed < writer.used) return;
    // All handed over: the writer starts again at the front, its pending
    // bits kept.
    writer.used = 0;
    encoder.handed = 0;
}

}  // namespace voderi::codec
