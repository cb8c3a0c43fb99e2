// CRC-32 as ZIP and zlib define it (reflected, polynomial 0xEDB88320), eight
// bytes a step through eight tables made at compile time, for the build
// that has no libdeflate: the WebAssembly module of the npm package
// (format/checksums.hpp picks it there). Table k gives the CRC of a byte
// followed by k zero bytes, so that eight bytes fold in with eight lookups.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "format/little_endian.hpp"

namespace crc32_table_detail {

using Tables = std::array<std::array<std::uint32_t, 256>, 8>;

constexpr Tables make_tables() {
    Tables tables{};
    for (std::uint32_t byte = 0; byte < 256; ++byte) {
        std::uint32_t crc = byte;
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
        tables[0][byte] = crc;
    }
    for (std::size_t k = 1; k < tables.size(); ++k)
        for (std::size_t byte = 0; byte < 256; ++byte)
            tables[k][byte] = (tables[k - 1][byte] >> 8) ^ tables[0][tables[k - 1][byte] & 0xFF];
    return tables;
}

inline constexpr Tables kTables = make_tables();

}  // namespace crc32_table_detail

// `crc` (0 to begin with) carried on over `bytes`, as libdeflate_crc32.
inline std::uint32_t crc32_by_table(std::uint32_t crc, std::span<const std::uint8_t> bytes) {
    const crc32_table_detail::Tables& t = crc32_table_detail::kTables;
    std::uint32_t c = ~crc;
    const std::uint8_t* at = bytes.data();
    std::size_t left = bytes.size();
    for (; left >= 8; at += 8, left -= 8) {
        const std::uint32_t low = c ^ load_u32(at);
        const std::uint32_t high = load_u32(at + 4);
        c = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^
            t[3][high & 0xFF] ^ t[2][(high >> 8) & 0xFF] ^ t[1][(high >> 16) & 0xFF] ^ t[0][high >> 24];
    }
    for (; left > 0; ++at, --left) c = (c >> 8) ^ t[0][(c ^ *at) & 0xFF];
    return ~c;
}
