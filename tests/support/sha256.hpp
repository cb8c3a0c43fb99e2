// SHA-256 of a byte string, as lowercase hex, for comparing test output
// with the hashes listed beside the fixtures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

std::string sha256_hex(const std::uint8_t* data, std::size_t size);

// Feeds the hash piece by piece, for output that arrives in blocks.
class Sha256 {
public:
    Sha256();
    void update(const std::uint8_t* data, std::size_t size);
    std::string hex();  // finishes the hash

private:
    void compress(const std::uint8_t* block);
    std::uint32_t state_[8];
    std::uint8_t pending_[64];
    std::size_t pending_size_ = 0;
    std::uint64_t total_ = 0;
};
