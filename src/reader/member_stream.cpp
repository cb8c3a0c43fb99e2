/*
 * Runs one member's stream through the decoder using two lambdas. read fetches the next piece from
 * the member's offset plus what is already read, capped at the compressed size. write counts each
 * block, updates the CRC-32 when the member stores one, and passes the block to the sink.
 * stream_damage turns the outcome into a member problem, and the rest reads and names the stream's
 * two header bytes.
 */
#include "reader/member_stream.hpp"

#include <algorithm>
#include <cstdio>

#include "format/checksums.hpp"
#include "reader/decode_outcome.hpp"

StreamOutcome decode_member(voderi::Decoder& decoder, const ArchiveReader& archive, const ArchiveMember& member,
                            ExpandedSink& sink, ReadProgress* progress) {
    StreamOutcome outcome;
    outcome.stored_crc32 = member.crc32;
    const bool checked = member.crc32.has_value();
    const std::uint64_t total = member.stream_size();
    std::uint64_t done = 0;
    auto read = [&](std::span<std::uint8_t> buffer) -> std::size_t {
        // e.g. total 1000, done 900 and a 4096-byte buffer give n = 100; once done reaches total,
        // n is 0 and the decoder sees the input end.
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), total - done));
        if (n == 0) return 0;
        Problem problem;
        if (!archive.read_at(member.stream_offset + done, buffer.first(n), problem)) {
            // A failed read returns 0 like the end of input; read_problem keeps why, and
            // check_member reports it ahead of the decoder's result.
            outcome.read_problem = std::move(problem);
            return 0;
        }
        done += n;
        if (progress) progress->advanced(done);
        return n;
    };
    auto write = [&](std::span<const std::uint8_t> block) {
        outcome.expanded += block.size();
        if (checked) outcome.crc32 = crc32_update(outcome.crc32, block);  // while the block is in the cache
        return sink.take(block);
    };
    if (progress) progress->started(total);
    outcome.result = decoder.explode(read, write);
    // Read right after explode so the fault belongs to this member's decode.
    outcome.fault = decoder.fault();
    if (progress) progress->finished();
    return outcome;
}

namespace {

std::string crc_text(std::uint32_t crc) {
    char text[16];
    // Eight lowercase hex digits, e.g. 0x1a gives "0000001a"; 16 bytes hold them with the
    // terminator.
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(crc));
    return text;
}

}  // namespace

std::optional<Problem> stream_damage(const StreamOutcome& outcome, std::uint32_t compressed_size) {
    const std::string failure =
        decode_failure_text(outcome.result, outcome.fault, DecodedFrom::member, compressed_size);
    if (!failure.empty()) return reader_problem(ReaderProblem::damaged, {failure});
    // The checksum is compared only for a decode that reached its end code; a failure text takes
    // precedence.
    if (outcome.result == voderi::Result::ok && outcome.stored_crc32 && *outcome.stored_crc32 != outcome.crc32)
        return reader_problem(ReaderProblem::checksum_differs, {crc_text(*outcome.stored_crc32), crc_text(outcome.crc32)});
    return std::nullopt;
}

bool read_stream_header(const ArchiveReader& archive, const ArchiveMember& member, StreamHeader& header,
                        Problem& problem) {
    header = StreamHeader{};
    std::uint8_t first[2];
    // With fewer than two bytes, the header stays unknown and the call still succeeds.
    if (member.stream_size() < sizeof first) return true;
    if (!archive.read_at(member.stream_offset, first, problem)) return false;
    header.literal_mode = literal_mode_word(first[0]);
    header.dictionary_size = dictionary_bytes(first[1]);
    return true;
}

const char* literal_mode_word(std::uint8_t mode_byte) {
    switch (mode_byte) {
        case 0: return "binary";
        case 1: return "ascii";
        default: return nullptr;
    }
}

unsigned dictionary_bytes(std::uint8_t dictionary_byte) {
    // The byte shifts 64, e.g. 4 gives 64 << 4 = 1024 and 6 gives 4096; any byte outside 4 to 6
    // gives 0.
    return dictionary_byte >= 4 && dictionary_byte <= 6 ? 64u << dictionary_byte : 0;
}
