/*
 * Turns how a decode ended into the words of a message, from one table that holds a raw-stream and
 * a member wording for each failure. failure_of folds the decoder's result and fault into one
 * Failure. decode_failure_text picks the table row by that Failure's value and, for a member,
 * fills the wording with the stream's size.
 */
#include "reader/decode_outcome.hpp"

#include "reader/counted.hpp"
#include "reader/problem.hpp"

namespace {

// Each value's position is its row in kFailureWords, so a new value needs a row at the same place.
enum class Failure { bad_dictionary, bad_literal_mode, short_input, truncated, distance_too_far, broken };

struct FailureWords {
    Failure failure;
    const char* raw_stream;
    const char* member;  // {}: the stream's size in bytes
};

// In the order of Failure.
constexpr FailureWords kFailureWords[] = {
    {Failure::bad_dictionary, "the dictionary byte is not 4, 5 or 6", "the dictionary byte is not 4, 5 or 6"},
    {Failure::bad_literal_mode, "the literal-mode byte is neither 0 nor 1", "the literal-mode byte is neither 0 nor 1"},
    {Failure::short_input, "the input is shorter than 4 bytes, too short for any stream",
     "the stream holds {}, too few for a header and end code"},
    {Failure::truncated, "the input ends before the end-of-stream code", "the stream ends before its end code"},
    {Failure::distance_too_far, "a match reaches back before the start of the output",
     "a match reaches back before the start of the file"},
    {Failure::broken, "the stream is broken", "the stream is broken"},
};

// The indexing in decode_failure_text relies on row i holding Failure i; the build fails whenever
// rows_in_order returns false for the table.
static_assert(rows_in_order(kFailureWords, &FailureWords::failure),
              "kFailureWords holds one row per Failure, in its order");

// A result naming a header problem wins over any fault. Any other result falls to the fault, and a
// fault of none gives broken, as does an unlisted fault.
Failure failure_of(voderi::Result result, voderi::StreamFault fault) {
    switch (result) {
        case voderi::Result::bad_dictionary: return Failure::bad_dictionary;
        case voderi::Result::bad_literal_mode: return Failure::bad_literal_mode;
        case voderi::Result::short_input: return Failure::short_input;
        default: break;
    }
    switch (fault) {
        case voderi::StreamFault::truncated: return Failure::truncated;
        case voderi::StreamFault::distance_too_far: return Failure::distance_too_far;
        case voderi::StreamFault::none: break;
    }
    return Failure::broken;
}

}  // namespace

std::string decode_failure_text(voderi::Result result, voderi::StreamFault fault, DecodedFrom from,
                                std::uint64_t stream_size) {
    // write_failed is a stop the sink asked for, not damage, so it gets no text.
    if (result == voderi::Result::ok || result == voderi::Result::write_failed) return "";
    const FailureWords& words = kFailureWords[static_cast<std::size_t>(failure_of(result, fault))];
    if (from == DecodedFrom::raw_stream) return words.raw_stream;
    // counted gives the size with its noun, e.g. 1 gives "1 byte" and 3 gives "3 bytes".
    return filled_text(words.member, {counted(stream_size, "byte")});
}
