// The ways to call the decoder's engine: pushing pieces of input and
// output room, and pulling input through a read callback while handing
// blocks to a write callback. The one-shot call is one push with all of
// both.
#pragma once

#include <cstdint>
#include <span>

#include "codec/explode.hpp"
#include "codec/stream_io.hpp"
#include "voderi/codec.hpp"

namespace voderi::codec {

// Takes what it can of `input` and writes what it can into `output`:
// ok once the end code is decoded and all the output handed over, more
// while it needs input or room, or the stream's failure once the output of
// the tokens before it has been handed over. With `last`, no input follows
// this call's, so a stream that still wants more fails.
Pushed explode_push(ExplodeState& state, std::span<const std::uint8_t> input, std::span<std::uint8_t> output,
                    bool last);

// Decodes a whole stream from `io.read`, handing `io.write` full blocks of
// kBlockSize bytes and then one final block of the rest (possibly empty).
Result explode_stream(ExplodeState& state, const StreamIo& io);

}  // namespace voderi::codec
