// The command lines of voderi list, extract and test.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "format/code_page.hpp"
#include "tool/verbosity.hpp"

enum class NativeCommand { list, extract, test };

struct NativeOptions {
    bool help = false;
    bool version = false;
    std::string archive;                  // "-": standard input
    std::optional<std::uint64_t> offset;  // --offset N: the archive header's place
    std::string charset = std::string(kDefaultCodePage);
    Verbosity verbosity = Verbosity::normal;
    std::vector<std::string> patterns;  // as typed (UTF-8)
    std::vector<std::string> excludes;  // --exclude, as typed
    bool json = false;                  // list
    bool sizes = false;                 // list: decode every member for its size
    std::string directory = ".";        // extract: -d DIR
    bool junk_paths = false;            // extract
    bool overwrite = false;             // extract: replace existing files
    bool keep_existing = false;         // extract: skip them quietly
    bool update = false;                // extract: replace those older than their members
    bool to_stdout = false;             // extract: the members' bytes to standard output
    unsigned jobs = 0;                  // extract and test: threads, 0 for one a processor
};

// Throws UsageError for unknown options, missing values, options that
// exclude each other and a missing ARCHIVE. --help and --version end the
// parse at once.
NativeOptions parse_native_options(NativeCommand command, const std::vector<std::string>& words);

const char* native_command_name(NativeCommand command);
const char* native_help(NativeCommand command);
