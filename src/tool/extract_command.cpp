// voderi extract: the members of an archive as files below a directory,
// safely: see output_tree.hpp for how no link below it is ever followed.
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "format/member_path.hpp"
#include "format/member_stamp.hpp"
#include "format/name_match.hpp"
#include "format/stored_name.hpp"
#include "posix/file_io.hpp"
#include "posix/terminal.hpp"
#include "reader/member_stream.hpp"
#include "reader/output_tree.hpp"
#include "tool/commands.hpp"
#include "tool/native_run.hpp"
#include "tool/progress_line.hpp"

namespace {

class FileSink : public ExpandedSink {
public:
    explicit FileSink(int fd) : fd_(fd) {}
    bool take(std::span<const std::uint8_t> block) override {
        error_ = write_all(fd_, block).error;
        return error_ == 0;
    }
    int error() const { return error_; }

private:
    int fd_;
    int error_ = 0;
};

// Marks every pattern that selects the member; true when one does, or
// when there are none.
bool select_member(const std::string& stored_name, const std::vector<std::string>& patterns,
                   std::vector<bool>& matched) {
    if (patterns.empty()) return true;
    const StoredNameParts parts = split_stored_name(stored_name);
    bool selected = false;
    for (std::size_t i = 0; i < patterns.size(); ++i) {
        if (!name_matches(patterns[i], selection_name(patterns[i], parts))) continue;
        matched[i] = true;
        selected = true;
    }
    return selected;
}

// What keeps a decoded member from being a complete file: empty when
// nothing does.
std::string stream_problem(const StreamOutcome& outcome, const FileSink& sink, std::uint32_t compressed_size) {
    if (outcome.result == voderi::Result::write_failed)
        return std::string("cannot write it: ") + std::strerror(sink.error());
    return damage_text(outcome, compressed_size);
}

// Sets the member's stored date and time on its file, as the extractor
// does; what kept it from that, or empty.
std::string stamp_problem(OutputFile& file, const MemberHeader& header) {
    CalendarTime calendar;
    switch (stored_stamp(header.write_date, header.write_time, calendar)) {
        case StoredStamp::none: return "";
        case StoredStamp::invalid: return "its stored date and time are not a valid time";
        case StoredStamp::valid: break;
    }
    std::time_t when;
    if (!local_seconds(calendar, when)) return "its stored date and time do not exist in the local time zone";
    std::string problem;
    file.stamp(when, problem);
    return problem;
}

// false when the archive itself fails and the walk must end.
bool extract_one(NativeRun& run, int destination, voderi::Decoder& decoder, ProgressLine& progress,
                 const ArchiveMember& member) {
    const NativeOptions& options = run.options();
    const MemberPath path =
        member_path(split_stored_name(member.stored_name).relative, run.code_page(), options.junk_paths);
    if (!path.refusal.empty()) {
        run.member_problem(member, path.refusal);
        return true;
    }
    OutputFile file;
    std::string problem;
    if (!file.create(destination, path, options.overwrite, problem)) {
        run.member_problem(member, problem);
        return true;
    }
    FileSink sink(file.fd());
    progress.start(run.member_label(member), member.header.compressed_size);
    const StreamOutcome outcome = decode_member(decoder, run.archive(), member, sink, progress);
    progress.finish();
    if (!outcome.read_problem.empty()) {
        run.archive_problem(run.member_label(member) + ": " + outcome.read_problem);
        return false;
    }
    problem = stream_problem(outcome, sink, member.header.compressed_size);
    if (!problem.empty()) {
        file.discard();
        run.member_problem(member, problem);
        return true;
    }
    problem = stamp_problem(file, member.header);
    if (!problem.empty()) run.member_problem(member, problem + "; the file keeps the time it was written");
    problem.clear();
    if (!file.keep(problem)) run.member_problem(member, problem);
    return true;
}

void extract_members(NativeRun& run) {
    UniqueFd destination;
    std::string problem;
    if (!open_destination(run.options().directory, destination, problem)) {
        run.output_problem(problem);
        return;
    }
    const std::vector<std::string>& patterns = run.stored_patterns();
    std::vector<bool> matched(patterns.size(), false);
    voderi::Decoder decoder;  // one work area for every member
    ProgressLine progress(stderr, stderr_is_terminal(), "extracting");
    ArchiveMember member;
    while (run.next_member(member)) {
        if (!select_member(member.stored_name, patterns, matched)) continue;
        if (!extract_one(run, destination.get(), decoder, progress, member)) break;
    }
    for (std::size_t i = 0; i < patterns.size(); ++i)
        if (!matched[i]) run.unmatched_pattern(run.options().patterns[i]);
}

}  // namespace

int extract_command(int argc, char** argv) { return run_native(NativeCommand::extract, argc, argv, extract_members); }
