// voderi explode: decodes one raw implode stream from standard input to
// standard output, for streams met outside our archives and for timing the
// decoder.
#include <cstdio>
#include <cstring>
#include <string>

#include "reader/decode_outcome.hpp"
#include "tool/commands.hpp"
#include "tool/exit_status.hpp"
#include "tool/tool_problems.hpp"
#include "voderi/codec.hpp"

namespace {

constexpr const char* kExplodeUsage =
    "usage: voderi explode < IN > OUT\n"
    "\n"
    "Decodes a raw DCL implode stream (header bytes included) from standard\n"
    "input to standard output. Bytes after the end-of-stream code are ignored.\n"
    "\n"
    "exit status:\n"
    "  0  decoded to the end-of-stream code\n"
    "  1  the dictionary byte is not 4, 5 or 6\n"
    "  2  the literal-mode byte is neither 0 nor 1, or a usage error\n"
    "  3  the input is shorter than 4 bytes, too short for any stream\n"
    "  4  the stream is broken (what was decoded is still written)\n"
    "  5  standard input or output failed\n";

struct StdioStreams {
    bool input_failed = false;
    bool output_failed = false;
};

std::size_t read_stdin(void* context, std::uint8_t* buffer, std::size_t size) {
    auto& streams = *static_cast<StdioStreams*>(context);
    const std::size_t got = std::fread(buffer, 1, size, stdin);
    if (got < size && std::ferror(stdin)) streams.input_failed = true;
    return got;
}

int write_stdout(void* context, const std::uint8_t* buffer, std::size_t size) {
    auto& streams = *static_cast<StdioStreams*>(context);
    if (size != 0 && std::fwrite(buffer, 1, size, stdout) != size) streams.output_failed = true;
    return 0;
}

}  // namespace

int explode_command(int argc, char** argv) {
    if (argc > 0) {
        if (std::strcmp(argv[0], "--help") == 0 || std::strcmp(argv[0], "-h") == 0) {
            std::fputs(kExplodeUsage, stdout);
            return kStatusDone;
        }
        std::fprintf(stderr, "voderi explode: unexpected argument '%s'\n\n%s", argv[0], kExplodeUsage);
        return kStatusUsage;
    }
    voderi::Decoder decoder;
    StdioStreams streams;
    const voderi::Result result = decoder.explode(read_stdin, write_stdout, &streams);
    if (std::fflush(stdout) != 0) streams.output_failed = true;
    if (streams.input_failed || streams.output_failed) {
        const ToolProblem failed =
            streams.input_failed ? ToolProblem::cannot_read_input : ToolProblem::cannot_write_output;
        std::fprintf(stderr, "voderi explode: %s\n", tool_problem(failed).text.c_str());
        return kStatusExplodeInputOutput;
    }
    if (result != voderi::Result::ok) {
        const std::string failure = decode_failure_text(result, decoder.fault(), DecodedFrom::raw_stream);
        std::fprintf(stderr, "voderi explode: %s\n", failure.c_str());
        return explode_status(result);
    }
    return kStatusDone;
}
