/*
 * Decodes a DCL implode stream one bit at a time with its own copies of the code lengths, and
 * counts the tokens it meets. The first two bytes are the literal mode (0 or 1) and the dictionary
 * byte (4 to 6). After them, each token starts with a flag bit: 0 is a literal (a plain 8-bit
 * field in mode 0, a coded symbol in mode 1), and 1 is a match, whose length symbol and extra bits
 * give its length. make_code builds one PrefixCode per table, and BitSource reads the bits least
 * significant first, starting after the header.
 */
#include "support/reference_explode.hpp"

#include <algorithm>
#include <array>

namespace {

// Code lengths per symbol, as the format lists them.
constexpr std::array<int, 16> kLengthLengths = {3, 2, 3, 3, 4, 4, 4, 5, 5, 5, 5, 6, 6, 6, 7, 7};
// The extra bits a length symbol carries; the length is kLengthBase[symbol] plus that field.
constexpr std::array<int, 16> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
// Symbol 15 with all eight extra bits set gives 264 + 255 = 519, which the decoder takes as the
// end code.
constexpr std::array<int, 16> kLengthBase = {2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 16, 24, 40, 72, 136, 264};
constexpr std::array<int, 64> kDistanceLengths = {
    2, 4, 4, 5, 5, 5, 5, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,
    7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8};
constexpr std::array<int, 256> kLiteralLengths = {
    11, 12, 12, 12, 12, 12, 12, 12, 12, 8,  7,  12, 12, 7,  12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 13, 12, 12, 12, 12, 12,
    4,  10, 8,  12, 10, 12, 10, 8,  7,  7,  8,  9,  7,  6,  7,  8,  7,  6,  7,  7,  7,  7,  8,  7,  7,  8,  8,  12, 11, 7,  9,  11,
    12, 6,  7,  6,  6,  5,  7,  8,  8,  6,  11, 9,  6,  7,  6,  6,  7,  11, 6,  6,  6,  7,  9,  8,  9,  9,  11, 8,  11, 9,  12, 8,
    12, 5,  6,  6,  6,  5,  6,  6,  6,  5,  11, 7,  5,  6,  5,  5,  6,  10, 5,  5,  5,  5,  8,  7,  8,  8,  10, 11, 11, 12, 12, 12,
    13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13,
    13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12,
    12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12,
    13, 12, 13, 13, 13, 12, 13, 13, 13, 12, 13, 13, 13, 13, 12, 13, 13, 13, 12, 12, 12, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13};

// A canonical decoder (count per length, symbols in canonical order); the
// stream's codes are the bitwise complement of canonical codes, so each bit
// is inverted as it is read.
struct PrefixCode {
    // count[L] is how many symbols have a code of length L; index 0 is never used.
    std::array<int, 17> count{};
    // Symbols ordered by code length first, then by symbol value, which is the canonical order the
    // decoder indexes into.
    std::vector<int> symbols;
};

// Walks lengths 1 to 16 and, for each, every symbol in ascending order, so the symbols come out
// already in canonical order.
template <std::size_t N>
PrefixCode make_code(const std::array<int, N>& lengths) {
    PrefixCode code;
    for (int length = 1; length <= 16; ++length)
        for (std::size_t symbol = 0; symbol < N; ++symbol)
            if (lengths[symbol] == length) {
                ++code.count[length];
                code.symbols.push_back(static_cast<int>(symbol));
            }
    return code;
}

// `bytes` spans the whole stream, header included; take skips the two header bytes by adding 2 to
// the byte index.
struct BitSource {
    std::span<const std::uint8_t> bytes;
    std::size_t bit = 0;  // bits consumed, counting from the first byte after the header

    // Gives bit `bit % 8` of the current byte, low bit first, and returns false without advancing
    // once the stream has no more bytes.
    bool take(int& value) {
        const std::size_t byte = 2 + bit / 8;
        if (byte >= bytes.size()) return false;
        value = (bytes[byte] >> (bit % 8)) & 1;
        ++bit;
        return true;
    }
    // n-bit field, first bit least significant.
    bool field(int n, int& value) {
        value = 0;
        for (int i = 0; i < n; ++i) {
            int b;
            if (!take(b)) return false;
            // Bit i lands at position i: the bits 1, 0, 1 in that order give 5.
            value |= b << i;
        }
        return true;
    }
    // `accumulated` is the code read so far with each bit inverted, `first` is the first canonical
    // code of the current length, and `index` is where that length's symbols start in `symbols`.
    // Example with the length table: the only 2-bit code is symbol 1. Reading the bits 1, 1 gives
    // accumulated 0 at length 2, and 0 - 0 < 1, so the result is symbol 1, which is length 3.
    bool symbol(const PrefixCode& code, int& value) {
        int accumulated = 0, first = 0, index = 0;
        for (int length = 1; length <= 16; ++length) {
            int b;
            if (!take(b)) return false;
            accumulated |= b ^ 1;
            const int count = code.count[length];
            if (accumulated - first < count) {
                value = code.symbols[index + accumulated - first];
                return true;
            }
            index += count;
            first = (first + count) << 1;
            accumulated <<= 1;
        }
        // No code matched within 16 bits.
        return false;
    }
};

}  // namespace

// The tables are built once, on the first call, and shared by later calls.
ReferenceExplode reference_explode(std::span<const std::uint8_t> stream) {
    static const PrefixCode length_code = make_code(kLengthLengths);
    static const PrefixCode distance_code = make_code(kDistanceLengths);
    static const PrefixCode literal_code = make_code(kLiteralLengths);

    ReferenceExplode result;
    // Fewer than two bytes leaves the default outcome, truncated, with no output.
    if (stream.size() < 2) return result;
    const int mode = stream[0];
    const int dictionary = stream[1];
    // The bytes are unsigned, so only mode 0 or 1 and dictionary 4, 5 or 6 get past this check.
    if (mode > 1 || dictionary < 4 || dictionary > 6) {
        result.outcome = ReferenceOutcome::bad_header;
        return result;
    }
    BitSource in{stream};
    for (;;) {
        int flag;
        // Running out of bits anywhere before the end code returns truncated, keeping the output
        // decoded so far.
        if (!in.take(flag)) return result;
        if (flag == 0) {
            int byte;
            if (!(mode == 0 ? in.field(8, byte) : in.symbol(literal_code, byte))) return result;
            result.output.push_back(static_cast<std::uint8_t>(byte));
            ++result.literals;
            continue;
        }
        int symbol, extra;
        if (!in.symbol(length_code, symbol) || !in.field(kLengthExtra[symbol], extra)) return result;
        const int length = kLengthBase[symbol] + extra;
        if (length == 519) break;
        int high, low;
        // A length-2 match takes 2 low distance bits, and longer ones take the dictionary byte's
        // count. With dictionary 6, high 3 and low 5, the distance is (3 << 6) + 5 + 1 = 198.
        const int low_bits = length == 2 ? 2 : dictionary;
        if (!in.symbol(distance_code, high) || !in.field(low_bits, low)) return result;
        const int distance = (high << low_bits) + low + 1;
        if (static_cast<std::size_t>(distance) > result.output.size()) {
            result.outcome = ReferenceOutcome::distance_too_far;
            return result;
        }
        // Copying one byte at a time lets a match overlap its own output: distance 1 with length 5
        // repeats the last byte five times.
        for (int i = 0; i < length; ++i) result.output.push_back(result.output[result.output.size() - distance]);
        ++result.matches;
        result.longest_match = std::max(result.longest_match, static_cast<unsigned>(length));
        unsigned& farthest = length == 2 ? result.farthest_pair_distance : result.farthest_distance;
        farthest = std::max(farthest, static_cast<unsigned>(distance));
    }
    result.outcome = ReferenceOutcome::ok;
    // Header plus every byte any bit was taken from: 13 bits read gives 2 + 2 = 4.
    result.stream_size = 2 + (in.bit + 7) / 8;
    const int used_in_last = static_cast<int>(in.bit % 8);
    // The bits of the last byte above the ones read must all be zero. If 5 bits were used, byte >>
    // 5 must be 0.
    result.padding_is_zero = used_in_last == 0 || (stream[result.stream_size - 1] >> used_in_last) == 0;
    return result;
}
