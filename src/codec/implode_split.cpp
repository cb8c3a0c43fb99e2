// A long input on several threads. The pieces begin where the encoder of
// one stream begins a block (4096 bytes past a multiple of kImplodeBlock,
// the first block holding the history's 4096 more), and each piece's
// encoder has the 4096 bytes before it in its tables: every block is then
// parsed as the one stream would parse it, and the pieces' bits, joined in
// order, are that stream's. Which thread parses which piece changes
// nothing. The threads take the pieces in order from a shared count; a
// thread that finishes a piece joins every finished piece whose turn has
// come into the output, so that what waits in memory is the pieces ahead
// of the oldest one still being parsed.
#include "codec/implode_split.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "codec/implode_encoder.hpp"

namespace voderi::codec {

namespace {

static_assert(kSplitPiece % kImplodeBlock == 0, "a piece is whole blocks of the encoder's");

std::size_t piece_start(std::size_t index) { return index == 0 ? 0 : kLargestDictionary + index * kSplitPiece; }

// One literal mode's stream of a piece: its bytes (the last one padded with
// zero bits), its length in bits, and its length after each block.
struct PieceStream {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::uint64_t bits = 0;
    std::vector<std::uint64_t> marks;
};

struct Piece {
    bool done = false;
    std::array<PieceStream, 2> modes;  // by literal mode; only a mode parsed holds a stream
};

// Parses piece `index` of `count` with `options`, writing the stream of
// each literal mode it follows.
Result encode_piece_once(ImplodeEncoder& encoder, std::span<const std::uint8_t> input, std::size_t index,
                    std::size_t count, const ImplodeOptions& options, Piece& piece) {
    const std::size_t start = piece_start(index);
    const std::size_t end = index + 1 < count ? piece_start(index + 1) : input.size();
    const std::size_t history = std::min<std::size_t>(start, kLargestDictionary);
    // What follows the piece, compared as one stream's lookahead would be.
    const std::uint32_t tail = index + 1 < count ? kImplodeLookahead : 0;
    if (implode_start_piece(encoder, options, input.subspan(start - history, history), tail) != Result::ok)
        return encoder.failure;
    std::vector<std::uint64_t> marks[2];
    for (unsigned w = 0; w < encoder.way_count; ++w) marks[w].reserve((end - start) / kImplodeBlock + 2);
    const std::size_t given_end = end + tail;
    for (std::size_t at = start;;) {
        while (at < given_end && encoder.available < kImplodeBufferSize) {
            const std::span<std::uint8_t> room = implode_room(encoder);
            const std::size_t taken = std::min(room.size(), given_end - at);
            if (taken == 0) return Result::no_memory;
            std::memcpy(room.data(), input.data() + at, taken);
            implode_took(encoder, taken);
            at += taken;
        }
        const bool ended = at == given_end;
        if (implode_step(encoder, ended) != Result::ok) return encoder.failure;
        for (unsigned w = 0; w < encoder.way_count; ++w) marks[w].push_back(way_bits(encoder, w));
        if (ended) break;
    }
    for (unsigned w = 0; w < encoder.way_count; ++w) {
        ImplodeWay& way = encoder.ways[w];
        PieceStream& stream = piece.modes[way.literal_mode];
        stream.bits = way_bits(encoder, w);
        bit_writer_finish(way.writer);
        if (way.writer.out_of_memory) return Result::no_memory;
        stream.bytes.reset(new (std::nothrow) std::uint8_t[std::max<std::size_t>(way.writer.used, 1)]);
        if (stream.bytes == nullptr) return Result::no_memory;
        std::memcpy(stream.bytes.get(), way.writer.buffer.get(), way.writer.used);
        stream.marks = std::move(marks[w]);
        // Nothing is left for a push call after this one to hand over.
        bit_writer_reset(way.writer);
    }
    return Result::ok;
}

// Parses piece `index` in the literal modes of `options`: both modes, when
// the mode is open, as two one-way parses at the fast level, whose two-way
// parse chooses other tokens than either mode's alone.
Result encode_piece(ImplodeEncoder& encoder, std::span<const std::uint8_t> input, std::size_t index,
                    std::size_t count, const ImplodeOptions& options, Piece& piece) {
    if (options.level != Level::fast || options.literal_mode != LiteralMode::automatic)
        return encode_piece_once(encoder, input, index, count, options, piece);
    for (const LiteralMode mode : {LiteralMode::binary, LiteralMode::ascii}) {
        ImplodeOptions one = options;
        one.literal_mode = mode;
        const Result result = encode_piece_once(encoder, input, index, count, one, piece);
        if (result != Result::ok) return result;
    }
    return Result::ok;
}

// Which of two streams goes out, as the encoder of one stream chooses:
// the one of fewer bytes, binary literals on a tie.
unsigned smaller(std::uint64_t binary_bits, std::uint64_t ascii_bits) {
    return (ascii_bits + 7) / 8 < (binary_bits + 7) / 8 ? 1 : 0;
}

class Split {
public:
    Split(std::span<const std::uint8_t> input, std::span<std::uint8_t> output, const ImplodeOptions& options)
        : input_(input), output_(output), options_(options), count_(split_piece_count(input.size())),
          pieces_(count_) {
        if (options.literal_mode != LiteralMode::automatic) chosen_ = options.literal_mode == LiteralMode::ascii ? 1 : 0;
    }

    std::size_t count() const { return count_; }

    // Parses pieces until none is left or the call has failed.
    void work(ImplodeEncoder* own) noexcept {
        std::unique_ptr<ImplodeEncoder> made;
        ImplodeEncoder* encoder = own;
        if (encoder == nullptr) {
            made.reset(new (std::nothrow) ImplodeEncoder);
            encoder = made.get();
            if (encoder == nullptr) return;  // the other threads take the pieces
        }
        for (;;) {
            std::size_t index = 0;
            ImplodeOptions options;
            {
                const std::lock_guard<std::mutex> hold(mutex_);
                if (failure_ != Result::ok || next_ == count_) return;
                index = next_++;
                options = piece_options();
            }
            Piece piece;
            Result result = Result::no_memory;
            try {
                result = encode_piece(*encoder, input_, index, count_, options, piece);
            } catch (const std::bad_alloc&) {
            }
            const std::lock_guard<std::mutex> hold(mutex_);
            if (result != Result::ok) {
                if (failure_ == Result::ok) failure_ = result;
                return;
            }
            pieces_[index] = std::move(piece);
            pieces_[index].done = true;
            advance();
        }
    }

    // The whole stream, once every thread is done.
    Written finish() {
        if (failure_ == Result::ok && joined_ != count_) failure_ = Result::no_memory;  // no thread had memory
        if (failure_ == Result::ok) {
            const ImplodeBits& end_code = kLengthTokens[kEndLength];
            const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(end_code.value),
                                           static_cast<std::uint8_t>(end_code.value >> 8)};
            static_assert(kLengthTokens[kEndLength].count == 16);
            append(bytes, end_code.count);
        }
        if (failure_ == Result::output_full) return {failure_, static_cast<std::size_t>(written_ / 8)};
        if (failure_ != Result::ok) return {failure_, 0};
        return {Result::ok, static_cast<std::size_t>((written_ + 7) / 8)};
    }

private:
    // With automatic literals the mode is open until chosen: pieces are
    // parsed in both modes until then, in the chosen one after. Each mode's
    // tokens are those of that mode alone either way, so that which pieces
    // were taken before the choice changes nothing.
    ImplodeOptions piece_options() const {
        ImplodeOptions options = options_;
        options.threads = 0;
        if (options_.literal_mode == LiteralMode::automatic && chosen_ >= 0)
            options.literal_mode = chosen_ == 1 ? LiteralMode::ascii : LiteralMode::binary;
        return options;
    }

    // Chooses the literal mode where one stream would (implode.cpp): after
    // the first block at whose end either way's stream holds kHeldLimit
    // bytes, or else at the end, end code included. Then joins every piece
    // whose turn has come.
    void advance() {
        if (failure_ != Result::ok) return;
        while (chosen_ < 0 && scanned_ < count_ && pieces_[scanned_].done) {
            const Piece& piece = pieces_[scanned_];
            const std::vector<std::uint64_t>& marks0 = piece.modes[0].marks;
            const std::vector<std::uint64_t>& marks1 = piece.modes[1].marks;
            for (std::size_t m = 0; m < marks0.size() && m < marks1.size() && chosen_ < 0; ++m) {
                const std::uint64_t binary = held_[0] + marks0[m], ascii = held_[1] + marks1[m];
                if (std::max(binary, ascii) / 8 >= ImplodeEncoder::kHeldLimit)
                    chosen_ = static_cast<int>(smaller(binary, ascii));
            }
            held_[0] += piece.modes[0].bits;
            held_[1] += piece.modes[1].bits;
            ++scanned_;
            if (chosen_ < 0 && scanned_ == count_) {
                const unsigned end_bits = kLengthTokens[kEndLength].count;
                chosen_ = static_cast<int>(smaller(held_[0] + end_bits, held_[1] + end_bits));
            }
        }
        if (chosen_ < 0) return;
        if (written_ == 0) {
            const std::uint8_t header[2] = {static_cast<std::uint8_t>(chosen_),
                                            static_cast<std::uint8_t>(std::countr_zero(options_.dictionary_size) - 6)};
            if (!append(header, 16)) return;
        }
        while (joined_ < count_ && pieces_[joined_].done) {
            const PieceStream& stream = pieces_[joined_].modes[chosen_];
            if (!append(stream.bytes.get(), stream.bits)) return;
            pieces_[joined_] = Piece{true, {}};  // its streams go
            ++joined_;
        }
    }

    // Writes `bits` bits from `bytes` (whose last byte is padded with zero
    // bits) after the stream's bits so far; output_full when they do not
    // fit.
    bool append(const std::uint8_t* bytes, std::uint64_t bits) {
        const std::uint64_t total = written_ + bits;
        const std::size_t first = static_cast<std::size_t>(written_ / 8);
        const std::size_t last = static_cast<std::size_t>((total + 7) / 8);
        if (last > output_.size()) {
            failure_ = Result::output_full;
            return false;
        }
        const std::size_t whole = static_cast<std::size_t>((bits + 7) / 8);
        const unsigned shift = static_cast<unsigned>(written_ % 8);
        std::uint8_t* const out = output_.data() + first;
        if (shift == 0) {
            std::memcpy(out, bytes, whole);
        } else {
            // The byte the stream ends in holds `shift` bits, the rest zero.
            unsigned carry = out[0];
            for (std::size_t i = 0; i < whole; ++i) {
                const unsigned byte = bytes[i];
                out[i] = static_cast<std::uint8_t>(carry | byte << shift);
                carry = byte >> (8 - shift);
            }
            if (first + whole < last) out[whole] = static_cast<std::uint8_t>(carry);
        }
        written_ = total;
        return true;
    }

    const std::span<const std::uint8_t> input_;
    const std::span<std::uint8_t> output_;
    const ImplodeOptions options_;
    const std::size_t count_;

    std::mutex mutex_;  // guards all below
    std::vector<Piece> pieces_;
    std::size_t next_ = 0;     // the next piece to be parsed
    std::size_t scanned_ = 0;  // pieces that the choice of the literal mode has looked at
    std::size_t joined_ = 0;   // pieces in the output
    int chosen_ = -1;          // the literal mode, once chosen
    std::uint64_t held_[2] = {16, 16};  // bits of each mode's stream up to the pieces scanned, its header included
    std::uint64_t written_ = 0;         // bits in the output
    Result failure_ = Result::ok;
};

}  // namespace

std::size_t split_piece_count(std::size_t size) {
    // A piece begins wherever one stream's encoder, given the whole input,
    // begins a block: where more than kImplodeLookahead bytes follow.
    const std::size_t least = kLargestDictionary + kImplodeLookahead + 1;
    if (size < least + kSplitPiece) return 1;
    return 1 + (size - least) / kSplitPiece;
}

Written implode_split(std::span<const std::uint8_t> input, std::span<std::uint8_t> output,
                      const ImplodeOptions& options, unsigned threads, ImplodeEncoder* own) noexcept {
    try {
        Split split(input, output, options);
        const std::size_t wanted = std::clamp<std::size_t>(threads, 1, split.count());
        std::vector<std::thread> helpers;
        helpers.reserve(wanted - 1);
        for (std::size_t t = 1; t < wanted; ++t) {
            try {
                helpers.emplace_back(&Split::work, &split, nullptr);
            } catch (const std::system_error&) {
                break;  // fewer threads, the same stream
            }
        }
        split.work(own);
        for (std::thread& helper : helpers) helper.join();
        return split.finish();
    } catch (const std::bad_alloc&) {
        return {Result::no_memory, 0};
    }
}

}  // namespace voderi::codec
