// The fast level's parser: greedy, over its own small tables instead of the
// general match finder. One hash table keeps the latest four positions of
// every 3-byte head; a byte-pair table the latest position of every pair,
// for a length-2 match where no longer one pays. Whether a byte goes out as
// a literal or starts a match is unpredictable, so the choice and the
// token's bits are worked out as values, with few branches, and every token
// goes to the writer in one call. Unlike a lazy parse, no position is
// searched twice: on this input a one-step lazy check saved under 1% of the
// stream for a quarter of the speed.
#include <algorithm>
#include <bit>
#include <cstring>

#include "codec/implode_encoder.hpp"

namespace {

using Tables = ImplodeFastTables;

// Distance from a stored position (modulo 65536) to `position`.
inline std::uint32_t distance_to(std::uint32_t position, std::uint16_t stored) {
    return static_cast<std::uint16_t>(position - stored);
}

inline std::uint32_t head_hash(std::uint64_t bytes) {
    return (static_cast<std::uint32_t>(bytes & 0xFFFFFF) * 2654435761u) >> (32 - Tables::kHeadBits);
}

inline void record(Tables& tables, const std::uint8_t* data, std::uint32_t position) {
    const std::uint64_t bytes = load_le64(data + position);
    std::uint64_t& bucket = tables.head[head_hash(bytes)];
    bucket = (bucket << 16) | static_cast<std::uint16_t>(position);
    tables.pair_last[bytes & 0xFFFF] = static_cast<std::uint16_t>(position);
}

struct Token {
    unsigned length;  // 1: a literal
    std::uint32_t distance;
};

// The token the greedy parse takes at `position` (at most `limit` bytes),
// recording the position: the longest of the four candidates (the nearer
// on a tie) if it saves bits, else the nearest pair if that does, else a
// literal.
inline Token choose(const ImplodeEncoder& encoder, Tables& tables, std::uint32_t position, unsigned limit) {
    const std::uint8_t* const here = encoder.buffer + position;
    const std::uint64_t bytes = load_le64(here);
    std::uint64_t& bucket = tables.head[head_hash(bytes)];
    std::uint16_t& pair_slot = tables.pair_last[bytes & 0xFFFF];
    const std::uint64_t candidates = bucket;
    const std::uint32_t pair_distance = distance_to(position, pair_slot);
    bucket = (candidates << 16) | static_cast<std::uint16_t>(position);
    pair_slot = static_cast<std::uint16_t>(position);

    // The first eight bytes of every candidate; an empty or stale slot
    // compares the position with itself and counts as no match.
    const std::uint32_t reach = std::min(encoder.finder.dictionary_size, position);
    unsigned lengths[Tables::kWays];
    std::uint32_t distances[Tables::kWays];
    unsigned best = 0;
    std::uint32_t best_distance = 1;
    for (unsigned slot = 0; slot < Tables::kWays; ++slot) {
        const std::uint32_t distance = distance_to(position, static_cast<std::uint16_t>(candidates >> (16 * slot)));
        // Masks rather than conditions, which compilers tend to turn into branches.
        const std::uint32_t valid = 0u - static_cast<std::uint32_t>(distance - 1 < reach);
        const std::uint32_t checked = distance & valid;
        const unsigned length = (static_cast<unsigned>(std::countr_zero(load_le64(here - checked) ^ bytes)) >> 3) & valid;
        lengths[slot] = length;
        distances[slot] = checked;
        const std::uint32_t longer = 0u - static_cast<std::uint32_t>(length > best);
        best ^= (best ^ length) & longer;
        best_distance ^= (best_distance ^ checked) & longer;
    }
    // Eight bytes or more: the candidates that got that far race on.
    if (best == 8 && limit > 8) {
        for (unsigned slot = 0; slot < Tables::kWays; ++slot) {
            if (lengths[slot] != 8) continue;
            const unsigned length = 8 + common_length(here - distances[slot] + 8, here + 8, limit - 8);
            if (length > best) best = length, best_distance = distances[slot];
        }
    }
    best = std::min(best, limit);

    const unsigned two_literals = encoder.literal_cost[here[0]] + encoder.literal_cost[here[1]];
    // Only a length-3 match can cost more than its literals.
    const bool take_match = best > 3 || (best == 3 && encoder.length_cost[3] + encoder.distance_cost[best_distance] <
                                                          two_literals + encoder.literal_cost[here[2]]);
    const bool pair_valid = pair_distance - 1 < std::min<std::uint32_t>(kLengthTwoMaxDistance, reach) && limit >= 2;
    const std::uint32_t pair_checked = pair_valid ? pair_distance : 0;
    const bool take_pair = pair_valid & (((load_le64(here - pair_checked) ^ bytes) & 0xFFFF) == 0) &
                           (encoder.length_cost[2] + encoder.pair_distance_cost[pair_checked] < two_literals);
    if (take_match) return {best, best_distance};
    return take_pair ? Token{2, pair_distance} : Token{1, 1};
}

// The bits of a token, a literal or a match, as one value for the writer.
inline ImplodeBits token_bits(const ImplodeEncoder& encoder, Token token, std::uint8_t byte) {
    const unsigned low_bits = token.length == 2 ? kLengthTwoLowBits : encoder.dictionary_bits;
    const unsigned value = token.distance - 1;
    const ImplodeBits& head = kLengthTokens[token.length];
    const ImplodeBits& code = kDistanceCodesReversed[(value >> low_bits) & 63];
    const std::uint32_t low = value & ((1u << low_bits) - 1);
    const ImplodeBits match{head.value | (code.value << head.count) | (low << (head.count + code.count)),
                            static_cast<std::uint8_t>(head.count + code.count + low_bits)};
    const ImplodeBits& literal = kLiteralTokens[encoder.literal_mode][byte];
    return token.length == 1 ? literal : match;
}

}  // namespace

void parse_fast(ImplodeEncoder& encoder, std::uint32_t start, std::uint32_t end) {
    Tables& tables = encoder.fast;
    const std::uint8_t* const data = encoder.buffer;
    // Every position reads 8 bytes. At the end of the input the bytes past
    // it are zeroed, so that the hashes there depend on the input alone;
    // matches never count them (they are cut at the block's end).
    const std::uint32_t data_end = encoder.finder.data_end;
    if (end == data_end) std::memset(encoder.buffer + data_end, 0, 8);

    std::uint32_t position = start;
    while (position < end) {
        const Token token = choose(encoder, tables, position, std::min(kMaxMatchLength, end - position));
        const ImplodeBits bits = token_bits(encoder, token, data[position]);
        bit_writer_put(encoder.writer, bits.value, bits.count);
        const std::uint32_t after = position + token.length;
        for (std::uint32_t inside = position + 1; inside < after; ++inside) record(tables, data, inside);
        position = after;
    }
}
