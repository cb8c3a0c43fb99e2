// The C++ interface (voderi/codec.hpp) over the codec's internals.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

#include "codec/explode.hpp"
#include "codec/implode.hpp"
#include "codec/implode_encoder.hpp"
#include "voderi/codec.hpp"

namespace voderi {

namespace {

// A one-shot call's buffers behind the streaming callbacks.
struct MemoryIo {
    std::span<const std::uint8_t> input;
    std::size_t consumed = 0;
    std::span<std::uint8_t> output;
    std::size_t written = 0;
    bool full = false;  // a write did not fit

    static std::size_t read(void* context, unsigned char* buffer, std::size_t size) {
        auto& io = *static_cast<MemoryIo*>(context);
        const std::size_t count = std::min(size, io.input.size() - io.consumed);
        if (count != 0) std::memcpy(buffer, io.input.data() + io.consumed, count);
        io.consumed += count;
        return count;
    }

    // Fills the output as far as it goes; what does not fit stops the call.
    static int write(void* context, const unsigned char* data, std::size_t size) {
        auto& io = *static_cast<MemoryIo*>(context);
        const std::size_t count = std::min(size, io.output.size() - io.written);
        if (count != 0) std::memcpy(io.output.data() + io.written, data, count);
        io.written += count;
        io.full = count < size;
        return io.full ? 1 : 0;
    }

    Written result(Result result) const {
        return {result == Result::write_failed && full ? Result::output_full : result, written};
    }
};

}  // namespace

std::string_view version() noexcept { return VODERI_VERSION_STRING; }

std::string_view result_text(Result result) noexcept {
    switch (result) {
        case Result::ok: return "no error";
        case Result::bad_dictionary: return "the dictionary byte is not 4, 5 or 6";
        case Result::bad_literal_mode: return "the literal-mode byte is neither 0 nor 1";
        case Result::short_input: return "the input is too short to hold a stream";
        case Result::bad_stream: return "the stream is damaged";
        case Result::output_full: return "the output buffer is too small";
        case Result::bad_argument: return "an argument is missing or out of range";
        case Result::write_failed: return "the output was refused";
        case Result::no_memory: return "out of memory";
    }
    return "unknown result";
}

std::size_t implode_bound(std::size_t input_size) noexcept {
    // Header, then at most 14 bits a byte (a literal's flag and longest
    // code: no parse takes a match that costs more than its literals), the
    // 16-bit end code, and the last byte's padding: 4 + ceil(7n / 4) bytes.
    constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max();
    const std::size_t quarters = input_size / 4 * 3 + (3 * (input_size % 4) + 3) / 4;  // ceil(3n / 4)
    if (input_size > kMax - 4 - quarters) return kMax;
    return 4 + input_size + quarters;
}

bool valid_options(const ImplodeOptions& options) noexcept {
    const bool mode = options.literal_mode == LiteralMode::plain || options.literal_mode == LiteralMode::coded ||
                      options.literal_mode == LiteralMode::automatic;
    const bool dictionary =
        options.dictionary_size == 1024 || options.dictionary_size == 2048 || options.dictionary_size == 4096;
    const bool level = options.level == Level::fast || options.level == Level::normal || options.level == Level::best;
    return mode && dictionary && level;
}

struct Decoder::State {
    codec::ExplodeState explode;
    bool portable_loops = false;
};

Decoder::Decoder(Loops loops) : state_(std::make_unique<State>()) { state_->portable_loops = loops == Loops::portable; }
Decoder::~Decoder() = default;
Decoder::Decoder(Decoder&&) noexcept = default;
Decoder& Decoder::operator=(Decoder&&) noexcept = default;

Result Decoder::explode(voderi_read_fn read, voderi_write_fn write, void* context) {
    if (state_ == nullptr || read == nullptr || write == nullptr) return Result::bad_argument;
    return codec::explode_stream(state_->explode, {read, write, context}, state_->portable_loops);
}

Written Decoder::explode(std::span<const std::uint8_t> input, std::span<std::uint8_t> output) {
    MemoryIo io{input, 0, output};
    return io.result(explode(&MemoryIo::read, &MemoryIo::write, &io));
}

StreamFault Decoder::fault() const noexcept { return state_ ? state_->explode.fault : StreamFault::none; }

struct Encoder::State {
    codec::ImplodeEncoder encoder;
};

Encoder::Encoder() : state_(std::make_unique<State>()) {}
Encoder::~Encoder() = default;
Encoder::Encoder(Encoder&&) noexcept = default;
Encoder& Encoder::operator=(Encoder&&) noexcept = default;

Result Encoder::implode(const ImplodeOptions& options, voderi_read_fn read, voderi_write_fn write, void* context) {
    if (state_ == nullptr || read == nullptr || write == nullptr || !valid_options(options))
        return Result::bad_argument;
    return codec::implode_stream(state_->encoder, options, {read, write, context});
}

Written Encoder::implode(std::span<const std::uint8_t> input, std::span<std::uint8_t> output,
                         const ImplodeOptions& options) {
    MemoryIo io{input, 0, output};
    return io.result(implode(options, &MemoryIo::read, &MemoryIo::write, &io));
}

Written explode(std::span<const std::uint8_t> input, std::span<std::uint8_t> output) noexcept {
    try {
        Decoder decoder;
        return decoder.explode(input, output);
    } catch (const std::bad_alloc&) {
        return {Result::no_memory, 0};
    }
}

Written implode(std::span<const std::uint8_t> input, std::span<std::uint8_t> output,
                const ImplodeOptions& options) noexcept {
    if (!valid_options(options)) return {Result::bad_argument, 0};
    try {
        Encoder encoder;
        return encoder.implode(input, output, options);
    } catch (const std::bad_alloc&) {
        return {Result::no_memory, 0};
    }
}

}  // namespace voderi
