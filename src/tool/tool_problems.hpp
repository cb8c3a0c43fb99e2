// The problems the tool's commands word themselves, beside those the reader
// words (reader/problem.hpp): one row each, with its kind, which fixes the
// exit status of list, extract and test (see exit_status.hpp).
#pragma once

#include <initializer_list>
#include <string_view>

#include "reader/problem.hpp"

enum class ToolProblem : unsigned char {
    no_member_matches,      // {}: the pattern as typed
    cannot_write_output,    // standard output
    cannot_read_input,      // standard input
    more_files_exist,       // {}: how many more, two or more, after the ten named
    cannot_read_back,       // {}: the scratch directory, {}: the system's reason
};

Problem tool_problem(ToolProblem problem, std::initializer_list<std::string_view> values = {});
