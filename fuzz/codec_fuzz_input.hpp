// How the codec's fuzz targets read their input: optional leading bytes
// that choose the options and where the input and the output room are cut,
// then the data. The seeds (codec_fuzz_seeds.hpp) are built the same way.
//
//   options: one byte, its value modulo 27: the level, the literal mode and
//            the dictionary size
//   splits:  one byte, its low 3 bits the count n of sizes that follow: n
//            sizes of input pieces, then n sizes of output room, used in
//            turn; none means one piece and room for everything. A size
//            byte b is (b & 0x7F) + 1 bytes, times 64 when b has its high bit.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "voderi/codec.hpp"

namespace codec_fuzz {

inline constexpr unsigned kOptionCount = 27;

inline voderi::ImplodeOptions options_from(std::uint8_t byte) {
    const unsigned value = byte % kOptionCount;
    static constexpr voderi::Level kLevels[] = {voderi::Level::fast, voderi::Level::normal, voderi::Level::best};
    static constexpr voderi::LiteralMode kModes[] = {voderi::LiteralMode::binary, voderi::LiteralMode::ascii,
                                                     voderi::LiteralMode::automatic};
    static constexpr unsigned kDictionaries[] = {1024, 2048, 4096};
    return {kModes[value / 3 % 3], kDictionaries[value % 3], kLevels[value / 9]};
}

struct Splits {
    std::vector<std::size_t> pieces;  // empty: all at once
    std::vector<std::size_t> rooms;
    std::size_t turn = 0;

    std::size_t piece(std::size_t left) { return pieces.empty() ? left : pieces[turn % pieces.size()]; }
    std::size_t room(std::size_t all) { return rooms.empty() ? all : rooms[turn % rooms.size()]; }
    void next() { ++turn; }
};

inline std::size_t size_from(std::uint8_t byte) { return (std::size_t{byte & 0x7Fu} + 1) << ((byte & 0x80) ? 6 : 0); }

// Takes the splits from the front of `data`; false when it is too short
// to hold them.
inline bool take_splits(std::span<const std::uint8_t>& data, Splits& splits) {
    if (data.empty()) return false;
    const unsigned count = data[0] & 7u;
    if (data.size() < 1 + 2 * std::size_t{count}) return false;
    for (unsigned i = 0; i < count; ++i) {
        splits.pieces.push_back(size_from(data[1 + i]));
        splits.rooms.push_back(size_from(data[1 + count + i]));
    }
    data = data.subspan(1 + 2 * std::size_t{count});
    return true;
}

// What a push through pieces and room made.
struct Pushed {
    voderi::Result result = voderi::Result::more;
    std::vector<std::uint8_t> output;
    std::size_t consumed = 0;
    bool stuck = false;  // a call with input and room that took and made nothing
};

// Pushes `input` through `push` (a Decoder or an Encoder, already started)
// in the splits' pieces and room, `last` with the piece that reaches the
// end, until a call returns anything but more.
template <typename Object>
Pushed push_through(Object& object, std::span<const std::uint8_t> input, Splits splits, std::size_t all_room) {
    Pushed run;
    std::vector<std::uint8_t> room;
    for (;;) {
        const std::size_t left = input.size() - run.consumed;
        const std::size_t piece = std::min(splits.piece(left), left);
        room.resize(splits.room(all_room));
        splits.next();
        const voderi::Pushed step = object.push(input.subspan(run.consumed, piece), room, piece == left);
        run.consumed += step.consumed;
        run.output.insert(run.output.end(), room.begin(), room.begin() + static_cast<std::ptrdiff_t>(step.produced));
        if (step.result != voderi::Result::more) {
            run.result = step.result;
            return run;
        }
        if (step.consumed == 0 && step.produced == 0 && (piece > 0 || left == 0)) {
            run.stuck = true;
            return run;
        }
    }
}

}  // namespace codec_fuzz
