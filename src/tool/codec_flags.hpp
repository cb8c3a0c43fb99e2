// The codec's options as `voderi implode` and `voderi pack` take them.
#pragma once

#include "tool/command_words.hpp"
#include "voderi/codec.hpp"

// Takes `option` into `options` when it is a codec flag (--fast, --best,
// --literals auto|binary|ascii, with plain and coded as binary's and ascii's
// first names, --ascii for ascii literals, --dict N) and returns true; false
// for any other option. Throws UsageError for a missing or bad value.
bool take_codec_flag(CommandWords& words, const CommandWords::Word& option, voderi::ImplodeOptions& options);

// What both commands start from: the library's defaults, with the literal
// mode chosen for each stream.
voderi::ImplodeOptions default_codec_options();
