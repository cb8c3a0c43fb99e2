// An archive as the native commands read it: any file whose last 44 bytes
// are the trailer, a self-extracting file or a bare archive. Everything in
// it is outside input. The trailer's offset and each member's lengths are
// checked against the bytes that are there before anything is read through
// them; the member count only bounds the walk, and nothing is sized from it.
// The members must lie between the archive header and the trailer.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "format/container.hpp"
#include "posix/unique_fd.hpp"

struct ArchiveMember {
    std::uint32_t index = 0;  // 1 for the first member
    MemberHeader header;
    bool name_read = false;
    std::string stored_name;  // up to its first NUL, or all name_length bytes when it has none
    std::uint64_t stream_offset = 0;  // file offset of its compressed stream
};

enum class WalkStep {
    member,  // the next member, whose stream lies wholly in the archive
    end,     // every member the trailer counts has been read
    broken,  // the member cannot be read: the walk ends here
};

class ArchiveReader {
public:
    // Opens `path` and checks the trailer and the archive header; false,
    // with `problem` saying why, when the file cannot be read or is not an
    // archive.
    bool open(const std::string& path, std::string& problem);

    const ArchiveTrailer& trailer() const { return trailer_; }

    // The next member. On `broken`, `problem` says what is wrong with it,
    // and `member.index` is 0 when the archive ends where the trailer
    // promises more members.
    WalkStep next_member(ArchiveMember& member, std::string& problem);

    // Exactly `buffer.size()` bytes at `offset`; false, with `problem`, when
    // the file cannot give them.
    bool read_at(std::uint64_t offset, std::span<std::uint8_t> buffer, std::string& problem) const;

private:
    UniqueFd fd_;
    ArchiveTrailer trailer_;
    std::uint64_t members_end_ = 0;  // where the trailer begins
    std::uint64_t next_header_ = 0;
    std::uint32_t members_read_ = 0;
};
