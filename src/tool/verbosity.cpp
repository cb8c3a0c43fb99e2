/*
 * Parses -q/--quiet and -v/--verbose into a Verbosity, rejecting the two together.
 */
#include "tool/verbosity.hpp"

#include "tool/usage_error.hpp"

bool take_verbosity(const CommandWords::Word& option, Verbosity& verbosity, bool& given) {
    const std::string& name = option.name;
    const bool quiet = name == "-q" || name == "--quiet";
    if (!quiet && name != "-v" && name != "--verbose") return false;
    CommandWords::no_value(option);
    const Verbosity chosen = quiet ? Verbosity::quiet : Verbosity::verbose;
    // Repeating the same flag is accepted; only the other one conflicts.
    if (given && verbosity != chosen) throw UsageError("-q and -v exclude each other");
    verbosity = chosen;
    given = true;
    return true;
}
