// One member's compressed stream through the decoder: read from the source
// in the pieces the decoder asks for, never beyond the member's compressed
// size, and handed on as expanded blocks, whose CRC-32 is taken on the way
// when the member carries one, so that every user of the reader checks it.
// The caller owns the decoder, whose work area serves one member after
// another.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "reader/archive_reader.hpp"
#include "reader/problem.hpp"
#include "voderi/codec.hpp"

// Where the expanded bytes go.
class ExpandedSink {
public:
    virtual ~ExpandedSink() = default;
    // false stops the decoder; the sink keeps why.
    virtual bool take(std::span<const std::uint8_t> block) = 0;
};

// Bytes that are only counted (in StreamOutcome::expanded), for testing a
// member or learning its size.
class DiscardedBytes final : public ExpandedSink {
public:
    bool take(std::span<const std::uint8_t>) override { return true; }
};

// Told how far a member's stream has been read, for whoever shows progress.
class ReadProgress {
public:
    virtual ~ReadProgress() = default;
    // A stream of `total` compressed bytes begins.
    virtual void started(std::uint64_t total) = 0;
    // `done` of them have been read.
    virtual void advanced(std::uint64_t done) = 0;
    // The decoder is done with it, whatever the outcome.
    virtual void finished() = 0;
};

struct StreamOutcome {
    voderi::Result result = voderi::Result::ok;
    voderi::StreamFault fault = voderi::StreamFault::none;
    std::optional<Problem> read_problem;  // the archive itself could not be read
    std::uint64_t expanded = 0;           // bytes handed to the sink
    std::optional<std::uint32_t> stored_crc32;  // the member's, when it carries one
    std::uint32_t crc32 = 0;                    // of the bytes handed to the sink, then
};

StreamOutcome decode_member(voderi::Decoder& decoder, const ArchiveReader& archive, const ArchiveMember& member,
                            ExpandedSink& sink, ReadProgress* progress = nullptr);

// What is wrong with a stream the decoder did not take to its end code, or
// whose bytes do not give the CRC-32 stored with it, a member's problem
// ("damaged: ..."); nullopt for a sound member and for a stop the sink
// asked for.
std::optional<Problem> stream_damage(const StreamOutcome& outcome, std::uint32_t compressed_size);

// What a stream's first two bytes say: the literal mode and the dictionary.
struct StreamHeader {
    const char* literal_mode = nullptr;  // "binary" or "ascii"; nullptr for another byte, or no stream to read
    unsigned dictionary_size = 0;        // 1024, 2048 or 4096; 0 likewise
};

// The member's stream header, unknown when its stream has fewer than two
// bytes; false, with `problem`, when the source cannot give them.
bool read_stream_header(const ArchiveReader& archive, const ArchiveMember& member, StreamHeader& header,
                        Problem& problem);

// "binary" or "ascii" (nullptr for another byte), and 1024, 2048 or 4096
// (0 for another byte).
const char* literal_mode_word(std::uint8_t mode_byte);
unsigned dictionary_bytes(std::uint8_t dictionary_byte);
