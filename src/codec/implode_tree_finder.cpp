#include "codec/implode_tree_finder.hpp"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "codec/code_tables.hpp"
#include "codec/implode_hash.hpp"

namespace voderi::codec {

namespace {

constexpr unsigned kSortsBelow = 0;  // index of a node's link to its subtree that sorts below it
constexpr unsigned kSortsAbove = 1;

inline std::uint32_t root_hash(std::uint64_t bytes) { return hash_bytes<4, ImplodeTreeFinder::kRootBits>(bytes); }
inline std::uint32_t triple_hash(std::uint64_t bytes) { return hash_bytes<3, ImplodeTreeFinder::kTripleBits>(bytes); }

inline std::uint32_t link_index(std::uint32_t position) { return 2 * (position % ImplodeTreeFinder::kLinkSlots); }

// A link to nothing: a position beyond the largest dictionary, and it stays
// beyond it for as long as the node holding it lies within reach.
inline std::uint16_t no_node(std::uint32_t position) {
    return static_cast<std::uint16_t>(position - kLargestDictionary - 1);
}

// Records `position` as the newest of its 3-byte hash's two.
inline void record_triple(std::uint16_t* slots, std::uint32_t position) {
    slots[1] = slots[0];
    slots[0] = static_cast<std::uint16_t>(position);
}

// The nearest match of three bytes or more, if one of the newest two
// positions of its hash holds it, and the position recorded as the newest.
unsigned take_triple(ImplodeTreeFinder& finder, std::uint32_t position, std::uint64_t bytes, std::uint32_t reach) {
    std::uint16_t* const slots = finder.triple_last + 2 * triple_hash(bytes);
    unsigned found = 0;
    for (unsigned slot = 2; slot-- > 0;) {
        const std::uint32_t distance = distance_to(position, slots[slot]);
        if (distance - 1 < reach && ((load_le64(finder.data + position - distance) ^ bytes) & 0xFFFFFF) == 0) found = distance;
    }
    record_triple(slots, position);
    return found;
}

// The nearest length-2 match, and the position recorded as the newest of
// its pair.
unsigned take_pair(ImplodeTreeFinder& finder, std::uint32_t position, std::uint64_t bytes, std::uint32_t reach) {
    std::uint16_t& last = finder.pair_last[bytes & 0xFFFF];
    const std::uint32_t distance = distance_to(position, last);
    last = static_cast<std::uint16_t>(position);
    const bool found = distance - 1 < std::min(reach, kLengthTwoMaxDistance) &&
                       ((load_le64(finder.data + position - distance) ^ bytes) & 0xFFFF) == 0;
    return found ? distance : 0;
}

// The walk of tree_finder_find and tree_finder_insert, for a position with
// at least four bytes of data; with `kReport` it writes the matches, from
// the 3-byte match at `triple_distance` (0: none) on, and returns their
// number.
template <bool kReport>
unsigned walk_tree(ImplodeTreeFinder& finder, std::uint32_t position, std::uint64_t bytes, std::uint32_t reach,
                   unsigned limit, ImplodeMatch* matches, std::uint32_t triple_distance) {
    const std::uint8_t* const here = finder.data + position;
    // The walk compares as far as the data goes, so that a node equal to
    // the new position over the longest match can give it its place.
    const unsigned data_limit = std::min<std::uint32_t>(kMaxMatchLength, finder.data_end - position);
    const std::uint32_t hash = root_hash(bytes);
    std::uint16_t& root = finder.root[hash];
    std::uint32_t distance = distance_to(position, root);
    root = static_cast<std::uint16_t>(position);
    if (distance - 1 >= reach || root_hash(load_le64(here - distance)) != hash) distance = kLargestDictionary + 1;

    // The links still to be set, as indices into `links`: where the next
    // node passed that sorts below the new position hangs, and where the
    // next one that sorts above it does; and how many bytes the nearest node
    // on each side shares with it, which every node still to come shares
    // too. The side a node sorts on is applied as a mask, as a branch on it
    // would mispredict half the time; so is whether a match is reported.
    std::uint16_t* const links = finder.links;
    std::uint32_t below = link_index(position) + kSortsBelow;
    std::uint32_t above = link_index(position) + kSortsAbove;
    unsigned below_length = 0, above_length = 0;
    unsigned found = 0;
    unsigned best = 2;
    const unsigned report_limit = std::min(limit, data_limit);
    if (kReport && triple_distance != 0 && report_limit >= 3) {
        best = common_length(here, here - triple_distance, report_limit);
        matches[found++] = {static_cast<std::uint16_t>(best), static_cast<std::uint16_t>(triple_distance)};
    }
    // Every step goes to an older node, so the window bounds the walk; the
    // count only keeps that true whatever the tables hold.
    for (unsigned steps = kLargestDictionary; distance - 1 < reach && steps > 0; --steps) {
        const std::uint8_t* const there = here - distance;
        const std::uint32_t node = link_index(position - distance);
        std::uint32_t both;
        std::memcpy(&both, links + node, sizeof both);
        unsigned length = std::min(below_length, above_length);
        std::uint64_t theirs = load_le64(there + length), ours = load_le64(here + length);
        if (theirs == ours) {
            for (length += 8; length < data_limit; length += 8) {
                theirs = load_le64(there + length);
                ours = load_le64(here + length);
                if (theirs != ours) break;
            }
        }
        // The first byte that differs decides the side.
        const unsigned shift = static_cast<unsigned>(std::countr_zero(theirs ^ ours)) & ~7u;
        length = std::min(data_limit, length + shift / 8);
        if (kReport) {
            const unsigned reported = std::min(length, report_limit);
            matches[found] = {static_cast<std::uint16_t>(reported), static_cast<std::uint16_t>(distance)};
            found += reported > best ? 1 : 0;
            best = std::max(best, reported);
        }
        if (length >= data_limit) {
            // Equal as far as it matters: the new position takes the node's
            // place and its subtrees, and the older node leaves the tree.
            links[below] = static_cast<std::uint16_t>(both);
            links[above] = static_cast<std::uint16_t>(both >> 16);
            return found;
        }
        // The node hangs on the side it sorts on, and the walk goes on into
        // its subtree that lies towards the new position.
        const bool below_it = ((theirs >> shift) & 0xFF) < ((ours >> shift) & 0xFF);
        const std::uint32_t sorts_below = 0u - static_cast<std::uint32_t>(below_it);
        links[(below & sorts_below) | (above & ~sorts_below)] = static_cast<std::uint16_t>(position - distance);
        below = ((node + kSortsAbove) & sorts_below) | (below & ~sorts_below);
        above = (above & sorts_below) | ((node + kSortsBelow) & ~sorts_below);
        below_length = (length & sorts_below) | (below_length & ~sorts_below);
        above_length = (above_length & sorts_below) | (length & ~sorts_below);
        distance = distance_to(position, static_cast<std::uint16_t>(both >> (below_it ? 16 : 0)));
    }
    links[below] = no_node(position);
    links[above] = no_node(position);
    return found;
}

// Starts the loads of the next position's table slots, which its walk will
// wait on first.
inline void prefetch_next(const ImplodeTreeFinder& finder, std::uint32_t position) {
    const std::uint64_t next = load_le64(finder.data + position + 1);
    __builtin_prefetch(&finder.root[root_hash(next)]);
    __builtin_prefetch(&finder.pair_last[next & 0xFFFF]);
    __builtin_prefetch(&finder.triple_last[2 * triple_hash(next)]);
}

}  // namespace

void tree_finder_reset(ImplodeTreeFinder& finder) {
    std::fill(std::begin(finder.pair_last), std::end(finder.pair_last), 0);
    std::fill(std::begin(finder.root), std::end(finder.root), 0);
    std::fill(std::begin(finder.triple_last), std::end(finder.triple_last), 0);
    std::fill(std::begin(finder.links), std::end(finder.links), 0);
}

unsigned tree_finder_find(ImplodeTreeFinder& finder, std::uint32_t position, unsigned limit, ImplodeMatch* matches,
                          unsigned& pair_distance) {
    pair_distance = 0;
    const std::uint32_t left = finder.data_end - position;
    // Fewer than two bytes start no match; fewer than three, only a pair;
    // fewer than four, no walk (the trees hash four).
    if (left < 2) return 0;
    prefetch_next(finder, position);
    const std::uint64_t bytes = load_le64(finder.data + position);
    const std::uint32_t reach = std::min(finder.dictionary_size, position);
    const unsigned pair = take_pair(finder, position, bytes, reach);
    pair_distance = limit >= 2 ? pair : 0;
    if (left < 3) return 0;
    const unsigned triple = take_triple(finder, position, bytes, reach);
    if (left < 4) {
        if (triple == 0 || limit < 3) return 0;
        matches[0] = {static_cast<std::uint16_t>(std::min(limit, left)), static_cast<std::uint16_t>(triple)};
        return 1;
    }
    return walk_tree<true>(finder, position, bytes, reach, limit, matches, triple);
}

void tree_finder_insert(ImplodeTreeFinder& finder, std::uint32_t position) {
    const std::uint32_t left = finder.data_end - position;
    if (left < 2) return;
    prefetch_next(finder, position);
    const std::uint64_t bytes = load_le64(finder.data + position);
    const std::uint32_t reach = std::min(finder.dictionary_size, position);
    finder.pair_last[bytes & 0xFFFF] = static_cast<std::uint16_t>(position);
    if (left >= 3) record_triple(finder.triple_last + 2 * triple_hash(bytes), position);
    if (left >= 4) walk_tree<false>(finder, position, bytes, reach, 0, nullptr, 0);
}

}  // namespace voderi::codec
