#include "codec/explode_calls.hpp"

#include <algorithm>
#include <cstring>

namespace voderi::codec {

namespace {

// Copies out as much of the decoded output as `room` takes; returns how much.
std::size_t hand_over_into(ExplodeState& state, std::span<std::uint8_t> room) {
    std::size_t copied = 0;
    // Twice at most: up to the block's end, which slides the window, then
    // the bytes the last token wrote past it.
    for (;;) {
        const std::span<const std::uint8_t> ready = explode_ready(state);
        const std::size_t count = std::min(ready.size(), room.size() - copied);
        if (count == 0) return copied;
        std::memcpy(room.data() + copied, ready.data(), count);
        copied += count;
        explode_hand_over(state, count);
    }
}

Result stop_with(ExplodeState& state, Result result) {
    state.phase = ExplodeState::Phase::failed;
    state.failure = result;
    return result;
}

// Hands `count` bytes of the decoded output to the write callback.
bool write_out(ExplodeState& state, const StreamIo& io, std::size_t count) {
    if (io.write(io.context, state.handed, count) != 0) return false;
    explode_hand_over(state, count);
    return true;
}

}  // namespace

Pushed explode_push(ExplodeState& state, std::span<const std::uint8_t> input, std::span<std::uint8_t> output,
                    bool last) {
    std::size_t consumed = 0;
    std::size_t produced = 0;
    for (;;) {
        produced += hand_over_into(state, output.subspan(produced));
        const bool all_handed = explode_ready(state).empty();
        const bool decoded = state.phase == ExplodeState::Phase::ended || state.phase == ExplodeState::Phase::failed;
        if (!all_handed && (decoded || state.out >= state.window.block_end()))
            return {Result::more, consumed, produced};  // room is needed
        if (state.phase == ExplodeState::Phase::ended) return {Result::ok, consumed, produced};
        if (state.phase == ExplodeState::Phase::failed) return {state.failure, consumed, produced};

        std::size_t taken = 0;
        const ExplodeStop stop = explode_run(state, input.subspan(consumed), taken);
        consumed += taken;
        if (stop == ExplodeStop::input_needed) {
            if (!last) {
                produced += hand_over_into(state, output.subspan(produced));
                return {Result::more, consumed, produced};
            }
            explode_input_ended(state);
        }
    }
}

Result explode_stream(ExplodeState& state, const StreamIo& io) {
    explode_start(state);
    std::size_t at = 0;    // the first byte of `state.input` not yet taken
    std::size_t held = 0;  // bytes the last read placed there
    for (;;) {
        std::size_t taken = 0;
        const ExplodeStop stop = explode_run(state, {state.input + at, held - at}, taken);
        at += taken;
        if (stop == ExplodeStop::block_full) {
            if (!write_out(state, io, kBlockSize)) return stop_with(state, Result::write_failed);
            continue;
        }
        if (stop == ExplodeStop::input_needed) {
            const std::size_t got = io.read(io.context, state.input, kReadSize);
            if (got == VODERI_READ_ERROR) return stop_with(state, Result::read_failed);
            if (got != 0) {
                held = std::min(got, kReadSize);
                at = 0;
                continue;
            }
            explode_input_ended(state);
        }
        // The end, or a failure. A stream that failed in its header has
        // no output; any other hands over what it decoded: another full
        // block where the fast loop stopped past the block's end, then the
        // rest.
        if (state.phase == ExplodeState::Phase::failed && state.failure != Result::bad_stream) return state.failure;
        const Result result = state.phase == ExplodeState::Phase::ended ? Result::ok : state.failure;
        if (state.out >= state.window.block_end() && !write_out(state, io, kBlockSize))
            return stop_with(state, Result::write_failed);
        if (!write_out(state, io, explode_ready(state).size())) return stop_with(state, Result::write_failed);
        return result;
    }
}

}  // namespace voderi::codec
