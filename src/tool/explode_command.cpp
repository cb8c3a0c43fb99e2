// voderi explode: decodes one raw implode stream from standard input to
// standard output, for streams met outside our archives and for timing the
// decoder.
#include <cstdio>
#include <cstring>
#include <string>

#include "format/text_escape.hpp"
#include "reader/decode_outcome.hpp"
#include "tool/commands.hpp"
#include "tool/exit_status.hpp"
#include "tool/standard_streams.hpp"
#include "voderi/codec.hpp"
#include "voderi/version.h"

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
    "  5  standard input or output failed\n"
    "\n"
    "  -h, --help, --version\n";

}  // namespace

int explode_command(int argc, char** argv) {
    if (argc > 0) {
        if (std::strcmp(argv[0], "--help") == 0 || std::strcmp(argv[0], "-h") == 0) {
            std::fputs(kExplodeUsage, stdout);
            return kStatusDone;
        }
        if (std::strcmp(argv[0], "--version") == 0) {
            std::puts("voderi explode " VODERI_VERSION_STRING);
            return kStatusDone;
        }
        std::fprintf(stderr, "voderi explode: unexpected argument '%s'\n\n%s", printable_text(argv[0]).c_str(),
                     kExplodeUsage);
        return kStatusUsage;
    }
    voderi::Decoder decoder;
    StandardStreams streams;
    const voderi::Result result = decoder.explode(read_standard_input, write_standard_output, &streams);
    if (const std::optional<Problem> failed = finish_standard_streams(streams)) {
        std::fprintf(stderr, "voderi explode: %s\n", failed->text.c_str());
        return kStatusExplodeInputOutput;
    }
    if (result != voderi::Result::ok) {
        const std::string failure = decode_failure_text(result, decoder.fault(), DecodedFrom::raw_stream);
        std::fprintf(stderr, "voderi explode: %s\n", failure.c_str());
        return explode_status(result);
    }
    return kStatusDone;
}
