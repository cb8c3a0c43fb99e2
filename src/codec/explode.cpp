// The decoder's engine: the header, the choice of loops, running them over
// each piece of input, and the window's hand-over.
//
// Known answer: 00 04 82 24 25 8F 80 7F decodes to "AIAIAIAIAIAIA": the
// literals 'A' and 'I', then 11 bytes from distance 2, then the end code.
#include "codec/explode.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "codec/explode_loops.hpp"

namespace voderi::codec {

namespace {

// Each mode and dictionary size has its own copies of the loops, one for
// the first block and one for the rest, kept out of line: several inlined
// into one function crowd the registers of the hot loop. On x86-64 each
// comes twice, for any processor and for those with BMI2 (shifts by any
// register, bit-field masks), picked at run time.
template <bool kAsciiLiterals, unsigned kDictionaryBits, bool kFirstBlock>
[[gnu::noinline]] ExplodeStop decode_tokens_any_processor(ExplodeState& state) {
    return decode_tokens<kAsciiLiterals, kDictionaryBits, kFirstBlock, false>(state);
}

#ifdef VODERI_EXPLODE_BMI2
template <bool kAsciiLiterals, unsigned kDictionaryBits, bool kFirstBlock>
[[gnu::noinline, gnu::target("bmi,bmi2")]] ExplodeStop decode_tokens_bmi2(ExplodeState& state) {
    return decode_tokens<kAsciiLiterals, kDictionaryBits, kFirstBlock, true>(state);
}
#endif

// Whether this process runs the BMI2 loops, settled once: the processor
// must have BMI2, and VODERI_DECODER_LOOPS=portable turns them off, so that
// both loops can be compared on one machine.
bool bmi2_loops_chosen() {
#ifdef VODERI_EXPLODE_BMI2
    static const bool chosen = [] {
        const char* forced = std::getenv("VODERI_DECODER_LOOPS");
        if (forced != nullptr && std::strcmp(forced, "portable") == 0) return false;
        return __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
    }();
    return chosen;
#else
    return false;
#endif
}

template <bool kAsciiLiterals, unsigned kDictionaryBits>
ExplodeLoops loops_for([[maybe_unused]] bool bmi2) {
#ifdef VODERI_EXPLODE_BMI2
    if (bmi2)
        return {&decode_tokens_bmi2<kAsciiLiterals, kDictionaryBits, true>,
                &decode_tokens_bmi2<kAsciiLiterals, kDictionaryBits, false>};
#endif
    return {&decode_tokens_any_processor<kAsciiLiterals, kDictionaryBits, true>,
            &decode_tokens_any_processor<kAsciiLiterals, kDictionaryBits, false>};
}

template <bool kAsciiLiterals>
ExplodeLoops loops_for(unsigned dictionary_bits, bool bmi2) {
    if (dictionary_bits == 4) return loops_for<kAsciiLiterals, 4>(bmi2);
    if (dictionary_bits == 5) return loops_for<kAsciiLiterals, 5>(bmi2);
    return loops_for<kAsciiLiterals, 6>(bmi2);
}

ExplodeStop fail(ExplodeState& state, Result result) {
    state.phase = ExplodeState::Phase::failed;
    state.failure = result;
    return ExplodeStop::failed;
}

// Takes header bytes from `input` until there are four: the header, and as
// much as the shortest end code. The one-shot call judges a stream by its
// first four bytes, so the pieces it comes in must not matter: the short
// input rule first, then the dictionary byte, then the literal mode.
ExplodeStop take_header(ExplodeState& state, std::span<const std::uint8_t> input, std::size_t& consumed) {
    const std::size_t count = std::min(input.size(), kSmallestStream - state.header_size);
    if (count != 0) std::memcpy(state.header + state.header_size, input.data(), count);
    state.header_size += static_cast<unsigned>(count);
    consumed = count;
    if (state.header_size < kSmallestStream) return ExplodeStop::input_needed;

    const unsigned dictionary_bits = state.header[1];
    if (dictionary_bits < 4 || dictionary_bits > 6) return fail(state, Result::bad_dictionary);
    const unsigned literal_mode = state.header[0];
    if (literal_mode > 1) return fail(state, Result::bad_literal_mode);
    const bool bmi2 = !state.portable_loops && bmi2_loops_chosen();
    state.loops = literal_mode == 1 ? loops_for<true>(dictionary_bits, bmi2) : loops_for<false>(dictionary_bits, bmi2);
    // The two bytes after the header are the stream's first bits.
    state.in.bits = state.header[2] | std::uint64_t{state.header[3]} << 8;
    state.in.count = 16;
    state.phase = ExplodeState::Phase::tokens;
    return ExplodeStop::input_needed;
}

}  // namespace

void explode_start(ExplodeState& state) {
    state.phase = ExplodeState::Phase::header;
    state.failure = Result::ok;
    state.fault = StreamFault::none;
    state.first_block = true;
    state.header_size = 0;
    state.loops = {};
    state.in = BitReader{};
    state.out = state.window.block();
    state.handed = state.out;
}

ExplodeStop explode_run(ExplodeState& state, std::span<const std::uint8_t> input, std::size_t& consumed) {
    consumed = 0;
    if (state.phase == ExplodeState::Phase::header) {
        const ExplodeStop stop = take_header(state, input, consumed);
        if (state.phase != ExplodeState::Phase::tokens) return stop;
    }
    if (state.phase == ExplodeState::Phase::ended) return ExplodeStop::end_of_stream;
    if (state.phase == ExplodeState::Phase::failed) return ExplodeStop::failed;
    if (state.out >= state.window.block_end()) return ExplodeStop::block_full;

    BitReader& in = state.in;
    in.restart(input.data() + consumed, input.size() - consumed);
    const ExplodeStop stop = state.first_block ? state.loops.first_block(state) : state.loops.later_blocks(state);
    std::size_t taken = static_cast<std::size_t>(in.next - input.data());
    if (stop != ExplodeStop::input_needed) {
        // Whole bytes the bit buffer read ahead go back, as far as this run
        // took them: all its unused bits then lie in bytes of this run's
        // input, unless the run ended where it began, before any token.
        const std::size_t back = std::min<std::size_t>(in.count / 8, taken);
        in.next -= back;
        in.count -= static_cast<unsigned>(8 * back);
        if (in.count < 64) in.bits &= (std::uint64_t{1} << in.count) - 1;
        taken -= back;
    }
    consumed = taken;
    if (stop == ExplodeStop::end_of_stream) state.phase = ExplodeState::Phase::ended;
    if (stop == ExplodeStop::failed) fail(state, Result::bad_stream);
    return stop;
}

Result explode_input_ended(ExplodeState& state) {
    if (state.phase == ExplodeState::Phase::header) {
        fail(state, Result::short_input);
    } else if (state.phase == ExplodeState::Phase::tokens) {
        state.fault = StreamFault::truncated;
        fail(state, Result::bad_stream);
    }
    return state.phase == ExplodeState::Phase::failed ? state.failure : Result::ok;
}

void explode_hand_over(ExplodeState& state, std::size_t count) {
    state.handed += count;
    if (state.handed < state.window.block_end()) return;
    state.out = state.window.slide(state.out);
    state.handed -= kBlockSize;
    state.first_block = false;
}

}  // namespace voderi::codec
