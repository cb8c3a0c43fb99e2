// "1 member", "2 members": counts in messages.
#pragma once

#include <cstdint>
#include <string>

inline std::string counted(std::uint64_t count, const char* noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}
