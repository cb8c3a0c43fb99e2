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
    std::string shown;           // the path from the INPUT word, as messages show it
    std::string stored_name;     // without its NUL
    FatStamp stamp;
    std::uint64_t size = 0;      // bytes, when it was collected
};

struct MemberList {
    std::vector<MemberSource> members;
    std::vector<std::string> warnings;  // one line each, without a line end
};

// Where the members of each INPUT are stored, and what is taken.
struct CollectOptions {
    // In stored form: every input's members below it. Without it a
    // directory's members go below '\' and the directory's own name, a
    // file's below '\' itself.
    std::optional<std::string> base;
    bool absolute_base = false;     // without `base`: below the input's absolute path instead
    bool follow_links = false;      // take what a link inside a directory points at
    bool skip_unstorable = false;   // leave out, with a warning, a name that cannot be stored
};

// Members in INPUT order; a directory contributes its regular files,
// depth first, with the entries of each directory in byte-wise name order.
// Symbolic links met inside a directory (unless followed) and anything that
// is not a regular file are skipped with a warning; an INPUT word that names
// a link is followed. `skip` (the output file) is left out. Names are stored
// in `code_page`.
//
// Throws PackRefusal for an input that cannot be read, and, unless they are
// skipped, for names that cannot be stored: then only once the whole input
// has been seen, with one line for each such name.
MemberList collect_members(const std::vector<std::string>& inputs, const CollectOptions& options,
                           const std::filesystem::path& skip, const CodePage& code_page);
