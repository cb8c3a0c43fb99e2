#include "reader/archive_reader.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

#include "reader/counted.hpp"
#include "reader/trailer_search.hpp"

namespace {

constexpr std::size_t kWalkBlock = 64 * 1024;  // bytes the walk reads ahead at once

}  // namespace

bool ArchiveReader::open(const ByteSource& source, Problem& problem) {
    source_ = &source;
    walk_block_ = {};
    const std::uint64_t size = source.size();
    if (size < kTrailerSize) {
        problem = reader_problem(ReaderProblem::shorter_than_trailer);
        return false;
    }
    const std::uint64_t tail = size - kTrailerSize;
    std::uint8_t bytes[kTrailerSize];
    if (!source.read_at(tail, bytes, problem)) return false;
    const ArchiveTrailer trailer = decode_trailer(bytes);

    // The last 44 bytes are taken as they were made, when they point at an
    // archive header whose members end where they begin.
    const std::string offset = std::to_string(trailer.archive_offset);
    const bool unsearched = tail > kLookBackBytes;  // bytes before the look-back's reach
    Problem tail_problem;
    bool points_at_header = false;
    if (trailer.archive_offset + std::uint64_t{kArchiveHeaderSize} > tail) {
        tail_problem = reader_problem(
            unsearched ? ReaderProblem::trailer_past_end_nor_before : ReaderProblem::trailer_past_end, {offset});
    } else {
        switch (check_archive_header(source, trailer.archive_offset, problem)) {
            case HeaderCheck::there: points_at_header = true; break;
            case HeaderCheck::absent:
                tail_problem = reader_problem(
                    unsearched ? ReaderProblem::no_archive_header_nor_before : ReaderProblem::no_archive_header,
                    {offset});
                break;
            case HeaderCheck::unreadable: return false;
        }
    }
    Walked walked;
    if (points_at_header) {
        place(trailer, tail, trailer.archive_offset);
        walked = walk_all();
        if (walked.ends_at_trailer) {
            settle_checksums(&walked);
            return true;
        }
    }
    // Bytes added after the trailer, by a transfer in fixed blocks for
    // example, hide it from the end.
    bool unreadable = false;
    if (place_looked_back(problem, unreadable)) {
        settle_checksums(nullptr);
        return true;
    }
    if (unreadable) return false;
    // Otherwise the last 44 bytes stand as the extractor takes them, with
    // whatever lies between the members and them.
    if (points_at_header) {
        place(trailer, tail, trailer.archive_offset);
        settle_checksums(&walked);
        return true;
    }
    problem = tail_problem;
    return false;
}

bool ArchiveReader::open_at(const ByteSource& source, std::uint64_t header_offset, Problem& problem) {
    source_ = &source;
    walk_block_ = {};
    const std::string offset = std::to_string(header_offset);
    switch (check_archive_header(source, header_offset, problem)) {
        case HeaderCheck::there: break;
        case HeaderCheck::absent: problem = reader_problem(ReaderProblem::no_archive_header, {offset}); return false;
        case HeaderCheck::unreadable: return false;
    }
    std::uint64_t trailer_offset = 0;
    ArchiveTrailer trailer;
    switch (trailer_after_members(source, header_offset, trailer_offset, trailer, problem)) {
        case TrailerSearch::found: break;
        case TrailerSearch::none:
            problem = reader_problem(ReaderProblem::members_lead_to_no_trailer, {offset});
            return false;
        case TrailerSearch::unreadable: return false;
    }
    place(trailer, trailer_offset, header_offset);
    settle_checksums(nullptr);
    return true;
}

void ArchiveReader::place(const ArchiveTrailer& trailer, std::uint64_t trailer_offset, std::uint64_t header_offset) {
    trailer_ = trailer;
    trailer_offset_ = trailer_offset;
    header_offset_ = header_offset;
    next_header_ = header_offset + kArchiveHeaderSize;
    members_read_ = 0;
    checksum_mark_ = ChecksumMark::none;
}

// A copy walks, headers and names only, so that the caller's walk still
// starts at the first member.
ArchiveReader::Walked ArchiveReader::walk_all() const {
    ArchiveReader walker = *this;
    Walked walked;
    ArchiveMember member;
    Problem problem;
    WalkStep step;
    while ((step = walker.next_member(member, problem)) == WalkStep::member) walked.check.add(member.header.reserved_dword);
    walked.complete = step == WalkStep::end;
    walked.ends_at_trailer = walked.complete && walker.next_header_ == trailer_offset_;
    return walked;
}

bool ArchiveReader::place_looked_back(Problem& problem, bool& unreadable) {
    const std::uint64_t tail = source_->size() - kTrailerSize;
    const std::uint64_t lowest = tail > kLookBackBytes ? tail - kLookBackBytes : 0;
    std::vector<std::uint8_t> window(static_cast<std::size_t>(source_->size() - lowest));
    if (!source_->read_at(lowest, window, problem)) {
        unreadable = true;
        return false;
    }
    // Padding repeats itself, and so do the offsets read from it: the last
    // header looked for is not looked for again.
    std::uint64_t header_looked_for = UINT64_MAX;
    bool header_there = false;
    // Nearest the end first: the fewest bytes ignored.
    for (std::uint64_t at = tail; at-- > lowest;) {
        const ArchiveTrailer candidate =
            decode_trailer(std::span(window).subspan(static_cast<std::size_t>(at - lowest)).first<kTrailerSize>());
        const std::uint64_t header = candidate.archive_offset;
        if (header + kArchiveHeaderSize > at) continue;
        if (header != header_looked_for) {
            header_looked_for = header;
            switch (check_archive_header(*source_, header, problem)) {
                case HeaderCheck::there: header_there = true; break;
                case HeaderCheck::absent: header_there = false; break;
                case HeaderCheck::unreadable: unreadable = true; return false;
            }
        }
        if (!header_there) continue;
        place(candidate, at, header);
        if (walk_all().ends_at_trailer) return true;
    }
    return false;
}

void ArchiveReader::settle_checksums(const Walked* walked) {
    checksum_mark_ = ChecksumMark::none;
    if (!trailer_has_checksum_tag(trailer_)) return;
    const Walked all = walked ? *walked : walk_all();
    checksum_mark_ = all.complete && all.check.value() == trailer_.reserved_dword ? ChecksumMark::confirmed
                                                                                   : ChecksumMark::unconfirmed;
}

WalkStep ArchiveReader::next_member(ArchiveMember& member, Problem& problem) {
    if (members_read_ >= trailer_.member_count) return WalkStep::end;
    member = ArchiveMember{};
    if (next_header_ == trailer_offset_) {
        problem = reader_problem(ReaderProblem::members_missing,
                                 {counted(trailer_.member_count, "member"), std::to_string(members_read_)});
        return WalkStep::broken;
    }
    member.index = members_read_ + 1;
    member.header_offset = next_header_;
    if (trailer_offset_ - next_header_ < kMemberHeaderSize) {
        problem = reader_problem(ReaderProblem::header_past_end);
        return WalkStep::broken;
    }
    std::uint8_t header[kMemberHeaderSize];
    if (!walk_read(next_header_, header, problem)) return WalkStep::broken;
    member.header = decode_member_header(header);
    const std::uint64_t name_at = next_header_ + kMemberHeaderSize;
    if (trailer_offset_ - name_at < member.header.name_length) {
        problem = reader_problem(ReaderProblem::name_past_end);
        return WalkStep::broken;
    }
    member.stored_name.resize(member.header.name_length);
    auto* const name = reinterpret_cast<std::uint8_t*>(member.stored_name.data());
    if (!walk_read(name_at, std::span(name, member.stored_name.size()), problem)) return WalkStep::broken;
    member.stored_name.resize(std::strlen(member.stored_name.c_str()));
    member.name_read = true;
    member.stream_offset = name_at + member.header.name_length;
    if (trailer_offset_ - member.stream_offset < member.header.compressed_size) {
        problem = reader_problem(ReaderProblem::stream_past_end, {std::to_string(member.header.compressed_size)});
        return WalkStep::broken;
    }
    if (carries_checksums()) member.crc32 = member.header.reserved_dword;
    next_header_ = member.stream_offset + member.header.compressed_size;
    ++members_read_;
    return WalkStep::member;
}

bool ArchiveReader::walk_read(std::uint64_t offset, std::span<std::uint8_t> buffer, Problem& problem) {
    WalkBlock& block = walk_block_;
    if (offset >= block.offset && offset - block.offset + buffer.size() <= block.bytes.size()) {
        std::memcpy(buffer.data(), block.bytes.data() + (offset - block.offset), buffer.size());
        return true;
    }
    // The walk reads nothing past the trailer's start, nor does its block.
    if (buffer.size() <= kWalkBlock && offset + buffer.size() <= trailer_offset_) {
        block.bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kWalkBlock, trailer_offset_ - offset)));
        Problem unread;
        if (source_->read_at(offset, block.bytes, unread)) {
            block.offset = offset;
            std::memcpy(buffer.data(), block.bytes.data(), buffer.size());
            return true;
        }
        block.bytes.clear();
    }
    return read_at(offset, buffer, problem);
}
