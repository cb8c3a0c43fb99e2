// `voderi implode`: standard input imploded to standard output.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "format/text_escape.hpp"
#include "posix/file_io.hpp"
#include "tool/codec_flags.hpp"
#include "tool/command_words.hpp"
#include "tool/commands.hpp"
#include "tool/exit_status.hpp"
#include "tool/jobs_option.hpp"
#include "tool/tool_problems.hpp"
#include "tool/standard_streams.hpp"
#include "tool/usage_error.hpp"
#include "voderi/codec.hpp"
#include "voderi/version.h"

namespace {

// Usage text, printed whole by --help and again after every usage error message.
constexpr const char* kImplodeUsage =
    "usage: voderi implode [--fast|--best] [--literals auto|binary|ascii] [--dict 1024|2048|4096] < IN > OUT\n"
    "                      [-j N]\n"
    "\n"
    "  --fast            compress faster, a little less\n"
    "  --best            compress most, more slowly\n"
    "  --literals MODE   auto (default): the literal mode that gives the smaller\n"
    "                    stream; binary (or plain): 8-bit literals (literal mode\n"
    "                    0); ascii (or coded): literals coded for text (literal\n"
    "                    mode 1)\n"
    "  --ascii           the same as --literals ascii\n"
    "  --dict N          dictionary size in bytes: 1024, 2048 or 4096 (default 4096)\n"
    "  -j, --jobs N      threads that parse a file of more than 1 MiB in pieces side\n"
    "                    by side (default: one a processor; 0: the default); the\n"
    "                    stream is the same for every N\n"
    "  -h, --help, --version\n";

// Writes the message, passed through printable_text, and then the full usage text to standard
// error, and returns kStatusUsage so the caller can return it at once.
int usage_error(const std::string& message) {
    std::fprintf(stderr, "voderi implode: %s\n\n%s", printable_text(message).c_str(), kImplodeUsage);
    return kStatusUsage;
}

// A regular file on standard input of at least this many bytes (two of
// the library's pieces) and at most kWholeFileLimit is read whole and
// imploded on `threads` threads; a pipe, or a file shorter or longer, is
// streamed through on one. Which way a file goes depends on its size
// alone, so that the stream is the same for every -j.
constexpr std::size_t kWholeFileLeast = 2 * voderi::kSplitPiece;
// 1 GiB, that is 1,073,741,824 bytes; above this the input is streamed instead, so the buffers for
// the input and its bound are never larger than this size and its bound.
constexpr std::size_t kWholeFileLimit = std::size_t{1} << 30;

// Writes the text of one of the tool's problems to standard error and returns the implode failure
// status.
int report_failure(ToolProblem problem) {
    std::fprintf(stderr, "voderi implode: %s\n", tool_problem(problem).text.c_str());
    return kStatusImplodeFailed;
}

// The whole file's stream written to standard output and the status, or
// nothing when standard input is not such a file.
std::optional<int> implode_whole_file(voderi::ImplodeOptions options, unsigned threads) {
    // A pipe, a terminal or any other input that is not a regular file gives nullopt here, so the
    // caller streams it.
    struct stat status {};
    if (fstat(STDIN_FILENO, &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    // Standard input may already be partly read, so the size counts from the current offset. For
    // example, a 5,000,000-byte file at offset 1,000,000 gives a size of 4,000,000. A failed
    // lseek, or an offset past the end, leaves the input to the stream path.
    const off_t at = lseek(STDIN_FILENO, 0, SEEK_CUR);
    if (at < 0 || at > status.st_size) return std::nullopt;
    const auto size = static_cast<std::uint64_t>(status.st_size - at);
    if (size < kWholeFileLeast || size > kWholeFileLimit) return std::nullopt;

    std::unique_ptr<std::uint8_t[]> input(new (std::nothrow) std::uint8_t[size]);
    const std::size_t bound = voderi::implode_bound(size);
    std::unique_ptr<std::uint8_t[]> stream(new (std::nothrow) std::uint8_t[bound]);
    // No byte has been read yet, so a failed allocation can still fall back to streaming.
    if (input == nullptr || stream == nullptr) return std::nullopt;  // streamed instead, in little memory
    const IoResult read = read_all(STDIN_FILENO, {input.get(), size});
    // From here the input is consumed, so a short or failed read cannot fall back to streaming and
    // ends the command.
    if (read.error != 0 || read.done != size) return report_failure(ToolProblem::cannot_read_input);
    // The thread count is set only on this path; the stream path keeps whatever
    // default_codec_options gave.
    options.threads = threads;
    const voderi::Written written = voderi::implode({input.get(), size}, {stream.get(), bound}, options);
    if (written.result != voderi::Result::ok) {
        std::fprintf(stderr, "voderi implode: %s\n", std::string(voderi::result_text(written.result)).c_str());
        return kStatusImplodeFailed;
    }
    // Only written.size bytes of the bound-sized buffer are written.
    const IoResult wrote = write_all(STDOUT_FILENO, {stream.get(), written.size});
    if (wrote.error != 0 || wrote.done != written.size)
        return report_failure(ToolProblem::cannot_write_output);
    return kStatusDone;
}

}  // namespace

// Parses the options, then tries the whole-file path, and streams standard input otherwise. Usage
// problems return kStatusUsage, and read, write or codec failures return kStatusImplodeFailed.
int implode_command(int argc, char** argv) {
    voderi::ImplodeOptions options = default_codec_options();
    // 0 stands for the default, which resolved_jobs turns into the processor count.
    unsigned jobs = 0;
    CommandWords words(std::vector<std::string>(argv, argv + argc));
    try {
        while (!words.done()) {
            const CommandWords::Word word = words.next();
            // Help and version end the command at the first such word, even if a later word would
            // be a usage error.
            if (word.name == "--help" || word.name == "-h") {
                std::fputs(kImplodeUsage, stdout);
                return kStatusDone;
            }
            if (word.name == "--version") {
                std::puts("voderi implode " VODERI_VERSION_STRING);
                return kStatusDone;
            }
            // Any word that is not an option is rejected, because input comes only from standard
            // input.
            if (!word.is_option) return usage_error("reads standard input only; unexpected argument '" + word.text + "'");
            // The jobs option is tried first; a word that neither parser takes is an unknown
            // option.
            if (!take_jobs_option(words, word, jobs) && !take_codec_flag(words, word, options))
                return usage_error("unknown option '" + word.text + "'");
        }
    } catch (const UsageError& error) {
        // A bad or missing option value, thrown by either parser, becomes a usage error.
        return usage_error(error.what());
    }

    // The thread count matters only on the whole-file path; nullopt means the input was not suited
    // to it.
    if (const std::optional<int> status = implode_whole_file(options, resolved_jobs(jobs))) return *status;
    StandardStreams streams;
    voderi::Encoder encoder;
    // The encoder pulls input through read_standard_input and pushes output through
    // write_standard_output, with streams passed as their context. Read and write failures are
    // kept there and checked only after the encoder returns.
    encoder.implode(options, read_standard_input, write_standard_output, &streams);
    if (const std::optional<Problem> failed = finish_standard_streams(streams)) {
        std::fprintf(stderr, "voderi implode: %s\n", failed->text.c_str());
        return kStatusImplodeFailed;
    }
    return kStatusDone;
}
