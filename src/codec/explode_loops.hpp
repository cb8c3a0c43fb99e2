// The decoder's loops, as templates over the literal mode, the dictionary
// size, whether the output is still in its first block, and whether the
// processor has BMI2. explode.cpp makes one copy of them for each.
//
// A stream's bytes come in pieces; the loops decode what one piece holds,
// the bit reader keeping the bits of a token cut between pieces.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "codec/bit_reader.hpp"
#include "codec/explode.hpp"
#include "codec/explode_step_bmi2.hpp"
#include "codec/explode_tables.hpp"
#include "codec/explode_tokens.hpp"
#include "codec/explode_window.hpp"

namespace voderi::codec {

enum class FastStop { input_low, block_full, end_of_stream, distance_too_far };

// The fast loops run while at least 8 delivered bytes are left (a word
// refill reads 8). Each round starts with out < block_end and takes its
// tokens from the 56 bits or more of one refill. The flag of a token is
// mostly unpredictable, and a mispredicted branch costs more than the few
// instructions that decode a literal which is then not counted, so
// literals and matches share one path where they can.
//
// A distance can reach before the output's start only while the output is
// shorter than the dictionary, so only the variant for the first block
// checks distances. Both stop when the block is full, for its bytes to be
// handed over.

// Where the fast loops stop: a word refill reads 8 bytes, and a round
// refills `refills` times at most.
inline const std::uint8_t* fast_loop_end(const BitReader& in, unsigned refills = 1) {
    const std::size_t reach = 8 * refills;
    return in.bytes_left() >= reach ? in.end - (reach - 1) : in.next;
}

// The most one round writes from where it starts, copy overrun included,
// in bytes: 4 literals and a match of at most 518 bytes with up to 30 bytes
// of overrun (binary literals), or a whole match of at most 23 and a match
// of at most 518 with its overrun (ASCII literals).
constexpr std::size_t kRoundOutput = 23 + 518 + 30;
static_assert(kRoundOutput <= kWindowSlack, "the window's slack holds one round");

// The distance of the whole match whose entry lies `offset` bytes into
// the table and whose flag is bit 0 of `bits`. Where the low bits start
// comes from the entry's second byte, by a load instead of a shift: the
// loop for binary literals has more shifts than units to run them. (On
// x86-64 written as the instruction, so that the compiler does not add the
// table's address to the offset for both loads, on the way to the first.)
[[gnu::always_inline]] inline std::size_t whole_match_distance(const FastTables& tables, std::size_t index,
                                                               WholeMatch match, std::uint64_t bits) {
    const std::uint8_t* const entries = reinterpret_cast<const std::uint8_t*>(tables.whole_matches.data());
    unsigned low_shift;
#ifdef VODERI_EXPLODE_ASSEMBLY
    asm("movzbl 1(%[entries],%[index],2), %[low_shift]" : [low_shift] "=r"(low_shift)
        : [entries] "r"(entries), [index] "r"(index), "m"(tables.whole_matches));
#else
    low_shift = entries[index * 2 + (std::endian::native == std::endian::little ? 1 : 2)];
#endif
    const std::uint64_t token = bits & ((std::uint64_t{1} << match.bits()) - 1);
    return (token >> (low_shift & 63)) - static_cast<std::uint64_t>(match.negative_base());
}

// Binary literals: a round takes up to 4 literals, found in the bits it
// starts with, and then the match after them from a refill, which holds a
// whole match after 3 literals; a match in parts refills again, and after
// 4 literals the next token waits for the next round. The loop's end
// leaves room for three refills a round.
inline constexpr unsigned kRunLiterals = 4;
inline constexpr unsigned kFullRunBits = 9 * kRunLiterals;
static_assert(56 - 27 >= kLongestWholeMatchBits, "a refill holds 3 binary literals and a whole match");

// Takes a token's bits, the low 6 of `entry`: with BMI2 a shift by the
// whole entry, which takes those bits alone, so that the next token's
// position does not wait for the mask.
template <bool kBmi2>
[[gnu::always_inline]] inline void drop_entry_bits(BitReader& in, std::uint32_t entry) {
    in.count -= entry & 63;
#ifdef VODERI_EXPLODE_ASSEMBLY
    if constexpr (kBmi2) {
        asm("shrx %q[entry], %[bits], %[bits]" : [bits] "+r"(in.bits) : [entry] "r"(entry));
        return;
    }
#endif
    in.bits >>= entry & 63;
}

inline void store_word(std::uint8_t* at, std::uint64_t word) { std::memcpy(at, &word, sizeof word); }

template <unsigned kDictionaryBits, bool kFirstBlock, bool kBmi2>
[[gnu::always_inline]] inline FastStop decode_fast_binary(BitReader& reader, std::uint8_t*& output_end,
                                                         ExplodeWindow& window) {
    constexpr const FastTables& tables = kFastTables[kDictionaryBits - 4];
    BitReader in = reader;
    std::uint8_t* out = output_end;
    std::uint8_t* const block_end = window.block_end();
    const std::uint8_t* const output_start = window.block();
    const std::uint8_t* const refill_end = fast_loop_end(in, 3);
    FastStop stop = FastStop::input_low;
    // Each round starts with the bits of 4 literals, so that the run is
    // found in the bits held while the refill goes on; a second refill,
    // after the run, goes on while the match is looked up. Neither is then
    // on the way from one token's position to the next.
    constexpr unsigned kRoundStartBits = kFullRunBits;
    static_assert(56 - kLongestWholeMatchBits >= kRoundStartBits, "a whole match leaves a round's start");
    if (in.next < refill_end && in.count < kRoundStartBits) in.refill_word();
    while (in.next < refill_end) {
        if (out >= block_end) {
            stop = FastStop::block_full;
            break;
        }
        const std::uint64_t held = in.bits;
        // Up to 4 literals before the next match, without a branch per
        // token: their flags sit at bits 0, 9, 18 and 27, so the first set
        // flag gives 9 times their number, and none of them 64. All four
        // bytes are stored; only those up to the match count.
        const unsigned run_bits = static_cast<unsigned>(std::countr_zero(held & 0x8040201u));
        // Each literal in the low byte of a word whose other bytes the next
        // word overwrites. (Rotations: the low byte is the same as after a
        // shift, and BMI2 rotates into a new register in one instruction.
        // Byte stores, GCC merges into one word built with shifts.)
        store_word(out, std::rotr(held, 1));
        store_word(out + 1, std::rotr(held, 10));
        store_word(out + 2, std::rotr(held, 19));
        store_word(out + 3, std::rotr(held, 28));
        in.refill_word();
        if (run_bits == 64) {  // the token after them waits for the next round
            out += kRunLiterals;
            in.drop(kFullRunBits);
            in.refill_word();
            continue;
        }
        out += tables.run_literals[run_bits];
        in.drop(run_bits);

        const std::size_t match_index = whole_match_index(in.bits);
        const WholeMatch match = whole_match(tables, match_index);
        std::size_t distance;
        unsigned length;
        if (match.bits() != 0) {
            distance = whole_match_distance(tables, match_index, match, in.bits);
            length = match.length();
            in.refill_word();
            drop_entry_bits<kBmi2>(in, match.entry);
        } else {
            in.refill_word();  // a match in parts takes up to 30 bits, more than 4 literals leave
            const Match long_match = decode_match_in_parts(in, tables);
            if (long_match.length == kEndOfStreamLength) {
                stop = FastStop::end_of_stream;
                break;
            }
            in.refill_word();
            distance = long_match.distance;
            length = long_match.length;
        }
        if constexpr (kFirstBlock) {
            // out is at least kLargestDictionary into the window, so this stays
            // inside it even for a bad distance.
            if (out - distance < output_start) {
                stop = FastStop::distance_too_far;
                break;
            }
        }
        out = copy_match(out, distance, length);
    }
    reader.take_position(in);
    output_end = out;
    return stop;
}

// ASCII literals: two tokens a round, literal or match alike. For each,
// the literal slot and the whole-match entry are both looked up, and the
// flag picks between them without a branch: the token's bits, its length
// (1 for a literal) and where its bytes come from (the match's source, or
// the literal slot, whose second byte is the literal). One 32-byte copy
// then serves both, so the next token's position waits for one load,
// whatever the token was. The matches that one copy cannot serve take a
// branch: those the whole-match table leaves out, those with a distance
// under 16 (the copy would read bytes it has not written yet) and, in the
// first block, those that reach before the output's start.
// A literal takes at most 14 bits and a whole match at most 19, so two of
// them, or one and then any match (30 bits), fit in what one refill leaves.
static_assert(kLongestLiteralBits <= kLongestWholeMatchBits, "literal tokens are no longer than whole matches");
static_assert(2 * kLongestWholeMatchBits <= 56 && kLongestWholeMatchBits + kLongestTokenBits <= 56,
              "a refill holds the round's tokens");

template <bool kBmi2>
[[gnu::always_inline]] inline TokenStep take_token(const FastTables& tables, std::uint64_t bits,
                                                   const std::uint8_t* out) {
#ifdef VODERI_EXPLODE_ASSEMBLY
    if constexpr (kBmi2) return take_token_bmi2(tables, bits, out);
#endif
    return take_token_portably(tables, bits, out);
}

template <unsigned kDictionaryBits, bool kFirstBlock, bool kBmi2>
[[gnu::always_inline]] inline FastStop decode_fast_ascii(BitReader& reader, std::uint8_t*& output_end,
                                                         ExplodeWindow& window) {
    constexpr const FastTables& tables = kFastTables[kDictionaryBits - 4];
    BitReader in = reader;
    std::uint8_t* out = output_end;
    std::uint8_t* const block_end = window.block_end();
    const std::uint8_t* const output_start = window.block();
    const std::uint8_t* const refill_end = fast_loop_end(in);
    FastStop stop = FastStop::input_low;
    while (in.next < refill_end) {
        if (out >= block_end) {
            stop = FastStop::block_full;
            break;
        }
        // In this loop a token's bits are taken from `count` without their
        // mask: only its low 6 bits are right.
        in.refill_word_from_low_count();
#pragma GCC unroll 2
        for (int token = 0; token < 2; ++token) {
            const std::uint64_t bits = in.bits;
            const TokenStep step = take_token<kBmi2>(tables, bits, out);
            // One branch for the matches the copy below cannot serve: a
            // distance under 16, or a match in parts, whose entry reads as
            // distance 8. A literal's source lies in the tables, far from
            // the output.
            if (step.back < 16) {
                const WholeMatch match{static_cast<std::uint32_t>(step.entry)};  // a match: no literal gets here
                if (match.bits() == 0) {
                    const Match long_match = decode_match_in_parts(in, tables);
                    if (long_match.length == kEndOfStreamLength) {
                        stop = FastStop::end_of_stream;
                        goto done;
                    }
                    if constexpr (kFirstBlock) {
                        if (out - long_match.distance < output_start) {
                            stop = FastStop::distance_too_far;
                            goto done;
                        }
                    }
                    out = copy_match(out, long_match.distance, long_match.length);
                    break;  // the next token may need more bits than are left
                }
                const std::size_t distance = step.back;
                if constexpr (kFirstBlock) {
                    if (out - distance < output_start) {
                        stop = FastStop::distance_too_far;
                        goto done;
                    }
                }
                in.drop(match.bits());
                out = copy_match(out, distance, match.length());
                continue;
            }
            if constexpr (kFirstBlock) {
                // (A match's `back` is its distance.)
                if ((bits & 1) != 0 && step.back > static_cast<std::size_t>(out - output_start)) {
                    stop = FastStop::distance_too_far;
                    goto done;
                }
            }
            in.bits >>= step.entry & 63;
            in.count -= static_cast<unsigned>(step.entry);
            std::memcpy(out, step.source, 16);
            std::memcpy(out + 16, step.source + 16, 16);
            out += step.length;
        }
    }
done:
    in.count &= 63;
    reader.take_position(in);
    output_end = out;
    return stop;
}

template <bool kAsciiLiterals, unsigned kDictionaryBits, bool kFirstBlock, bool kBmi2>
[[gnu::always_inline]] inline FastStop decode_fast(BitReader& reader, std::uint8_t*& output_end,
                                                   ExplodeWindow& window) {
    if constexpr (kAsciiLiterals)
        return decode_fast_ascii<kDictionaryBits, kFirstBlock, kBmi2>(reader, output_end, window);
    else
        return decode_fast_binary<kDictionaryBits, kFirstBlock, kBmi2>(reader, output_end, window);
}

// Decodes tokens into the window until the end code, an error, a full
// block or the end of the bytes in `state.in`. The fast loops serve while
// at least 8 bytes are left; near the end of them, one token at a time,
// taking bytes only as far as the token needs. Whether the output is in its
// first block changes only when the window slides, between runs, so each
// run has one fast loop: two would crowd each other's registers.
template <bool kAsciiLiterals, unsigned kDictionaryBits, bool kFirstBlock, bool kBmi2>
[[gnu::always_inline]] inline ExplodeStop decode_tokens(ExplodeState& state) {
    ExplodeWindow& window = state.window;
    BitReader in = state.in;
    std::uint8_t* out = state.out;
    std::uint8_t* const block_end = window.block_end();
    ExplodeStop stop_with;
    for (;;) {
        const FastStop stop = decode_fast<kAsciiLiterals, kDictionaryBits, kFirstBlock, kBmi2>(in, out, window);
        if (stop == FastStop::end_of_stream) {
            stop_with = ExplodeStop::end_of_stream;
            break;
        }
        if (stop == FastStop::distance_too_far) {
            state.fault = StreamFault::distance_too_far;
            stop_with = ExplodeStop::failed;
            break;
        }
        if (out >= block_end) {
            stop_with = ExplodeStop::block_full;
            break;
        }

        // (The end again from the state, never changed: so that the fast
        // loop needs no register to keep it.)
        in.end = state.in.end;
        in.refill_bytes();
        const Token token = decode_token<kAsciiLiterals>(in.bits, kDictionaryBits);
        if (token.bits > in.count) {
            // The token needs more than has been given, all of which is in
            // `bits` now.
            stop_with = ExplodeStop::input_needed;
            break;
        }
        in.drop(token.bits);
        if (token.length == 0) {
            *out++ = static_cast<std::uint8_t>(token.value);
        } else if (token.length == kEndOfStreamLength) {
            stop_with = ExplodeStop::end_of_stream;
            break;
        } else {
            const std::uint8_t* const output_start = kFirstBlock ? window.block() : window.bytes;
            if (token.value > static_cast<std::size_t>(out - output_start)) {
                state.fault = StreamFault::distance_too_far;
                stop_with = ExplodeStop::failed;
                break;
            }
            out = copy_match(out, token.value, token.length);
        }
    }
    state.in.take_position(in);
    state.out = out;
    return stop_with;
}

}  // namespace voderi::codec
