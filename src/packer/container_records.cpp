#include "packer/container_records.hpp"

#include <algorithm>

namespace {

// The extractor never reads these; they stay fixed so that the same inputs
// always give the same bytes.
constexpr std::uint16_t kMemberReservedWord = 10;
constexpr std::uint8_t kVersionMajor = 2;
constexpr std::uint8_t kVersionMinor = 0;

}  // namespace

void put_u16(std::uint8_t* at, std::uint16_t value) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

void put_u32(std::uint8_t* at, std::uint32_t value) {
    put_u16(at, static_cast<std::uint16_t>(value));
    put_u16(at + 2, static_cast<std::uint16_t>(value >> 16));
}

std::array<std::uint8_t, kArchiveHeaderSize> archive_header_bytes() {
    std::array<std::uint8_t, kArchiveHeaderSize> bytes{};
    std::copy_n(kArchiveMagic, sizeof kArchiveMagic, bytes.begin());
    bytes[6] = kVersionMajor;
    bytes[7] = kVersionMinor;
    return bytes;
}

std::array<std::uint8_t, kMemberHeaderSize> member_header_bytes(const MemberFields& fields) {
    std::array<std::uint8_t, kMemberHeaderSize> bytes{};
    put_u16(&bytes[0], kMemberReservedWord);
    put_u32(&bytes[kCompressedSizeOffset], fields.compressed_size);
    put_u32(&bytes[6], 0);  // reserved doubleword
    put_u16(&bytes[10], fields.write_date);
    put_u16(&bytes[12], fields.write_time);
    put_u16(&bytes[14], fields.name_length);
    return bytes;
}

std::array<std::uint8_t, kTrailerSize> trailer_bytes(const TrailerFields& fields) {
    std::array<std::uint8_t, kTrailerSize> bytes{};
    put_u16(&bytes[0], 0);  // reserved word
    put_u32(&bytes[2], fields.preset_options);
    put_u32(&bytes[6], fields.member_count);
    put_u32(&bytes[10], fields.archive_offset);
    put_u32(&bytes[14], 0);  // reserved doubleword
    // The label field stays NUL-padded; an empty label is a NUL first byte.
    const std::size_t length = std::min(fields.label.size(), kMaxLabelLength);
    std::copy_n(fields.label.begin(), length, bytes.begin() + 18);
    return bytes;
}
