// The decoder's state and engine, beneath the public interface.
//
// A stream is two header bytes (literal mode 0 or 1, dictionary bits 4, 5 or
// 6) and then tokens, each starting with a flag bit: 0 and a literal byte
// (plain 8 bits, or a literal code in mode 1), or 1 and a match: length code
// and its extra bits, distance code and the distance's low bits (2 of them
// for length 2, the dictionary bits otherwise). Length 519 ends the stream.
//
// The engine takes input as it comes, in pieces of any size, and decodes
// into the window; its callers hand the window's bytes on (explode_calls.cpp:
// the push call, the stream call over callbacks, the one-shot call).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "codec/bit_reader.hpp"
#include "codec/explode_window.hpp"
#include "voderi/codec.hpp"

namespace voderi::codec {

// Bytes asked of the read callback at a time.
inline constexpr std::size_t kReadSize = 32768;

// Why a run of the engine stopped.
enum class ExplodeStop {
    input_needed,   // every byte given has been taken, and the next token needs more
    block_full,     // the window's block waits to be handed over
    end_of_stream,  // the end code has been decoded
    failed,         // see ExplodeState::failure
};

struct ExplodeState;
using DecodeTokens = ExplodeStop (*)(ExplodeState& state);

// The loops for a stream's literal mode and dictionary size.
struct ExplodeLoops {
    DecodeTokens first_block = nullptr;   // while no distance may reach before the block's start
    DecodeTokens later_blocks = nullptr;
};

struct ExplodeState {
    enum class Phase : std::uint8_t { header, tokens, ended, failed };

    Phase phase = Phase::header;
    Result failure = Result::ok;           // while failed: the result every call gives
    StreamFault fault = StreamFault::none;  // why a stream is bad
    bool portable_loops = false;           // the loops for any processor, even where faster ones run
    bool first_block = true;               // no distance may yet reach before the block's start
    unsigned header_size = 0;              // bytes of `header` received
    std::uint8_t header[kSmallestStream];  // the first bytes, judged together
    ExplodeLoops loops;
    BitReader in;                          // bits still to decode; `next` and `end` belong to one run
    std::uint8_t* out = nullptr;           // end of the decoded output in the window
    std::uint8_t* handed = nullptr;        // end of the output handed over
    ExplodeWindow window;
    std::uint8_t input[kReadSize];  // the stream call's read buffer
};

// Forgets any stream so far: ready for a new one.
void explode_start(ExplodeState& state);

// Decodes from `input`, the stream's bytes after those taken so far, into
// the window until it needs more input, the block is full, the stream ends
// or it fails. Sets `consumed` to the bytes of `input` it took: all of them
// for input_needed; otherwise it gives back the whole bytes it read ahead,
// so that after end_of_stream `consumed` ends right after the stream's last
// byte. Bytes taken by an earlier run are never given back.
ExplodeStop explode_run(ExplodeState& state, std::span<const std::uint8_t> input, std::size_t& consumed);

// The input has ended where the engine wanted more: the stream is short or
// truncated. Returns the failure, which the state keeps.
Result explode_input_ended(ExplodeState& state);

// The decoded bytes not yet handed over, and handing `count` of them over
// (which slides the window once its block is all handed over).
inline std::span<const std::uint8_t> explode_ready(const ExplodeState& state) {
    return {state.handed, static_cast<std::size_t>(state.out - state.handed)};
}
void explode_hand_over(ExplodeState& state, std::size_t count);

}  // namespace voderi::codec
