// How the packer gives up: an input, the stub or the output cannot be used.
// Only pack_command prints it, so that every refusal reaches the user once,
// after the partial output is gone.
#pragma once

#include <stdexcept>

struct PackRefusal : std::runtime_error {
    using std::runtime_error::runtime_error;
};
