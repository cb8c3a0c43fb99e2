#include "tool/codec_flags.hpp"

#include "tool/usage_error.hpp"

namespace {

// binary and ascii, as list shows the modes; plain and coded, their first
// names, stay for the scripts that use them.
voderi::LiteralMode literal_mode_named(const std::string& name) {
    if (name == "auto") return voderi::LiteralMode::automatic;
    if (name == "binary" || name == "plain") return voderi::LiteralMode::binary;
    if (name == "ascii" || name == "coded") return voderi::LiteralMode::ascii;
    throw UsageError("literals must be auto, binary or ascii, not '" + name + "'");
}

}  // namespace

bool take_codec_flag(CommandWords& words, const CommandWords::Word& option, voderi::ImplodeOptions& options) {
    if (option.name == "--fast") {
        CommandWords::no_value(option);
        options.level = voderi::Level::fast;
    } else if (option.name == "--best") {
        CommandWords::no_value(option);
        options.level = voderi::Level::best;
    } else if (option.name == "--ascii") {
        CommandWords::no_value(option);
        options.literal_mode = voderi::LiteralMode::ascii;
    } else if (option.name == "--literals") {
        const std::optional<std::string> mode = words.value_if_any(option);
        if (!mode) throw UsageError("--literals needs a mode: auto, binary or ascii");
        options.literal_mode = literal_mode_named(*mode);
    } else if (option.name == "--dict") {
        const std::optional<std::string> size = words.value_if_any(option);
        if (!size) throw UsageError("--dict needs a size: 1024, 2048 or 4096");
        if (*size == "1024")
            options.dictionary_size = 1024;
        else if (*size == "2048")
            options.dictionary_size = 2048;
        else if (*size == "4096")
            options.dictionary_size = 4096;
        else
            throw UsageError("dictionary size must be 1024, 2048 or 4096, not '" + *size + "'");
    } else {
        return false;
    }
    return true;
}

voderi::ImplodeOptions default_codec_options() {
    voderi::ImplodeOptions options;
    options.literal_mode = voderi::LiteralMode::automatic;
    return options;
}
