// voderi extract: the members of an archive as files below a directory,
// safely: see reader/output_tree.hpp for how no link below it is ever
// followed.
#include <string>
#include <vector>

#include "posix/terminal.hpp"
#include "reader/member_extract.hpp"
#include "reader/member_names.hpp"
#include "reader/output_tree.hpp"
#include "tool/commands.hpp"
#include "tool/native_run.hpp"
#include "tool/progress_line.hpp"
#include "tool/tool_problems.hpp"

namespace {

void extract_members(NativeRun& run) {
    UniqueFd destination;
    Problem problem;
    if (!open_destination(run.options().directory, destination, problem)) {
        run.report(problem);
        return;
    }
    const ExtractOptions options{run.options().junk_paths, run.options().overwrite};
    const std::vector<std::string>& patterns = run.stored_patterns();
    std::vector<bool> matched(patterns.size(), false);
    voderi::Decoder decoder;  // one work area for every member
    ProgressLine line(stderr, stderr_is_terminal(), "extracting");
    ArchiveMember member;
    bool archive_readable = true;
    while (archive_readable && run.next_member(member)) {
        if (!select_member(member.stored_name, patterns, matched)) continue;
        MemberProgress progress(line, run.member_label(member));
        for (const Problem& met : extract_member(run.archive(), member, destination.get(), run.code_page(), options,
                                                 decoder, &progress)) {
            run.report(member, met);
            archive_readable = archive_readable && met.kind != ProblemKind::archive;
        }
    }
    for (std::size_t i = 0; i < patterns.size(); ++i)
        if (!matched[i]) run.report(tool_problem(ToolProblem::no_member_matches, {run.options().patterns[i]}));
}

}  // namespace

int extract_command(int argc, char** argv) { return run_native(NativeCommand::extract, argc, argv, extract_members); }
