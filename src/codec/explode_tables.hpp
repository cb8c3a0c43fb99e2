// The lookup tables the decoder reads the three fixed prefix codes with.
//
// A code is sent leftmost bit first, while the bit reader hands out bits with
// the first one in bit 0; the tables are therefore indexed by the
// bit-reversed code, and every index whose low bits match a code maps to
// that code's symbol.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "codec/code_tables.hpp"

namespace voderi::codec::explode_tables {

// The code lengths, shared with the encoder.
inline constexpr const auto& kLengthCodeBits = kLengthCodeLengths;
inline constexpr const auto& kDistanceCodeBits = kDistanceCodeLengths;
inline constexpr const auto& kLiteralCodeBits = kLiteralCodeLengths;

inline constexpr unsigned kLengthPeekBits = 7;     // longest length code
inline constexpr unsigned kDistancePeekBits = 8;   // longest distance code
inline constexpr unsigned kLiteralPeekBits = 13;   // longest literal code
inline constexpr unsigned kEndOfStreamLength = kEndLength;

// Calls fill(index, symbol) for every table index (of `peek_bits` bits)
// whose low bits hold the reversed code of `symbol`.
template <std::size_t N, typename Fill>
constexpr void spread_codes(const std::array<std::uint8_t, N>& lengths, unsigned peek_bits, Fill fill) {
    const auto codes = canonical_codes(lengths);
    for (std::size_t symbol = 0; symbol < N; ++symbol) {
        const unsigned length = lengths[symbol];
        for (unsigned index = reverse_bits(codes[symbol], length); index < (1u << peek_bits);
             index += 1u << length)
            fill(index, static_cast<unsigned>(symbol));
    }
}

// Length lookup, by the 7 bits after a match flag: bits 0-2 code length,
// bits 3-6 extra-bit count, bits 7-16 base length.
inline constexpr auto kLengthLookup = [] {
    std::array<std::uint32_t, 1u << kLengthPeekBits> table{};
    spread_codes(kLengthCodeBits, kLengthPeekBits, [&](unsigned index, unsigned symbol) {
        table[index] = kLengthCodeBits[symbol] | kLengthExtraBits[symbol] << 3 | std::uint32_t{kLengthBase[symbol]} << 7;
    });
    return table;
}();

// Distance lookup, by 8 bits: the high part of distance - 1 and its code length.
struct DistanceEntry {
    std::uint8_t high;
    std::uint8_t bits;
};
inline constexpr auto kDistanceLookup = [] {
    std::array<DistanceEntry, 1u << kDistancePeekBits> table{};
    spread_codes(kDistanceCodeBits, kDistancePeekBits, [&](unsigned index, unsigned symbol) {
        table[index] = {static_cast<std::uint8_t>(symbol), kDistanceCodeBits[symbol]};
    });
    return table;
}();

// Literal lookup, by the 13 bits after a literal flag: bits 0-7 the byte,
// bits 8-11 the token's length, flag included.
inline constexpr auto kLiteralLookup = [] {
    std::array<std::uint16_t, 1u << kLiteralPeekBits> table{};
    spread_codes(kLiteralCodeBits, kLiteralPeekBits, [&](unsigned index, unsigned symbol) {
        table[index] = static_cast<std::uint16_t>(symbol | (1 + kLiteralCodeBits[symbol]) << 8);
    });
    return table;
}();

// Match heads for the fast loop, by 9 bits: the match flag (set: only odd
// entries are filled; the flag stays in the index so that it needs only a
// mask, no shift) and the 8 bits after it. Each holds a
// length code with its extra bits where both fit in those 8 bits (lengths 2
// to 23, nearly all matches), and which row of distance bases serves that
// length. Entries with `bits` 0 are the longer lengths, left to
// kLengthLookup.
struct MatchHead {
    std::uint16_t length;
    std::uint8_t bits;           // flag, length code and extra bits
    std::uint8_t unused;
    std::uint16_t distance_row;  // kShortDistanceRow or kLongDistanceRow
    std::uint16_t unused2;
};
inline constexpr unsigned kMatchHeadPeekBits = 8;
inline constexpr std::uint16_t kShortDistanceRow = 0;
inline constexpr std::uint16_t kLongDistanceRow = 1u << kDistancePeekBits;

// Distance bases for the fast loop, by row plus the 8 bits of a distance
// code. The short row serves length 2 (2 low bits), the long row every
// other length (the dictionary bits). The base is (high part << low bits)
// + 1, so the distance is the base plus the low bits after the code.
struct DistanceBase {
    std::uint16_t base;
    std::uint8_t code_bits;   // distance code length
    std::uint8_t total_bits;  // code and low bits
    std::uint32_t low_mask;   // (1 << low bits) - 1
};

// Whole matches for the fast loop, by the 12 bits after a match flag: where
// the length code, its extra bits and the distance code all fit in those
// bits (about nine matches in ten), one lookup gives everything the next
// token's position depends on, so the position waits for one load per match
// instead of two. Where the match needs more bits the entry is
// kMatchInParts, and the head and distance tables serve it.
inline constexpr unsigned kWholeMatchPeekBits = 12;
// The longest token the table holds: the flag, 12 bits of head and
// distance code, and 6 low bits.
inline constexpr unsigned kLongestWholeMatchBits = 1 + kWholeMatchPeekBits + 6;
inline constexpr unsigned kLongestLiteralBits = 1 + kLiteralPeekBits;  // the flag and the longest literal code
// Packed into 4 bytes, so that the table's 16 KiB stay in the data cache
// beside the window, and laid out so that each field takes one or two
// instructions to reach. From bit 0: the token's bits, flag and distance
// low bits included (5 bits and 3 clear ones: a shift count as it stands,
// and the width of a mask); from bit 8, where the low bits start (4 bits
// and 2 clear ones: a shift count after a rotation); the length (5 bits,
// from bit 14); and, from bit 19, the distance without its low bits,
// (high part << low bits) + 1, negated (13 bits, signed), so that the
// match's source is the output's end plus it, less the low bits.
struct WholeMatch {
    std::uint32_t entry;
    unsigned bits() const { return entry & 63; }
    unsigned length() const { return std::rotr(entry, 14) & 31; }
    std::int64_t negative_base() const { return static_cast<std::int32_t>(entry) >> 19; }
    // The low bits end where the token does: the token's bits, masked, and
    // shifted down to where they start.
    std::uint64_t low_bits(std::uint64_t token) const {
        return (token & ((std::uint64_t{1} << static_cast<std::uint8_t>(entry)) - 1)) >> (std::rotr(entry, 8) & 63);
    }
    std::uint64_t distance(std::uint64_t token) const {
        return low_bits(token) - static_cast<std::uint64_t>(negative_base());
    }

    static constexpr std::uint32_t make(unsigned token_bits, unsigned low_shift, unsigned length, unsigned base) {
        return token_bits | low_shift << 8 | length << 14 | (0u - base) << 19;
    }
};
static_assert(kLengthBase[11] - 1 < 32, "whole-match lengths fit 5 bits");

// The entry of a match that the table leaves out: no bits, and a distance
// of 8, so that a loop which tests for short distances needs no other test.
inline constexpr std::uint32_t kMatchInParts = WholeMatch::make(0, 0, 0, 8);

// Tokens for the loop of ASCII literals, by the flag and the 12 bits after
// it: one load gives the token's bits whatever the token is, so the next
// token's position waits for that load alone. Where the flag is set, the
// whole-match entry; where it is clear, a literal entry: the token's bits in
// the low byte, as in a whole match, then the literal twice, by the 13th bit
// after the flag (the same byte for codes of up to 12 bits; for the 13-bit
// codes the two that share their first 12 bits, which two such codes always
// do, 13 bits being the longest). The literal is a byte in the table that
// the loop copies like a match's bytes. Both kinds of token, side by side,
// share a cache line.
inline constexpr unsigned kTokenPeekBits = 1 + kWholeMatchPeekBits;
inline constexpr unsigned kTokenLiteral = 1;  // where a literal entry's bytes start

// What the literal entries rest on: two codes that share their first 12
// bits have one length.
constexpr bool literal_pairs_have_one_length() {
    for (unsigned index = 0; index < (1u << kWholeMatchPeekBits); ++index)
        if ((kLiteralLookup[index] >> 8) != (kLiteralLookup[index | 1u << kWholeMatchPeekBits] >> 8)) return false;
    return true;
}
static_assert(literal_pairs_have_one_length(), "literal codes that share 12 bits have one length");

// The fast loops' tables for one dictionary size, in one object so that
// one address reaches them all.
struct FastTables {
    // First, so that a copy of up to 32 bytes from any literal stays inside
    // the object.
    std::array<std::uint32_t, 1u << kTokenPeekBits> ascii_tokens;
    std::array<WholeMatch, 1u << kWholeMatchPeekBits> whole_matches;
    std::array<MatchHead, 2u << kMatchHeadPeekBits> match_heads;  // odd entries only: the flag's bit is set
    std::array<DistanceBase, 2u << kDistancePeekBits> distance_bases;
    std::array<std::uint8_t, 28> run_literals;  // binary literals before a match, by their bits (9 each)
};

constexpr FastTables make_fast_tables(unsigned dictionary_bits) {
    FastTables tables{};
    spread_codes(kLengthCodeBits, kMatchHeadPeekBits, [&](unsigned index, unsigned symbol) {
        const unsigned code_bits = kLengthCodeBits[symbol];
        const unsigned extra_bits = kLengthExtraBits[symbol];
        if (code_bits + extra_bits > kMatchHeadPeekBits) return;
        const unsigned length = kLengthBase[symbol] + ((index >> code_bits) & ((1u << extra_bits) - 1));
        tables.match_heads[index << 1 | 1] = {static_cast<std::uint16_t>(length),
                                     static_cast<std::uint8_t>(1 + code_bits + extra_bits), 0,
                                     length == 2 ? kShortDistanceRow : kLongDistanceRow, 0};
    });
    spread_codes(kDistanceCodeBits, kDistancePeekBits, [&](unsigned index, unsigned symbol) {
        const std::uint8_t code_bits = kDistanceCodeBits[symbol];
        tables.distance_bases[kShortDistanceRow + index] = {static_cast<std::uint16_t>((symbol << 2) + 1), code_bits,
                                                            static_cast<std::uint8_t>(code_bits + 2), 3};
        tables.distance_bases[kLongDistanceRow + index] = {
            static_cast<std::uint16_t>((symbol << dictionary_bits) + 1), code_bits,
            static_cast<std::uint8_t>(code_bits + dictionary_bits), (1u << dictionary_bits) - 1};
    });
    for (unsigned index = 0; index < (1u << kWholeMatchPeekBits); ++index) {
        tables.whole_matches[index].entry = kMatchInParts;
        const MatchHead& head = tables.match_heads[((index << 1) & ((2u << kMatchHeadPeekBits) - 1)) | 1];
        if (head.bits == 0) continue;
        const unsigned head_bits = head.bits - 1u;  // without the flag
        // Bits past the index read as zeros here; a distance code that
        // ends inside the index is the same whatever follows it.
        const DistanceEntry distance = kDistanceLookup[(index >> head_bits) & ((1u << kDistancePeekBits) - 1)];
        if (head_bits + distance.bits > kWholeMatchPeekBits) continue;
        const unsigned low_bits = head.length == 2 ? kLengthTwoLowBits : dictionary_bits;
        const unsigned low_shift = 1 + head_bits + distance.bits;
        const unsigned token_bits = low_shift + low_bits;
        tables.whole_matches[index].entry =
            WholeMatch::make(token_bits, low_shift, head.length, (unsigned{distance.high} << low_bits) + 1);
    }
    for (unsigned index = 0; index < (1u << kWholeMatchPeekBits); ++index) {
        tables.ascii_tokens[index << 1 | 1] = tables.whole_matches[index].entry;
        // The literal's two bytes at the same places in memory, whatever the
        // byte order.
        const std::uint32_t first = kLiteralLookup[index] & 0xFFu;
        const std::uint32_t second = kLiteralLookup[index | 1u << kWholeMatchPeekBits] & 0xFFu;
        const bool little = std::endian::native == std::endian::little;
        tables.ascii_tokens[index << 1] =
            (kLiteralLookup[index] >> 8) | (little ? first : second) << 8 | (little ? second : first) << 16;
    }
    for (unsigned literals = 0; literals < 4; ++literals) tables.run_literals[9 * literals] = static_cast<std::uint8_t>(literals);
    return tables;
}

// Indexed by dictionary bits - 4.
inline constexpr std::array<FastTables, 3> kFastTables = {make_fast_tables(4), make_fast_tables(5),
                                                          make_fast_tables(6)};

}  // namespace voderi::codec::explode_tables
