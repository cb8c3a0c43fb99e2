/*
 * Turns a ToolProblem into a Problem: the enum's value indexes a table of rows, and the row
 * supplies the problem's kind and a text whose {} slots are filled from the given values.
 */
#include "tool/tool_problems.hpp"

#include <cstddef>

namespace {

struct ToolProblemRow {
    ToolProblem problem;
    ProblemKind kind;
    const char* text;
};

// In the order of ToolProblem.
constexpr ToolProblemRow kToolProblems[] = {
    {ToolProblem::no_member_matches, ProblemKind::member, "no member matches '{}'"},
    {ToolProblem::cannot_write_output, ProblemKind::output, "cannot write standard output"},
    {ToolProblem::cannot_read_input, ProblemKind::archive, "cannot read standard input"},
    {ToolProblem::more_files_exist, ProblemKind::member,
     "{} more files exist; left as they are (--overwrite replaces them)"},
    {ToolProblem::cannot_read_back, ProblemKind::output, "cannot read back its bytes held in {}: {}"},
};

// tool_problem indexes by the enum's cast value, which is right only while row N holds enumerator
// N; as its message states, this assertion stops compilation otherwise.
static_assert(rows_in_order(kToolProblems, &ToolProblemRow::problem),
              "kToolProblems holds one row per ToolProblem, in its order");

}  // namespace

Problem tool_problem(ToolProblem problem, std::initializer_list<std::string_view> values) {
    const ToolProblemRow& row = kToolProblems[static_cast<std::size_t>(problem)];
    return Problem{row.kind, filled_text(row.text, values)};
}
