#include "reader/archive_reader.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "posix/file_io.hpp"
#include "reader/counted.hpp"

bool ArchiveReader::read_at(std::uint64_t offset, std::span<std::uint8_t> buffer, std::string& problem) const {
    const IoResult read = pread_all(fd_.get(), offset, buffer);
    if (read.error != 0) {
        problem = with_errno("cannot read", read.error);
        return false;
    }
    if (read.done < buffer.size()) {
        problem = "cannot read: the file ended early (did it shrink?)";
        return false;
    }
    return true;
}

bool ArchiveReader::open(const std::string& path, std::string& problem) {
    fd_.reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd_.valid()) {
        problem = with_errno("cannot open", errno);
        return false;
    }
    struct stat info {};
    if (fstat(fd_.get(), &info) != 0) {
        problem = with_errno("cannot read", errno);
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        problem = "cannot read: it is a directory";
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        problem = "cannot read: not a regular file";
        return false;
    }
    const auto size = static_cast<std::uint64_t>(info.st_size);
    if (size < kTrailerSize) {
        problem = "not an archive (shorter than the 44-byte trailer)";
        return false;
    }
    members_end_ = size - kTrailerSize;
    std::uint8_t trailer_bytes[kTrailerSize];
    if (!read_at(members_end_, trailer_bytes, problem)) return false;
    trailer_ = decode_trailer(trailer_bytes);
    if (trailer_.archive_offset + std::uint64_t{kArchiveHeaderSize} > members_end_) {
        problem = "not an archive (its trailer points past the end, at offset " +
                  std::to_string(trailer_.archive_offset) + ")";
        return false;
    }
    std::uint8_t header[kArchiveHeaderSize];
    if (!read_at(trailer_.archive_offset, header, problem)) return false;
    if (!is_archive_magic(std::span<const std::uint8_t, sizeof kArchiveMagic>(header, sizeof kArchiveMagic))) {
        problem = "not an archive (no archive header at offset " + std::to_string(trailer_.archive_offset) + ")";
        return false;
    }
    next_header_ = trailer_.archive_offset + std::uint64_t{kArchiveHeaderSize};
    members_read_ = 0;
    return true;
}

WalkStep ArchiveReader::next_member(ArchiveMember& member, std::string& problem) {
    if (members_read_ >= trailer_.member_count) return WalkStep::end;
    member = ArchiveMember{};
    if (next_header_ == members_end_) {
        problem = "the trailer counts " + counted(trailer_.member_count, "member") +
                  ", but the archive ends after " + std::to_string(members_read_);
        return WalkStep::broken;
    }
    member.index = members_read_ + 1;
    if (members_end_ - next_header_ < kMemberHeaderSize) {
        problem = "its header runs past the end of the archive";
        return WalkStep::broken;
    }
    std::uint8_t header[kMemberHeaderSize];
    if (!read_at(next_header_, header, problem)) return WalkStep::broken;
    member.header = decode_member_header(header);
    const std::uint64_t name_at = next_header_ + kMemberHeaderSize;
    if (members_end_ - name_at < member.header.name_length) {
        problem = "its name runs past the end of the archive";
        return WalkStep::broken;
    }
    member.stored_name.resize(member.header.name_length);
    if (!read_at(name_at, std::span(reinterpret_cast<std::uint8_t*>(member.stored_name.data()),
                                    member.stored_name.size()),
                 problem))
        return WalkStep::broken;
    member.stored_name.resize(std::strlen(member.stored_name.c_str()));
    member.name_read = true;
    member.stream_offset = name_at + member.header.name_length;
    if (members_end_ - member.stream_offset < member.header.compressed_size) {
        problem = "its stream of " + std::to_string(member.header.compressed_size) +
                  " bytes runs past the end of the archive";
        return WalkStep::broken;
    }
    next_header_ = member.stream_offset + member.header.compressed_size;
    ++members_read_;
    return WalkStep::member;
}
