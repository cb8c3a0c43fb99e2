// -q and -v, as list, extract, test and pack take them.
#pragma once

#include "tool/command_words.hpp"

// What goes to standard error besides the problems.
enum class Verbosity {
    quiet,    // -q: nothing else
    normal,   // progress lines on a terminal, warnings and summaries
    verbose,  // -v: also a line for each member done
};

// Takes -q, --quiet, -v or --verbose into `verbosity` and returns true;
// false for any other option. `given` tells whether one came before: -q and
// -v together throw UsageError.
bool take_verbosity(const CommandWords::Word& option, Verbosity& verbosity, bool& given);
