// Bit writer for the encoder. Bytes fill from bit 0 upward, so a fixed-width
// field goes in as it is (least significant bit first) and a prefix code goes
// in bit-reversed (its first stream bit in the lowest position).
//
// The writer keeps the stream it writes until its caller hands it over, in
// a buffer that grows as needed and is kept for the next stream.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace voderi::codec {

struct ImplodeBitWriter {
    static constexpr std::size_t kRoom = 16;  // bytes one token may add, with margin

    std::uint64_t bits = 0;  // pending bits, the oldest in bit 0
    unsigned count = 0;      // number of pending bits, below 8 between calls
    std::size_t used = 0;    // bytes of `buffer` written
    std::size_t limit = 0;   // `used` at which the buffer grows: its size less kRoom
    bool out_of_memory = false;  // a growth failed: what was written is lost
    std::unique_ptr<std::uint8_t[]> buffer;
};

// Makes the buffer hold at least `size` bytes (and kRoom more), keeping what
// it holds; on failure marks the writer out of memory.
bool bit_writer_reserve(ImplodeBitWriter& writer, std::size_t size);

// Starts an empty stream.
inline void bit_writer_reset(ImplodeBitWriter& writer) {
    writer.bits = 0;
    writer.count = 0;
    writer.used = 0;
    writer.out_of_memory = false;
}

// Grows the full buffer; out of line, as it is rare.
[[gnu::noinline]] void bit_writer_grow(ImplodeBitWriter& writer);

inline void bit_writer_put_byte(ImplodeBitWriter& writer, std::uint8_t byte) {
    writer.buffer[writer.used++] = byte;
    if (writer.used >= writer.limit) bit_writer_grow(writer);
}

// Appends the low `count` bits of `value` (count <= 32). The pending bits
// are stored as a whole word every time and the complete bytes among them
// counted as written, so that no branch waits on how full the buffer is;
// `count` stays below 8.
inline void bit_writer_put(ImplodeBitWriter& writer, std::uint32_t value, unsigned count) {
    writer.bits |= static_cast<std::uint64_t>(value) << writer.count;
    writer.count += count;
    std::uint64_t word = writer.bits;
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    std::memcpy(writer.buffer.get() + writer.used, &word, sizeof word);
    const unsigned complete = writer.count >> 3;
    writer.used += complete;
    writer.bits >>= complete * 8;  // at most 39 bits were pending: a shift by 32 or less
    writer.count &= 7;
    if (writer.used >= writer.limit) bit_writer_grow(writer);
}

// Pads the last byte with zero bits.
inline void bit_writer_finish(ImplodeBitWriter& writer) {
    while (writer.count > 0) {
        bit_writer_put_byte(writer, static_cast<std::uint8_t>(writer.bits));
        writer.bits >>= 8;
        writer.count = writer.count >= 8 ? writer.count - 8 : 0;
    }
}

}  // namespace voderi::codec
