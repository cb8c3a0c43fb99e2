// CRC-32 as ZIP and zlib define it, one bit at a time, for checking the
// checksums the packer stores without the library that computes them.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

inline std::uint32_t reference_crc32(std::span<const std::uint8_t> bytes) {
    std::uint32_t crc = 0xFFFFFFFF;
    for (const std::uint8_t byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

// The trailer's check value: the CRC-32 of the members' CRC-32s, each as 4
// little-endian bytes.
inline std::uint32_t reference_check_value(const std::vector<std::uint32_t>& member_crcs) {
    std::vector<std::uint8_t> bytes;
    for (const std::uint32_t crc : member_crcs)
        for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<std::uint8_t>(crc >> shift));
    return reference_crc32(bytes);
}

// The tag in the trailer's reserved_word of an archive that carries them.
inline constexpr std::uint16_t kReferenceChecksumTag = 0x4356;
