// Binary-tree match finder of the encoder: for a position, the nearest
// match of every length, which is all an optimal parse needs (a farther
// distance never costs less). It keeps one binary tree per hash of four
// bytes over the positions of the dictionary, ordered by the bytes that
// follow each position, newer positions nearer the root. Searching for a
// position and putting it in is one walk from the root: the walk rebuilds
// the tree with the new position at its root, every node passed hung on the
// side of it that it sorts on.
//
// Why the walk meets the nearest match of each length: the positions that
// share at least L bytes with the new one are a run of neighbours in the
// tree's order, and the newest of such a run always lies on the path from
// the root to where the new position sorts. The walk meets nodes newest
// first, so the first node it meets with L bytes or more in common is the
// nearest one. Trees of four bytes stay shallower than trees of three; the
// nearest match of three bytes comes instead from a chain per 3-byte hash
// that links each position to the one before it of the same hash, walked
// from the newest until one holds the same three bytes (a hash rarely
// holds other bytes within the dictionary, so that is mostly the first).
// Length-2 matches come from the newest position of every byte pair (they
// reach only 256 back, so the nearest pair is all there is).
//
// Positions are kept modulo 65536 (the input buffer slides by multiples of
// that, so they never need rebasing); a node's two links and its 3-byte
// chain sit at its position modulo 8192, twice the largest dictionary, so
// that the node a whole dictionary back keeps them while the new position
// takes its own. Every link points to an older node, so a walk ends within the
// dictionary; it ends at the first node beyond it, cutting off the older
// ones below. A root whose position no longer hashes to its tree (one left
// from more than 65536 positions back) is taken as an empty tree. Every
// position of the input goes in, so every node a walk meets belongs to its
// tree.
//
// The tables are not cleared from stream to stream, but for the 3-byte
// chains' heads (64 KiB): a chain that starts from a position an earlier
// stream left would be followed through up to kTripleSteps of that
// stream's positions, each compared in vain, and on streams of a few KiB
// those walks cost a kept encoder more than clearing the heads does, and
// made it slower than a fresh one. What a stream leaves
// behind can never be taken for a position of the next one: a position
// within reach counts only if its bytes hash or compare as the slot says,
// and such a position of the new stream was itself put in that slot, over
// whatever was there. A walk starts from a root that is a position of the
// stream, and a node's links are set when it goes in, so a walk never
// meets another stream's nodes. A 3-byte chain leads through the stream's
// positions of its hash, newest first, before it can reach anything older;
// and whatever it reaches counts only if it holds the same three bytes, so
// that it is a position of the stream, and the nearest such (a nearer one
// would have been met first).
//
// The parse calls the finder at every position, so all of it is inline:
// the parse keeps the finder's fields in registers, and works out each
// position's key (its first bytes and their hashes) once, a position ahead,
// to start the loads of its table slots early.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "codec/code_tables.hpp"
#include "codec/conditional_move.hpp"
#include "codec/implode_hash.hpp"
#include "codec/implode_match.hpp"

namespace voderi::codec {

struct ImplodeTreeFinder {
    static constexpr unsigned kLinkSlots = 2 * kLargestDictionary;  // a node's links are kept by position modulo this
    static constexpr unsigned kRootBits = 16;
    static constexpr unsigned kTripleBits = 15;
    static constexpr unsigned kTripleSteps = 64;  // positions a 3-byte chain is followed through, at most

    const std::uint8_t* data = nullptr;  // the encoder's buffer, readable 8 bytes past data_end
    std::uint32_t data_end = 0;          // bytes of `data` that hold input
    unsigned dictionary_size = kLargestDictionary;

    std::uint16_t pair_last[1u << 16];    // newest position per byte pair
    std::uint16_t triple_last[1u << kTripleBits];  // newest position per hash of three bytes
    std::uint16_t root[1u << kRootBits];  // newest position per hash of four bytes
    std::uint16_t links[2 * kLinkSlots];  // per node: its subtree that sorts below it, then the one above
    std::uint16_t triple_chain[kLinkSlots];  // per position: the one before it of its 3-byte hash
};

// Clears the tables, once, when they are made: later streams need no
// clearing (see above).
void tree_finder_reset(ImplodeTreeFinder& finder);

// A position's first eight bytes and the hashes of its table slots.
struct FinderKey {
    std::uint64_t bytes;
    std::uint32_t root;    // the hash of its first four bytes
    std::uint32_t triple;  // ... and of three
};

inline FinderKey finder_key(const std::uint8_t* data, std::uint32_t position) {
    const std::uint64_t bytes = load_le64(data + position);
    return {bytes, hash_bytes<4, ImplodeTreeFinder::kRootBits>(bytes),
            hash_bytes<3, ImplodeTreeFinder::kTripleBits>(bytes)};
}

// Starts the loads of the table slots of `key`, which a walk waits on first.
inline void finder_prefetch(const ImplodeTreeFinder& finder, const FinderKey& key) {
    __builtin_prefetch(&finder.root[key.root]);
    __builtin_prefetch(&finder.pair_last[key.bytes & 0xFFFF]);
    __builtin_prefetch(&finder.triple_last[key.triple]);
}

namespace tree_finder_detail {

constexpr unsigned kSortsBelow = 0;  // index of a node's link to its subtree that sorts below it
constexpr unsigned kSortsAbove = 1;

inline std::uint32_t link_index(std::uint32_t position) { return 2 * (position % ImplodeTreeFinder::kLinkSlots); }

// A link to nothing: a position beyond the largest dictionary, and it stays
// beyond it for as long as the node holding it lies within reach.
inline std::uint16_t no_node(std::uint32_t position) {
    return static_cast<std::uint16_t>(position - kLargestDictionary - 1);
}

// Records `position` as the newest of its 3-byte hash, and returns the
// distance to the one before it.
inline std::uint32_t record_triple(ImplodeTreeFinder& finder, std::uint32_t position, const FinderKey& key) {
    std::uint16_t& newest = finder.triple_last[key.triple];
    finder.triple_chain[position % ImplodeTreeFinder::kLinkSlots] = newest;
    const std::uint32_t distance = distance_to(position, newest);
    newest = static_cast<std::uint16_t>(position);
    return distance;
}

// The nearest match of three bytes or more, and the position recorded as
// the newest of its hash. The chain leads to ever older positions; anything
// else is what an earlier stream left, and ends the walk.
inline unsigned take_triple(ImplodeTreeFinder& finder, std::uint32_t position, const FinderKey& key,
                            std::uint32_t reach) {
    std::uint32_t distance = record_triple(finder, position, key);
    const std::uint8_t* const here = finder.data + position;
    for (unsigned steps = ImplodeTreeFinder::kTripleSteps; distance - 1 < reach && steps > 0; --steps) {
        if (((load_le64(here - distance) ^ key.bytes) & 0xFFFFFF) == 0) return distance;
        const std::uint32_t older =
            distance_to(position, finder.triple_chain[(position - distance) % ImplodeTreeFinder::kLinkSlots]);
        if (older <= distance) break;
        distance = older;
    }
    return 0;
}

// The nearest length-2 match, and the position recorded as the newest of
// its pair.
inline unsigned take_pair(ImplodeTreeFinder& finder, std::uint32_t position, const FinderKey& key,
                          std::uint32_t reach) {
    std::uint16_t& last = finder.pair_last[key.bytes & 0xFFFF];
    const std::uint32_t distance = distance_to(position, last);
    last = static_cast<std::uint16_t>(position);
    const bool near = distance - 1 < std::min(reach, kLengthTwoMaxDistance);
    const bool same = ((load_le64(finder.data + position - (near ? distance : 0)) ^ key.bytes) & 0xFFFF) == 0;
    return choose<unsigned>(near & same, distance, 0);
}

// The walk of tree_finder_find and tree_finder_insert, for a position with
// at least four bytes of data; with `kReport` it writes the matches up to
// `report_limit` bytes long that are longer than `best` bytes and returns
// their number. With `kKnown` the walk starts comparing the node
// `known_distance` back at `known_length` bytes, which the caller knows it
// shares.
template <bool kReport, bool kKnown>
[[gnu::always_inline]] inline unsigned walk_tree(ImplodeTreeFinder& finder, std::uint32_t position,
                                                 const FinderKey& key, std::uint32_t reach, unsigned report_limit,
                                                 ImplodeMatch* matches, unsigned found, unsigned best,
                                                 std::uint32_t known_distance, unsigned known_length) {
    const std::uint8_t* const here = finder.data + position;
    // The walk compares as far as the data goes, so that a node equal to
    // the new position over the longest match can give it its place.
    const unsigned data_limit = std::min<std::uint32_t>(kMaxMatchLength, finder.data_end - position);
    std::uint16_t& root = finder.root[key.root];
    std::uint32_t distance = distance_to(position, root);
    root = static_cast<std::uint16_t>(position);
    if (distance - 1 >= reach || hash_bytes<4, ImplodeTreeFinder::kRootBits>(load_le64(here - distance)) != key.root)
        distance = kLargestDictionary + 1;

    // The links still to be set, as indices into `links`: where the next
    // node passed that sorts below the new position hangs, and where the
    // next one that sorts above it does; and how many bytes the nearest node
    // on each side shares with it, which every node still to come shares
    // too. Which side a node sorts on cannot be predicted, so every choice
    // that depends on it is a conditional move; so is whether a match is
    // reported.
    std::uint16_t* const links = finder.links;
    std::uint32_t below = link_index(position) + kSortsBelow;
    std::uint32_t above = link_index(position) + kSortsAbove;
    unsigned below_length = 0, above_length = 0;
    // Every step goes to an older node, so the window bounds the walk; the
    // count only keeps that true whatever the tables hold.
    for (unsigned steps = kLargestDictionary; distance - 1 < reach && steps > 0; --steps) {
        const std::uint8_t* const there = here - distance;
        const std::uint32_t node = link_index(position - distance);
        std::uint32_t both;
        std::memcpy(&both, links + node, sizeof both);
        unsigned length = std::min(below_length, above_length);
        if (kKnown) length = distance == known_distance ? std::max(length, known_length) : length;
        std::uint64_t theirs = load_le64(there + length), ours = load_le64(here + length);
        if (theirs == ours) {
            for (length += 8; length < data_limit; length += 8) {
                theirs = load_le64(there + length);
                ours = load_le64(here + length);
                if (theirs != ours) break;
            }
        }
        // The first byte that differs decides the side.
        length = std::min(data_limit, length + static_cast<unsigned>(std::countr_zero(theirs ^ ours)) / 8);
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
        // its subtree that lies towards the new position. Read as big-endian
        // numbers, the words order as their first differing byte does.
        const bool below_it = __builtin_bswap64(theirs) < __builtin_bswap64(ours);
        links[choose(below_it, below, above)] = static_cast<std::uint16_t>(position - distance);
        below = choose(below_it, node + kSortsAbove, below);
        below_length = choose(below_it, length, below_length);
        above = choose(below_it, above, node + kSortsBelow);
        above_length = choose(below_it, above_length, length);
        distance = distance_to(position, static_cast<std::uint16_t>(choose(below_it, both >> 16, both)));
    }
    links[below] = no_node(position);
    links[above] = no_node(position);
    return found;
}

}  // namespace tree_finder_detail

// Searches the matches at `position` (whose key is `key`) no longer than
// `limit` bytes, then puts the position in. Writes the matches of 3 bytes
// or more to `list` by increasing length, each the nearest of its length
// (so that every length up to a match's is reached no nearer than at its
// distance; for 3 bytes, unless the 3-byte chain holds more than
// kTripleSteps other positions before it), and the
// distance of the nearest length-2 match within reach, or 0. The walk
// itself compares as far as the data goes, whatever `limit`, so that the
// tree keeps every position it can. With `kKnown`, the position is known to
// share at least `known_length` bytes with the one `known_distance` back,
// which the walk need not compare again.
template <bool kKnown = false>
[[gnu::always_inline]] inline void tree_finder_find(ImplodeTreeFinder& finder, std::uint32_t position,
                                                    const FinderKey& key, unsigned limit, ImplodeMatchList& list,
                                                    std::uint32_t known_distance = 0, unsigned known_length = 0) {
    using namespace tree_finder_detail;
    list.pair_distance = 0;
    list.count = 0;
    const std::uint32_t left = finder.data_end - position;
    // Fewer than two bytes start no match; fewer than three, only a pair;
    // fewer than four, no walk (the trees hash four).
    if (left < 2) return;
    const std::uint32_t reach = std::min(finder.dictionary_size, position);
    const unsigned pair = take_pair(finder, position, key, reach);
    list.pair_distance = limit >= 2 ? pair : 0;
    if (left < 3) return;
    const unsigned triple = take_triple(finder, position, key, reach);
    if (left < 4) {
        if (triple == 0 || limit < 3) return;
        list.matches[0] = {static_cast<std::uint16_t>(std::min(limit, left)), static_cast<std::uint16_t>(triple)};
        list.count = 1;
        return;
    }
    const unsigned report_limit = std::min({limit, left, kMaxMatchLength});
    unsigned found = 0;
    unsigned best = 2;
    if (triple != 0 && report_limit >= 3) {
        const std::uint8_t* const here = finder.data + position;
        best = common_length(here, here - triple, report_limit);
        list.matches[found++] = {static_cast<std::uint16_t>(best), static_cast<std::uint16_t>(triple)};
    }
    list.count = walk_tree<true, kKnown>(finder, position, key, reach, report_limit, list.matches, found, best,
                                         known_distance, known_length);
}

// Puts `position` (whose key is `key`) in without reporting its matches.
// The position is known to share at least `known_length` bytes with the one
// `known_distance` back (0: nothing known), which the walk need not compare
// again.
[[gnu::always_inline]] inline void tree_finder_insert(ImplodeTreeFinder& finder, std::uint32_t position,
                                                      const FinderKey& key, std::uint32_t known_distance = 0,
                                                      unsigned known_length = 0) {
    using namespace tree_finder_detail;
    const std::uint32_t left = finder.data_end - position;
    if (left < 2) return;
    const std::uint32_t reach = std::min(finder.dictionary_size, position);
    finder.pair_last[key.bytes & 0xFFFF] = static_cast<std::uint16_t>(position);
    if (left >= 3) record_triple(finder, position, key);
    if (left >= 4)
        walk_tree<false, true>(finder, position, key, reach, 0, nullptr, 0, 0, known_distance, known_length);
}

}  // namespace voderi::codec
