// An archive as the reader takes it: a self-extracting file or a bare
// archive, with its trailer at the end or a little before it, or an archive
// whose header lies at a given offset of a larger file. Everything in it is
// outside input. The trailer's offset and each member's lengths are checked
// against the bytes that are there before anything is read through them;
// the member count only bounds the walk, and nothing is sized from it. The
// members must lie between the archive header and the trailer.
//
// Each member comes with where its stream lies, found without decoding, so
// that members can be decoded in any order, from several readers of one
// source at once, and with the CRC-32 of its expanded bytes when the archive
// carries checksums (see format/checksums.hpp).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "format/checksums.hpp"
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
    std::optional<std::uint32_t> crc32;  // of its expanded bytes, when the archive carries checksums

    std::uint32_t stream_size() const { return header.compressed_size; }
};

enum class WalkStep {
    member,  // the next member, whose stream lies wholly in the archive
    end,     // every member the trailer counts has been read
    broken,  // the member cannot be read: the walk ends here
};

enum class ChecksumMark {
    none,         // no checksums: another packer's archive, or an older one of ours
    confirmed,    // each member carries the CRC-32 of its expanded bytes
    unconfirmed,  // the trailer's tag, but a check value the members' fields do not give
};

// Trailing bytes the reader looks past for a trailer, at most: a transfer
// in fixed blocks pads a file with far fewer.
inline constexpr std::uint64_t kLookBackBytes = 64 * 1024;

class ArchiveReader {
public:
    // The archive whose trailer is the last 44 bytes of `source`. When
    // those are no trailer, or one whose members end before it, the last
    // trailer among the kLookBackBytes bytes before them is taken instead,
    // if its archive offset points at an archive header and its members end
    // exactly where it begins (see trailing_bytes()). false, with `problem`,
    // when the source cannot be read or is not an archive. The source must
    // outlive the reader.
    bool open(const ByteSource& source, Problem& problem);
    // The archive whose header lies at `header_offset` of `source`, with its
    // trailer where its members end (see reader/trailer_search.hpp); what
    // follows the trailer is ignored.
    bool open_at(const ByteSource& source, std::uint64_t header_offset, Problem& problem);

    const ByteSource& source() const { return *source_; }
    const ArchiveTrailer& trailer() const { return trailer_; }
    std::uint64_t header_offset() const { return header_offset_; }    // of the archive header
    std::uint64_t trailer_offset() const { return trailer_offset_; }  // where the trailer begins
    // The bytes of the source after the trailer.
    std::uint64_t trailing_bytes() const { return source_->size() - trailer_offset_ - kTrailerSize; }
    ChecksumMark checksum_mark() const { return checksum_mark_; }
    bool carries_checksums() const { return checksum_mark_ == ChecksumMark::confirmed; }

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
    // What a walk over every member the trailer counts finds.
    struct Walked {
        bool complete = false;        // every member was read
        bool ends_at_trailer = false;  // and the last one ends where the trailer begins
        ChecksumCheck check;          // over their reserved_dword fields
    };

    void place(const ArchiveTrailer& trailer, std::uint64_t trailer_offset, std::uint64_t header_offset);
    Walked walk_all() const;
    // The trailer among the bytes before the last 44 that open() takes,
    // placed; false when there is none, and with `unreadable` and `problem`
    // when the source failed a read.
    bool place_looked_back(Problem& problem, bool& unreadable);
    // The checksum mark of the placed trailer, from `walked` when the
    // members have been walked already.
    void settle_checksums(const Walked* walked);

    // The member headers and names the walk reads, a block at a time from
    // the walk's position: small members then cost a copy each rather than
    // two reads. A block that cannot be read leaves the exact read to say
    // why.
    bool walk_read(std::uint64_t offset, std::span<std::uint8_t> buffer, Problem& problem);
    struct WalkBlock {
        std::uint64_t offset = 0;
        std::vector<std::uint8_t> bytes;
    };

    const ByteSource* source_ = nullptr;
    WalkBlock walk_block_;
    ArchiveTrailer trailer_;
    std::uint64_t header_offset_ = 0;
    std::uint64_t trailer_offset_ = 0;  // the members end here at the latest
    std::uint64_t next_header_ = 0;
    std::uint32_t members_read_ = 0;
    ChecksumMark checksum_mark_ = ChecksumMark::none;
};
