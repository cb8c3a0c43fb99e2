// voderi test: every member decoded, nothing written; the damaged ones
// named, then one line of summary. Members are decoded side by side (see
// tool/member_pipeline.hpp), their messages in archive order.
#include <atomic>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "posix/terminal.hpp"
#include "posix/worker_pool.hpp"
#include "reader/counted.hpp"
#include "reader/member_stream.hpp"
#include "tool/commands.hpp"
#include "tool/jobs_option.hpp"
#include "tool/member_pipeline.hpp"
#include "tool/native_run.hpp"
#include "tool/progress_line.hpp"

namespace {

// Members in flight a thread: enough for the others to go on past a large
// one, and for batches of small ones, each holding no more than its
// outcome.
constexpr std::size_t kFlightsPerThread = 64;

struct Tally {
    std::uint64_t tested = 0;
    std::uint64_t damaged = 0;
    std::uint64_t expanded = 0;  // by the sound members
};

// Bytes that are only counted, until the run stops before their member.
class DiscardedUntilStopped final : public ExpandedSink {
public:
    explicit DiscardedUntilStopped(const std::atomic<bool>& stop) : stop_(stop) {}
    bool take(std::span<const std::uint8_t>) override { return !stop_.load(std::memory_order_relaxed); }

private:
    const std::atomic<bool>& stop_;
};

// What test shares among its members; it outlives the pipeline, whose
// threads use it.
struct TestContext {
    NativeRun& run;
    WorkAreas<voderi::Decoder> decoders;  // one work area a thread, for every member it decodes
    ProgressLine line;
    const std::atomic<bool>* stopping = nullptr;  // the pipeline's
    Tally tally;
};

class TestedMember final : public MemberTask {
public:
    TestedMember(const ArchiveMember& member, TestContext& test) : MemberTask(member), test_(test) {
        if (test.line.shown()) progress_.emplace(test.line, test.run.member_label(member));
    }

    void work(std::size_t worker) override {
        DiscardedUntilStopped sink(*test_.stopping);
        outcome_ = decode_member(test_.decoders[worker], test_.run.archive(), member(), sink,
                                 progress_ ? &*progress_ : nullptr);
    }

    void take_turn() override {
        if (progress_) progress_->show();
    }

    bool finish() override {
        NativeRun& run = test_.run;
        if (outcome_.read_problem) {
            run.report(member(), *outcome_.read_problem);
            return false;
        }
        ++test_.tally.tested;
        if (const std::optional<Problem> damage = stream_damage(outcome_, member().stream_size())) {
            ++test_.tally.damaged;
            run.report(member(), *damage);
        } else {
            test_.tally.expanded += outcome_.expanded;
            run.tell_done("tested", member(), counted(outcome_.expanded, "byte"));
        }
        return true;
    }

private:
    TestContext& test_;
    std::optional<TurnProgress> progress_;
    StreamOutcome outcome_;
};

void test_members(NativeRun& run) {
    const unsigned jobs = resolved_jobs(run.options().jobs);
    TestContext test{run, WorkAreas<voderi::Decoder>(jobs),
                     ProgressLine(stderr, stderr_is_terminal() && run.shows_progress(), "testing"), nullptr, {}};
    MemberPipeline pipeline(run, jobs, kFlightsPerThread * jobs);
    test.stopping = &pipeline.stopping();
    pipeline.run([&](const ArchiveMember& member) { return std::make_unique<TestedMember>(member, test); });

    if (run.options().verbosity == Verbosity::quiet) return;
    const Tally& tally = test.tally;
    const std::string damaged_words = tally.damaged == 0 ? "none" : std::to_string(tally.damaged);
    if (run.archive().carries_checksums())
        std::printf("%s tested, %s expanded, %s damaged\n", counted(tally.tested, "member").c_str(),
                    counted(tally.expanded, "byte").c_str(), damaged_words.c_str());
    else
        std::printf("%s decoded, %s expanded, %s damaged; this archive carries no checksums, so changed bytes "
                    "that still decode cannot be seen\n",
                    counted(tally.tested, "member").c_str(), counted(tally.expanded, "byte").c_str(),
                    damaged_words.c_str());
}

}  // namespace

int test_command(int argc, char** argv) { return run_native(NativeCommand::test, argc, argv, test_members); }
