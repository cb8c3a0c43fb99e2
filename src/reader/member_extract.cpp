/*
 * Extracts one member in four steps that share a PlacedMember. place_member creates the file or
 * records why not, and write_member decodes into it through FileSink. check_member removes a
 * damaged file or sets the stamp, and keep_member gives the file its name. extract_member runs
 * these in that order on one thread, skipping the decode when nothing was created and the keep
 * when the check fails. Every problem lands in placed.done, which is what it returns.
 */
#include "reader/member_extract.hpp"

#include <cstring>
#include <ctime>

#include "format/member_stamp.hpp"
#include "posix/file_io.hpp"
#include "reader/member_names.hpp"
#include "reader/output_tree.hpp"

namespace {

// Sink that writes each block to the member's file. A set stop flag or a failed write returns
// false, which ends the decode, and error_ keeps the write's errno for stream_problem.
class FileSink : public ExpandedSink {
public:
    FileSink(int fd, const std::atomic<bool>* stop) : fd_(fd), stop_(stop) {}
    bool take(std::span<const std::uint8_t> block) override {
        // Checked before writing, so once stop is set no further block reaches the file.
        if (stop_ && stop_->load(std::memory_order_relaxed)) return false;
        error_ = write_all(fd_, block).error;
        return error_ == 0;
    }
    int error() const { return error_; }

private:
    int fd_;
    const std::atomic<bool>* stop_;
    int error_ = 0;
};

// What keeps a decoded member from being a complete file.
std::optional<Problem> stream_problem(const WrittenStream& written, std::uint32_t compressed_size) {
    // Checked before stream_damage, which gives nothing for write_failed.
    if (written.outcome.result == voderi::Result::write_failed)
        return reader_problem(ReaderProblem::cannot_write, {std::strerror(written.write_error)});
    return stream_damage(written.outcome, compressed_size);
}

// No stored stamp gives neither time nor problem. An invalid stamp, or one with no local time,
// gives a problem and no time; check_member reports it but still keeps the file.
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

MemberPlace member_place(const ArchiveMember& member, const CodePage& code_page, bool junk_paths) {
    MemberPlace place;
    place.path = member_output_path(member, code_page, junk_paths);
    place.refusal = path_problem(place.path, code_page);
    return place;
}

void place_member(const ArchiveMember& member, const MemberPlace& place, int destination,
                  const ExtractOptions& options, PlacedMember& placed) {
    std::vector<Problem>& problems = placed.done.problems;
    if (place.refusal) {
        problems.push_back(*place.refusal);
        return;
    }
    // Taken before create because update compares it with the existing file's last write.
    placed.stamp = member_time(member.header);
    Problem problem;
    switch (placed.file.create(destination, place.path, options.existing, placed.stamp.when, problem)) {
        case OutputFile::Placed::created: placed.to_write = true; return;
        // With keep or update, the problem text stays empty and the member is left quietly.
        case OutputFile::Placed::left_alone:
            placed.done.left_existing = true;
            if (!problem.text.empty()) problems.push_back(std::move(problem));
            return;
        case OutputFile::Placed::failed: problems.push_back(std::move(problem)); return;
    }
}

WrittenStream write_member(const ArchiveReader& archive, const ArchiveMember& member, const PlacedMember& placed,
                           voderi::Decoder& decoder, ReadProgress* progress, const std::atomic<bool>* stop) {
    FileSink sink(placed.file.fd(), stop);
    WrittenStream written;
    written.outcome = decode_member(decoder, archive, member, sink, progress);
    written.write_error = sink.error();
    return written;
}

bool check_member(const ArchiveMember& member, PlacedMember& placed, const WrittenStream& written) {
    std::vector<Problem>& problems = placed.done.problems;
    // Recorded whatever follows, so callers see how the decoder ended even for a rejected member.
    placed.done.stream_result = written.outcome.result;
    // A source read failure comes first; it is reported instead of any damage the shortened stream
    // would show.
    if (written.outcome.read_problem) {
        problems.push_back(*written.outcome.read_problem);
        return false;
    }
    if (std::optional<Problem> damage = stream_problem(written, member.stream_size())) {
        placed.file.discard();
        problems.push_back(std::move(*damage));
        return false;
    }
    Problem problem;
    // A stamp problem is reported but still returns true, so the file keeps its name with the time
    // it was written.
    if (placed.stamp.problem)
        problems.push_back(*placed.stamp.problem);
    else if (placed.stamp.when && !placed.file.stamp(*placed.stamp.when, problem))
        problems.push_back(std::move(problem));
    return true;
}

void keep_member(PlacedMember& placed) {
    Problem problem;
    if (placed.file.keep(problem))
        placed.done.written = true;
    else
        placed.done.problems.push_back(std::move(problem));
}

ExtractedMember extract_member(const ArchiveReader& archive, const ArchiveMember& member, int destination,
                               const CodePage& code_page, const ExtractOptions& options, voderi::Decoder& decoder,
                               ReadProgress* progress) {
    PlacedMember placed;
    place_member(member, member_place(member, code_page, options.junk_paths), destination, options, placed);
    // Short-circuit order: the decode runs only when a file was created, and the keep only when
    // the check passed.
    if (placed.to_write && check_member(member, placed, write_member(archive, member, placed, decoder, progress)))
        keep_member(placed);
    return std::move(placed.done);
}
