// A deliberately plain DCL implode decoder for the tests: one bit at a
// time, with its own copy of the code lengths, so that it checks the encoder
// independently of the tables the codec shares. It also counts what it
// decodes, so tests can see which tokens a stream used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

enum class ReferenceOutcome { ok, bad_header, truncated, distance_too_far };

struct ReferenceExplode {
    ReferenceOutcome outcome = ReferenceOutcome::truncated;
    std::vector<std::uint8_t> output;
    std::size_t stream_size = 0;  // bytes up to the one holding the end code's last bit
    bool padding_is_zero = false; // the bits after the end code in its last byte
    std::size_t literals = 0;
    std::size_t matches = 0;
    unsigned longest_match = 0;
    unsigned farthest_distance = 0;         // over matches longer than 2
    unsigned farthest_pair_distance = 0;    // over length-2 matches
};

ReferenceExplode reference_explode(std::span<const std::uint8_t> stream);
