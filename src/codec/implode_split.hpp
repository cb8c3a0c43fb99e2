// One long input imploded on several threads: cut into pieces that each
// thread's encoder parses with the bytes before it as history, the pieces'
// bits then joined after the header into one stream with one end code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "voderi/codec.hpp"

namespace voderi::codec {

struct ImplodeEncoder;

// How many pieces an input of `size` bytes is cut into; 1: it is not cut.
std::size_t split_piece_count(std::size_t size);

// Implodes `input` (of more than one piece) as pieces parsed on up to
// `threads` threads, the calling one among them with `own` when given, a
// work area of its own otherwise. The options must be valid. On
// output_full, the size is that of the stream's bytes written so far.
Written implode_split(std::span<const std::uint8_t> input, std::span<std::uint8_t> output,
                      const ImplodeOptions& options, unsigned threads, ImplodeEncoder* own) noexcept;

}  // namespace voderi::codec
