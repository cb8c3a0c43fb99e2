// The optimal parse. Every token's price is known exactly in advance (the
// codes are fixed), so choosing tokens is a shortest-path problem over the
// positions of a block: the parse solves it forwards, relaxing from each
// position its literal and every match length the finder offers, then walks
// back from the block's end. While the literal mode is still open it solves
// one such path per mode over the same matches, as only the literals' prices
// differ. (The fast level's greedy parse is in implode_fast.cpp.)
#include <algorithm>
#include <array>
#include <utility>

#include "codec/implode_encoder.hpp"

namespace voderi::codec {

namespace {

// The parse works on nodes: a price in bits in the high 32 bits and a token
// in the low ones (length in bits 0-9, distance above them; length 1 is a
// literal), so that keeping the cheaper of two ways to reach a position is
// one unsigned minimum. The tables below are the parts such a node is
// summed from.
constexpr unsigned kLengthMask = (1u << 10) - 1;
constexpr std::uint64_t kPriceMask = ~0ull << 32;
constexpr std::uint64_t kUnreached = ~0ull;

constexpr std::uint64_t node(unsigned price, unsigned length, unsigned distance) {
    return std::uint64_t{price} << 32 | distance << 10 | length;
}

// The parts, in one object so that one address reaches them all.
struct NodeTables {
    std::uint64_t literal[2][256];                        // a literal, by literal mode and byte
    std::uint64_t length[kMaxMatchLength + 1];            // a match's length, added to its distance's node
    std::uint64_t pair[kLengthTwoMaxDistance + 1];        // a length-2 match, by distance
    std::uint64_t distance[3][kLargestDictionary + 1];  // a longer match's distance, by dictionary bits - 4
};

constexpr NodeTables make_node_tables() {
    NodeTables tables{};
    for (unsigned mode = 0; mode < 2; ++mode)
        for (unsigned byte = 0; byte < 256; ++byte) tables.literal[mode][byte] = node(kLiteralCost[mode][byte], 1, 0);
    for (unsigned length = 0; length <= kMaxMatchLength; ++length)
        tables.length[length] = node(kLengthCost[length], length, 0);
    // No pair (distance 0) prices far above any path: a literal from the
    // next position always replaces it.
    tables.pair[0] = std::uint64_t{0x7FFFFFFF} << 32;
    for (unsigned distance = 1; distance <= kLengthTwoMaxDistance; ++distance)
        tables.pair[distance] = node(kPairDistanceCost[distance] + kLengthCost[2], 2, distance);
    for (unsigned bits = 0; bits < 3; ++bits)
        for (unsigned distance = 1; distance <= kLargestDictionary; ++distance)
            tables.distance[bits][distance] = node(kDistanceCost[bits][distance], 0, distance);
    return tables;
}
constexpr NodeTables kNodes = make_node_tables();

void emit_path(ImplodeEncoder& encoder, ImplodeWay& way, std::uint32_t start, const std::uint32_t* first,
               const std::uint32_t* last) {
    std::uint32_t position = start;
    for (const std::uint32_t* token = first; token != last; ++token) {
        const unsigned length = *token & kLengthMask;
        if (length == 1)
            emit_literal(way, encoder.buffer[position]);
        else
            emit_match(way, encoder.dictionary_bits, length, *token >> 10);
        position += length;
    }
}

// The key of the position after `position`, its table slots on their way
// in while `position` is searched.
inline FinderKey key_after(const ImplodeTreeFinder& finder, const std::uint8_t* data, std::uint32_t position) {
    const FinderKey next = finder_key(data, position + 1);
    finder_prefetch(finder, next);
    return next;
}

// The prices of the positions a relaxation can still reach, in a ring of
// kRing slots: a match reaches at most 518 on, so a position's slot is free
// again once the parse has passed it. The ring is written on past its end
// rather than wrapped, so that a relaxation never masks an index: position
// p lives at p modulo kRing or kRing further on, and the parse takes the
// cheaper of the two when it gets there.
constexpr std::uint32_t kRing = kImplodeRingSize / 2;
static_assert(kRing > kMaxMatchLength + 2 && (kRing & (kRing - 1)) == 0);

inline std::uint32_t ring_slot(std::uint32_t position) { return position & (kRing - 1); }

// The cheapest way found to `position`, whose slots are freed for the
// position a ring further on.
inline std::uint64_t take_reached(std::uint64_t* ring, std::uint32_t position) {
    const std::uint32_t at = ring_slot(position);
    const std::uint64_t reached = std::min(ring[at], ring[at + kRing]);
    ring[at] = kUnreached;
    ring[at + kRing] = kUnreached;
    return reached;
}

inline void relax(std::uint64_t* ring, std::uint32_t at, std::uint64_t price) { ring[at] = std::min(ring[at], price); }

// Lengths up to kEveryLength are relaxed one by one; of the longer ones, the
// parse relaxes only those where the length code's price is about to grow
// and the longest of each distance. A length a little short of the next
// such one costs as much and reaches less far; measured, the lengths left
// out cost under 0.001% of the stream, and a long match costs ten
// relaxations instead of hundreds.
constexpr unsigned kEveryLength = 64;

// For every length, the longest at the same price of the length code.
constexpr auto kLastAtPrice = [] {
    std::array<std::uint16_t, kMaxMatchLength + 1> last{};
    for (unsigned length = kMaxMatchLength + 1; length-- > 0;)
        last[length] = static_cast<std::uint16_t>(
            length < kMaxMatchLength && kLengthCost[length + 1] == kLengthCost[length] ? last[length + 1] : length);
    return last;
}();

// Relaxes from the position at ring slot `from`, reached at `base[w]` in
// each way w, the match lengths of `list`, each with the nearest distance
// that reaches it. A match's price is the same in every way.
template <unsigned kWays>
inline void relax_matches(const std::uint64_t* distance_nodes, const std::uint64_t* length_nodes,
                          std::uint64_t* const (&rings)[kWays], std::uint32_t from,
                          const std::uint64_t (&base)[kWays], const ImplodeMatchList& list) {
    unsigned length = kMinMatchLength + 1;
    for (unsigned piece = 0; piece < list.count; ++piece) {
        const ImplodeMatch match = list.matches[piece];
        const std::uint64_t distance = distance_nodes[match.distance];
        for (const unsigned every = std::min<unsigned>(match.length, kEveryLength); length <= every; ++length) {
            const std::uint64_t price = distance + length_nodes[length];
            for (unsigned w = 0; w < kWays; ++w) relax(rings[w], from + length, base[w] + price);
        }
        for (; length <= match.length; ++length) {
            length = std::min<unsigned>(kLastAtPrice[length], match.length);
            const std::uint64_t price = distance + length_nodes[length];
            for (unsigned w = 0; w < kWays; ++w) relax(rings[w], from + length, base[w] + price);
        }
    }
}

// Whether a position inside a long match taken whole, searched with the
// result `list`, may start a cheaper way than the long match: a match that
// goes on past the long one's end, or one that ends within a few bytes of
// it at a cheaper distance.
inline bool worth_expanding(const ImplodeMatchList& list, std::uint32_t i, std::uint32_t jump_end,
                            const std::uint64_t* distance_nodes, std::uint64_t jump_distance_node) {
    constexpr unsigned kNear = 4;  // bytes short of the long match's end
    for (unsigned piece = list.count; piece-- > 0;) {
        const ImplodeMatch match = list.matches[piece];
        if (i + match.length > jump_end) return true;
        if (i + match.length + kNear < jump_end) return false;
        if (distance_nodes[match.distance] >> 32 < jump_distance_node >> 32) return true;
    }
    return false;
}

// How the parse treats a match of encoder.jump_length or more: it is taken
// as it is, and the positions inside it are put in the finder, not
// expanded. At the default level only the next position is searched first,
// and a longer match there makes the long one a poor choice, as in a lazy
// greedy encoder. At the best level (kLookInside) every position inside is
// searched, and expanded after all where a match goes on past the long
// one's end, or ends near it at a cheaper distance, or where a long match
// lands; the long match's start relaxes every length, so that such a
// position is reached the cheapest way. Measured on the corpora, that
// gives the stream of expanding every position to within 0.03%, at a
// fraction of the cost on long repeats.
template <unsigned kWays, bool kLookInside>
void parse_ways(ImplodeEncoder& encoder, std::uint32_t start, std::uint32_t end) {
    ImplodeTreeFinder& finder = *encoder.tree;
    const std::uint8_t* const data = encoder.buffer;
    const std::uint32_t size = end - start;
    const unsigned jump_length = encoder.jump_length;
    const NodeTables& nodes = kNodes;
    const std::uint64_t* const distance_nodes = nodes.distance[encoder.dictionary_bits - 4];
    std::uint64_t* rings[kWays];
    const std::uint64_t* literal_nodes[kWays];
    for (unsigned w = 0; w < kWays; ++w) {
        rings[w] = encoder.ways[w].ring;
        literal_nodes[w] = nodes.literal[encoder.ways[w].literal_mode];
        std::fill(rings[w], rings[w] + kImplodeRingSize, kUnreached);
        rings[w][ring_slot(0)] = 0;
    }

    // The finder's lists for this position and, when it was searched ahead,
    // for the next one; the key of the next position to be searched or put
    // in.
    ImplodeMatchList* current = &encoder.lists[0];
    ImplodeMatchList* ahead = &encoder.lists[1];
    bool searched_ahead = false;
    FinderKey key = finder_key(data, start);
    // The long match taken whole that reaches farthest (positions after
    // jump_start and before jump_end are inside it), how its start was
    // reached, and where long matches land.
    std::uint32_t jump_start = 0, jump_end = 0;
    ImplodeMatch jumped{0, 0};
    std::uint64_t jump_base[kWays] = {};
    bool landings[kLookInside ? kRing : 1] = {};

    for (std::uint32_t i = 0; i < size;) {
        const std::uint32_t position = start + i;
        const unsigned limit = std::min<std::uint32_t>(kMaxMatchLength, size - i);
        if (kLookInside && i < jump_end) {
            const unsigned k = i - jump_start;
            const FinderKey next = key_after(finder, data, position);
            tree_finder_find<true>(finder, position, key, limit, *current, jumped.distance, jumped.length - k);
            key = next;
            const bool landing = landings[ring_slot(i)];
            landings[ring_slot(i)] = false;
            // The long match cut to k bytes reaches here, but only as a
            // match of three bytes or more: lengths 1 and 2 have no code at
            // its distance (length 2 has its own, pair, prices). The first
            // two positions inside are therefore always expanded, so that
            // literals reach them and every expanded position is reached.
            const bool cut_reaches = k >= 3;
            if (cut_reaches && !landing &&
                !worth_expanding(*current, i, jump_end, distance_nodes, distance_nodes[jumped.distance])) {
                for (unsigned w = 0; w < kWays; ++w) take_reached(rings[w], i);
                ++i;
                continue;
            }
            if (cut_reaches) {
                const std::uint64_t price = distance_nodes[jumped.distance] + nodes.length[k];
                for (unsigned w = 0; w < kWays; ++w) relax(rings[w], ring_slot(jump_start) + k, jump_base[w] + price);
            }
        } else if (!searched_ahead) {
            const FinderKey next = key_after(finder, data, position);
            tree_finder_find(finder, position, key, limit, *current);
            key = next;
        }
        searched_ahead = false;
        // The cheapest way here is final: its token is kept.
        const std::uint32_t here = ring_slot(i);
        std::uint64_t base[kWays];
        for (unsigned w = 0; w < kWays; ++w) {
            ImplodeWay& way = encoder.ways[w];
            const std::uint64_t reached = take_reached(rings[w], i);
            way.tokens[i] = static_cast<std::uint32_t>(reached);
            base[w] = reached & kPriceMask;
            relax(rings[w], here + 1, base[w] + literal_nodes[w][data[position]]);
            relax(rings[w], here + 2, base[w] + nodes.pair[current->pair_distance]);
        }

        if (current->count > 0) {
            const ImplodeMatch longest = current->matches[current->count - 1];
            bool jump = longest.length >= jump_length;
            if (!kLookInside && jump && encoder.lazy_jump && limit > 1) {
                // A longer match one byte on makes this one a poor choice.
                const FinderKey next = key_after(finder, data, position + 1);
                tree_finder_find(finder, position + 1, key, limit - 1, *ahead);
                key = next;
                searched_ahead = true;
                jump = ahead->count == 0 || ahead->matches[ahead->count - 1].length <= longest.length;
            }
            if (kLookInside && jump) {
                relax_matches<kWays>(distance_nodes, nodes.length, rings, here, base, *current);
                landings[ring_slot(i + longest.length)] = true;
                if (i + longest.length > jump_end) {
                    jump_start = i;
                    jump_end = i + longest.length;
                    jumped = longest;
                    for (unsigned w = 0; w < kWays; ++w) jump_base[w] = base[w];
                }
                ++i;
                continue;
            }
            if (jump) {
                // The positions inside are only recorded, not searched.
                const std::uint64_t price = distance_nodes[longest.distance] + nodes.length[longest.length];
                for (unsigned w = 0; w < kWays; ++w) relax(rings[w], here + longest.length, base[w] + price);
                for (unsigned k = 1; k < longest.length; ++k) {
                    if (k > 1 || !searched_ahead) {
                        const FinderKey next = key_after(finder, data, position + k);
                        tree_finder_insert(finder, position + k, key, longest.distance, longest.length - k);
                        key = next;
                    }
                    for (unsigned w = 0; w < kWays; ++w) take_reached(rings[w], i + k);
                }
                searched_ahead = false;
                i += longest.length;
                continue;
            }
            relax_matches<kWays>(distance_nodes, nodes.length, rings, here, base, *current);
        }
        if (searched_ahead) std::swap(current, ahead);
        ++i;
    }

    // Walk back from the end, laying the tokens out from the back of `path`.
    for (unsigned w = 0; w < kWays; ++w) {
        ImplodeWay& way = encoder.ways[w];
        way.tokens[size] = static_cast<std::uint32_t>(take_reached(rings[w], size));
        std::uint32_t* const path_end = encoder.path + size;
        std::uint32_t* token = path_end;
        for (std::uint32_t i = size; i > 0; i -= way.tokens[i] & kLengthMask) *--token = way.tokens[i];
        emit_path(encoder, way, start, token, path_end);
    }
}

}  // namespace

void record_optimal(ImplodeEncoder& encoder, std::uint32_t end) {
    ImplodeTreeFinder& finder = *encoder.tree;
    for (std::uint32_t position = 0; position < end; ++position)
        tree_finder_insert(finder, position, finder_key(encoder.buffer, position));
}

void parse_optimal(ImplodeEncoder& encoder, std::uint32_t start, std::uint32_t end) {
    const bool inside = encoder.look_inside;
    if (encoder.way_count == 2)
        inside ? parse_ways<2, true>(encoder, start, end) : parse_ways<2, false>(encoder, start, end);
    else
        inside ? parse_ways<1, true>(encoder, start, end) : parse_ways<1, false>(encoder, start, end);
}

}  // namespace voderi::codec
