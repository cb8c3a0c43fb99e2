#include "reader/trailer_search.hpp"

#include <cstdint>

HeaderCheck check_archive_header(const ByteSource& source, std::uint64_t offset, Problem& problem) {
    const std::uint64_t size = source.size();
    if (offset > size || size - offset < kArchiveHeaderSize) return HeaderCheck::absent;
    std::uint8_t magic[sizeof kArchiveMagic];
    if (!source.read_at(offset, magic, problem)) return HeaderCheck::unreadable;
    return is_archive_magic(magic) ? HeaderCheck::there : HeaderCheck::absent;
}

TrailerSearch trailer_after_members(const ByteSource& source, std::uint64_t header_offset,
                                    std::uint64_t& trailer_offset, ArchiveTrailer& trailer, Problem& problem) {
    switch (check_archive_header(source, header_offset, problem)) {
        case HeaderCheck::there: break;
        case HeaderCheck::absent: return TrailerSearch::none;
        case HeaderCheck::unreadable: return TrailerSearch::unreadable;
    }
    const std::uint64_t size = source.size();
    std::uint64_t at = header_offset + kArchiveHeaderSize;
    for (std::uint32_t walked = 0;; ++walked) {
        if (size - at < kTrailerSize || walked == UINT32_MAX) return TrailerSearch::none;
        // The trailer's 44 bytes hold a member header's 16 as well.
        std::uint8_t bytes[kTrailerSize];
        if (!source.read_at(at, bytes, problem)) return TrailerSearch::unreadable;
        const ArchiveTrailer candidate = decode_trailer(bytes);
        if (candidate.member_count == walked && candidate.archive_offset <= header_offset &&
            (walked > 0 || candidate.archive_offset == header_offset)) {
            trailer_offset = at;
            trailer = candidate;
            return TrailerSearch::found;
        }
        const MemberHeader header = decode_member_header(std::span(bytes).first<kMemberHeaderSize>());
        if (header.name_length == 0) return TrailerSearch::none;
        const std::uint64_t member_size = std::uint64_t{kMemberHeaderSize} + header.name_length + header.compressed_size;
        if (size - at - kTrailerSize < member_size) return TrailerSearch::none;
        at += member_size;
    }
}
