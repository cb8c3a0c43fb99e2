// libvoderi's C++ interface: the DCL implode stream format, both ways.
//
//     std::vector<std::uint8_t> stream(voderi::implode_bound(text.size()));
//     const voderi::Written packed = voderi::implode(text, stream, {voderi::LiteralMode::ascii});
//     stream.resize(packed.size);
//
//     voderi::Decoder decoder;  // one work area, reused by every stream
//     voderi::Result result = decoder.explode(
//         [&](std::span<std::uint8_t> buffer) { return std::fread(buffer.data(), 1, buffer.size(), in); },
//         [&](std::span<const std::uint8_t> block) { return std::fwrite(block.data(), 1, block.size(), out) == block.size(); });
//
//     // or pushed, a piece at a time as it arrives:
//     voderi::Pushed step = decoder.push(piece, room);  // step.consumed, step.produced; Result::more: call again
//
// Three ways in. The free functions work between buffers, each call with a
// work area of its own. A Decoder or an Encoder owns its work area, keeps it
// from stream to stream, and serves one stream at a time: whole, between
// buffers or through callbacks, or pushed a piece at a time (push: hand over
// what input has arrived and what output room there is, get what can be
// made, come back later). Nothing is shared between objects or calls, so any
// number of them can run on different threads at once.
//
// The numbers of Result are those of the C interface (voderi.h), whose
// comments tell the push calls' rules in full.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "voderi/voderi.h"

namespace voderi {

enum class Result : int {
    ok = VODERI_OK,
    bad_dictionary = VODERI_BAD_DICTIONARY,      // the dictionary byte is not 4, 5 or 6
    bad_literal_mode = VODERI_BAD_LITERAL_MODE,  // the literal-mode byte is neither 0 nor 1
    short_input = VODERI_SHORT_INPUT,            // fewer than 4 bytes: no header and end code
    bad_stream = VODERI_BAD_STREAM,              // see Decoder::fault()
    output_full = VODERI_OUTPUT_FULL,            // a one-shot call's output buffer is too small
    bad_argument = VODERI_BAD_ARGUMENT,          // options out of range, a missing callback
    write_failed = VODERI_WRITE_FAILED,          // the write callback asked to stop
    no_memory = VODERI_NO_MEMORY,
    more = VODERI_MORE,                          // a push call not finished: more input or room, and again
    read_failed = VODERI_READ_FAILED,            // the read callback returned kReadError
};

enum class LiteralMode : int {
    binary = VODERI_LITERALS_BINARY,   // literals as 8-bit bytes
    ascii = VODERI_LITERALS_ASCII,     // literals by a fixed code that favours text
    automatic = VODERI_LITERALS_AUTO,  // whichever of the two gives the smaller stream (see ImplodeOptions)
    plain = binary,                    // the names of earlier versions
    coded = ascii,
};

enum class Level : int { fast = VODERI_LEVEL_FAST, normal = VODERI_LEVEL_NORMAL, best = VODERI_LEVEL_BEST };

// LiteralMode::automatic makes one search of the input serve both literal
// modes: the encoder writes both streams, holding them in memory, and puts
// out the smaller (binary literals on a tie). At the normal and best levels
// that stream is exactly the one the smaller mode gives alone; the fast
// level writes the tokens of one greedy parse in both modes, priced in the
// literals of the mode ahead. The held streams take memory as they grow:
// once one reaches 4 MiB (about 10 MiB of typical input) the mode that is
// smaller so far is chosen for the rest of the input.
//
// `threads` counts only for the calls between buffers (implode, and
// Encoder::implode of a span). 0, the default, encodes the input as one
// stream on the calling thread. 1 or more cuts an input of at least
// kSplitPiece + 4617 bytes into pieces of kSplitPiece bytes (the first has
// 4096 more, and a last piece of 520 bytes or fewer stays with the one
// before) and parses them on up to `threads` threads at once, the calling
// thread among them: the bytes are the same for every count from 1 on. Each
// piece is parsed with the 4096 bytes before it as history and the 520
// after it as lookahead, and the pieces fall on the encoder's own block
// boundaries, so that every block is parsed as in one stream: with binary
// or ASCII literals, and with automatic literals at the normal and best
// levels, the stream is exactly the one of 0 threads. Automatic literals
// parse the pieces in both modes until the mode is chosen, by the rule
// above taken over the pieces in order, and in that mode after; at the fast
// level that is two one-way parses, so the stream is the chosen mode's
// stream of 0 threads (on the 64 MiB mixed input 0.02% smaller than the
// two-way parse of 0 threads). The pieces' streams wait in memory for
// their turn to be joined, and each thread takes an encoder's work area.
struct ImplodeOptions {
    LiteralMode literal_mode = LiteralMode::binary;
    unsigned dictionary_size = 4096;  // 1024, 2048 or 4096 bytes
    Level level = Level::normal;
    unsigned threads = 0;             // 0: one stream as it comes; 1 or more: pieces on that many threads
};

// The input bytes of a piece of a stream cut for threads (see ImplodeOptions).
inline constexpr std::size_t kSplitPiece = std::size_t{1} << 20;

// What made a stream bad.
enum class StreamFault {
    none,
    truncated,         // the input ended before the end code
    distance_too_far,  // a match reached back before the output's first byte
};

// What a one-shot call did: its result and how many bytes it wrote (also on
// output_full, and on bad_stream the output of the tokens before the fault).
struct Written {
    Result result;
    std::size_t size;
};

// What a push call did: its result (ok, more, or an error), how many bytes
// of the input it took and how many of the output it wrote.
struct Pushed {
    Result result;
    std::size_t consumed;
    std::size_t produced;
};

// Full output blocks of the stream explode, in bytes.
inline constexpr std::size_t kExplodeBlockSize = VODERI_EXPLODE_BLOCK_SIZE;

// What a reader returns to report a failure, which ends its call with
// read_failed.
inline constexpr std::size_t kReadError = VODERI_READ_ERROR;

// Callables for the streaming calls: a reader fills the span it is given
// (fewer bytes than its size are fine at any time; 0 means the input has
// ended) and returns how many it placed; a writer takes every byte of the
// span and returns true to go on, false to stop the call with write_failed.
// A reader reports a failure by returning kReadError.
template <typename F>
concept Reader = std::invocable<F&, std::span<std::uint8_t>> &&
                 std::convertible_to<std::invoke_result_t<F&, std::span<std::uint8_t>>, std::size_t>;
template <typename F>
concept Writer = std::invocable<F&, std::span<const std::uint8_t>> &&
                 std::convertible_to<std::invoke_result_t<F&, std::span<const std::uint8_t>>, bool>;

VODERI_API std::string_view version() noexcept;
VODERI_API std::string_view result_text(Result result) noexcept;
// The largest stream implode can produce for `input_size` bytes, whatever
// the options; SIZE_MAX when that does not fit a size_t.
VODERI_API std::size_t implode_bound(std::size_t input_size) noexcept;
// The most bytes a valid stream of `stream_size` bytes can decode to, as
// voderi_explode_bound.
VODERI_API std::size_t explode_bound(std::size_t stream_size) noexcept;
// Whether implode takes `options`.
VODERI_API bool valid_options(const ImplodeOptions& options) noexcept;

// The output blocks of a stream come as full blocks of kExplodeBlockSize
// bytes and then one final block of the rest, which may be empty; input past
// the end code may be read and is ignored.
class VODERI_API Decoder {
public:
    // Which decoding loops to run. The fast ones use the processor's bit
    // manipulation instructions where it has them; `portable` runs the loops
    // written for any processor, as does `automatic` when the environment
    // variable VODERI_DECODER_LOOPS is "portable" (read once, for comparing
    // the two).
    enum class Loops { automatic, portable };

    // Allocates the work area (about 70 KiB), ready for a stream to be
    // pushed; throws std::bad_alloc.
    explicit Decoder(Loops loops = Loops::automatic);
    ~Decoder();
    Decoder(Decoder&&) noexcept;
    Decoder& operator=(Decoder&&) noexcept;

    // A whole stream each, starting afresh.
    Result explode(voderi_read_fn read, voderi_write_fn write, void* context);
    template <Reader Read, Writer Write>
    Result explode(Read&& read, Write&& write);
    Written explode(std::span<const std::uint8_t> input, std::span<std::uint8_t> output);

    // A stream pushed a piece at a time, as voderi_decoder_push: ok when the
    // end code is decoded and all output produced (`consumed` then stops
    // right after the stream's last byte), more while it needs input or
    // room, else the stream's error, which stays until start().
    Pushed push(std::span<const std::uint8_t> input, std::span<std::uint8_t> output, bool last = false);
    // Forgets the stream so far: ready for a new one.
    void start() noexcept;

    // Why the stream ended with bad_stream; none after any other result.
    StreamFault fault() const noexcept;

private:
    struct State;
    std::unique_ptr<State> state_;
};

class VODERI_API Encoder {
public:
    // Allocates the work area of the normal level (about 1.7 MiB), ready for
    // a stream to be pushed with the default options; throws
    // std::bad_alloc. The other levels' parts, and a second literal mode's
    // for automatic literals, come with their first stream and are kept
    // (no_memory when they cannot be had). With automatic literals a
    // stream holds up to 8 MiB more, kept for the next one.
    Encoder();
    ~Encoder();
    Encoder(Encoder&&) noexcept;
    Encoder& operator=(Encoder&&) noexcept;

    // A whole stream each, starting afresh.
    Result implode(const ImplodeOptions& options, voderi_read_fn read, voderi_write_fn write, void* context);
    template <Reader Read, Writer Write>
    Result implode(const ImplodeOptions& options, Read&& read, Write&& write);
    Written implode(std::span<const std::uint8_t> input, std::span<std::uint8_t> output,
                    const ImplodeOptions& options = {});

    // A new stream to be pushed (bad_argument, no_memory: the error stays
    // until a start succeeds), and the push call, as voderi_encoder_push:
    // more until a call with `last` has taken all its input and produced
    // the whole stream, then ok.
    Result start(const ImplodeOptions& options = {});
    Pushed push(std::span<const std::uint8_t> input, std::span<std::uint8_t> output, bool last = false);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// One call each, with a work area of its own (no_memory when it cannot be had).
VODERI_API Written explode(std::span<const std::uint8_t> input, std::span<std::uint8_t> output) noexcept;
VODERI_API Written implode(std::span<const std::uint8_t> input, std::span<std::uint8_t> output,
                           const ImplodeOptions& options = {}) noexcept;

namespace callbacks {

// The callables of a streaming call behind the C interface's function
// pointers. An exception from either passes through the call.
template <typename Read, typename Write>
struct Pair {
    Read& read;
    Write& write;

    static std::size_t read_thunk(void* context, unsigned char* buffer, std::size_t size) {
        return static_cast<std::size_t>(static_cast<Pair*>(context)->read(std::span<std::uint8_t>(buffer, size)));
    }
    static int write_thunk(void* context, const unsigned char* data, std::size_t size) {
        return static_cast<Pair*>(context)->write(std::span<const std::uint8_t>(data, size)) ? 0 : 1;
    }
};

}  // namespace callbacks

template <Reader Read, Writer Write>
Result Decoder::explode(Read&& read, Write&& write) {
    callbacks::Pair<Read, Write> pair{read, write};
    return explode(&decltype(pair)::read_thunk, &decltype(pair)::write_thunk, &pair);
}

template <Reader Read, Writer Write>
Result Encoder::implode(const ImplodeOptions& options, Read&& read, Write&& write) {
    callbacks::Pair<Read, Write> pair{read, write};
    return implode(options, &decltype(pair)::read_thunk, &decltype(pair)::write_thunk, &pair);
}

}  // namespace voderi
