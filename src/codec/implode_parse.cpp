// The optimal parse. Every token's price is known exactly in advance (the
// codes are fixed), so choosing tokens is a shortest-path problem over the
// positions of a block: the parse solves it forwards, relaxing from each
// position its literal and every match length the finder offers, then walks
// back from the block's end. (The fast level's greedy parse is in
// implode_fast.cpp.)
#include <algorithm>

#include "codec/implode_encoder.hpp"

namespace voderi::codec {

namespace {

constexpr unsigned kLengthMask = (1u << 10) - 1;

void emit_path(ImplodeEncoder& encoder, std::uint32_t start, const std::uint32_t* first, const std::uint32_t* last) {
    std::uint32_t position = start;
    for (const std::uint32_t* token = first; token != last; ++token) {
        const unsigned length = *token & kLengthMask;
        if (length == 1)
            emit_literal(encoder, encoder.buffer[position]);
        else
            emit_match(encoder, length, *token >> 10);
        position += length;
    }
}

inline unsigned find_matches(ImplodeChainFinder& finder, std::uint32_t position, unsigned limit, ImplodeMatch* matches,
                             unsigned& pair_distance) {
    return chain_finder_find(finder, position, limit, matches, pair_distance);
}
inline unsigned find_matches(ImplodeTreeFinder& finder, std::uint32_t position, unsigned limit, ImplodeMatch* matches,
                             unsigned& pair_distance) {
    return tree_finder_find(finder, position, limit, matches, pair_distance);
}
inline void insert_position(ImplodeChainFinder& finder, std::uint32_t position) { chain_finder_insert(finder, position); }
inline void insert_position(ImplodeTreeFinder& finder, std::uint32_t position) { tree_finder_insert(finder, position); }

template <typename Finder>
void parse_with(ImplodeEncoder& encoder, Finder& finder, std::uint32_t start, std::uint32_t end) {
    std::uint64_t* const node = encoder.node;
    const std::uint8_t* const data = encoder.buffer;
    const std::uint32_t size = end - start;
    const unsigned jump_length = encoder.jump_length;
    constexpr std::uint64_t kPriceMask = ~0ull << 32;

    node[0] = 0;
    std::fill(node + 1, node + size + 1, ~0ull);

    for (std::uint32_t i = 0; i < size;) {
        const std::uint32_t position = start + i;
        const std::uint64_t base = node[i] & kPriceMask;
        std::uint64_t* const here = node + i;
        here[1] = std::min(here[1], base + encoder.literal_node[data[position]]);

        const unsigned limit = std::min<std::uint32_t>(kMaxMatchLength, size - i);
        unsigned pair_distance = 0;
        const unsigned found = find_matches(finder, position, limit, encoder.matches, pair_distance);
        // No pair (distance 0) prices far above any path: a literal from the
        // next position always replaces it.
        here[2] = std::min(here[2], base + encoder.pair_node[pair_distance]);
        if (found == 0) {
            ++i;
            continue;
        }

        const ImplodeMatch longest = encoder.matches[found - 1];
        if (longest.length >= jump_length) {
            // A long match is taken as it is; the positions it covers are
            // only recorded, not searched or expanded.
            here[longest.length] = std::min(here[longest.length], base + encoder.distance_node[longest.distance] +
                                                                      encoder.length_node[longest.length]);
            for (unsigned k = 1; k < longest.length; ++k) insert_position(finder, position + k);
            i += longest.length;
            continue;
        }

        // Each length is priced with the nearest match that reaches it.
        unsigned length = 3;
        for (unsigned m = 0; m < found; ++m) {
            const ImplodeMatch match = encoder.matches[m];
            const std::uint64_t with_distance = base + encoder.distance_node[match.distance];
            for (; length <= match.length; ++length) here[length] = std::min(here[length], with_distance + encoder.length_node[length]);
        }
        ++i;
    }

    // Walk back from the end, laying the tokens out from the back of `path`.
    std::uint32_t* const path_end = encoder.path + size;
    std::uint32_t* token = path_end;
    for (std::uint32_t i = size; i > 0; i -= static_cast<std::uint32_t>(node[i]) & kLengthMask)
        *--token = static_cast<std::uint32_t>(node[i]);
    emit_path(encoder, start, token, path_end);
}

}  // namespace

void parse_optimal(ImplodeEncoder& encoder, std::uint32_t start, std::uint32_t end) {
    if (encoder.level == Level::best)
        parse_with(encoder, encoder.tree, start, end);
    else
        parse_with(encoder, encoder.chain, start, end);
}

}  // namespace voderi::codec
