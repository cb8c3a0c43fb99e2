/*
 * Takes one list, extract or test run from its command line to its exit status. run_native parses
 * the options, opens the code page, and converts the patterns and exclusions into the stored-name
 * form the selection compares with; usage errors end the run there. Otherwise a NativeRun opens
 * the archive, passes itself to the command's body, reports patterns that matched nothing, and
 * finally checks standard output. NativeRun walks the members through the selection, and every
 * problem it reports also passes through count, so the status returned is the highest any reported
 * problem maps to.
 */
#include "tool/native_run.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>

#include "format/text_escape.hpp"
#include "posix/removal_on_signal.hpp"
#include "reader/counted.hpp"
#include "reader/member_names.hpp"
#include "tool/charset_option.hpp"
#include "tool/tool_problems.hpp"
#include "tool/usage_error.hpp"
#include "voderi/version.h"

NativeRun::NativeRun(NativeOptions options, CodePage code_page, MemberSelection selection)
    : options_(std::move(options)),
      code_page_(std::move(code_page)),
      selection_(std::move(selection)),
      shown_archive_(printable_text(options_.archive)) {}

// "-" is spooled from standard input, and any other name is opened. With --offset, the archive is
// opened at that byte rather than by open. Any failure is reported, which also sets the status,
// and returns false, so run_native skips the body.
bool NativeRun::open_archive() {
    Problem problem;
    const bool opened = options_.archive == "-" ? source_.spool(STDIN_FILENO, problem)
                                                : source_.open(options_.archive, problem);
    if (!opened || !(options_.offset ? archive_.open_at(source_, *options_.offset, problem)
                                     : archive_.open(source_, problem))) {
        report(problem);
        return false;
    }
    // With --offset, what follows the trailer is ignored as the help describes, so the count is 0
    // and no note is made.
    if (const std::uint64_t ignored = options_.offset ? 0 : archive_.trailing_bytes())
        note("ignored " + counted(ignored, "byte") + " after the archive's trailer");
    // This is only a note: it is not counted, so the status does not change, and -q silences it.
    if (archive_.checksum_mark() == ChecksumMark::unconfirmed)
        note("its trailer marks checksums, but the members' fields do not add up to its check value: none are "
             "checked");
    return true;
}

void NativeRun::report(const Problem& problem) {
    std::fprintf(stderr, "voderi: %s: %s\n", shown_archive_.c_str(), problem.text.c_str());
    count(problem);
}

void NativeRun::report(const ArchiveMember& member, const Problem& problem) {
    report(Problem{problem.kind, member_label(member) + ": " + problem.text});
}

// status_ only ever rises. If a member problem maps to 1 and an archive problem to 3, the status
// ends at 3 whichever is reported first.
void NativeRun::count(const Problem& problem) { status_ = std::max(status_, native_status(problem.kind)); }

// Any step other than a member ends the walk. A break is reported before false is returned, so
// callers that loop on true find it already counted.
bool NativeRun::next_member(ArchiveMember& member) {
    Problem problem;
    const WalkStep step = archive_.next_member(member, problem);
    if (step == WalkStep::broken) report_walk_break(member, problem);
    return step == WalkStep::member;
}

// Members the selection rejects are skipped without a message.
bool NativeRun::next_selected(ArchiveMember& member) {
    while (next_member(member))
        if (selection_.selects(member.stored_name)) return true;
    return false;
}

// Unlike next_selected, this returns the step and leaves the problem unreported, so the caller
// chooses when a break is reported.
WalkStep NativeRun::walk_selected(ArchiveMember& member, Problem& problem) {
    for (;;) {
        const WalkStep step = archive_.next_member(member, problem);
        if (step != WalkStep::member || selection_.selects(member.stored_name)) return step;
    }
}

// A member whose index is 0 gets no member label, so the problem names only the archive; any other
// member's label is prefixed.
void NativeRun::report_walk_break(const ArchiveMember& member, const Problem& problem) {
    if (member.index == 0)
        report(problem);
    else
        report(member, problem);
}

void NativeRun::report_unmatched_patterns() {
    // Each index is looked up in options_.patterns, the text as typed, so the message shows what
    // was written rather than its stored form.
    for (const std::size_t i : selection_.unmatched())
        report(tool_problem(ToolProblem::no_member_matches, {printable_text(options_.patterns[i])}));
}

void NativeRun::note(std::string_view text) const {
    if (options_.verbosity == Verbosity::quiet) return;
    // Unlike report, a note is never counted. %.*s prints the string_view, which need not end in a
    // NUL.
    std::fprintf(stderr, "voderi: %s: %.*s\n", shown_archive_.c_str(), static_cast<int>(text.size()), text.data());
}

void NativeRun::tell_done(const char* verb, const ArchiveMember& member, std::string_view detail) const {
    if (options_.verbosity != Verbosity::verbose) return;
    std::fprintf(stderr, "voderi: %s %s%s%.*s\n", verb, member_label(member).c_str(), detail.empty() ? "" : ": ",
                 static_cast<int>(detail.size()), detail.data());
}

std::string NativeRun::member_label(const ArchiveMember& member) const { return ::member_label(member, code_page_); }

namespace {

int usage_error(NativeCommand command, const char* message) {
    const char* name = native_command_name(command);
    std::fprintf(stderr, "voderi %s: %s\nTry 'voderi %s --help'.\n", name, printable_text(message).c_str(), name);
    return kStatusUsage;
}

// Each pattern is converted to the archive's code page so it can be compared with stored names. A
// character that code page lacks is a usage error rather than a pattern that could never match.
std::vector<std::string> stored_patterns(const std::vector<std::string>& patterns, const CodePage& code_page) {
    std::vector<std::string> stored;
    for (const std::string& pattern : patterns) {
        std::string in_code_page;
        if (!code_page.to_stored(pattern, in_code_page))
            throw UsageError("the PATTERN '" + pattern + "' holds a character that " + code_page.name() +
                             " has no place for");
        stored.push_back(std::move(in_code_page));
    }
    return stored;
}

}  // namespace

int run_native(NativeCommand command, int argc, char** argv, void (*body)(NativeRun& run)) {
    NativeOptions options;
    CodePage code_page;
    MemberSelection selection;
    try {
        options = parse_native_options(command, std::vector<std::string>(argv, argv + argc));
        // --help and --version are answered before open_charset, so they work even with a bad
        // --charset.
        if (options.help) {
            std::fputs(native_help(command), stdout);
            return kStatusDone;
        }
        if (options.version) {
            std::printf("voderi %s %s\n", native_command_name(command), VODERI_VERSION_STRING);
            return kStatusDone;
        }
        open_charset(code_page, options.charset);
        selection = MemberSelection(stored_patterns(options.patterns, code_page),
                                    stored_patterns(options.excludes, code_page));
    } catch (const UsageError& error) {
        return usage_error(command, error.what());
    }

    // An interrupted extract leaves no partial member.
    const SignalCleanup cleanup;
    NativeRun run(std::move(options), std::move(code_page), std::move(selection));
    // Clears any earlier error flag, so the ferror check at the end reflects only this run's
    // writes.
    std::clearerr(stdout);
    try {
        if (run.open_archive()) {
            body(run);
            run.report_unmatched_patterns();
        }
    } catch (const std::exception& failure) {
        // The standard library's own failures, for example memory.
        run.report(Problem{ProblemKind::archive, failure.what()});
    }
    // stdout is flushed first, so a failure in writing buffered output is caught. errno is saved
    // at once, before tool_problem runs.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        const int error = errno;
        Problem problem = tool_problem(ToolProblem::cannot_write_output);
        problem.text += std::string(": ") + std::strerror(error);
        run.report(problem);
    }
    return run.status();
}
