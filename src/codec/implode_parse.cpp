// The parsers. Every token's price is known exactly in advance (the codes are
// fixed), so choosing tokens is a shortest-path problem over the positions
// of a block: the optimal parse solves it forwards, relaxing from each
// position its literal and every match length the finder offers, then walks
// back from the block's end. The greedy parse takes the longest match unless
// its bits cost more than the literals it replaces.
#include <algorithm>

#include "codec/implode_encoder.hpp"

namespace {

constexpr std::uint32_t kUnreached = 0xFFFFFFFFu;
constexpr unsigned kLengthMask = (1u << 10) - 1;

constexpr std::uint32_t pack_step(unsigned length, unsigned distance) { return length | (distance << 10); }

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

}  // namespace

void parse_optimal(ImplodeEncoder& encoder, std::uint32_t start, std::uint32_t end) {
    ImplodeMatchFinder& finder = encoder.finder;
    std::uint32_t* const cost = encoder.cost;
    std::uint32_t* const step = encoder.step;
    const std::uint8_t* const data = encoder.buffer;
    const std::uint32_t size = end - start;
    const unsigned nice_length = finder.nice_length;

    cost[0] = 0;
    std::fill(cost + 1, cost + size + 1, kUnreached);

    auto relax = [&](std::uint32_t target, std::uint32_t price, std::uint32_t token) {
        if (price < cost[target]) {
            cost[target] = price;
            step[target] = token;
        }
    };

    for (std::uint32_t i = 0; i < size;) {
        const std::uint32_t position = start + i;
        const std::uint32_t base = cost[i];
        relax(i + 1, base + encoder.literal_cost[data[position]], 1);

        const unsigned limit = std::min<std::uint32_t>(kMaxMatchLength, size - i);
        unsigned pair_distance = 0;
        const unsigned found = match_finder_find(finder, position, limit, encoder.matches, pair_distance);
        if (pair_distance != 0)
            relax(i + 2, base + encoder.length_cost[2] + encoder.pair_distance_cost[pair_distance], pack_step(2, pair_distance));
        if (found == 0) {
            ++i;
            continue;
        }

        const ImplodeMatch longest = encoder.matches[found - 1];
        if (longest.length >= nice_length) {
            // A long match is taken as it is; the positions it covers are
            // only recorded, not searched or expanded.
            relax(i + longest.length, base + encoder.length_cost[longest.length] + encoder.distance_cost[longest.distance],
                  pack_step(longest.length, longest.distance));
            for (unsigned k = 1; k < longest.length; ++k) match_finder_insert(finder, position + k);
            i += longest.length;
            continue;
        }

        // Each length is priced with the nearest match that reaches it.
        unsigned length = 3;
        for (unsigned m = 0; m < found; ++m) {
            const ImplodeMatch match = encoder.matches[m];
            const std::uint32_t with_distance = base + encoder.distance_cost[match.distance];
            for (; length <= match.length; ++length)
                relax(i + length, with_distance + encoder.length_cost[length], pack_step(length, match.distance));
        }
        ++i;
    }

    // Walk back from the end, laying the tokens out from the back of `path`.
    std::uint32_t* const path_end = encoder.path + size;
    std::uint32_t* token = path_end;
    for (std::uint32_t i = size; i > 0; i -= step[i] & kLengthMask) *--token = step[i];
    emit_path(encoder, start, token, path_end);
}

void parse_greedy(ImplodeEncoder& encoder, std::uint32_t start, std::uint32_t end) {
    ImplodeMatchFinder& finder = encoder.finder;
    const std::uint8_t* const data = encoder.buffer;
    for (std::uint32_t position = start; position < end;) {
        const unsigned limit = std::min<std::uint32_t>(kMaxMatchLength, end - position);
        unsigned pair_distance = 0;
        const unsigned found = match_finder_find(finder, position, limit, encoder.matches, pair_distance);
        const unsigned literals_two = limit >= 2 ? encoder.literal_cost[data[position]] + encoder.literal_cost[data[position + 1]] : 0;
        if (found != 0) {
            const ImplodeMatch longest = encoder.matches[found - 1];
            unsigned literals = literals_two + encoder.literal_cost[data[position + 2]];
            const unsigned price = encoder.length_cost[longest.length] + encoder.distance_cost[longest.distance];
            // Only a length-3 match can cost more than its literals.
            if (longest.length > 3 || price < literals) {
                emit_match(encoder, longest.length, longest.distance);
                for (unsigned k = 1; k < longest.length; ++k) match_finder_insert(finder, position + k);
                position += longest.length;
                continue;
            }
        }
        if (pair_distance != 0 && encoder.length_cost[2] + encoder.pair_distance_cost[pair_distance] < literals_two) {
            emit_match(encoder, 2, pair_distance);
            match_finder_insert(finder, position + 1);
            position += 2;
            continue;
        }
        emit_literal(encoder, data[position]);
        ++position;
    }
}
