// The command lines of voderi list, extract and test.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "format/code_page.hpp"

enum class NativeCommand { list, extract, test };

struct NativeOptions {
    bool help = false;
    std::string archive;                // "-": standard input
    std::optional<std::uint64_t> offset;  // --offset N: the archive header's place
    std::string charset = std::string(kDefaultCodePage);
    bool json = false;                  // list
    std::string directory = ".";        // extract: -d DIR
    bool junk_paths = false;            // extract
    bool overwrite = false;             // extract
    std::vector<std::string> patterns;  // extract, as typed (UTF-8)
};

// Throws UsageError for unknown options, missing values and a missing or
// extra operand. --help ends the parse at once.
NativeOptions parse_native_options(NativeCommand command, const std::vector<std::string>& words);

const char* native_command_name(NativeCommand command);
const char* native_help(NativeCommand command);
