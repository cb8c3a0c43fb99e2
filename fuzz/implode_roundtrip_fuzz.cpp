// Fuzz target for the encoder: implode, then explode. The first byte
// chooses the level, the literal mode and the dictionary (see
// codec_fuzz_input.hpp); the rest is the input. The stream must decode to
// the input, stay within implode_bound, end with its last byte (as the
// tests' reference decoder counts it) and carry the header the options ask
// for; and an encoder kept from input to input, whatever the one before was,
// must write the same bytes as a new one.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "codec_fuzz_input.hpp"
#include "support/reference_explode.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const voderi::ImplodeOptions options = codec_fuzz::options_from(data[0]);
    const std::span<const std::uint8_t> input(data + 1, size - 1);

    std::vector<std::uint8_t> stream(voderi::implode_bound(input.size()) + 64);
    const voderi::Written packed = voderi::implode(input, stream, options);
    if (packed.result != voderi::Result::ok || packed.size > voderi::implode_bound(input.size())) std::abort();
    stream.resize(packed.size);
    const unsigned dictionary_bits = options.dictionary_size == 1024 ? 4 : options.dictionary_size == 2048 ? 5 : 6;
    if (stream[1] != dictionary_bits) std::abort();
    if (options.literal_mode != voderi::LiteralMode::automatic && stream[0] != static_cast<unsigned>(options.literal_mode))
        std::abort();

    static voderi::Encoder kept;
    std::vector<std::uint8_t> again(stream.size() + 64);
    const voderi::Written repacked = kept.implode(input, again, options);
    again.resize(repacked.size);
    if (repacked.result != voderi::Result::ok || again != stream) std::abort();

    std::vector<std::uint8_t> output(input.size() + 1);
    const voderi::Written unpacked = voderi::explode(stream, output);
    output.resize(unpacked.size);
    if (unpacked.result != voderi::Result::ok || !std::equal(output.begin(), output.end(), input.begin(), input.end()))
        std::abort();
    const ReferenceExplode reference = reference_explode(stream);
    if (reference.outcome != ReferenceOutcome::ok || reference.stream_size != stream.size() || !reference.padding_is_zero)
        std::abort();
    return 0;
}
