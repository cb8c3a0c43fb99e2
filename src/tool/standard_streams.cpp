/*
 * Adapts standard input and output to the codec's read and write callbacks, recording each
 * stream's failure in a StandardStreams that finish_standard_streams turns into the one problem to
 * report.
 */
#include "tool/standard_streams.hpp"

#include <cstdio>

#include "tool/tool_problems.hpp"

std::size_t read_standard_input(void* context, std::uint8_t* buffer, std::size_t size) {
    const std::size_t got = std::fread(buffer, 1, size, stdin);
    // A short read alone may just be the end of input; only ferror marks it as a failure.
    if (got < size && std::ferror(stdin)) static_cast<StandardStreams*>(context)->input_failed = true;
    return got;
}

int write_standard_output(void* context, const std::uint8_t* data, std::size_t size) {
    auto& streams = *static_cast<StandardStreams*>(context);
    if (size != 0 && std::fwrite(data, 1, size, stdout) != size) streams.output_failed = true;
    // Once a write has failed, every later call returns 1, even one with zero bytes.
    return streams.output_failed ? 1 : 0;
}

std::optional<Problem> finish_standard_streams(StandardStreams& streams) {
    if (std::fflush(stdout) != 0) streams.output_failed = true;
    if (streams.input_failed) return tool_problem(ToolProblem::cannot_read_input);
    if (streams.output_failed) return tool_problem(ToolProblem::cannot_write_output);
    return std::nullopt;
}
