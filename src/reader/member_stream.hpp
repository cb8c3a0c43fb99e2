// One member's compressed stream through the decoder: read from the archive
// in the pieces the decoder asks for, never beyond the member's compressed
// size, and handed on as expanded blocks.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "reader/archive_reader.hpp"
#include "voderi/codec.hpp"

// Where the expanded bytes go.
class ExpandedSink {
public:
    virtual ~ExpandedSink() = default;
    // false stops the decoder; the sink keeps why.
    virtual bool take(std::span<const std::uint8_t> block) = 0;
};

// Told how far a member's stream has been read, for whoever shows progress.
class ReadProgress {
public:
    virtual ~ReadProgress() = default;
    // `done` of the member's compressed bytes have been read.
    virtual void advance(std::uint64_t done) = 0;
};

struct StreamOutcome {
    voderi::Result result = voderi::Result::ok;
    voderi::StreamFault fault = voderi::StreamFault::none;
    std::string read_problem;  // the archive itself could not be read
    std::uint64_t expanded = 0;  // bytes handed to the sink
};

StreamOutcome decode_member(voderi::Decoder& decoder, const ArchiveReader& archive, const ArchiveMember& member,
                            ExpandedSink& sink, ReadProgress& progress);

// What is wrong with a stream the decoder did not take to its end code:
// "damaged: ..."; empty for ok and for a stop the sink asked for.
std::string damage_text(const StreamOutcome& outcome, std::uint32_t compressed_size);

// What the stream's first two bytes say: "binary" or "ascii" (nullptr for
// another byte), and 1024, 2048 or 4096 (0 for another byte).
const char* literal_mode_word(std::uint8_t mode_byte);
unsigned dictionary_bytes(std::uint8_t dictionary_byte);
