// How the codec's results reach Python: a failure as VoderiError with the
// library's result number and text (and, for a damaged stream, what is
// wrong with it), no memory as MemoryError; and the encoder's options as
// the package passes them on.
#pragma once

#include <optional>
#include <string>

#include "python_support.hpp"
#include "voderi/codec.hpp"

// Raises for `result`, a failure; returns nullptr.
PyObject* raise_codec_error(voderi::Result result, voderi::StreamFault fault = voderi::StreamFault::none);

// The result number a VoderiError carries for how a member's decoding
// ended: the result when the decoder found a fault, none when it did not
// (the archive could not be read, the bytes fail their checksum, a sink
// stopped it).
std::optional<int> decoder_fault_code(voderi::Result result);

// The text raise_codec_error gives a decoder's failure.
std::string decode_error_text(voderi::Result result, voderi::StreamFault fault);

// The options from the numbers of voderi.h (level, literal mode,
// dictionary size); false with ValueError set when the library takes no
// such options.
bool implode_options_from(int level, int literal_mode, unsigned dictionary_size, voderi::ImplodeOptions& options);

// Room to begin a stream's output with: a guess from the input's size, for
// the output's size is not known before its end, grown as it comes. No
// more than `bound`, the most the input can give.
std::size_t first_room(std::size_t input_size, std::size_t bound);
