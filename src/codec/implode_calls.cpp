#include "codec/implode_calls.hpp"

#include <algorithm>
#include <cstring>

#include "codec/implode_encoder.hpp"

namespace voderi::codec {

namespace {

std::size_t hand_over_into(ImplodeEncoder& encoder, std::span<std::uint8_t> room) {
    const std::span<const std::uint8_t> ready = implode_ready(encoder);
    const std::size_t count = std::min(ready.size(), room.size());
    if (count == 0) return 0;
    std::memcpy(room.data(), ready.data(), count);
    implode_hand_over(encoder, count);
    return count;
}

Result stop_with(ImplodeEncoder& encoder, Result result) {
    encoder.phase = ImplodeEncoder::Phase::failed;
    encoder.failure = result;
    return result;
}

}  // namespace

Pushed implode_push(ImplodeEncoder& encoder, std::span<const std::uint8_t> input, std::span<std::uint8_t> output,
                    bool last) {
    std::size_t consumed = 0;
    std::size_t produced = 0;
    for (;;) {
        produced += hand_over_into(encoder, output.subspan(produced));
        const bool all_handed = implode_ready(encoder).empty();
        if (encoder.phase == ImplodeEncoder::Phase::failed) return {encoder.failure, consumed, produced};
        if (encoder.phase == ImplodeEncoder::Phase::finished)
            return {all_handed ? Result::ok : Result::more, consumed, produced};

        if (consumed < input.size()) {
            const std::span<std::uint8_t> room = implode_room(encoder);
            const std::size_t count = std::min(room.size(), input.size() - consumed);
            if (count != 0) std::memcpy(room.data(), input.data() + consumed, count);
            implode_took(encoder, count);
            consumed += count;
        }
        if (encoder.phase == ImplodeEncoder::Phase::failed) continue;  // no room for the input could be had
        // A block is parsed only once the stream before it has gone, so
        // that what waits for room stays within one block's stream.
        if (!all_handed) return {Result::more, consumed, produced};
        const bool ended = last && consumed == input.size();
        if (!ended && encoder.available < kImplodeBufferSize) return {Result::more, consumed, produced};
        implode_step(encoder, ended);
    }
}

Result implode_stream(ImplodeEncoder& encoder, const ImplodeOptions& options, const StreamIo& io) {
    if (implode_start(encoder, options, kUnknownSize) != Result::ok) return encoder.failure;
    bool ended = false;
    for (;;) {
        while (!ended && encoder.available < kImplodeBufferSize) {
            const std::span<std::uint8_t> room = implode_room(encoder);
            const std::size_t got = io.read(io.context, room.data(), room.size());
            if (got == VODERI_READ_ERROR) return stop_with(encoder, Result::read_failed);
            if (got == 0)
                ended = true;
            else
                implode_took(encoder, std::min(got, room.size()));
        }
        if (implode_step(encoder, ended) != Result::ok) return encoder.failure;
        const std::span<const std::uint8_t> ready = implode_ready(encoder);
        if (!ready.empty()) {
            if (io.write(io.context, ready.data(), ready.size()) != 0) return stop_with(encoder, Result::write_failed);
            implode_hand_over(encoder, ready.size());
        }
        if (ended) return Result::ok;
    }
}

}  // namespace voderi::codec
