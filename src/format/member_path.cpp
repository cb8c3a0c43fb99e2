#include "format/member_path.hpp"

namespace {

std::vector<std::string_view> backslash_parts(std::string_view path) {
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t end = path.find('\\');
        parts.push_back(path.substr(0, end));
        if (end == std::string_view::npos) return parts;
        path.remove_prefix(end + 1);
    }
}

// A converted part that cannot be one file name on Linux.
bool holds_separator(std::string_view part) { return part.find_first_of(std::string_view("/\0", 2)) != part.npos; }

}  // namespace

MemberPath member_path(std::string_view relative, const CodePage& code_page, bool junk_paths) {
    MemberPath path;
    std::vector<std::string_view> parts = backslash_parts(relative);
    if (junk_paths) parts.erase(parts.begin(), parts.end() - 1);
    bool converted = true;
    bool climbs = false;
    bool separator = false;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size();
        if (!last && (parts[i].empty() || parts[i] == ".")) continue;
        std::string part;
        converted = code_page.to_utf8(parts[i], part) && converted;
        climbs = climbs || part == "..";
        separator = separator || holds_separator(part);
        if (!path.shown.empty()) path.shown += '/';
        path.shown += part;
        if (last)
            path.file_name = std::move(part);
        else
            path.directories.push_back(std::move(part));
    }
    if (climbs)
        path.refusal = PathRefusal::climbs_out;
    else if (path.file_name.empty() || path.file_name == ".")
        path.refusal = PathRefusal::no_file_name;
    else if (!converted)
        path.refusal = PathRefusal::undefined_bytes;
    else if (separator)
        path.refusal = PathRefusal::holds_separator;
    return path;
}
