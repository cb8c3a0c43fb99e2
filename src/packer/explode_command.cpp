// voderi explode: decodes one raw implode stream from standard input to
// standard output, for streams met outside our archives and for timing the
// decoder.
#include <cstdio>
#include <cstring>

#include "codec/explode.hpp"
#include "packer/commands.hpp"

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
    "  3  the input holds 4 bytes or fewer\n"
    "  4  the stream is broken (what was decoded is still written)\n"
    "  5  standard input or output failed\n";

constexpr int kInputOutputFailed = 5;

bool input_failed = false;
bool output_failed = false;

std::uint16_t read_stdin(std::uint8_t* buffer, std::uint16_t& count) {
    const std::size_t got = std::fread(buffer, 1, count, stdin);
    if (got < count && std::ferror(stdin)) input_failed = true;
    return static_cast<std::uint16_t>(got);
}

void write_stdout(std::uint8_t* buffer, std::uint16_t& count) {
    if (count != 0 && std::fwrite(buffer, 1, count, stdout) != count) output_failed = true;
}

const char* failure_text(std::uint16_t code, ExplodeFailure failure) {
    switch (code) {
        case EXPLODE_BAD_DICTIONARY: return "the dictionary byte is not 4, 5 or 6";
        case EXPLODE_BAD_LITERAL_MODE: return "the literal-mode byte is neither 0 nor 1";
        case EXPLODE_SHORT_INPUT: return "the input holds 4 bytes or fewer";
        default: break;
    }
    if (failure == ExplodeFailure::input_ended) return "the input ends before the end-of-stream code";
    if (failure == ExplodeFailure::distance_too_far) return "a match reaches back before the start of the output";
    return "the stream is broken";
}

}  // namespace

int explode_command(int argc, char** argv) {
    if (argc > 0) {
        if (std::strcmp(argv[0], "--help") == 0 || std::strcmp(argv[0], "-h") == 0) {
            std::fputs(kExplodeUsage, stdout);
            return 0;
        }
        std::fprintf(stderr, "voderi explode: unexpected argument '%s'\n\n%s", argv[0], kExplodeUsage);
        return 2;
    }
    ExplodeWorkArea& work = explode_work_area();
    const std::uint16_t code = explode(read_stdin, write_stdout, work);
    if (std::fflush(stdout) != 0) output_failed = true;
    if (input_failed) {
        std::fputs("voderi explode: cannot read standard input\n", stderr);
        return kInputOutputFailed;
    }
    if (output_failed) {
        std::fputs("voderi explode: cannot write standard output\n", stderr);
        return kInputOutputFailed;
    }
    if (code != EXPLODE_OK) {
        std::fprintf(stderr, "voderi explode: %s\n", failure_text(code, explode_failure(work)));
        return code;
    }
    return 0;
}
