// Decoder for DCL implode streams.
//
// A stream is two header bytes (literal mode 0 or 1, dictionary bits 4, 5 or
// 6) and then tokens, each starting with a flag bit: 0 and a literal byte
// (plain 8 bits, or a literal code in mode 1), or 1 and a match: length code
// and its extra bits, distance code and the distance's low bits (2 of them
// for length 2, the dictionary bits otherwise). Length 519 ends the stream.
//
// Known answer: 00 04 82 24 25 8F 80 7F decodes to "AIAIAIAIAIAIA": the
// literals 'A' and 'I', then 11 bytes from distance 2, then the end code.
#include "codec/explode.hpp"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

#include "codec/bit_reader.hpp"
#include "codec/explode_tables.hpp"
#include "codec/explode_window.hpp"

struct ExplodeWorkArea {
    std::uint8_t input[kExplodeReadSize];  // the bytes of the last read
    ExplodeWindow window;
    ExplodeFailure failure;
};

ExplodeWorkArea& explode_work_area() {
    static ExplodeWorkArea area;
    return area;
}

ExplodeFailure explode_failure(const ExplodeWorkArea& work) { return work.failure; }

namespace {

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
template <bool kCodedLiterals>
inline Token decode_token(std::uint64_t bits, unsigned dictionary_bits) {
    if ((bits & 1) == 0) {
        if constexpr (kCodedLiterals) {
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

enum class Outcome { end_of_stream, input_ended, distance_too_far };

struct Decoded {
    Outcome outcome;
    std::uint8_t* output_end;  // end of the output in the window, possibly past the block
};

// Where the literal slot for the token at bit 0 of `bits` lies, read as if
// the token were a literal: the index keeps the flag's place, which with
// 2-byte entries makes it the byte offset.
inline const std::uint8_t* literal_slot(const FastTables& tables, std::uint64_t bits) {
    constexpr unsigned kFlagAndIndex = ((1u << kLiteralPeekBits) - 1) << 1;
    return reinterpret_cast<const std::uint8_t*>(tables.literal_slots.data()) +
           (static_cast<unsigned>(bits) & kFlagAndIndex);
}
// Of a slot's two bytes, the one that holds the literal.
constexpr unsigned kSlotLiteralByte = std::endian::native == std::endian::little ? 1 : 0;

// The whole-match entry for the match whose flag is bit 0 of `bits`: the
// index keeps the flag's place, and with 4-byte entries that is a byte
// offset of twice it, with no shift on the way to the load.
inline WholeMatch whole_match(const FastTables& tables, std::uint64_t bits) {
    constexpr unsigned kFlagAndIndex = ((1u << kWholeMatchPeekBits) - 1) << 1;
    WholeMatch match;
    std::memcpy(&match, reinterpret_cast<const std::uint8_t*>(tables.whole_matches.data()) +
                            (static_cast<unsigned>(bits) & kFlagAndIndex) * 2, sizeof match);
    return match;
}

enum class FastStop { input_low, first_block_full, end_of_stream, distance_too_far };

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

// The fast loops run while at least 8 delivered bytes are left (a word
// refill reads 8). Each round starts with out < block_end and takes its
// tokens from the 56 bits or more of one refill. The flag of a token is
// mostly unpredictable, and a mispredicted branch costs more than the few
// instructions that decode a literal which is then not counted, so
// literals and matches share one path where they can.
//
// A distance can reach before the output's start only while the output is
// shorter than the dictionary, so only the variant for the first block
// checks distances, and it stops when that block is full.

// Where the fast loops stop: a word refill reads 8 bytes.
inline const std::uint8_t* fast_loop_end(const BitReader& in) {
    return in.bytes_left() >= 8 ? in.end - 7 : in.next;
}

// The most one round writes from where it starts, copy overrun included,
// in bytes: 2 literals and a match of at most 518 bytes with up to 30 bytes
// of overrun (plain literals), or a whole match of at most 23 and a match
// of at most 518 with its overrun (coded literals).
constexpr std::size_t kRoundOutput = 23 + 518 + 30;
static_assert(kRoundOutput <= kWindowSlack, "the window's slack holds one round");

// Plain literals: up to 3 literals and then at most one match a round. A
// match after 2 plain literals (18 bits) fits in one refill.
static_assert(18 + kLongestTokenBits <= 56, "a refill holds 2 plain literals and a match");

template <unsigned kDictionaryBits, bool kFirstBlock>
[[gnu::always_inline]] inline FastStop decode_fast_plain(BitReader& reader, std::uint8_t*& output_end,
                                                         ExplodeWindow& window, ExplodeWrite write) {
    constexpr const FastTables& tables = kFastTables[kDictionaryBits - 4];
    BitReader in = reader;
    std::uint8_t* out = output_end;
    std::uint8_t* const block_end = window.block_end();
    const std::uint8_t* const output_start = window.block();
    const std::uint8_t* const refill_end = fast_loop_end(in);
    FastStop stop = FastStop::input_low;
    while (in.next < refill_end) {
        if (out >= block_end) {
            if constexpr (kFirstBlock) {
                stop = FastStop::first_block_full;
                break;
            }
            out = window.flush_block(write, out);
        }
        const std::uint64_t held_with_stop = in.bits | (std::uint64_t{1} << 27);  // see run_bits
        const std::uint64_t placed = in.refill_word();
        // Up to 3 literals before the next match, without a branch per
        // token: their flags sit at bits 0, 9 and 18, so the first set flag
        // (or a stop at bit 27) gives 9 times their number. All three bytes
        // are stored; only those up to the match count.
        // (Written from the bits held before the refill, with the stop, and
        // the word it placed: GCC then tests the flags in the merged bits
        // instead of keeping a masked copy, one instruction fewer.)
        const unsigned run_bits = static_cast<unsigned>(std::countr_zero((held_with_stop | placed) & 0x8040201u));
        // (Rotations: the low byte is the same as after a shift, and BMI2
        // rotates into a new register in one instruction.)
        out[0] = static_cast<std::uint8_t>(std::rotr(in.bits, 1));
        out[1] = static_cast<std::uint8_t>(std::rotr(in.bits, 10));
        out[2] = static_cast<std::uint8_t>(std::rotr(in.bits, 19));
        out += tables.run_literals[run_bits];
        in.drop(run_bits);
        if (run_bits == 27) continue;  // the token after them waits for a refill

        std::size_t distance;
        unsigned length;
        if (const WholeMatch match = whole_match(tables, in.bits); match.bits() != 0) {
            distance = match.distance(in.bits);
            length = match.length();
            in.drop(match.bits());
        } else {
            const Match long_match = decode_match_in_parts(in, tables);
            if (long_match.length == kEndOfStreamLength) {
                stop = FastStop::end_of_stream;
                break;
            }
            distance = long_match.distance;
            length = long_match.length;
        }
        if constexpr (kFirstBlock) {
            // out is at least kHistorySize into the window, so this stays
            // inside it even for a bad distance.
            if (out - distance < output_start) {
                stop = FastStop::distance_too_far;
                break;
            }
        }
        out = copy_match(out, distance, length);
    }
    reader = in;
    output_end = out;
    return stop;
}

// Coded literals: two tokens a round, literal or match alike. For each,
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

// What the loop for coded literals goes on with for one token.
struct TokenStep {
    std::uint64_t entry;         // the whole-match entry, or the literal slot; its low 6 bits are the token's bits
    std::uint64_t length;        // 1 for a literal
    const std::uint8_t* source;  // where the token's bytes are copied from
    std::uintptr_t back;         // the output's end less `source`, as addresses: a match's distance
                                 // (a literal's source is in the tables, never under 16 bytes back)
};

// The token at bit 0 of `bits`, looked up as a literal and as a match, the
// flag choosing. Plain C++ for any processor; the compiler may well branch
// on the flag here.
[[gnu::always_inline]] inline TokenStep take_token_portably(const FastTables& tables, std::uint64_t bits,
                                                            const std::uint8_t* out) {
    const std::uint8_t* const slot = literal_slot(tables, bits);
    const WholeMatch match = whole_match(tables, bits);
    const auto out_address = reinterpret_cast<std::uintptr_t>(out);
    if ((bits & 1) != 0) {
        const std::size_t distance = match.distance(bits);
        return {match.entry, match.length(), out - distance, distance};
    }
    std::uint16_t literal;
    std::memcpy(&literal, slot, sizeof literal);
    const std::uint8_t* const source = slot + kSlotLiteralByte;
    return {literal, 1, source, out_address - reinterpret_cast<std::uintptr_t>(source)};
}

#if defined(__x86_64__) && defined(__GNUC__) && !defined(VODERI_EXPLODE_PORTABLE_ONLY)
#define EXPLODE_BMI2_BUILD 1
// The same on x86-64 with BMI2, as the instructions it takes: the flag is
// unpredictable, so the choice must be conditional moves, and compilers turn
// the plain conditions into a branch; the fields of the entry take one or
// two instructions each, which compilers do not all find. Against the
// portable form: `entry` is sign-extended, and a literal's `entry` carries
// the next slots above its own 16 bits (nothing reads them).
[[gnu::always_inline]] inline TokenStep take_token_bmi2(const FastTables& tables, std::uint64_t bits,
                                                        const std::uint8_t* out) {
    static constexpr std::uint64_t kOne = 1;
    std::uint64_t slot_offset, entry, literal_source, low, scratch, length;
    const std::uint8_t* source;
    asm("mov %[bits], %[slot_offset]\n\t"
        "and %[slot_mask], %[slot_offset]\n\t"          // the slot, as a byte offset
        "lea (%[bits],%[bits]), %[entry]\n\t"
        "and %[match_mask], %[entry]\n\t"               // the whole match, likewise
        "mov %c[matches](%[tables],%[entry]), %k[entry]\n\t"
        "lea %c[slots]+%c[literal_byte](%[tables],%[slot_offset]), %[literal_source]\n\t"
        "bzhi %[entry], %[bits], %[low]\n\t"            // the token's bits,
        "rorx $8, %[entry], %[scratch]\n\t"
        "shrx %[scratch], %[low], %[low]\n\t"           // down to its low distance bits
        "movslq %k[entry], %[scratch]\n\t"
        "sar $19, %[scratch]\n\t"                       // the negated base
        "lea (%[out],%[scratch]), %[source]\n\t"
        "sub %[low], %[source]\n\t"
        "bextr %[length_field], %[entry], %[length]\n\t"
        "test $1, %[bits]\n\t"                          // a literal: its slot instead
        "cmovz %c[slots](%[tables],%[slot_offset]), %[entry]\n\t"
        "cmovz %[one], %[length]\n\t"
        "cmovz %[literal_source], %[source]\n\t"
        "mov %[out], %[scratch]\n\t"
        "sub %[source], %[scratch]"                     // how far back the source is
        : [slot_offset] "=&r"(slot_offset), [entry] "=&r"(entry), [literal_source] "=&r"(literal_source),
          [low] "=&r"(low), [scratch] "=&r"(scratch), [source] "=&r"(source), [length] "=&r"(length)
        : [bits] "r"(bits), [out] "r"(out), [tables] "r"(&tables), [one] "m"(kOne),
          [slots] "i"(offsetof(FastTables, literal_slots)), [matches] "i"(offsetof(FastTables, whole_matches)),
          [length_field] "r"(std::uint64_t{14 | 5 << 8}), [literal_byte] "i"(kSlotLiteralByte),
          [slot_mask] "i"(((1u << kLiteralPeekBits) - 1) << 1), [match_mask] "i"(((1u << kWholeMatchPeekBits) - 1) << 2)
        : "cc");
    return {entry, length, source, scratch};
}
#endif

template <bool kBmi2>
[[gnu::always_inline]] inline TokenStep take_token(const FastTables& tables, std::uint64_t bits,
                                                   const std::uint8_t* out) {
#ifdef EXPLODE_BMI2_BUILD
    if constexpr (kBmi2) return take_token_bmi2(tables, bits, out);
#endif
    return take_token_portably(tables, bits, out);
}

template <unsigned kDictionaryBits, bool kFirstBlock, bool kBmi2>
[[gnu::always_inline]] inline FastStop decode_fast_coded(BitReader& reader, std::uint8_t*& output_end,
                                                         ExplodeWindow& window, ExplodeWrite write) {
    constexpr const FastTables& tables = kFastTables[kDictionaryBits - 4];
    BitReader in = reader;
    std::uint8_t* out = output_end;
    std::uint8_t* const block_end = window.block_end();
    const std::uint8_t* const output_start = window.block();
    const std::uint8_t* const refill_end = fast_loop_end(in);
    FastStop stop = FastStop::input_low;
    while (in.next < refill_end) {
        if (out >= block_end) {
            if constexpr (kFirstBlock) {
                stop = FastStop::first_block_full;
                break;
            }
            out = window.flush_block(write, out);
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
    reader = in;
    output_end = out;
    return stop;
}

template <bool kCodedLiterals, unsigned kDictionaryBits, bool kFirstBlock, bool kBmi2>
[[gnu::always_inline]] inline FastStop decode_fast(BitReader& reader, std::uint8_t*& output_end,
                                                   ExplodeWindow& window, ExplodeWrite write) {
    if constexpr (kCodedLiterals)
        return decode_fast_coded<kDictionaryBits, kFirstBlock, kBmi2>(reader, output_end, window, write);
    else
        return decode_fast_plain<kDictionaryBits, kFirstBlock>(reader, output_end, window, write);
}

// Decodes tokens into the window until the end code or an error, handing
// full blocks to `write`. `in` holds the bytes after the header.
template <bool kCodedLiterals, unsigned kDictionaryBits, bool kBmi2>
[[gnu::always_inline]] inline Decoded decode_tokens(ExplodeWorkArea& work, BitReader in, ExplodeRead read,
                                                    ExplodeWrite write) {
    ExplodeWindow& window = work.window;
    std::uint8_t* out = window.block();
    std::uint8_t* const block_end = window.block_end();
    const std::uint8_t* output_start = out;  // no distance may reach before it
    for (;;) {
        const FastStop stop = output_start == window.block()
                                  ? decode_fast<kCodedLiterals, kDictionaryBits, true, kBmi2>(in, out, window, write)
                                  : decode_fast<kCodedLiterals, kDictionaryBits, false, kBmi2>(in, out, window, write);
        if (stop == FastStop::end_of_stream) return {Outcome::end_of_stream, out};
        if (stop == FastStop::distance_too_far) return {Outcome::distance_too_far, out};

        if (out >= block_end) {
            out = window.flush_block(write, out);
            output_start = window.bytes;
        }
        if (stop == FastStop::first_block_full) continue;

        // Near the end of the delivered bytes, one token at a time, asking
        // for more input only when a token needs it.
        in.refill_bytes();
        const Token token = decode_token<kCodedLiterals>(in.bits, kDictionaryBits);
        if (token.bits > in.count) {
            // The token needs more than what has been delivered so far, all
            // of which is in `bits` now: ask for the next bytes.
            std::uint16_t request = kExplodeReadSize;
            const std::uint16_t delivered = std::min<std::uint16_t>(read(work.input, request), kExplodeReadSize);
            if (delivered == 0) return {Outcome::input_ended, out};
            in.restart(work.input, delivered);
            continue;
        }
        in.drop(token.bits);
        if (token.length == 0) {
            *out++ = static_cast<std::uint8_t>(token.value);
        } else if (token.length == kEndOfStreamLength) {
            return {Outcome::end_of_stream, out};
        } else {
            if (token.value > static_cast<std::size_t>(out - output_start))
                return {Outcome::distance_too_far, out};
            out = copy_match(out, token.value, token.length);
        }
    }
}

// Each mode and dictionary size has its own copy of the loops, kept out of
// line: six inlined into one function crowd the registers of the hot loop.
// On x86-64 each comes twice, for any processor and for those with BMI2
// (shifts by any register, bit-field masks), picked at run time.
template <bool kCodedLiterals, unsigned kDictionaryBits>
[[gnu::noinline]] Decoded decode_tokens_any_processor(ExplodeWorkArea& work, BitReader in, ExplodeRead read,
                                                      ExplodeWrite write) {
    return decode_tokens<kCodedLiterals, kDictionaryBits, false>(work, in, read, write);
}

#ifdef EXPLODE_BMI2_BUILD
template <bool kCodedLiterals, unsigned kDictionaryBits>
[[gnu::noinline, gnu::target("bmi,bmi2")]] Decoded decode_tokens_bmi2(ExplodeWorkArea& work, BitReader in,
                                                                  ExplodeRead read, ExplodeWrite write) {
    return decode_tokens<kCodedLiterals, kDictionaryBits, true>(work, in, read, write);
}
#endif

template <bool kCodedLiterals, unsigned kDictionaryBits>
Decoded decode_with_best_loops(ExplodeWorkArea& work, BitReader in, ExplodeRead read, ExplodeWrite write) {
#ifdef EXPLODE_BMI2_BUILD
    static const bool has_bmi2 = __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
    if (has_bmi2) return decode_tokens_bmi2<kCodedLiterals, kDictionaryBits>(work, in, read, write);
#endif
    return decode_tokens_any_processor<kCodedLiterals, kDictionaryBits>(work, in, read, write);
}

template <bool kCodedLiterals>
Decoded decode_stream(ExplodeWorkArea& work, BitReader in, ExplodeRead read, ExplodeWrite write,
                      unsigned dictionary_bits) {
    if (dictionary_bits == 4) return decode_with_best_loops<kCodedLiterals, 4>(work, in, read, write);
    if (dictionary_bits == 5) return decode_with_best_loops<kCodedLiterals, 5>(work, in, read, write);
    return decode_with_best_loops<kCodedLiterals, 6>(work, in, read, write);
}

}  // namespace

std::uint16_t explode(ExplodeRead read, ExplodeWrite write, ExplodeWorkArea& work) {
    work.failure = ExplodeFailure::none;
    std::uint16_t request = kExplodeReadSize;
    const std::uint16_t delivered = std::min<std::uint16_t>(read(work.input, request), kExplodeReadSize);
    if (delivered <= 4) return EXPLODE_SHORT_INPUT;
    const unsigned dictionary_bits = work.input[1];
    if (dictionary_bits < 4 || dictionary_bits > 6) return EXPLODE_BAD_DICTIONARY;
    const unsigned literal_mode = work.input[0];
    if (literal_mode > 1) return EXPLODE_BAD_LITERAL_MODE;

    BitReader in;
    in.restart(work.input + 2, delivered - 2u);
    const Decoded decoded = literal_mode == 1
                                ? decode_stream<true>(work, in, read, write, dictionary_bits)
                                : decode_stream<false>(work, in, read, write, dictionary_bits);
    // The fast loop may stop a few literals past the block's end.
    std::uint8_t* end = decoded.output_end;
    if (end >= work.window.block_end()) end = work.window.flush_block(write, end);
    std::uint16_t rest = static_cast<std::uint16_t>(end - work.window.block());
    write(work.window.block(), rest);
    switch (decoded.outcome) {
        case Outcome::end_of_stream: return EXPLODE_OK;
        case Outcome::input_ended: work.failure = ExplodeFailure::input_ended; break;
        case Outcome::distance_too_far: work.failure = ExplodeFailure::distance_too_far; break;
    }
    return EXPLODE_BAD_STREAM;
}
