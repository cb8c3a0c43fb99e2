// Where extract writes a member: its relative path (the stored name after
// the base path), split at the backslashes, each part converted to UTF-8.
// Empty parts and "." are folded away, as the extractor's host folds them;
// a ".." anywhere in the parts used, a name that ends without a file name,
// and a name the code page cannot convert are refused.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "format/code_page.hpp"

// Why a member cannot be written, the first that applies.
enum class PathRefusal : std::uint8_t {
    none,
    climbs_out,         // a ".." among the parts used
    no_file_name,       // the name ends without one (empty, or ".")
    undefined_bytes,    // the code page does not define a byte of it
    holds_separator,    // converted, a part holds '/' or a NUL
};

struct MemberPath {
    std::vector<std::string> directories;  // below the destination, outermost first
    std::string file_name;
    std::string shown;  // the parts joined with '/', as listed and named in messages
    PathRefusal refusal = PathRefusal::none;
};

// `relative` is in the code page; with `junk_paths` only the file name is
// used, and only it is checked.
MemberPath member_path(std::string_view relative, const CodePage& code_page, bool junk_paths);
