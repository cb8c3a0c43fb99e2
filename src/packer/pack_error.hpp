// The two ways `voderi pack` gives up. Only pack_command prints them, so
// every refusal reaches the user once, after the partial output is gone.
#pragma once

#include <stdexcept>
#include <string>

// The command line itself is wrong (exit status 2).
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// An input, the stub or the output cannot be used (exit status 1).
struct PackRefusal : std::runtime_error {
    using std::runtime_error::runtime_error;
};
