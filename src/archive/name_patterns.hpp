// Selecting members by name. A pattern with a backslash is matched against
// the member's whole relative path, one without against its file name; '*'
// and '?' are the wildcards and ASCII letters match in either case. Both
// routines answer 0 for yes, as the host's services do.
#pragma once

#include <cstdint>
#include <span>

std::uint16_t match_pattern(const char* pattern, const char* name);

// `patterns` empty selects every member.
std::uint16_t is_selected(const char* stored_name, std::span<const char* const> patterns);
