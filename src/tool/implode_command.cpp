// `voderi implode`: standard input imploded to standard output.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "format/text_escape.hpp"
#include "tool/codec_flags.hpp"
#include "tool/command_words.hpp"
#include "tool/commands.hpp"
#include "tool/exit_status.hpp"
#include "tool/standard_streams.hpp"
#include "tool/usage_error.hpp"
#include "voderi/codec.hpp"
#include "voderi/version.h"

namespace {

constexpr const char* kImplodeUsage =
    "usage: voderi implode [--fast|--best] [--literals auto|binary|ascii] [--dict 1024|2048|4096] < IN > OUT\n"
    "\n"
    "  --fast            compress faster, a little less\n"
    "  --best            compress most, more slowly\n"
    "  --literals MODE   auto (default): the literal mode that gives the smaller\n"
    "                    stream; binary (or plain): 8-bit literals (literal mode\n"
    "                    0); ascii (or coded): literals coded for text (literal\n"
    "                    mode 1)\n"
    "  --ascii           the same as --literals ascii\n"
    "  --dict N          dictionary size in bytes: 1024, 2048 or 4096 (default 4096)\n"
    "  -h, --help, --version\n";

int usage_error(const std::string& message) {
    std::fprintf(stderr, "voderi implode: %s\n\n%s", printable_text(message).c_str(), kImplodeUsage);
    return kStatusUsage;
}

}  // namespace

int implode_command(int argc, char** argv) {
    voderi::ImplodeOptions options = default_codec_options();
    CommandWords words(std::vector<std::string>(argv, argv + argc));
    try {
        while (!words.done()) {
            const CommandWords::Word word = words.next();
            if (word.name == "--help" || word.name == "-h") {
                std::fputs(kImplodeUsage, stdout);
                return kStatusDone;
            }
            if (word.name == "--version") {
                std::puts("voderi implode " VODERI_VERSION_STRING);
                return kStatusDone;
            }
            if (!word.is_option) return usage_error("reads standard input only; unexpected argument '" + word.text + "'");
            if (!take_codec_flag(words, word, options)) return usage_error("unknown option '" + word.text + "'");
        }
    } catch (const UsageError& error) {
        return usage_error(error.what());
    }

    StandardStreams streams;
    voderi::Encoder encoder;
    encoder.implode(options, read_standard_input, write_standard_output, &streams);
    if (const std::optional<Problem> failed = finish_standard_streams(streams)) {
        std::fprintf(stderr, "voderi implode: %s\n", failed->text.c_str());
        return kStatusImplodeFailed;
    }
    return kStatusDone;
}
