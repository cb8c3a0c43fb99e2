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

// Whether `patterns` (in the code page, as the stored names are) select the
// member: every pattern that does is marked in `matched`; no patterns at all
// select every member. A pattern with a backslash is matched against the
// member's relative path, one without against its file name.
bool select_member(std::string_view stored_name, std::span<const std::string> patterns, std::vector<bool>& matched);
