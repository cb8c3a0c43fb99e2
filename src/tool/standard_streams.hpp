// Standard input and output as the codec's callbacks, for voderi implode and
// voderi explode: the stream comes from one and goes to the other, and a
// failure on either side is noted for the report after the codec returns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "reader/problem.hpp"

struct StandardStreams {
    bool input_failed = false;
    bool output_failed = false;
};

// The codec's read and write callbacks; `context` is a StandardStreams. A
// write that fails stops the codec: nothing more can go out.
std::size_t read_standard_input(void* context, std::uint8_t* buffer, std::size_t size);
int write_standard_output(void* context, const std::uint8_t* data, std::size_t size);

// Flushes standard output once the codec is done; the failure to report, a
// failed input first.
std::optional<Problem> finish_standard_streams(StandardStreams& streams);
