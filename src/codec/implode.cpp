#include "codec/implode.hpp"

// Placeholder until the encoder lands: the empty stream.
void implode(const ImplodeOptions& options, ImplodeRead, ImplodeWrite write, void* context) {
    const std::uint8_t bits = options.dictionary_size == 1024 ? 4 : options.dictionary_size == 2048 ? 5 : 6;
    const std::uint8_t empty[4] = {options.literal_mode, bits, 0x01, 0xFF};
    write(context, empty, sizeof empty);
}

std::vector<std::uint8_t> implode_buffer(std::span<const std::uint8_t>, const ImplodeOptions& options) {
    std::vector<std::uint8_t> out;
    implode(options, nullptr, [](void* c, const std::uint8_t* d, std::size_t n) {
        static_cast<std::vector<std::uint8_t>*>(c)->insert(static_cast<std::vector<std::uint8_t>*>(c)->end(), d, d + n);
    }, &out);
    return out;
}
