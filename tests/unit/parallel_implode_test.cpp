// One long input imploded on several threads: the stream is the same for
// every thread count, decodes to the input, and is that of one stream
// wherever the pieces fall.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "support/archive_fixture.hpp"
#include "voderi/codec.hpp"
#include "voderi/voderi.h"

namespace {

constexpr std::size_t kPiece = voderi::kSplitPiece;
// The smallest input that is cut: a first piece of 4096 more bytes, and
// 521 bytes of a second one.
constexpr std::size_t kFirstCut = 4096 + kPiece + 521;

// Text and binary in turns of 64 KiB, with repeats near and far, so that
// every level and literal mode chooses differently.
Bytes mixed_input(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    static const char* const kWords[] = {"the ", "piece ", "stream ", "of ", "bytes ", "and ", "window ",
                                         "encoder ", "match ", "literal ", "thread ", "block\n"};
    Bytes data;
    data.reserve(size + 64);
    while (data.size() < size) {
        const bool text = (data.size() >> 16) % 2 == 0;
        if (data.size() > 600 && random() % 4 == 0) {
            const std::size_t distance = 1 + random() % std::min<std::size_t>(data.size() - 1, 6000);
            const std::size_t length = 3 + random() % 40;
            for (std::size_t i = 0; i < length; ++i) data.push_back(data[data.size() - distance]);
        } else if (text) {
            for (const char* c = kWords[random() % 12]; *c != 0; ++c) data.push_back(static_cast<std::uint8_t>(*c));
        } else {
            data.push_back(static_cast<std::uint8_t>(random()));
        }
    }
    data.resize(size);
    return data;
}

Bytes implode_with(const Bytes& input, const voderi::ImplodeOptions& options) {
    Bytes stream(voderi::implode_bound(input.size()));
    const voderi::Written written = voderi::implode(input, stream, options);
    EXPECT_EQ(written.result, voderi::Result::ok);
    stream.resize(written.size);
    return stream;
}

Bytes explode_all(const Bytes& stream, std::size_t size) {
    Bytes output(size + 1);
    const voderi::Written written = voderi::explode(stream, output);
    EXPECT_EQ(written.result, voderi::Result::ok);
    output.resize(written.size);
    return output;
}

std::string describe(const voderi::ImplodeOptions& options) {
    return "level " + std::to_string(static_cast<int>(options.level)) + ", literals " +
           std::to_string(static_cast<int>(options.literal_mode));
}

// Wherever the last piece ends, through the C call: the bytes of one stream.
TEST(ParallelImplode, PiecesAroundTheirBoundariesGiveTheBytesOfOneStream) {
    const Bytes longest = mixed_input(4096 + 2 * kPiece + 521, 7);
    const std::size_t sizes[] = {kFirstCut - 1, kFirstCut, kFirstCut + 1, 4096 + 2 * kPiece + 519,
                                 4096 + 2 * kPiece + 520, 4096 + 2 * kPiece + 521};
    const voderi_implode_options options{VODERI_LITERALS_ASCII, 2048, VODERI_LEVEL_NORMAL};
    for (const std::size_t size : sizes) {
        const Bytes input(longest.begin(), longest.begin() + static_cast<std::ptrdiff_t>(size));
        Bytes one(voderi_implode_bound(size)), split(one.size());
        std::size_t one_size = 0, split_size = 0;
        ASSERT_EQ(voderi_implode_buffer(input.data(), size, one.data(), one.size(), &one_size, &options), VODERI_OK);
        ASSERT_EQ(voderi_implode_buffer_threads(input.data(), size, split.data(), split.size(), &split_size, &options,
                                                2),
                  VODERI_OK);
        one.resize(one_size);
        split.resize(split_size);
        EXPECT_EQ(split, one) << size << " bytes";
        EXPECT_EQ(explode_all(split, size), input) << size << " bytes";
    }
}

// Every level and literal mode over three pieces: 1, 2, 3 and 8 threads give
// the same bytes, and (but for the fast level's automatic literals, whose
// two-way parse differs from each mode's own) those of one stream. A kept
// encoder that made the stream writes the next one as a new encoder would.
TEST(ParallelImplode, EveryLevelAndModeGivesTheSameBytesForAnyThreadCount) {
    const Bytes input = mixed_input(4096 + 2 * kPiece + 777, 11);
    const Bytes small = mixed_input(5000, 12);
    voderi::Encoder kept;
    for (const voderi::Level level : {voderi::Level::fast, voderi::Level::normal, voderi::Level::best}) {
        for (const voderi::LiteralMode mode :
             {voderi::LiteralMode::binary, voderi::LiteralMode::ascii, voderi::LiteralMode::automatic}) {
            voderi::ImplodeOptions options{mode, 4096, level};
            const Bytes one = implode_with(input, options);
            options.threads = 1;
            const Bytes split = implode_with(input, options);
            EXPECT_EQ(explode_all(split, input.size()), input) << describe(options);
            if (level != voderi::Level::fast || mode != voderi::LiteralMode::automatic) {
                EXPECT_EQ(split, one) << describe(options);
            }
            for (const unsigned threads : {2u, 3u, 8u}) {
                options.threads = threads;
                EXPECT_EQ(implode_with(input, options), split) << describe(options) << ", " << threads << " threads";
            }
            Bytes room(voderi::implode_bound(input.size()));
            const voderi::Written written = kept.implode(input, room, options);
            ASSERT_EQ(written.result, voderi::Result::ok);
            EXPECT_EQ(Bytes(room.begin(), room.begin() + static_cast<std::ptrdiff_t>(written.size)), split);
            options.threads = 0;
            ASSERT_EQ(kept.start(options), voderi::Result::ok);
            const voderi::Pushed pushed = kept.push(small, room, true);
            EXPECT_EQ(pushed.result, voderi::Result::ok);
            EXPECT_EQ(Bytes(room.begin(), room.begin() + static_cast<std::ptrdiff_t>(pushed.produced)),
                      implode_with(small, options))
                << describe(options);
        }
    }
}

// Automatic literals choose where one stream does: text first, whose
// streams reach the 4 MiB held while ASCII is the smaller, then random
// bytes that make binary literals the smaller in the end. One stream keeps
// ASCII, and so do the pieces: at the fast level the ASCII stream of one.
TEST(ParallelImplode, AutomaticLiteralsAreChosenWhereOneStreamChooses) {
    std::mt19937 random(5);
    Bytes input;
    while (input.size() < 7 * kPiece + kPiece / 2) input.push_back(static_cast<std::uint8_t>("etaoinshr dlu"[random() % 13]));
    while (input.size() < 9 * kPiece) input.push_back(static_cast<std::uint8_t>(random()));

    voderi::ImplodeOptions fast{voderi::LiteralMode::ascii, 4096, voderi::Level::fast};
    const Bytes ascii = implode_with(input, fast);
    fast.literal_mode = voderi::LiteralMode::binary;
    ASSERT_LT(implode_with(input, fast).size(), ascii.size());
    fast.literal_mode = voderi::LiteralMode::automatic;
    fast.threads = 3;
    EXPECT_EQ(implode_with(input, fast), ascii);

    voderi::ImplodeOptions normal{voderi::LiteralMode::automatic, 4096, voderi::Level::normal};
    const Bytes one = implode_with(input, normal);
    ASSERT_EQ(one[0], VODERI_LITERALS_ASCII);
    normal.threads = 3;
    EXPECT_EQ(implode_with(input, normal), one);
}

// Too little room: output_full with what fits of the stream.
TEST(ParallelImplode, ShortOutputIsFull) {
    const Bytes input = mixed_input(kFirstCut + 1000, 3);
    voderi::ImplodeOptions options{voderi::LiteralMode::binary, 4096, voderi::Level::fast, 2};
    const Bytes stream = implode_with(input, options);
    for (const std::size_t room_size : {std::size_t{1}, stream.size() / 2, stream.size() - 1}) {
        Bytes room(room_size);
        const voderi::Written written = voderi::implode(input, room, options);
        EXPECT_EQ(written.result, voderi::Result::output_full) << room_size;
        ASSERT_LE(written.size, room_size);
        EXPECT_EQ(Bytes(room.begin(), room.begin() + static_cast<std::ptrdiff_t>(written.size)),
                  Bytes(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(written.size)));
    }
}

}  // namespace
