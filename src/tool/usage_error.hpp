// The command line itself is wrong: every command reports it with its own
// usage hint and exit status 2.
#pragma once

#include <stdexcept>

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
