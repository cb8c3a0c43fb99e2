// Fuzz target for the push encoder: the first byte chooses the options, the
// next ones where the input and the output room are cut (see
// codec_fuzz_input.hpp), the rest is the input. Pushed piece by piece, it
// must make progress with every call and give the one-shot call's stream.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "codec_fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const voderi::ImplodeOptions options = codec_fuzz::options_from(data[0]);
    std::span<const std::uint8_t> input(data + 1, size - 1);
    codec_fuzz::Splits splits;
    if (!codec_fuzz::take_splits(input, splits)) return 0;

    std::vector<std::uint8_t> whole(voderi::implode_bound(input.size()));
    const voderi::Written packed = voderi::implode(input, whole, options);
    if (packed.result != voderi::Result::ok) std::abort();
    whole.resize(packed.size);

    static voderi::Encoder encoder;
    if (encoder.start(options) != voderi::Result::ok) std::abort();
    const codec_fuzz::Pushed pushed = codec_fuzz::push_through(encoder, input, splits, whole.size());
    if (pushed.stuck || pushed.result != voderi::Result::ok || pushed.consumed != input.size() || pushed.output != whole)
        std::abort();
    return 0;
}
