/*
 * Derives from a member's stored name the path extract writes to, the label messages use, and
 * whether patterns select it. Path and label both come from split_stored_name and member_path
 * under the code page. MemberSelection holds patterns and excludes with '/' turned to '\', plus
 * one flag per pattern that selects marks as members pass, so that unmatched can name patterns
 * that never selected a member.
 */
#include "reader/member_names.hpp"

#include "format/name_match.hpp"
#include "format/stored_name.hpp"
#include "format/text_escape.hpp"

MemberPath member_output_path(const ArchiveMember& member, const CodePage& code_page, bool junk_paths) {
    return member_path(split_stored_name(member.stored_name).relative, code_page, junk_paths);
}

// The last return covers a refusal value outside the listed cases.
std::optional<Problem> path_problem(const MemberPath& path, const CodePage& code_page) {
    switch (path.refusal) {
        case PathRefusal::none: return std::nullopt;
        case PathRefusal::climbs_out: return reader_problem(ReaderProblem::path_climbs_out);
        case PathRefusal::no_file_name: return reader_problem(ReaderProblem::path_without_file_name);
        case PathRefusal::undefined_bytes:
            return reader_problem(ReaderProblem::name_undefined_bytes, {code_page.name()});
        case PathRefusal::holds_separator:
            return reader_problem(ReaderProblem::name_with_separator, {code_page.name()});
    }
    return std::nullopt;
}

std::string member_label(const ArchiveMember& member, const CodePage& code_page) {
    std::string shown;
    // A name never read, or one whose path shows as empty, labels the member by index, e.g.
    // "member 7".
    if (member.name_read) shown = member_output_path(member, code_page, false).shown;
    return shown.empty() ? "member " + std::to_string(member.index) : printable_text(shown);
}

namespace {

// Stored names never hold '/' below the base path, so a pattern's '/' can
// only mean the separator the stored names write as '\'.
std::vector<std::string> with_backslashes(std::vector<std::string> patterns) {
    for (std::string& pattern : patterns)
        for (char& c : pattern)
            if (c == '/') c = '\\';
    return patterns;
}

bool any_matches(const std::vector<std::string>& patterns, const StoredNameParts& parts) {
    for (const std::string& pattern : patterns)
        if (name_matches(pattern, selection_name(pattern, parts))) return true;
    return false;
}

}  // namespace

MemberSelection::MemberSelection(std::vector<std::string> patterns, std::vector<std::string> excludes)
    : patterns_(with_backslashes(std::move(patterns))),
      excludes_(with_backslashes(std::move(excludes))),
      matched_(patterns_.size(), false) {}

bool MemberSelection::selects(std::string_view stored_name) {
    const StoredNameParts parts = split_stored_name(stored_name);
    // With no patterns every member is selected. The loop does not stop at the first match, so
    // every pattern that matches is marked. Excludes are checked only afterwards, so an excluded
    // member still marks the patterns that matched it.
    bool selected = patterns_.empty();
    for (std::size_t i = 0; i < patterns_.size(); ++i) {
        if (!name_matches(patterns_[i], selection_name(patterns_[i], parts))) continue;
        matched_[i] = true;
        selected = true;
    }
    return selected && !any_matches(excludes_, parts);
}

std::vector<std::size_t> MemberSelection::unmatched() const {
    std::vector<std::size_t> indexes;
    for (std::size_t i = 0; i < matched_.size(); ++i)
        if (!matched_[i]) indexes.push_back(i);
    return indexes;
}
