// The ways to call the encoder's engine (implode_encoder.hpp): pushing
// pieces of input and output room, and pulling input through a read
// callback while handing the stream to a write callback. The one-shot call
// is one push with all of both.
#pragma once

#include <cstdint>
#include <span>

#include "codec/stream_io.hpp"
#include "voderi/codec.hpp"

namespace voderi::codec {

struct ImplodeEncoder;

// Takes what it can of `input` into the encoder's buffer and writes what
// it can of the stream into `output`: more until a call with `last` has
// taken all its input and the whole stream has been handed over, then ok.
Pushed implode_push(ImplodeEncoder& encoder, std::span<const std::uint8_t> input, std::span<std::uint8_t> output,
                    bool last);

// Encodes everything `io.read` delivers into one stream handed to
// `io.write`. The options must be valid (valid_options).
Result implode_stream(ImplodeEncoder& encoder, const ImplodeOptions& options, const StreamIo& io);

}  // namespace voderi::codec
