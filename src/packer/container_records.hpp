// The records of a self-extracting file, laid out byte by byte: the archive
// header in front of the members, one header per member, and the trailer
// that closes the file and tells the extractor where the archive begins.
// All integers are little-endian.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "archive/container.hpp"  // record sizes and the magic, shared with the extractor

constexpr std::size_t kMaxLabelLength = 24;     // characters the extractor can write as a label

struct MemberFields {
    std::uint32_t compressed_size = 0;
    std::uint16_t write_date = 0;
    std::uint16_t write_time = 0;
    std::uint16_t name_length = 0;  // the stored name's NUL included
};

struct TrailerFields {
    std::uint32_t preset_options = 0;
    std::uint32_t member_count = 0;
    std::uint32_t archive_offset = 0;  // from the file's first byte to the archive header
    std::string_view label;            // at most kMaxLabelLength characters
};

// Offset of the member header's size field, which is patched once the
// stream behind it is written.
constexpr std::size_t kCompressedSizeOffset = 2;

void put_u16(std::uint8_t* at, std::uint16_t value);
void put_u32(std::uint8_t* at, std::uint32_t value);

std::array<std::uint8_t, kArchiveHeaderSize> archive_header_bytes();
std::array<std::uint8_t, kMemberHeaderSize> member_header_bytes(const MemberFields& fields);
std::array<std::uint8_t, kTrailerSize> trailer_bytes(const TrailerFields& fields);
