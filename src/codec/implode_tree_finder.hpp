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
// nearest match of three bytes comes instead from the newest two positions
// of every 3-byte hash, and is missed only when more than two newer
// positions share its hash. Length-2 matches come from the newest position
// of every byte pair (they reach only 256 back, so the nearest pair is all
// there is).
//
// Positions are kept modulo 65536 (the input buffer slides by multiples of
// that, so they never need rebasing); a node's two links sit at its
// position modulo 8192, twice the largest dictionary, so that the node a
// whole dictionary back keeps its links while the new position takes its
// own. Every link points to an older node, so a walk ends within the
// dictionary; it ends at the first node beyond it, cutting off the older
// ones below. A root whose position no longer hashes to its tree (one left
// from more than 65536 positions back) is taken as an empty tree. Every
// position of the input goes in, so every node a walk meets belongs to its
// tree.
//
// The tables are not cleared from stream to stream. What a stream leaves
// behind can never be taken for a position of the next one: a position
// within reach counts only if its bytes hash or compare as the slot says,
// and such a position of the new stream was itself put in that slot, over
// whatever was there (for the 3-byte table: into the newer of the slot's
// two, so that a leftover in the older one stands for no position or for
// the same one). A walk starts from a root that is a position of the
// stream, and a node's links are set when it goes in, so a walk never
// meets another stream's nodes.
#pragma once

#include <cstdint>

#include "codec/code_tables.hpp"
#include "codec/implode_match.hpp"

namespace voderi::codec {

struct ImplodeTreeFinder {
    static constexpr unsigned kLinkSlots = 2 * kLargestDictionary;  // a node's links are kept by position modulo this
    static constexpr unsigned kRootBits = 16;
    static constexpr unsigned kTripleBits = 15;

    const std::uint8_t* data = nullptr;  // the encoder's buffer, readable 8 bytes past data_end
    std::uint32_t data_end = 0;          // bytes of `data` that hold input
    unsigned dictionary_size = kLargestDictionary;

    std::uint16_t pair_last[1u << 16];    // newest position per byte pair
    std::uint16_t triple_last[2u << kTripleBits];  // newest two positions per hash of three bytes, the newer first
    std::uint16_t root[1u << kRootBits];  // newest position per hash of four bytes
    std::uint16_t links[2 * kLinkSlots];  // per node: its subtree that sorts below it, then the one above
};

// Clears the tables, once, when they are made: later streams need no
// clearing (see above).
void tree_finder_reset(ImplodeTreeFinder& finder);

// Searches the matches at `position` no longer than `limit` bytes, then puts
// the position in. Writes the matches of 3 bytes or more to `matches` by
// increasing length, each the nearest of its length (so that every length up
// to a match's is reached no nearer than at its distance; for 3 bytes, as
// far as the 3-byte table holds it), and returns their
// number; sets `pair_distance` to the distance of the nearest length-2 match
// within reach, or 0. The walk itself compares as far as the data goes,
// whatever `limit`, so that the tree keeps every position it can.
unsigned tree_finder_find(ImplodeTreeFinder& finder, std::uint32_t position, unsigned limit, ImplodeMatch* matches,
                          unsigned& pair_distance);

// Puts `position` in without reporting its matches.
void tree_finder_insert(ImplodeTreeFinder& finder, std::uint32_t position);

}  // namespace voderi::codec
