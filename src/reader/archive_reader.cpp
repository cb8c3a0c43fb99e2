#include "reader/archive_reader.hpp"

#include <cstring>

#include "reader/counted.hpp"

bool ArchiveReader::open(const ByteSource& source, Problem& problem) {
    source_ = &source;
    const std::uint64_t size = source.size();
    if (size < kTrailerSize) {
        problem = reader_problem(ReaderProblem::shorter_than_trailer);
        return false;
    }
    members_end_ = size - kTrailerSize;
    std::uint8_t trailer_bytes[kTrailerSize];
    if (!read_at(members_end_, trailer_bytes, problem)) return false;
    trailer_ = decode_trailer(trailer_bytes);
    if (trailer_.archive_offset + std::uint64_t{kArchiveHeaderSize} > members_end_) {
        problem = reader_problem(ReaderProblem::trailer_past_end, {std::to_string(trailer_.archive_offset)});
        return false;
    }
    std::uint8_t header[kArchiveHeaderSize];
    if (!read_at(trailer_.archive_offset, header, problem)) return false;
    if (!is_archive_magic(std::span<const std::uint8_t, sizeof kArchiveMagic>(header, sizeof kArchiveMagic))) {
        problem = reader_problem(ReaderProblem::no_archive_header, {std::to_string(trailer_.archive_offset)});
        return false;
    }
    next_header_ = trailer_.archive_offset + std::uint64_t{kArchiveHeaderSize};
    members_read_ = 0;
    return true;
}

WalkStep ArchiveReader::next_member(ArchiveMember& member, Problem& problem) {
    if (members_read_ >= trailer_.member_count) return WalkStep::end;
    member = ArchiveMember{};
    if (next_header_ == members_end_) {
        problem = reader_problem(ReaderProblem::members_missing,
                                 {counted(trailer_.member_count, "member"), std::to_string(members_read_)});
        return WalkStep::broken;
    }
    member.index = members_read_ + 1;
    member.header_offset = next_header_;
    if (members_end_ - next_header_ < kMemberHeaderSize) {
        problem = reader_problem(ReaderProblem::header_past_end);
        return WalkStep::broken;
    }
    std::uint8_t header[kMemberHeaderSize];
    if (!read_at(next_header_, header, problem)) return WalkStep::broken;
    member.header = decode_member_header(header);
    const std::uint64_t name_at = next_header_ + kMemberHeaderSize;
    if (members_end_ - name_at < member.header.name_length) {
        problem = reader_problem(ReaderProblem::name_past_end);
        return WalkStep::broken;
    }
    member.stored_name.resize(member.header.name_length);
    auto* const name = reinterpret_cast<std::uint8_t*>(member.stored_name.data());
    if (!read_at(name_at, std::span(name, member.stored_name.size()), problem))
        return WalkStep::broken;
    member.stored_name.resize(std::strlen(member.stored_name.c_str()));
    member.name_read = true;
    member.stream_offset = name_at + member.header.name_length;
    if (members_end_ - member.stream_offset < member.header.compressed_size) {
        problem = reader_problem(ReaderProblem::stream_past_end, {std::to_string(member.header.compressed_size)});
        return WalkStep::broken;
    }
    next_header_ = member.stream_offset + member.header.compressed_size;
    ++members_read_;
    return WalkStep::member;
}
