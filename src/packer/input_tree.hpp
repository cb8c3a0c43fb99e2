// Turns the INPUT words into the list of members: which files, in which
// order, under which stored names and stamps.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "format/code_page.hpp"
#include "packer/file_stamp.hpp"

struct MemberSource {
    std::filesystem::path path;  // where the bytes are read from
    std::string stored_name;     // without its NUL
    FatStamp stamp;
};

struct MemberList {
    std::vector<MemberSource> members;
    std::vector<std::string> warnings;  // one line each, without a line end
};

// Members in INPUT order; a directory contributes its regular files,
// depth first, with the entries of each directory in byte-wise name order.
// Symbolic links met inside a directory and anything that is not a regular
// file are skipped with a warning; an INPUT word that names a link is
// followed. `base` (in stored form) replaces every input's own base path;
// `skip` (the output file) is left out. Names are stored in `code_page`.
// Throws PackRefusal for an input that cannot be read or stored.
MemberList collect_members(const std::vector<std::string>& inputs, const std::optional<std::string>& base,
                           const std::filesystem::path& skip, const CodePage& code_page);
