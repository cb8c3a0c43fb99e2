// voderi test: every member decoded, nothing written; the damaged ones
// named, then one line of summary.
#include <cstdio>
#include <string>

#include "posix/terminal.hpp"
#include "reader/counted.hpp"
#include "reader/member_stream.hpp"
#include "tool/commands.hpp"
#include "tool/native_run.hpp"
#include "tool/progress_line.hpp"

namespace {

class DiscardSink : public ExpandedSink {
public:
    bool take(std::span<const std::uint8_t>) override { return true; }
};

void test_members(NativeRun& run) {
    voderi::Decoder decoder;  // one work area for every member
    DiscardSink sink;
    ProgressLine progress(stderr, stderr_is_terminal(), "testing");
    std::uint64_t tested = 0, damaged = 0;
    std::uint64_t expanded = 0;  // by the sound members
    ArchiveMember member;
    while (run.next_member(member)) {
        progress.start(run.member_label(member), member.header.compressed_size);
        const StreamOutcome outcome = decode_member(decoder, run.archive(), member, sink, progress);
        progress.finish();
        if (!outcome.read_problem.empty()) {
            run.archive_problem(run.member_label(member) + ": " + outcome.read_problem);
            break;
        }
        ++tested;
        const std::string problem = damage_text(outcome, member.header.compressed_size);
        if (problem.empty()) {
            expanded += outcome.expanded;
        } else {
            ++damaged;
            run.member_problem(member, problem);
        }
    }
    std::printf("%s tested, %s expanded, %s damaged\n", counted(tested, "member").c_str(),
                counted(expanded, "byte").c_str(), damaged == 0 ? "none" : std::to_string(damaged).c_str());
}

}  // namespace

int test_command(int argc, char** argv) { return run_native(NativeCommand::test, argc, argv, test_members); }
