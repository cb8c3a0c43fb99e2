#include "reader/member_names.hpp"

#include "format/name_match.hpp"
#include "format/stored_name.hpp"
#include "format/text_escape.hpp"

MemberPath member_output_path(const ArchiveMember& member, const CodePage& code_page, bool junk_paths) {
    return member_path(split_stored_name(member.stored_name).relative, code_page, junk_paths);
}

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
    if (member.name_read) shown = member_output_path(member, code_page, false).shown;
    return shown.empty() ? "member " + std::to_string(member.index) : printable_text(shown);
}

bool select_member(std::string_view stored_name, std::span<const std::string> patterns, std::vector<bool>& matched) {
    if (patterns.empty()) return true;
    const StoredNameParts parts = split_stored_name(stored_name);
    bool selected = false;
    for (std::size_t i = 0; i < patterns.size(); ++i) {
        if (!name_matches(patterns[i], selection_name(patterns[i], parts))) continue;
        matched[i] = true;
        selected = true;
    }
    return selected;
}
