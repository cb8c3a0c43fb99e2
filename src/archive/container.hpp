// The records of a self-extracting file. Everything is found from the end:
// the 44-byte trailer names the archive's offset and member count; the
// archive is an 8-byte header and then, back to back, each member's 16-byte
// header, its stored name and its compressed stream. Integers are
// little-endian; fields are read through named offsets, never by casting.
#pragma once

#include <cstdint>
#include <cstring>

inline constexpr std::size_t kTrailerSize = 44;        // bytes at the very end of the file
inline constexpr std::size_t kArchiveHeaderSize = 8;   // magic (6) and version (2)
inline constexpr std::size_t kMemberHeaderSize = 16;
inline constexpr std::size_t kVolumeLabelSize = 26;    // label field of the trailer, NUL-padded
inline constexpr char kArchiveMagic[6] = {'-', 'N', 'U', 'P', 'T', '\0'};

struct ArchiveTrailer {
    std::uint16_t reserved_word = 0;
    std::uint32_t preset_options = 0;  // option bits the packer asks for
    std::uint32_t member_count = 0;
    std::uint32_t archive_offset = 0;  // file offset of the archive header
    std::uint32_t reserved_dword = 0;
    char volume_label[kVolumeLabelSize] = {};
};

struct MemberHeader {
    std::uint16_t reserved_word = 0;
    std::uint32_t compressed_size = 0;  // bytes of stream behind the stored name
    std::uint32_t reserved_dword = 0;
    std::uint16_t write_date = 0;       // FAT packed
    std::uint16_t write_time = 0;
    std::uint16_t name_length = 0;      // bytes of stored name, its NUL included
};

inline std::uint16_t load16(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

inline std::uint32_t load32(const std::uint8_t* bytes) {
    return load16(bytes) | static_cast<std::uint32_t>(load16(bytes + 2)) << 16;
}

inline ArchiveTrailer decode_trailer(const std::uint8_t (&bytes)[kTrailerSize]) {
    ArchiveTrailer trailer;
    trailer.reserved_word = load16(bytes + 0);
    trailer.preset_options = load32(bytes + 2);
    trailer.member_count = load32(bytes + 6);
    trailer.archive_offset = load32(bytes + 10);
    trailer.reserved_dword = load32(bytes + 14);
    std::memcpy(trailer.volume_label, bytes + 18, kVolumeLabelSize);
    return trailer;
}

inline MemberHeader decode_member_header(const std::uint8_t (&bytes)[kMemberHeaderSize]) {
    MemberHeader header;
    header.reserved_word = load16(bytes + 0);
    header.compressed_size = load32(bytes + 2);
    header.reserved_dword = load32(bytes + 6);
    header.write_date = load16(bytes + 10);
    header.write_time = load16(bytes + 12);
    header.name_length = load16(bytes + 14);
    return header;
}
