// The decoder's bit reader.
//
// Bit order, once for the whole decoder: bytes are taken in order and each
// byte's least significant bit comes first. New bytes go in above the bits
// already held, and bits are taken from the bottom, so an n-bit field is the
// buffer's low n bits and the next bit of the stream is always bit 0.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/byte_order.hpp"

namespace voderi::codec {

struct BitReader {
    std::uint64_t bits = 0;             // unread bits, the next one in bit 0
    unsigned count = 0;                 // how many of `bits` are valid
    const std::uint8_t* next = nullptr; // first delivered byte not yet in `bits`
    const std::uint8_t* end = nullptr;  // end of the delivered bytes

    // Above `count`, `bits` holds zeros or the low bits of *next: a refill
    // may put a byte back where part of it already is.

    void drop(unsigned n) {
        bits >>= n;
        count -= n;
    }

    std::size_t bytes_left() const { return static_cast<std::size_t>(end - next); }

    // Loads 8 bytes at once and keeps as many whole bytes as fit, leaving 56
    // to 63 valid bits. Needs bytes_left() >= 8.
    // Returns the loaded word as it went in, shifted into place.
    std::uint64_t refill_word() {
        const std::uint64_t placed = next_word() << count;
        bits |= placed;
        next += (63 - count) >> 3;
        count |= 56;
        return placed;
    }

    // The same where only the low 6 bits of `count` are right, as a loop
    // that takes bits without masking their count leaves it: the shift
    // reads only those bits, and so does the step of `next`.
    std::uint64_t refill_word_from_low_count() {
        const std::uint64_t placed = next_word() << (count & 63);
        bits |= placed;
        next += (~count & 63) >> 3;
        count |= 56;
        return placed;
    }

    // The careful refill near the end of the delivered bytes: one byte at a
    // time, never past `end`, up to at least 57 bits or as far as there is.
    void refill_bytes() {
        if (count < 64) bits &= (std::uint64_t{1} << count) - 1;
        while (count <= 56 && next < end) {
            bits |= std::uint64_t{*next++} << count;
            count += 8;
        }
    }

    // The 8 bytes from `next`, the first in the low byte.
    std::uint64_t next_word() const { return load_le64(next); }

    // Takes the bits and the place of a copy that decoded on from this
    // reader; the end stays. (A loop over a copy keeps it in registers, and
    // the end, which it never changes, then needs no register of its own.)
    void take_position(const BitReader& copy) {
        bits = copy.bits;
        count = copy.count;
        next = copy.next;
    }

    void restart(const std::uint8_t* begin, std::size_t size) {
        next = begin;
        end = begin + size;
    }
};

}  // namespace voderi::codec
