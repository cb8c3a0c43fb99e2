#include "codec/implode_bit_writer.hpp"

#include <algorithm>
#include <new>

namespace voderi::codec {

bool bit_writer_reserve(ImplodeBitWriter& writer, std::size_t size) {
    if (writer.buffer != nullptr && writer.limit >= size) return true;
    const std::size_t bytes = size + ImplodeBitWriter::kRoom;
    std::unique_ptr<std::uint8_t[]> grown(new (std::nothrow) std::uint8_t[bytes]);
    if (grown == nullptr) {
        writer.out_of_memory = true;
        return false;
    }
    if (writer.used != 0) std::memcpy(grown.get(), writer.buffer.get(), writer.used);
    writer.buffer = std::move(grown);
    writer.limit = size;
    return true;
}

void bit_writer_grow(ImplodeBitWriter& writer) {
    // Doubling keeps the copies to about as many bytes as the stream has.
    if (!bit_writer_reserve(writer, std::max<std::size_t>(2 * writer.limit, 1 << 16))) writer.used = 0;
}

}  // namespace voderi::codec
