// A member's names as the reader's users meet them: the path extract writes
// it to, the label messages give it, and whether patterns select it.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "format/code_page.hpp"
#include "format/member_path.hpp"
#include "reader/archive_reader.hpp"
#include "reader/problem.hpp"

// Where extract writes the member: its relative path (the stored name after
// the base path) in UTF-8, or its file name alone with `junk_paths`.
MemberPath member_output_path(const ArchiveMember& member, const CodePage& code_page, bool junk_paths);

// Why the path cannot be written, a member's problem; nullopt when it can.
std::optional<Problem> path_problem(const MemberPath& path, const CodePage& code_page);

// How messages name a member: its path below the base path, shown safely,
// or "member N" when that is empty or the name was never read.
std::string member_label(const ArchiveMember& member, const CodePage& code_page);

// Which members a command takes: those that a pattern selects (every
// member when there is none) and no exclude pattern matches. Patterns are in
// the code page, as the stored names are; '/' separates their parts as '\'
// does, so that every path the native commands show selects its member. A
// pattern with a separator is matched against the member's relative path,
// one without against its file name.
class MemberSelection {
public:
    MemberSelection() = default;
    MemberSelection(std::vector<std::string> patterns, std::vector<std::string> excludes);

    // Whether the member is taken; every pattern that selects it is marked.
    bool selects(std::string_view stored_name);
    // The index of each pattern that has selected no member so far.
    std::vector<std::size_t> unmatched() const;

    // Which patterns have selected a member so far, for a caller that walks
    // ahead of the members it has handled and may have to stop behind.
    using Marks = std::vector<bool>;
    const Marks& marks() const { return matched_; }
    void restore(Marks marks) { matched_ = std::move(marks); }

private:
    std::vector<std::string> patterns_;
    std::vector<std::string> excludes_;
    std::vector<bool> matched_;
};
