/*
 * Zeroes all five tables of the tree match finder, once when it is made; later streams reuse them
 * uncleared, since a stale entry counts only if its bytes hash or compare as its slot says.
 */
#include "codec/implode_tree_finder.hpp"

#include <algorithm>
#include <iterator>

namespace voderi::codec {

void tree_finder_reset(ImplodeTreeFinder& finder) {
    std::fill(std::begin(finder.pair_last), std::end(finder.pair_last), 0);
    std::fill(std::begin(finder.root), std::end(finder.root), 0);
    std::fill(std::begin(finder.triple_last), std::end(finder.triple_last), 0);
    std::fill(std::begin(finder.links), std::end(finder.links), 0);
    std::fill(std::begin(finder.triple_chain), std::end(finder.triple_chain), 0);
}

}  // namespace voderi::codec
