// How the packer gives up: an input, the stub or the output cannot be used.
// Only pack_command prints it, so that every refusal reaches the user once,
// after the partial output is gone. A refusal of several lines holds them
// separated by '\n'.
#pragma once

#include <stdexcept>
#include <string>

struct PackRefusal : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A name that cannot go into the archive: a refusal that the collector notes
// and goes on, so that every such name is told, or leaves out with a warning.
struct UnstorableName : PackRefusal {
    UnstorableName(const std::string& refusal, std::string warning)
        : PackRefusal(refusal), warning(std::move(warning)) {}
    std::string warning;  // "skipping 'PATH': why", for when it is left out
};
