// Bit writer for the encoder. Bytes fill from bit 0 upward, so a fixed-width
// field goes in as it is (least significant bit first) and a prefix code goes
// in bit-reversed (its first stream bit in the lowest position).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "codec/implode.hpp"

struct ImplodeBitWriter {
    static constexpr std::size_t kCapacity = 1 << 16;  // bytes held before they go to `write`
    static constexpr std::size_t kRoom = 16;            // bytes one token may add, with margin

    std::uint64_t bits = 0;  // pending bits, the oldest in bit 0
    unsigned count = 0;      // number of pending bits, below 32 between calls
    std::size_t used = 0;    // bytes of `buffer` filled
    ImplodeWrite write = nullptr;
    void* context = nullptr;
    std::uint8_t buffer[kCapacity + kRoom];
};

inline void bit_writer_drain(ImplodeBitWriter& writer) {
    if (writer.used > 0) writer.write(writer.context, writer.buffer, writer.used);
    writer.used = 0;
}

inline void bit_writer_put_byte(ImplodeBitWriter& writer, std::uint8_t byte) {
    writer.buffer[writer.used++] = byte;
    if (writer.used >= ImplodeBitWriter::kCapacity) bit_writer_drain(writer);
}

// Appends the low `count` bits of `value` (count <= 32). Whole 32-bit words
// leave the bit buffer as soon as they are complete, so `count` stays below 32.
inline void bit_writer_put(ImplodeBitWriter& writer, std::uint32_t value, unsigned count) {
    writer.bits |= static_cast<std::uint64_t>(value) << writer.count;
    writer.count += count;
    if (writer.count >= 32) {
        const std::uint32_t word = static_cast<std::uint32_t>(writer.bits);
        std::uint8_t* out = writer.buffer + writer.used;
        out[0] = static_cast<std::uint8_t>(word);
        out[1] = static_cast<std::uint8_t>(word >> 8);
        out[2] = static_cast<std::uint8_t>(word >> 16);
        out[3] = static_cast<std::uint8_t>(word >> 24);
        writer.used += 4;
        writer.bits >>= 32;
        writer.count -= 32;
        if (writer.used >= ImplodeBitWriter::kCapacity) bit_writer_drain(writer);
    }
}

// Pads the last byte with zero bits and hands over everything.
inline void bit_writer_finish(ImplodeBitWriter& writer) {
    while (writer.count > 0) {
        bit_writer_put_byte(writer, static_cast<std::uint8_t>(writer.bits));
        writer.bits >>= 8;
        writer.count = writer.count >= 8 ? writer.count - 8 : 0;
    }
    bit_writer_drain(writer);
}
