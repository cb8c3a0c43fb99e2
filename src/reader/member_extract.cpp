#include "reader/member_extract.hpp"

#include <cstring>
#include <ctime>

#include "format/member_stamp.hpp"
#include "posix/file_io.hpp"
#include "reader/member_names.hpp"
#include "reader/output_tree.hpp"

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

// What keeps a decoded member from being a complete file.
std::optional<Problem> stream_problem(const StreamOutcome& outcome, const FileSink& sink,
                                      std::uint32_t compressed_size) {
    if (outcome.result == voderi::Result::write_failed)
        return reader_problem(ReaderProblem::cannot_write, {std::strerror(sink.error())});
    return stream_damage(outcome, compressed_size);
}

// The member's stored date and time in local seconds, as the extractor
// sets them, or what keeps it from having one.
struct MemberTime {
    std::optional<std::time_t> when;
    std::optional<Problem> problem;
};

MemberTime member_time(const MemberHeader& header) {
    CalendarTime calendar;
    switch (stored_stamp(header.write_date, header.write_time, calendar)) {
        case StoredStamp::none: return {};
        case StoredStamp::invalid: return {std::nullopt, reader_problem(ReaderProblem::stamp_not_valid)};
        case StoredStamp::valid: break;
    }
    std::time_t when;
    if (!local_seconds(calendar, when)) return {std::nullopt, reader_problem(ReaderProblem::stamp_not_local)};
    return {when, std::nullopt};
}

}  // namespace

ExtractedMember extract_member(const ArchiveReader& archive, const ArchiveMember& member, int destination,
                               const CodePage& code_page, const ExtractOptions& options, voderi::Decoder& decoder,
                               ReadProgress* progress) {
    ExtractedMember done;
    std::vector<Problem>& problems = done.problems;
    const MemberPath path = member_output_path(member, code_page, options.junk_paths);
    if (std::optional<Problem> refusal = path_problem(path, code_page)) {
        problems.push_back(std::move(*refusal));
        return done;
    }
    const MemberTime stamp = member_time(member.header);
    OutputFile file;
    Problem problem;
    switch (file.create(destination, path, options.existing, stamp.when, problem)) {
        case OutputFile::Placed::created: break;
        case OutputFile::Placed::left_alone:
            done.left_existing = true;
            if (!problem.text.empty()) problems.push_back(std::move(problem));
            return done;
        case OutputFile::Placed::failed: problems.push_back(std::move(problem)); return done;
    }
    FileSink sink(file.fd());
    const StreamOutcome outcome = decode_member(decoder, archive, member, sink, progress);
    done.stream_result = outcome.result;
    if (outcome.read_problem) {
        problems.push_back(*outcome.read_problem);
        return done;
    }
    if (std::optional<Problem> damage = stream_problem(outcome, sink, member.stream_size())) {
        file.discard();
        problems.push_back(std::move(*damage));
        return done;
    }
    if (stamp.problem)
        problems.push_back(*stamp.problem);
    else if (stamp.when && !file.stamp(*stamp.when, problem))
        problems.push_back(std::move(problem));
    if (file.keep(problem))
        done.written = true;
    else
        problems.push_back(std::move(problem));
    return done;
}
