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

// The literal slot for the token at bit 0 of `bits`, read as if it were a
// literal: the index keeps the flag's place, which with 2-byte entries
// makes it the byte offset.
inline unsigned literal_slot(std::uint64_t bits) {
    constexpr unsigned kFlagAndIndex = ((1u << kLiteralPeekBits) - 1) << 1;
    std::uint16_t entry;
    std::memcpy(&entry, reinterpret_cast<const std::uint8_t*>(kLiteralSlots.data()) +
                            (static_cast<unsigned>(bits) & kFlagAndIndex), sizeof entry);
    return entry;
}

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

// The most one round of the fast loop writes from where it starts, copy
// overrun included, in bytes: 3 literals, or 2 literals and a
// match of at most 518 bytes with up to 30 bytes of overrun.
constexpr std::size_t kRoundOutput = 2 + 518 + 30;
static_assert(kRoundOutput <= kWindowSlack, "the window's slack holds one round");
// A match after 2 plain literals (18 bits) fits in one refill; after coded
// literals the round checks.
static_assert(18 + kLongestTokenBits <= 56, "a refill holds 2 plain literals and a match");
// Two coded literals take at most 28 bits; a match of length 23 or less
// (flag, length code and extra bits in 8 more, distance code, 6 low bits)
// fits in what they leave of a refill.
static_assert(2 * (1 + kLiteralPeekBits) + 1 + kMatchHeadPeekBits + kDistancePeekBits + 6 <= 56,
              "a refill holds 2 coded literals and a match shorter than 24");

// The fast loop, run while at least 8 delivered bytes are left (a word
// refill reads 8). Each round starts with out < block_end and takes, from
// the 56 bits or more of one refill, a few literals and then at most one
// match. The literals go without a branch per token: the flag of a token
// is mostly unpredictable, and a mispredicted branch costs more than the
// few instructions that decode a literal which is then not counted.
//
// A distance can reach before the output's start only while the output is
// shorter than the dictionary, so only the variant for the first block
// checks distances, and it stops when that block is full.
template <bool kCodedLiterals, unsigned kDictionaryBits, bool kFirstBlock>
[[gnu::always_inline]] inline FastStop decode_fast(BitReader& reader, std::uint8_t*& output_end,
                                                   ExplodeWindow& window, ExplodeWrite write) {
    constexpr const FastTables& tables = kFastTables[kDictionaryBits - 4];
    BitReader in = reader;
    std::uint8_t* out = output_end;
    std::uint8_t* const block_end = window.block_end();
    const std::uint8_t* const output_start = window.block();
    const std::uint8_t* const refill_end = in.bytes_left() >= 8 ? in.end - 7 : in.next;
    FastStop stop = FastStop::input_low;
    while (in.next < refill_end) {
        if (out >= block_end) {
            if constexpr (kFirstBlock) {
                stop = FastStop::first_block_full;
                break;
            }
            out = window.flush_block(write, out);
        }
        [[maybe_unused]] const std::uint64_t held_with_stop = in.bits | (std::uint64_t{1} << 27);  // see run_bits
        [[maybe_unused]] const std::uint64_t placed = in.refill_word();
        if constexpr (!kCodedLiterals) {
            // Plain literals, up to 3 before the next match, without a
            // branch per token: their flags sit at bits 0, 9 and 18, so the
            // first set flag (or a stop at bit 27) gives 9 times their
            // number. All three bytes are stored; only those up to the
            // match count.
            // (Written from the bits held before the refill, with the
            // stop, and the word it placed: GCC then tests the flags in
            // the merged bits instead of keeping a masked copy, one
            // instruction fewer.)
            const unsigned run_bits = static_cast<unsigned>(
                std::countr_zero((held_with_stop | placed) & 0x8040201u));
            // (Rotations: the low byte is the same as after a shift, and
            // BMI2 rotates into a new register in one instruction.)
            out[0] = static_cast<std::uint8_t>(std::rotr(in.bits, 1));
            out[1] = static_cast<std::uint8_t>(std::rotr(in.bits, 10));
            out[2] = static_cast<std::uint8_t>(std::rotr(in.bits, 19));
            out += tables.run_literals[run_bits];
            in.drop(run_bits);
            if (run_bits == 27) continue;  // the token after them waits for a refill
        }
        if constexpr (kCodedLiterals) {
            // Coded literals, up to 2 before the next match: each slot
            // decodes and stores one, and after a match flag the slot takes
            // no bits and counts no byte (its mask, ready before the load
            // is, is 0 then). Two slots take at most 28 bits.
            for (int slot = 0; slot < 2; ++slot) {
                const std::ptrdiff_t literal_mask = static_cast<std::ptrdiff_t>(in.bits & 1) - 1;  // -1: a literal
                const unsigned entry = literal_slot(in.bits);
                out[0] = static_cast<std::uint8_t>(entry >> 8);
                out -= literal_mask;
                in.drop(entry & static_cast<unsigned>(literal_mask) & 15);
            }
            if ((in.bits & 1) == 0) {
                // A third literal: one more slot fits in what the two left
                // (at least 28 bits), and saves a round for it; the token
                // after it waits for a refill.
                const unsigned entry = literal_slot(in.bits);
                in.drop(entry & 15);
                out[0] = static_cast<std::uint8_t>(entry >> 8);
                ++out;
                continue;
            }
            // The two slots leave at least 28 bits, all that a match up to
            // length 23 takes; the longer lengths check for their own bits
            // below.
        }
        std::size_t distance;
        unsigned length;
        if (const WholeMatch match = whole_match(tables, in.bits); match.entry != 0) {
            const std::uint64_t after_flag = in.bits;
            in.drop(match.bits());
            distance = match.distance_base() +
                       ((after_flag >> match.low_shift()) & ((std::uint64_t{1} << match.low_bits()) - 1));
            length = match.length();
        } else {
            const MatchHead& head = tables.match_heads[in.bits & ((2u << kMatchHeadPeekBits) - 1)];
            length = head.length;
            unsigned distance_row = head.distance_row;
            if (head.bits != 0) {
                in.drop(head.bits);
            } else {
                // Lengths from 24 on, and the end code. After coded
                // literals these may need more bits than are left: they
                // wait for a refill, nothing taken yet.
                if constexpr (kCodedLiterals) {
                    if (in.count < kLongestTokenBits) continue;
                }
                const std::uint32_t entry = kLengthLookup[(in.bits >> 1) & ((1u << kLengthPeekBits) - 1)];
                const unsigned code_bits = 1 + (entry & 7);
                const unsigned extra_bits = (entry >> 3) & 15;
                length = (entry >> 7) + (static_cast<unsigned>(in.bits >> code_bits) & ((1u << extra_bits) - 1));
                in.drop(code_bits + extra_bits);
                if (length == kEndOfStreamLength) {
                    stop = FastStop::end_of_stream;
                    goto done;
                }
                distance_row = kLongDistanceRow;
            }
            const DistanceBase& distance_code =
                tables.distance_bases[distance_row + (in.bits & ((1u << kDistancePeekBits) - 1))];
            distance = distance_code.base + ((in.bits >> distance_code.code_bits) & distance_code.low_mask);
            in.drop(distance_code.total_bits);
        }
        if constexpr (kFirstBlock) {
            // out is at least kHistorySize into the window, so this stays
            // inside it even for a bad distance.
            if (out - distance < output_start) {
                stop = FastStop::distance_too_far;
                goto done;
            }
        }
        out = copy_match(out, distance, length);
    }
done:
    reader = in;
    output_end = out;
    return stop;
}

// Decodes tokens into the window until the end code or an error, handing
// full blocks to `write`. `in` holds the bytes after the header.
// Kept out of line: six copies inlined into one function crowd the
// registers of the hot loop. Where the compiler can, each is also built for
// processors with BMI2 (shifts by any register, and fewer moves for it),
// picked when the program loads.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define EXPLODE_HOT_LOOP [[gnu::noinline, gnu::target_clones("default", "bmi2")]]
#else
#define EXPLODE_HOT_LOOP [[gnu::noinline]]
#endif
template <bool kCodedLiterals, unsigned kDictionaryBits>
EXPLODE_HOT_LOOP Decoded decode_tokens(ExplodeWorkArea& work, BitReader in, ExplodeRead read, ExplodeWrite write) {
    ExplodeWindow& window = work.window;
    std::uint8_t* out = window.block();
    std::uint8_t* const block_end = window.block_end();
    const std::uint8_t* output_start = out;  // no distance may reach before it
    for (;;) {
        const FastStop stop = output_start == window.block()
                                  ? decode_fast<kCodedLiterals, kDictionaryBits, true>(in, out, window, write)
                                  : decode_fast<kCodedLiterals, kDictionaryBits, false>(in, out, window, write);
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

template <bool kCodedLiterals>
Decoded decode_stream(ExplodeWorkArea& work, BitReader in, ExplodeRead read, ExplodeWrite write,
                      unsigned dictionary_bits) {
    if (dictionary_bits == 4) return decode_tokens<kCodedLiterals, 4>(work, in, read, write);
    if (dictionary_bits == 5) return decode_tokens<kCodedLiterals, 5>(work, in, read, write);
    return decode_tokens<kCodedLiterals, 6>(work, in, read, write);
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
