// The checksums voderi pack keeps in the fields the format leaves free. The
// container itself has none, and the extractor reads none of these fields.
//
// - Each member header's reserved_dword holds the CRC-32 (the one of zlib
//   and ZIP) of the member's expanded bytes.
// - The trailer says the members carry them: its reserved_word holds
//   kChecksumTag, and its reserved_dword the check value, the CRC-32 of the
//   members' CRC-32s, each as 4 little-endian bytes, in member order.
//
// The original packer writes 0 in reserved_word, which rules its archives
// out. Fields that hold values of their own would have to give both the tag
// and a check value that agrees with every member's field, which chance does
// once in 2^48, so an archive from elsewhere never reads as carrying
// checksums. A member header whose field was changed shows as the tag
// without its check value.
//
// Inline, so that only the code that checksums links libdeflate: the
// extractor links this folder's library too, and reads none of it.
#pragma once

#include <libdeflate.h>

#include <cstdint>
#include <span>

#include "format/container.hpp"
#include "format/little_endian.hpp"

inline constexpr std::uint16_t kChecksumTag = 0x4356;  // the bytes "VC" as stored

// `crc` (0 to begin with) carried on over `bytes`.
inline std::uint32_t crc32_update(std::uint32_t crc, std::span<const std::uint8_t> bytes) {
    return libdeflate_crc32(crc, bytes.data(), bytes.size());
}

// The check value, member by member.
class ChecksumCheck {
public:
    void add(std::uint32_t member_crc) {
        std::uint8_t bytes[4];
        store_u32(bytes, member_crc);
        value_ = crc32_update(value_, bytes);
    }
    std::uint32_t value() const { return value_; }

private:
    std::uint32_t value_ = 0;
};

// Whether the trailer holds the tag; the check value then still has to agree.
inline bool trailer_has_checksum_tag(const ArchiveTrailer& trailer) { return trailer.reserved_word == kChecksumTag; }

// The trailer of an archive whose members carry checksums that add up to `check`.
inline void mark_checksums(ArchiveTrailer& trailer, const ChecksumCheck& check) {
    trailer.reserved_word = kChecksumTag;
    trailer.reserved_dword = check.value();
}
