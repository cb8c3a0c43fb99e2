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

void test_members(NativeRun& run) {
    voderi::Decoder decoder;  // one work area for every member
    DiscardedBytes sink;
    ProgressLine line(stderr, stderr_is_terminal() && run.shows_progress(), "testing");
    std::uint64_t tested = 0, damaged = 0;
    std::uint64_t expanded = 0;  // by the sound members
    ArchiveMember member;
    while (run.next_selected(member)) {
        MemberProgress progress(line, run.member_label(member));
        const StreamOutcome outcome = decode_member(decoder, run.archive(), member, sink, &progress);
        if (outcome.read_problem) {
            run.report(member, *outcome.read_problem);
            break;
        }
        ++tested;
        if (const std::optional<Problem> damage = stream_damage(outcome, member.stream_size())) {
            ++damaged;
            run.report(member, *damage);
        } else {
            expanded += outcome.expanded;
            run.tell_done("tested", member, counted(outcome.expanded, "byte"));
        }
    }
    if (run.options().verbosity == Verbosity::quiet) return;
    const std::string damaged_words = damaged == 0 ? "none" : std::to_string(damaged);
    if (run.archive().carries_checksums())
        std::printf("%s tested, %s expanded, %s damaged\n", counted(tested, "member").c_str(),
                    counted(expanded, "byte").c_str(), damaged_words.c_str());
    else
        std::printf("%s decoded, %s expanded, %s damaged; this archive carries no checksums, so changed bytes "
                    "that still decode cannot be seen\n",
                    counted(tested, "member").c_str(), counted(expanded, "byte").c_str(), damaged_words.c_str());
}

}  // namespace

int test_command(int argc, char** argv) { return run_native(NativeCommand::test, argc, argv, test_members); }
