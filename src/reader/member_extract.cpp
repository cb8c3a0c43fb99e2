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

// Sets the member's stored date and time on its file, as the extractor
// does; what kept it from that.
std::optional<Problem> stamp_problem(OutputFile& file, const MemberHeader& header) {
    CalendarTime calendar;
    switch (stored_stamp(header.write_date, header.write_time, calendar)) {
        case StoredStamp::none: return std::nullopt;
        case StoredStamp::invalid: return reader_problem(ReaderProblem::stamp_not_valid);
        case StoredStamp::valid: break;
    }
    std::time_t when;
    if (!local_seconds(calendar, when)) return reader_problem(ReaderProblem::stamp_not_local);
    Problem problem;
    if (!file.stamp(when, problem)) return problem;
    return std::nullopt;
}

}  // namespace

std::vector<Problem> extract_member(const ArchiveReader& archive, const ArchiveMember& member, int destination,
                                    const CodePage& code_page, const ExtractOptions& options,
                                    voderi::Decoder& decoder, ReadProgress* progress) {
    std::vector<Problem> problems;
    const MemberPath path = member_output_path(member, code_page, options.junk_paths);
    if (std::optional<Problem> refusal = path_problem(path, code_page)) {
        problems.push_back(std::move(*refusal));
        return problems;
    }
    OutputFile file;
    Problem problem;
    if (!file.create(destination, path, options.overwrite, problem)) {
        problems.push_back(std::move(problem));
        return problems;
    }
    FileSink sink(file.fd());
    const StreamOutcome outcome = decode_member(decoder, archive, member, sink, progress);
    if (outcome.read_problem) {
        problems.push_back(*outcome.read_problem);
        return problems;
    }
    if (std::optional<Problem> damage = stream_problem(outcome, sink, member.stream_size())) {
        file.discard();
        problems.push_back(std::move(*damage));
        return problems;
    }
    if (std::optional<Problem> stamp = stamp_problem(file, member.header)) problems.push_back(std::move(*stamp));
    if (!file.keep(problem)) problems.push_back(std::move(problem));
    return problems;
}
