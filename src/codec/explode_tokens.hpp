// Decoding one token of a DCL implode stream, as the decoder's loops need
// it: the whole token from one peek at the bit buffer (the careful path near
// the end of the input), the fast loops' table lookups, and a match that
// the whole-match table leaves out, read in parts.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "codec/bit_reader.hpp"
#include "codec/explode_tables.hpp"

namespace voderi::codec {

using namespace explode_tables;

// Longest token: match flag, 7-bit length code, 8 extra bits, 8-bit distance
// code, 6 low bits.
constexpr unsigned kLongestTokenBits = 30;
static_assert(kLongestTokenBits <= 56, "a word refill must hold a whole token");

struct Token {
    unsigned bits;    // stream bits the token takes
    unsigned length;  // 0: a literal; kEndOfStreamLength: the end code; else a match
    unsigned value;   // the literal's byte, or the match's distance
};

// Decodes the token at the bottom of `bits`. Only the token's own bits
// decide the result, so bits past the end of the input may be anything:
// the caller compares `bits` of the result with what it holds.
template <bool kAsciiLiterals>
inline Token decode_token(std::uint64_t bits, unsigned dictionary_bits) {
    if ((bits & 1) == 0) {
        if constexpr (kAsciiLiterals) {
            const unsigned entry = kLiteralLookup[(bits >> 1) & ((1u << kLiteralPeekBits) - 1)];
            return {entry >> 8, 0, entry & 0xFF};
        } else {
            return {9, 0, static_cast<unsigned>(bits >> 1) & 0xFF};
        }
    }
    const std::uint32_t length_entry = kLengthLookup[(bits >> 1) & ((1u << kLengthPeekBits) - 1)];
    unsigned used = 1 + (length_entry & 7);
    const unsigned extra_bits = (length_entry >> 3) & 15;
    const unsigned length =
        (length_entry >> 7) + (static_cast<unsigned>(bits >> used) & ((1u << extra_bits) - 1));
    used += extra_bits;
    if (length == kEndOfStreamLength) return {used, length, 0};
    const DistanceEntry distance_entry = kDistanceLookup[(bits >> used) & ((1u << kDistancePeekBits) - 1)];
    used += distance_entry.bits;
    const unsigned low_bits = length == 2 ? 2 : dictionary_bits;
    const unsigned low = static_cast<unsigned>(bits >> used) & ((1u << low_bits) - 1);
    used += low_bits;
    return {used, length, (unsigned{distance_entry.high} << low_bits) + low + 1};
}

// The ASCII loop's entry for the token at bit 0 of `bits`, and where it lies.
inline const std::uint8_t* ascii_token(const FastTables& tables, std::uint64_t bits) {
    return reinterpret_cast<const std::uint8_t*>(tables.ascii_tokens.data()) +
           (bits & ((1u << kTokenPeekBits) - 1)) * sizeof(std::uint32_t);
}
// Which of a literal entry's two bytes is the token's: its 13th bit after
// the flag.
inline unsigned literal_choice(std::uint64_t bits) {
    return static_cast<unsigned>(bits >> kTokenPeekBits) & 1;
}

// The whole-match entry for the match whose flag is bit 0 of `bits`: the
// index keeps the flag's place, and with 4-byte entries that is a byte
// offset of twice it, with no shift on the way to the load.
inline std::size_t whole_match_index(std::uint64_t bits) {
    constexpr unsigned kFlagAndIndex = ((1u << kWholeMatchPeekBits) - 1) << 1;
    std::size_t index = static_cast<unsigned>(bits) & kFlagAndIndex;
#ifdef __GNUC__
    asm("" : "+r"(index));  // (or GCC doubles it with an instruction of its own: the load can scale it)
#endif
    return index;
}
inline WholeMatch whole_match(const FastTables& tables, std::size_t index) {
    WholeMatch match;
    std::memcpy(&match, reinterpret_cast<const std::uint8_t*>(tables.whole_matches.data()) + index * 2, sizeof match);
    return match;
}

// A match that the whole-match table leaves out: lengths from 24 on, the end
// code, and distance codes that end past the table's 12 bits. Takes at most
// kLongestTokenBits. Returns length kEndOfStreamLength for the end code.
struct Match {
    unsigned length;
    std::size_t distance;
};
[[gnu::always_inline]] inline Match decode_match_in_parts(BitReader& in, const FastTables& tables) {
    const MatchHead& head = tables.match_heads[in.bits & ((2u << kMatchHeadPeekBits) - 1)];
    unsigned length = head.length;
    unsigned distance_row = head.distance_row;
    if (head.bits != 0) {
        in.drop(head.bits);
    } else {
        const std::uint32_t entry = kLengthLookup[(in.bits >> 1) & ((1u << kLengthPeekBits) - 1)];
        const unsigned code_bits = 1 + (entry & 7);
        const unsigned extra_bits = (entry >> 3) & 15;
        length = (entry >> 7) + (static_cast<unsigned>(in.bits >> code_bits) & ((1u << extra_bits) - 1));
        in.drop(code_bits + extra_bits);
        if (length == kEndOfStreamLength) return {length, 0};
        distance_row = kLongDistanceRow;
    }
    const DistanceBase& distance_code = tables.distance_bases[distance_row + (in.bits & ((1u << kDistancePeekBits) - 1))];
    const std::size_t distance = distance_code.base + ((in.bits >> distance_code.code_bits) & distance_code.low_mask);
    in.drop(distance_code.total_bits);
    return {length, distance};
}

// What the loop for ASCII literals goes on with for one token.
struct TokenStep {
    std::uint64_t entry;         // the token's entry; its low 6 bits are the token's bits
    std::uint64_t length;        // 1 for a literal
    const std::uint8_t* source;  // where the token's bytes are copied from
    std::uintptr_t back;         // the output's end less `source`, as addresses: a match's distance
                                 // (a literal's source is in the tables, never under 16 bytes back)
};

// The token at bit 0 of `bits`. Plain C++ for any processor; the compiler
// may well branch on the flag here.
[[gnu::always_inline]] inline TokenStep take_token_portably(const FastTables& tables, std::uint64_t bits,
                                                            const std::uint8_t* out) {
    const std::uint8_t* const at = ascii_token(tables, bits);
    WholeMatch entry;
    std::memcpy(&entry, at, sizeof entry);
    if ((bits & 1) != 0) {
        const std::size_t distance = entry.distance(bits);
        return {entry.entry, entry.length(), out - distance, distance};
    }
    const std::uint8_t* const source = at + kTokenLiteral + literal_choice(bits);
    return {entry.entry, 1, source, reinterpret_cast<std::uintptr_t>(out) - reinterpret_cast<std::uintptr_t>(source)};
}

}  // namespace voderi::codec
