#include "codec_errors.hpp"

#include <algorithm>
#include <string>

#include "reader/decode_outcome.hpp"

std::string decode_error_text(voderi::Result result, voderi::StreamFault fault) {
    std::string text(voderi::result_text(result));
    // The other results' own texts say what is wrong already.
    if (result == voderi::Result::bad_stream)
        text += ": " + decode_failure_text(result, fault, DecodedFrom::raw_stream);
    return text;
}

PyObject* raise_codec_error(voderi::Result result, voderi::StreamFault fault) {
    if (result == voderi::Result::no_memory) return PyErr_NoMemory();
    return raise_voderi_error(decode_error_text(result, fault), static_cast<int>(result));
}

std::optional<int> decoder_fault_code(voderi::Result result) {
    if (result == voderi::Result::ok || result == voderi::Result::write_failed) return std::nullopt;
    return static_cast<int>(result);
}

bool implode_options_from(int level, int literal_mode, unsigned dictionary_size, voderi::ImplodeOptions& options) {
    options.level = static_cast<voderi::Level>(level);
    options.literal_mode = static_cast<voderi::LiteralMode>(literal_mode);
    options.dictionary_size = dictionary_size;
    if (voderi::valid_options(options)) return true;
    PyErr_SetString(PyExc_ValueError, "the library takes no such options");
    return false;
}

std::size_t first_room(std::size_t input_size, std::size_t bound) {
    // Most streams expand two to four times; a larger one grows its bytes
    // by doubling, which the system's realloc does without copying them.
    // Past 1 GiB the guess stops, so that a large input asks for no more
    // address space than it is likely to fill.
    constexpr std::size_t kSmallest = 16 * 1024;
    constexpr std::size_t kLargestGuess = std::size_t{1} << 30;
    const std::size_t guess = input_size < kLargestGuess / 4 ? std::max(input_size * 4, kSmallest) : kLargestGuess;
    return std::min(guess, bound);
}
