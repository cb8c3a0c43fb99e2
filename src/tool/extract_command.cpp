// voderi extract: the members of an archive as files below a directory,
// safely (see reader/output_tree.hpp for how no link below it is ever
// followed), or their bytes one after another on standard output.
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "posix/file_io.hpp"
#include "posix/terminal.hpp"
#include "reader/counted.hpp"
#include "reader/member_extract.hpp"
#include "reader/member_stream.hpp"
#include "reader/output_tree.hpp"
#include "tool/commands.hpp"
#include "tool/native_run.hpp"
#include "tool/progress_line.hpp"
#include "tool/tool_problems.hpp"

namespace {

// Files already there under the default policy: so many problems, named one
// by one up to this many, the rest counted in one line.
constexpr std::uint64_t kExistingNamed = 10;

ExistingFile existing_policy(const NativeOptions& options) {
    if (options.overwrite) return ExistingFile::replace;
    if (options.keep_existing) return ExistingFile::keep;
    if (options.update) return ExistingFile::update;
    return ExistingFile::report;
}

// The members whose names were taken by files that stay as they are. Each is
// a problem under the default policy, and one that extracting into the same
// directory again meets for every member: the first ten are named, and one
// line counts the rest (a last one alone is named too). Under --keep-existing
// and --update they are no problem, and one line counts them.
class ExistingFiles {
public:
    explicit ExistingFiles(ExistingFile policy) : policy_(policy) {}

    void left(NativeRun& run, const ArchiveMember& member, const ExtractedMember& done) {
        ++count_;
        run.tell_done("kept the existing", member);
        if (done.problems.empty()) return;
        const Problem& problem = done.problems.front();
        if (count_ <= kExistingNamed) {
            run.report(member, problem);
        } else if (count_ == kExistingNamed + 1) {
            held_ = Problem{problem.kind, run.member_label(member) + ": " + problem.text};
        } else {
            held_.reset();
            run.count(problem);
        }
    }

    void finish(NativeRun& run) const {
        if (policy_ == ExistingFile::report) {
            if (held_)
                run.report(*held_);
            else if (count_ > kExistingNamed)
                run.report(tool_problem(ToolProblem::more_files_exist, {std::to_string(count_ - kExistingNamed)}));
        } else if (count_ == 1) {
            run.note(policy_ == ExistingFile::update ? "1 file exists and is no older than its member; left as it is"
                                                     : "1 file exists; left as it is");
        } else if (count_ > 1) {
            const char* older = policy_ == ExistingFile::update ? " and are no older than their members" : "";
            run.note(counted(count_, "file") + " exist" + older + "; left as they are");
        }
    }

private:
    ExistingFile policy_;
    std::uint64_t count_ = 0;
    std::optional<Problem> held_;  // the eleventh line, printed only when it is the last
};

void extract_to_directory(NativeRun& run) {
    UniqueFd destination;
    Problem problem;
    if (!open_destination(run.options().directory, destination, problem)) {
        run.report(problem);
        return;
    }
    const ExtractOptions options{run.options().junk_paths, existing_policy(run.options())};
    ExistingFiles existing(options.existing);
    voderi::Decoder decoder;  // one work area for every member
    ProgressLine line(stderr, stderr_is_terminal() && run.shows_progress(), "extracting");
    ArchiveMember member;
    bool archive_readable = true;
    while (archive_readable && run.next_selected(member)) {
        MemberProgress progress(line, run.member_label(member));
        const ExtractedMember done =
            extract_member(run.archive(), member, destination.get(), run.code_page(), options, decoder, &progress);
        if (done.left_existing) {
            existing.left(run, member, done);
            continue;
        }
        for (const Problem& met : done.problems) {
            run.report(member, met);
            archive_readable = archive_readable && met.kind != ProblemKind::archive;
        }
        if (done.written) run.tell_done("extracted", member);
    }
    existing.finish(run);
}

// Standard output, unbuffered by stdio, so that nothing else ever mixes in
// and a failure is seen at the write that meets it.
class StandardOutputSink final : public ExpandedSink {
public:
    bool take(std::span<const std::uint8_t> block) override {
        error_ = write_all(STDOUT_FILENO, block).error;
        return error_ == 0;
    }
    int error() const { return error_; }

private:
    int error_ = 0;
};

// Each member's bytes go out as they are decoded; a damaged member is
// reported once its good bytes are out, and the others go on.
void extract_to_standard_output(NativeRun& run) {
    voderi::Decoder decoder;
    StandardOutputSink sink;
    ProgressLine line(stderr, stderr_is_terminal() && run.shows_progress(), "extracting");
    ArchiveMember member;
    while (run.next_selected(member)) {
        MemberProgress progress(line, run.member_label(member));
        const StreamOutcome outcome = decode_member(decoder, run.archive(), member, sink, &progress);
        if (outcome.read_problem) {
            run.report(member, *outcome.read_problem);
            return;
        }
        if (sink.error() != 0) {
            Problem problem = tool_problem(ToolProblem::cannot_write_output);
            problem.text += std::string(": ") + std::strerror(sink.error());
            run.report(problem);
            return;
        }
        if (const std::optional<Problem> damage = stream_damage(outcome, member.stream_size()))
            run.report(member, *damage);
        else
            run.tell_done("extracted", member);
    }
}

void extract_members(NativeRun& run) {
    if (run.options().to_stdout)
        extract_to_standard_output(run);
    else
        extract_to_directory(run);
}

}  // namespace

int extract_command(int argc, char** argv) { return run_native(NativeCommand::extract, argc, argv, extract_members); }
