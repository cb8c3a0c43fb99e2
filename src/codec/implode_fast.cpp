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
#include <utility>

#include "codec/implode_encoder.hpp"
#include "codec/implode_hash.hpp"

namespace voderi::codec {

namespace {

using Tables = ImplodeFastTables;

inline std::uint32_t head_hash(std::uint64_t bytes) { return hash_bytes<3, Tables::kHeadBits>(bytes); }

// Records `position` where `wanted`; otherwise makes the same loads and
// stores with the tables' own values, so that no branch waits on `wanted`.
inline void record_if(Tables& tables, const std::uint8_t* data, std::uint32_t position, bool wanted) {
    const std::uint64_t bytes = load_le64(data + position);
    std::uint64_t& bucket = tables.head[head_hash(bytes)];
    const std::uint64_t recorded = (bucket << 16) | static_cast<std::uint16_t>(position);
    bucket = wanted ? recorded : bucket;
    std::uint16_t& last = tables.pair_last[bytes & 0xFFFF];
    last = wanted ? static_cast<std::uint16_t>(position) : last;
}

inline void record(Tables& tables, const std::uint8_t* data, std::uint32_t position) {
    record_if(tables, data, position, true);
}

struct Token {
    unsigned length;  // 1: a literal
    std::uint32_t distance;
};

// What the four candidates of a position share with it in their first
// eight bytes: the longest (the nearer on a tie), and each one's length.
struct Survey {
    unsigned lengths[Tables::kSlots];
    std::uint32_t distances[Tables::kSlots];
    unsigned best;
    std::uint32_t best_distance;
};

// `bytes` are the position's first eight, `candidates` its bucket's.
inline Survey survey(const ImplodeEncoder& encoder, std::uint32_t position, std::uint64_t bytes,
                     std::uint64_t candidates) {
    const std::uint8_t* const here = encoder.buffer + position;
    // An empty or stale slot compares the position with itself and counts
    // as no match.
    const std::uint32_t reach = std::min(encoder.dictionary_size, position);
    Survey found{};
    // The best as one key, the length above the slot's nearness (slot 0
    // holds the newest position), so that a maximum finds it: taken as a
    // tree, two steps deep, as the next token waits for it.
    static_assert(Tables::kSlots == 4, "a key keeps the slot in 2 bits");
    unsigned keys[Tables::kSlots];
    for (unsigned slot = 0; slot < Tables::kSlots; ++slot) {
        const std::uint32_t distance = distance_to(position, static_cast<std::uint16_t>(candidates >> (16 * slot)));
        // Masks rather than conditions, which compilers tend to turn into branches.
        const std::uint32_t valid = 0u - static_cast<std::uint32_t>(distance - 1 < reach);
        const std::uint32_t checked = distance & valid;
        const unsigned length = (static_cast<unsigned>(std::countr_zero(load_le64(here - checked) ^ bytes)) >> 3) & valid;
        found.lengths[slot] = length;
        found.distances[slot] = checked;
        keys[slot] = length << 2 | (Tables::kSlots - 1 - slot);
    }
    const unsigned best_key = std::max(std::max(keys[0], keys[1]), std::max(keys[2], keys[3]));
    found.best = best_key >> 2;
    found.best_distance = found.distances[Tables::kSlots - 1 - (best_key & 3)];
    return found;
}

// The token the greedy parse takes at `position` (at most `limit` bytes)
// after its survey: the longest candidate if it saves bits, else the
// nearest pair (`pair_distance` back) if that does, else a literal.
inline Token decide(const ImplodeEncoder& encoder, std::uint32_t position, unsigned limit, std::uint64_t bytes,
                    const Survey& found, std::uint32_t pair_distance) {
    const std::uint8_t* const here = encoder.buffer + position;
    const std::uint32_t reach = std::min(encoder.dictionary_size, position);
    unsigned best = found.best;
    std::uint32_t best_distance = found.best_distance;
    // Eight bytes or more: the candidates that got that far race on.
    if (best == 8 && limit > 8) {
        for (unsigned slot = 0; slot < Tables::kSlots; ++slot) {
            if (found.lengths[slot] != 8) continue;
            const unsigned length = 8 + common_length(here - found.distances[slot] + 8, here + 8, limit - 8);
            if (length > best) best = length, best_distance = found.distances[slot];
        }
    }
    best = std::min(best, limit);

    const std::uint8_t* const literal_cost = encoder.fast_prices;
    const unsigned two_literals = literal_cost[here[0]] + literal_cost[here[1]];
    // Only a length-3 match can cost more than its literals.
    const bool take_match = best > 3 || (best == 3 && kLengthCost[3] + encoder.distance_cost[best_distance] <
                                                          two_literals + literal_cost[here[2]]);
    const bool pair_valid = pair_distance - 1 < std::min<std::uint32_t>(kLengthTwoMaxDistance, reach) && limit >= 2;
    const std::uint32_t pair_checked = pair_valid ? pair_distance : 0;
    const unsigned pair_price = kLengthCost[2] + kPairDistanceCost[pair_checked];
    const bool take_pair = pair_valid & (((load_le64(here - pair_checked) ^ bytes) & 0xFFFF) == 0) &
                           (pair_price < two_literals);
    if (take_match) return {best, best_distance};
    return take_pair ? Token{2, pair_distance} : Token{1, 1};
}

// Writes a token, a literal or a match, to the ways from `first` on, as one
// value for each writer.
template <unsigned kWays>
inline void put_token(ImplodeEncoder& encoder, unsigned first, Token token, std::uint8_t byte) {
    const ImplodeBits match = match_bits(token.length, token.distance, encoder.dictionary_bits);
    for (unsigned w = first; w < first + kWays; ++w) {
        ImplodeWay& way = encoder.ways[w];
        const ImplodeBits& literal = kLiteralTokens[way.literal_mode][byte];
        const ImplodeBits bits = token.length == 1 ? literal : match;
        bit_writer_put(way.writer, bits.value, bits.count);
    }
}

// With two ways, how often the parse looks which one is ahead.
constexpr std::uint32_t kLookEvery = 4096;

// The greedy parse of a block over `tables` into `kWays` ways from `first`
// on.
template <unsigned kWays>
void parse_fast_ways(ImplodeEncoder& encoder, Tables& tables, unsigned first, std::uint32_t start, std::uint32_t end) {
    const std::uint8_t* const data = encoder.buffer;
    // Every position reads 8 bytes. At the end of the input the bytes past
    // it are zeroed, so that the hashes there depend on the input alone;
    // matches never count them (they are cut at the block's end).
    const std::uint32_t data_end = encoder.data_end;
    if (end == data_end) std::memset(encoder.buffer + data_end, 0, 8);

    // Positions go in pairs: both lookups start together, so their loads
    // overlap, and when the first is a literal (the common case) the second
    // token is ready without waiting for the first. The second lookup must
    // see the first position recorded, as in a one-at-a-time parse; where
    // both share a bucket or a pair, that is patched in from the first.
    std::uint32_t position = start;
    std::uint32_t next_look = start + kLookEvery;
    while (end - position >= 2) {
        if (kWays == 2 && position >= next_look) {
            next_look = position + kLookEvery;
            encoder.fast_prices = encoder.ways[way_bits(encoder, 1) < way_bits(encoder, 0) ? 1 : 0].literal_cost;
        }
        const std::uint64_t bytes = load_le64(data + position);
        const std::uint64_t next_bytes = load_le64(data + position + 1);
        const std::uint32_t hash = head_hash(bytes), next_hash = head_hash(next_bytes);
        const std::uint64_t candidates = tables.head[hash];
        const std::uint64_t with_first = (candidates << 16) | static_cast<std::uint16_t>(position);
        const std::uint64_t next_candidates = hash == next_hash ? with_first : tables.head[next_hash];
        const std::uint32_t pair = bytes & 0xFFFF, next_pair = next_bytes & 0xFFFF;
        const std::uint32_t pair_distance = distance_to(position, tables.pair_last[pair]);
        const std::uint32_t next_pair_distance =
            pair == next_pair ? 1 : distance_to(position + 1, tables.pair_last[next_pair]);
        tables.head[hash] = with_first;
        tables.head[next_hash] = (next_candidates << 16) | static_cast<std::uint16_t>(position + 1);
        tables.pair_last[pair] = static_cast<std::uint16_t>(position);
        tables.pair_last[next_pair] = static_cast<std::uint16_t>(position + 1);

        const Survey found = survey(encoder, position, bytes, candidates);
        const Token token =
            decide(encoder, position, std::min(kMaxMatchLength, end - position), bytes, found, pair_distance);
        put_token<kWays>(encoder, first, token, data[position]);
        std::uint32_t after = position + token.length;
        if (token.length == 1) {
            const Survey next_found = survey(encoder, position + 1, next_bytes, next_candidates);
            const Token next = decide(encoder, position + 1, std::min(kMaxMatchLength, end - position - 1),
                                      next_bytes, next_found, next_pair_distance);
            put_token<kWays>(encoder, first, next, data[position + 1]);
            after = position + 1 + next.length;
        }
        // Most tokens leave at most two positions inside them to record:
        // those go without a branch on the token's length, which would
        // mispredict often.
        record_if(tables, data, position + 2, position + 2 < after);
        record_if(tables, data, position + 3, position + 3 < after);
        for (std::uint32_t inside = position + 4; inside < after; ++inside) record(tables, data, inside);
        position = after;
    }
    if (position < end) {
        // The last byte: a literal, since no match fits.
        record(tables, data, position);
        for (unsigned w = first; w < first + kWays; ++w) emit_literal(encoder.ways[w], data[position]);
    }
}

}  // namespace

void record_fast(ImplodeEncoder& encoder, std::uint32_t end) {
    for (std::uint32_t position = 0; position < end; ++position) record(*encoder.fast, encoder.buffer, position);
}

void parse_fast(ImplodeEncoder& encoder, std::uint32_t start, std::uint32_t end) {
    if (encoder.way_count == 1) {
        parse_fast_ways<1>(encoder, *encoder.fast, 0, start, end);
        return;
    }
    if (start > 0) {
        parse_fast_ways<2>(encoder, *encoder.fast, 0, start, end);
        return;
    }
    // The first block (the only one that starts at 0, with no history) is
    // parsed once per way, each over tables of its own and in its own
    // literal prices, so that a stream that ends within it is exactly the
    // smaller of the two modes'. The way that is ahead goes on with its
    // tables. (They need no clearing, as every table of the encoder: see
    // implode_encoder.hpp.)
    encoder.fast_prices = encoder.ways[0].literal_cost;
    parse_fast_ways<1>(encoder, *encoder.fast, 0, start, end);
    encoder.fast_prices = encoder.ways[1].literal_cost;
    parse_fast_ways<1>(encoder, *encoder.fast_apart, 1, start, end);
    const unsigned ahead = way_bits(encoder, 1) < way_bits(encoder, 0) ? 1 : 0;
    if (ahead == 1) std::swap(encoder.fast, encoder.fast_apart);
    encoder.fast_prices = encoder.ways[ahead].literal_cost;
}

}  // namespace voderi::codec
