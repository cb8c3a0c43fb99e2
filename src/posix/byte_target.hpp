// Where bytes go, a block at a time: an output file, standard output, or a
// place that holds them for later.
#pragma once

#include <cstdint>
#include <span>

class ByteTarget {
public:
    virtual ~ByteTarget() = default;
    // false stops whoever puts; the target keeps why.
    virtual bool put(std::span<const std::uint8_t> bytes) = 0;
};
