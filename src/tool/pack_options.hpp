// The command line of `voderi pack`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "format/code_page.hpp"
#include "tool/verbosity.hpp"
#include "voderi/codec.hpp"

struct PackOptions {
    bool help = false;
    bool version = false;
    std::string output;
    std::optional<std::string> stub;  // absent: the voderi-sfx installed beside voderi
    std::optional<std::string> base;  // in stored form (see base_path_from_option)
    bool absolute_base = false;       // each input below its absolute path
    bool follow_links = false;
    bool skip_unstorable = false;
    Verbosity verbosity = Verbosity::normal;
    std::uint32_t preset_options = 0;
    std::string label;                // in the code page
    std::string charset = std::string(kDefaultCodePage);  // the code page of names and label
    voderi::ImplodeOptions implode;  // as default_codec_options() gives them until an option says otherwise
    unsigned jobs = 0;               // threads, 0 for one a processor
    std::vector<std::string> inputs;
};

// "0x" and hex digits, or the extractor's option letters Q, D, P, V and I
// in either case ("QD" is 0x06). Throws UsageError.
std::uint32_t parse_preset(std::string_view word);

// The --base word in stored form: it must begin with a backslash and hold
// no '/'; closing backslashes go, so "\" gives the root's "". Throws
// UsageError otherwise, also when the code page cannot hold it.
std::string base_path_from_option(std::string_view word, const CodePage& code_page = CodePage::raw());

// Throws UsageError for unknown options, missing values and bad values,
// also for a code page iconv does not know and a --base or --label it cannot
// hold. --help and --version end the parse at once.
PackOptions parse_pack_options(const std::vector<std::string>& words);

extern const char* const kPackHelp;
