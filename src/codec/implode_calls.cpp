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
        // A full buffer is parsed as a block only once input is known to
        // go on past it: where the input ends right there, the end is
        // parsed with it, however the input was split into calls.
        const bool ended = last && consumed == input.size();
        if (!ended && (encoder.available < kImplodeBufferSize || consumed == input.size()))
            return {Result::more, consumed, produced};
        implode_step(encoder, ended);
    }
}

Result implode_stream(ImplodeEncoder& encoder, const ImplodeOptions& options, const StreamIo& io) {
    if (implode_start(encoder, options, kUnknownSize) != Result::ok) return encoder.failure;
    bool ended = false;
    bool holding = false;  // `held` is the byte after a full buffer, read to learn that the input goes on
    std::uint8_t held = 0;
    for (;;) {
        if (holding) {
            const std::span<std::uint8_t> room = implode_room(encoder);
            if (room.empty()) return encoder.failure;
            room[0] = held;
            implode_took(encoder, 1);
            holding = false;
        }
        while (!ended && encoder.available < kImplodeBufferSize) {
            const std::span<std::uint8_t> room = implode_room(encoder);
            if (room.empty()) return encoder.failure;
            const std::size_t got = io.read(io.context, room.data(), room.size());
            if (got == VODERI_READ_ERROR) return stop_with(encoder, Result::read_failed);
            if (got == 0)
                ended = true;
            else
                implode_took(encoder, std::min(got, room.size()));
        }
        // As in implode_push: a full buffer whose input ends right there is
        // parsed with the end.
        if (!ended) {
            const std::size_t got = io.read(io.context, &held, 1);
            if (got == VODERI_READ_ERROR) return stop_with(encoder, Result::read_failed);
            ended = got == 0;
            holding = !ended;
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
