// The smallest stream any encoder can make of an input. The codes of the
// format are fixed, so a stream's size is the sum of its tokens' prices,
// and a shortest path over every literal and every match finds the least.
// For each length only the nearest distance needs a look, as a distance's
// price never falls as it grows. Every match starts with its first two
// bytes, so the earlier positions are visited through a list per byte pair,
// nearest first; that visits the same candidates as a scan of every
// distance, only without the ones that cannot match. Header-only, so that
// the benchmarks can use it without the test libraries.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "codec/code_tables.hpp"

inline std::size_t fewest_stream_bytes(std::span<const std::uint8_t> input, unsigned literal_mode,
                                       unsigned dictionary_size) {
    using namespace voderi::codec;
    const unsigned low_bits = dictionary_size == 1024 ? 4 : dictionary_size == 2048 ? 5 : 6;
    auto length_price = [](unsigned length) {
        unsigned symbol = 15;
        while (kLengthBase[symbol] > length) --symbol;
        return 1u + kLengthCodeLengths[symbol] + kLengthExtraBits[symbol];
    };
    const std::size_t n = input.size();
    std::vector<std::uint64_t> bits(n + 1, ~std::uint64_t{0});
    bits[0] = 0;
    constexpr std::size_t kNone = ~std::size_t{0};
    std::vector<std::size_t> newest(1u << 16, kNone);  // latest position of each byte pair
    std::vector<std::size_t> older(n, kNone);          // the position before it with the same pair
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned literal = literal_mode == 0 ? 9 : 1 + kLiteralCodeLengths[input[i]];
        bits[i + 1] = std::min(bits[i + 1], bits[i] + literal);
        if (i + 1 == n) break;
        const unsigned pair = input[i] | input[i + 1] << 8;
        unsigned reached = 1;  // lengths up to here have a nearer distance
        for (std::size_t j = newest[pair]; j != kNone && i - j <= dictionary_size; j = older[j]) {
            const std::size_t distance = i - j;
            unsigned length = 2;
            while (length < kMaxMatchLength && i + length < n && input[i + length] == input[j + length]) ++length;
            for (unsigned l = std::max(2u, reached + 1); l <= length; ++l) {
                if (l == 2 && distance > kLengthTwoMaxDistance) continue;
                const unsigned low = l == 2 ? kLengthTwoLowBits : low_bits;
                const std::uint64_t price = length_price(l) + kDistanceCodeLengths[(distance - 1) >> low] + low;
                bits[i + l] = std::min(bits[i + l], bits[i] + price);
            }
            reached = std::max(reached, length);
            if (reached >= kMaxMatchLength || i + reached >= n) break;
        }
        older[i] = newest[pair];
        newest[pair] = i;
    }
    return 2 + (bits[n] + 16 + 7) / 8;  // header, tokens, end code, last byte's padding
}
