// Symbolic links below a directory the user chose, as the host meets them:
// paths here are normal POSIX paths, as the drive table resolves them, and
// the walk below the directory is posix's safe tree (see posix/safe_tree.hpp),
// which follows no link after the directory itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "posix/unique_fd.hpp"

// The components of `path` after `base`; nullopt unless path lies strictly
// below base.
std::optional<std::string_view> part_below(std::string_view base, std::string_view path);

// Whether a component of `below`, taken from `base`, is a symbolic link now.
// Components that do not exist yet are not.
bool has_link_below(const std::string& base, std::string_view below);

// Opens the directory that holds the last component of `below`, walking
// from `base` (which may itself be reached through links) and following no
// link after it; `name` gets that last component. Returns the descriptor,
// or an invalid one with `error` set: 5 where a component is a link,
// otherwise the old host's number for the failure on the way.
UniqueFd open_parent_unlinked(const std::string& base, std::string_view below, std::string& name,
                              std::uint16_t& error);
