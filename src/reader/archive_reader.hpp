// An archive as the reader takes it: any bytes whose last 44 are the
// trailer, a self-extracting file or a bare archive. Everything in it is
// outside input. The trailer's offset and each member's lengths are checked
// against the bytes that are there before anything is read through them;
// the member count only bounds the walk, and nothing is sized from it. The
// members must lie between the archive header and the trailer.
//
// Each member comes with where its stream lies, found without decoding, so
// that members can be decoded in any order, from several readers of one
// source at once.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "format/container.hpp"
#include "reader/byte_source.hpp"
#include "reader/problem.hpp"

struct ArchiveMember {
    std::uint32_t index = 0;  // 1 for the first member
    MemberHeader header;
    bool name_read = false;
    std::string stored_name;  // up to its first NUL, or all name_length bytes when it has none
    std::uint64_t header_offset = 0;  // source offset of its member header
    std::uint64_t stream_offset = 0;  // source offset of its compressed stream

    std::uint32_t stream_size() const { return header.compressed_size; }
};

enum class WalkStep {
    member,  // the next member, whose stream lies wholly in the archive
    end,     // every member the trailer counts has been read
    broken,  // the member cannot be read: the walk ends here
};

class ArchiveReader {
public:
    // Reads the trailer at the end of `source` and checks the archive
    // header it points to; false, with `problem`, when the source cannot be
    // read or is not an archive. The source must outlive the reader.
    bool open(const ByteSource& source, Problem& problem);

    const ByteSource& source() const { return *source_; }
    const ArchiveTrailer& trailer() const { return trailer_; }

    // The next member. On `broken`, `problem` says what is wrong with it,
    // and `member.index` is 0 when the archive ends where the trailer
    // promises more members.
    WalkStep next_member(ArchiveMember& member, Problem& problem);

    // Exactly `buffer.size()` bytes at `offset`; false, with `problem`, when
    // the source cannot give them.
    bool read_at(std::uint64_t offset, std::span<std::uint8_t> buffer, Problem& problem) const {
        return source_->read_at(offset, buffer, problem);
    }

private:
    const ByteSource* source_ = nullptr;
    ArchiveTrailer trailer_;
    std::uint64_t members_end_ = 0;  // where the trailer begins
    std::uint64_t next_header_ = 0;
    std::uint32_t members_read_ = 0;
};
