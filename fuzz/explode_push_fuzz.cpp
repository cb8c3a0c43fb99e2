// Fuzz target for the push decoder: the input's leading bytes choose where
// the stream and the output room are cut (see codec_fuzz_input.hpp), the
// rest is the stream. Pushed piece by piece, it must give the one-shot
// call's result and bytes, make progress with every call, and on success
// have consumed exactly what the one-shot call says the stream took; and
// the output stays within explode_bound.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "codec_fuzz_input.hpp"
#include "voderi/voderi.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const std::uint8_t> stream(data, size);
    codec_fuzz::Splits splits;
    if (!codec_fuzz::take_splits(stream, splits)) return 0;

    // A damaged stream may use the end code's 16 bits for tokens.
    const std::size_t room = std::max<std::size_t>(1, voderi::explode_bound(stream.size() + 2));
    std::vector<std::uint8_t> whole(room);
    std::size_t whole_size = 0, whole_consumed = 0;
    const int result =
        voderi_explode_buffer_ex(stream.data(), stream.size(), whole.data(), whole.size(), &whole_size, &whole_consumed);
    whole.resize(whole_size);
    if (result == VODERI_OUTPUT_FULL) std::abort();  // the bound was passed
    if (result == VODERI_OK && whole.size() > voderi::explode_bound(stream.size())) std::abort();

    // Room of at least a 2048th of the output, so that a stream of large
    // output needs no more than a few thousand calls.
    for (std::size_t& size : splits.rooms) size = std::max(size, whole.size() / 2048);
    static voderi::Decoder decoder;
    decoder.start();
    const codec_fuzz::Pushed pushed = codec_fuzz::push_through(decoder, stream, splits, room);
    if (pushed.stuck || static_cast<int>(pushed.result) != result || pushed.output != whole) std::abort();
    if (result == VODERI_OK && pushed.consumed != whole_consumed) std::abort();
    return 0;
}
