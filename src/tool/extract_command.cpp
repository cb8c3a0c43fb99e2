// voderi extract: the members of an archive as files below a directory,
// safely (see reader/output_tree.hpp for how no link below it is ever
// followed), or their bytes one after another on standard output. Members
// are decoded side by side (see tool/member_pipeline.hpp), with the files,
// messages and output of one thread.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "format/ascii_case.hpp"
#include "posix/file_io.hpp"
#include "posix/held_stream.hpp"
#include "posix/removal_on_signal.hpp"
#include "posix/terminal.hpp"
#include "posix/worker_pool.hpp"
#include "reader/counted.hpp"
#include "reader/member_extract.hpp"
#include "reader/member_names.hpp"
#include "reader/member_stream.hpp"
#include "reader/output_tree.hpp"
#include "tool/commands.hpp"
#include "tool/jobs_option.hpp"
#include "tool/member_pipeline.hpp"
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

// Members in flight a thread when they go to files: enough for the others
// to go on past a large one, and for batches of small ones. Each holds its
// new file, its directory and a place in the table of files removed on a
// signal.
constexpr std::size_t kFilesPerThread = 32;
// When they go to standard output, each holds its bytes until its turn: in
// memory up to kBytesHeldInMemory, beyond it in a scratch file.
constexpr std::size_t kStdoutPerThread = 8;
constexpr std::size_t kBytesHeldInMemory = std::size_t{1} << 20;

// Members in flight at most for files, within the table of guarded names
// and the descriptors the process may open (two a member, and some to spare).
std::size_t file_window(unsigned jobs) {
    std::size_t window = std::min<std::size_t>(std::size_t{kFilesPerThread} * jobs, kGuardedNames - 16);
    rlimit files {};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY)
        window = std::min<std::size_t>(window, files.rlim_cur > 64 ? (files.rlim_cur - 64) / 2 : 1);
    return window;
}

// The path a member's file takes below the destination, as one key in
// which ASCII letters compare in either case (as a case-blind file system
// has them), for finding members in flight that one depends on.
std::string path_key(const MemberPath& path) {
    std::string key;
    for (const std::string& directory : path.directories) key += directory + '/';
    key += path.file_name;
    for (char& c : key) c = ascii_upper(c);
    return key;
}

// Whether `inner` is `outer`, or a path below it.
bool within(const std::string& inner, const std::string& outer) {
    return inner.size() >= outer.size() && inner.compare(0, outer.size(), outer) == 0 &&
           (inner.size() == outer.size() || inner[outer.size()] == '/');
}

// Whether a member at `later` must wait for the one at `earlier` to be
// kept: they are the same file, or one's file is a directory on the
// other's way, so that either would meet what the other leaves.
bool depends_on(const std::string& later, const std::string& earlier) {
    return within(later, earlier) || within(earlier, later);
}

// What extract to a directory shares among its members; it outlives the
// pipeline, whose threads use it.
struct DirectoryContext {
    NativeRun& run;
    int destination;
    ExtractOptions options;
    ExistingFiles existing;
    WorkAreas<voderi::Decoder> decoders;
    ProgressLine line;
    const std::atomic<bool>* stopping = nullptr;  // the pipeline's
};

// A member placed in its new file, written and stamped on a worker, and
// given its name as soon as it and those before it are done: a member that
// ends the run leaves none of those after it under their names.
class MemberToFile final : public MemberTask {
public:
    MemberToFile(const ArchiveMember& member, DirectoryContext& extract, MemberPlace place, std::string key)
        : MemberTask(member), extract_(extract), place_(std::move(place)), key_(std::move(key)) {
        if (extract.line.shown()) progress_.emplace(extract.line, extract.run.member_label(member));
    }

    // Its file's path, for the members after it that may depend on it.
    const std::string& pending_file() const { return key_; }

    void work(std::size_t worker) override {
        place_member(member(), place_, extract_.destination, extract_.options, placed_);
        if (!placed_.to_write) return;
        const WrittenStream written = write_member(extract_.run.archive(), member(), placed_, extract_.decoders[worker],
                                                   progress_ ? &*progress_ : nullptr, extract_.stopping);
        to_keep_ = check_member(member(), placed_, written);
    }
    bool commit() override {
        if (to_keep_) keep_member(placed_);
        return !ends_run();
    }
    void take_turn() override {
        if (progress_) progress_->show();
    }

    bool finish() override {
        NativeRun& run = extract_.run;
        const ExtractedMember& done = placed_.done;
        if (done.left_existing) {
            extract_.existing.left(run, member(), done);
            return true;
        }
        for (const Problem& met : done.problems) run.report(member(), met);
        if (done.written) run.tell_done("extracted", member());
        return !ends_run();
    }

private:
    // The archive could not be read on past it.
    bool ends_run() const {
        for (const Problem& met : placed_.done.problems)
            if (met.kind == ProblemKind::archive) return true;
        return false;
    }

    DirectoryContext& extract_;
    MemberPlace place_;  // from the run's thread, which owns the code page
    std::string key_;
    PlacedMember placed_;
    bool to_keep_ = false;
    std::optional<TurnProgress> progress_;
};

void extract_to_directory(NativeRun& run) {
    UniqueFd destination;
    Problem problem;
    if (!open_destination(run.options().directory, destination, problem)) {
        run.report(problem);
        return;
    }
    const unsigned jobs = resolved_jobs(run.options().jobs);
    const ExtractOptions options{run.options().junk_paths, existing_policy(run.options())};
    DirectoryContext extract{run,
                             destination.get(),
                             options,
                             ExistingFiles(options.existing),
                             WorkAreas<voderi::Decoder>(jobs),
                             ProgressLine(stderr, stderr_is_terminal() && run.shows_progress(), "extracting")};
    MemberPipeline pipeline(run, jobs, file_window(jobs));
    extract.stopping = &pipeline.stopping();
    pipeline.run([&](const ArchiveMember& member) -> std::unique_ptr<MemberTask> {
        // A member whose file, or a directory on its way, is a member's still
        // in flight waits for it to be kept, so that it meets what one thread
        // would leave.
        MemberPlace place = member_place(member, run.code_page(), options.junk_paths);
        std::string key = place.refusal ? std::string() : path_key(place.path);
        const bool settled = key.empty() || pipeline.settle([&](const MemberTask& earlier) {
            return depends_on(key, static_cast<const MemberToFile&>(earlier).pending_file());
        });
        if (!settled) return nullptr;
        return std::make_unique<MemberToFile>(member, extract, std::move(place), std::move(key));
    });
    extract.existing.finish(run);
}

// Standard output, unbuffered by stdio, so that nothing else ever mixes in
// and a failure is seen at the write that meets it.
class StandardOutput final : public ByteTarget {
public:
    bool put(std::span<const std::uint8_t> bytes) override {
        error_ = write_all(STDOUT_FILENO, bytes).error;
        return error_ == 0;
    }
    int error() const { return error_; }

private:
    int error_ = 0;
};

// A member's expanded bytes into a target, until the run stops before it.
class TargetSink final : public ExpandedSink {
public:
    TargetSink(ByteTarget& target, const std::atomic<bool>* stop) : target_(target), stop_(stop) {}
    bool take(std::span<const std::uint8_t> block) override {
        return !(stop_ && stop_->load(std::memory_order_relaxed)) && target_.put(block);
    }

private:
    ByteTarget& target_;
    const std::atomic<bool>* stop_;
};

// What extract to standard output shares among its members.
struct StdoutContext {
    NativeRun& run;
    StandardOutput out;
    WorkAreas<voderi::Decoder> decoders;
    ProgressLine line;
    const std::atomic<bool>* stopping = nullptr;  // the pipeline's
    std::optional<voderi::Decoder> own_decoder;   // the run's thread's, for a member that could not be held
};

// A member decoded on a worker into a held stream, which goes to standard
// output in its turn. One that could not be held is decoded again then,
// straight to standard output: nothing of it went out before.
class MemberToStdout final : public MemberTask {
public:
    MemberToStdout(const ArchiveMember& member, StdoutContext& extract)
        : MemberTask(member), extract_(extract), held_(kBytesHeldInMemory, scratch_directory()) {
        if (extract.line.shown()) progress_.emplace(extract.line, extract.run.member_label(member));
    }

    void work(std::size_t worker) override {
        TargetSink sink(held_, extract_.stopping);
        outcome_ = decode_member(extract_.decoders[worker], extract_.run.archive(), member(), sink, progress());
    }
    void take_turn() override {
        if (progress_) progress_->show();
        turn_ = held_.take_turn(extract_.out);
    }

    bool finish() override {
        NativeRun& run = extract_.run;
        if (turn_ == HeldStream::Turn::not_held) {
            if (!extract_.own_decoder) extract_.own_decoder.emplace();
            TargetSink sink(extract_.out, nullptr);
            outcome_ = decode_member(*extract_.own_decoder, run.archive(), member(), sink, nullptr);
        } else if (turn_ == HeldStream::Turn::replay_failed) {
            run.report(member(), tool_problem(ToolProblem::cannot_read_back,
                                              {scratch_directory(), std::strerror(held_.error())}));
            return false;
        }
        if (outcome_.read_problem) {
            run.report(member(), *outcome_.read_problem);
            return false;
        }
        if (extract_.out.error() != 0) {
            Problem problem = tool_problem(ToolProblem::cannot_write_output);
            problem.text += std::string(": ") + std::strerror(extract_.out.error());
            run.report(problem);
            return false;
        }
        if (const std::optional<Problem> damage = stream_damage(outcome_, member().stream_size()))
            run.report(member(), *damage);
        else
            run.tell_done("extracted", member());
        return true;
    }

private:
    ReadProgress* progress() { return progress_ ? &*progress_ : nullptr; }

    StdoutContext& extract_;
    HeldStream held_;
    HeldStream::Turn turn_ = HeldStream::Turn::taken;
    StreamOutcome outcome_;
    std::optional<TurnProgress> progress_;
};

// Each member's bytes go out in archive order; a damaged member is reported
// once its good bytes are out, and the others go on.
void extract_to_standard_output(NativeRun& run) {
    const unsigned jobs = resolved_jobs(run.options().jobs);
    StdoutContext extract{run, StandardOutput(), WorkAreas<voderi::Decoder>(jobs),
                          ProgressLine(stderr, stderr_is_terminal() && run.shows_progress(), "extracting"), nullptr,
                          std::nullopt};
    MemberPipeline pipeline(run, jobs, std::size_t{kStdoutPerThread} * jobs);
    extract.stopping = &pipeline.stopping();
    pipeline.run([&](const ArchiveMember& member) { return std::make_unique<MemberToStdout>(member, extract); });
}

void extract_members(NativeRun& run) {
    if (run.options().to_stdout)
        extract_to_standard_output(run);
    else
        extract_to_directory(run);
}

}  // namespace

int extract_command(int argc, char** argv) { return run_native(NativeCommand::extract, argc, argv, extract_members); }
