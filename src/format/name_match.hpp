// Selecting members by name, as the extractor and the reader both
// do it. A pattern with a backslash is matched against the member's whole
// relative path, one without against its file name; '*' stands for any run
// of characters and '?' for one, and the ASCII letters a-z match in either
// case (every other byte only itself).
//
// One rule of the old matcher stays: a '*' that more pattern follows needs
// at least one more character of the name, so "A**" does not match "A",
// while "A*" does.
#pragma once

#include <string_view>

#include "format/stored_name.hpp"

// In time linear in the name for each pattern: one backtrack point, the
// latest '*', as the classic greedy matcher keeps.
bool name_matches(std::string_view pattern, std::string_view name);

// The part of a stored name that `pattern` is matched against.
std::string_view selection_name(std::string_view pattern, const StoredNameParts& parts);
