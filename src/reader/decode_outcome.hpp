// The words for how a decode ended short of its end code, in one table for
// both places a stream is decoded: voderi explode, which reads a raw stream
// from standard input into standard output, and a member of an archive,
// whose stream has a known size and becomes a file.
#pragma once

#include <cstdint>
#include <string>

#include "voderi/codec.hpp"

enum class DecodedFrom {
    raw_stream,  // "the input", "the output"
    member,      // "the stream", "the file"
};

// What is wrong with a stream the decoder did not take to its end code;
// empty for ok and for a stop the write side asked for. `stream_size` is
// the member's compressed size, which a member's text names.
std::string decode_failure_text(voderi::Result result, voderi::StreamFault fault, DecodedFrom from,
                                std::uint64_t stream_size = 0);
