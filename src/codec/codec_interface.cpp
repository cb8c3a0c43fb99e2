// The C++ interface (voderi/codec.hpp) over the codec's engines.
#include <new>

#include "codec/explode_calls.hpp"
#include "codec/implode_calls.hpp"
#include "codec/implode_encoder.hpp"
#include "codec/implode_split.hpp"
#include "voderi/codec.hpp"

namespace voderi {

namespace {

// A one-shot call is one push with all of the input and all of the room:
// wanting more can then only mean wanting room.
Written one_shot(const Pushed& pushed) {
    return {pushed.result == Result::more ? Result::output_full : pushed.result, pushed.produced};
}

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
        case Result::more: return "more input or output room is needed";
        case Result::read_failed: return "the input could not be read";
    }
    return "unknown result";
}

bool valid_options(const ImplodeOptions& options) noexcept {
    const bool mode = options.literal_mode == LiteralMode::binary || options.literal_mode == LiteralMode::ascii ||
                      options.literal_mode == LiteralMode::automatic;
    const bool dictionary =
        options.dictionary_size == 1024 || options.dictionary_size == 2048 || options.dictionary_size == 4096;
    const bool level = options.level == Level::fast || options.level == Level::normal || options.level == Level::best;
    return mode && dictionary && level;
}

struct Decoder::State {
    codec::ExplodeState explode;
};

Decoder::Decoder(Loops loops) : state_(new State) {
    state_->explode.portable_loops = loops == Loops::portable;
    codec::explode_start(state_->explode);
}
Decoder::~Decoder() = default;
Decoder::Decoder(Decoder&&) noexcept = default;
Decoder& Decoder::operator=(Decoder&&) noexcept = default;

Result Decoder::explode(voderi_read_fn read, voderi_write_fn write, void* context) {
    if (state_ == nullptr || read == nullptr || write == nullptr) return Result::bad_argument;
    return codec::explode_stream(state_->explode, {read, write, context});
}

Written Decoder::explode(std::span<const std::uint8_t> input, std::span<std::uint8_t> output) {
    if (state_ == nullptr) return {Result::bad_argument, 0};
    codec::explode_start(state_->explode);
    return one_shot(codec::explode_push(state_->explode, input, output, true));
}

Pushed Decoder::push(std::span<const std::uint8_t> input, std::span<std::uint8_t> output, bool last) {
    if (state_ == nullptr) return {Result::bad_argument, 0, 0};
    return codec::explode_push(state_->explode, input, output, last);
}

void Decoder::start() noexcept {
    if (state_ != nullptr) codec::explode_start(state_->explode);
}

StreamFault Decoder::fault() const noexcept { return state_ ? state_->explode.fault : StreamFault::none; }

struct Encoder::State {
    codec::ImplodeEncoder encoder;
};

Encoder::Encoder() : state_(new State) {
    if (start() == Result::no_memory) throw std::bad_alloc();
}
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
    if (state_ == nullptr || !valid_options(options)) return {Result::bad_argument, 0};
    if (options.threads != 0 && codec::split_piece_count(input.size()) > 1)
        return codec::implode_split(input, output, options, options.threads, &state_->encoder);
    if (codec::implode_start(state_->encoder, options, input.size()) != Result::ok) return {Result::no_memory, 0};
    return one_shot(codec::implode_push(state_->encoder, input, output, true));
}

Result Encoder::start(const ImplodeOptions& options) {
    if (state_ == nullptr) return Result::bad_argument;
    codec::ImplodeEncoder& encoder = state_->encoder;
    if (!valid_options(options)) {
        encoder.phase = codec::ImplodeEncoder::Phase::failed;
        encoder.failure = Result::bad_argument;
        return Result::bad_argument;
    }
    return codec::implode_start(encoder, options, codec::kUnknownSize);
}

Pushed Encoder::push(std::span<const std::uint8_t> input, std::span<std::uint8_t> output, bool last) {
    if (state_ == nullptr) return {Result::bad_argument, 0, 0};
    return codec::implode_push(state_->encoder, input, output, last);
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
    if (options.threads != 0 && codec::split_piece_count(input.size()) > 1)
        return codec::implode_split(input, output, options, options.threads, nullptr);
    // Only what this input needs: a work area of the level, its arrays
    // sized by the input.
    std::unique_ptr<codec::ImplodeEncoder> encoder(new (std::nothrow) codec::ImplodeEncoder);
    if (encoder == nullptr || codec::implode_start(*encoder, options, input.size()) != Result::ok)
        return {Result::no_memory, 0};
    return one_shot(codec::implode_push(*encoder, input, output, true));
}

}  // namespace voderi
