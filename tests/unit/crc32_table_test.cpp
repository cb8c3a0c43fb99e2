// The table-driven CRC-32 of the WebAssembly build against the bit-at-a-time
// reference and against libdeflate, which the native build takes: every
// length up to a few words past the eight-byte steps, at every alignment,
// and carried on across any split.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "format/checksums.hpp"
#include "format/crc32_table.hpp"
#include "support/reference_crc32.hpp"

namespace {

TEST(Crc32Table, GivesTheReferenceAndLibdeflatesValue) {
    std::vector<std::uint8_t> bytes(300);
    std::uint32_t state = 12345;
    for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>((state = state * 1103515245 + 12345) >> 16);
    EXPECT_EQ(crc32_by_table(0, {}), 0u);
    EXPECT_EQ(crc32_by_table(0, std::span(reinterpret_cast<const std::uint8_t*>("123456789"), 9)), 0xCBF43926u);
    for (std::size_t start = 0; start < 8; ++start)
        for (std::size_t size = 0; start + size <= 120; ++size) {
            const std::span<const std::uint8_t> piece(bytes.data() + start, size);
            ASSERT_EQ(crc32_by_table(0, piece), reference_crc32(piece)) << start << " " << size;
            ASSERT_EQ(crc32_by_table(0, piece), crc32_update(0, piece)) << start << " " << size;
        }
    for (std::size_t split = 0; split <= bytes.size(); split += 7) {
        const std::span<const std::uint8_t> all(bytes);
        EXPECT_EQ(crc32_by_table(crc32_by_table(0, all.first(split)), all.subspan(split)), reference_crc32(all));
    }
}

}  // namespace
