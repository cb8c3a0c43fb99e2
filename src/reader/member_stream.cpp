#include "reader/member_stream.hpp"

#include <algorithm>

StreamOutcome decode_member(voderi::Decoder& decoder, const ArchiveReader& archive, const ArchiveMember& member,
                            ExpandedSink& sink, ReadProgress& progress) {
    StreamOutcome outcome;
    const std::uint64_t total = member.header.compressed_size;
    std::uint64_t done = 0;
    auto read = [&](std::span<std::uint8_t> buffer) -> std::size_t {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), total - done));
        if (n == 0) return 0;
        if (!archive.read_at(member.stream_offset + done, buffer.first(n), outcome.read_problem)) return 0;
        done += n;
        progress.advance(done);
        return n;
    };
    auto write = [&](std::span<const std::uint8_t> block) {
        outcome.expanded += block.size();
        return sink.take(block);
    };
    outcome.result = decoder.explode(read, write);
    outcome.fault = decoder.fault();
    return outcome;
}

std::string damage_text(const StreamOutcome& outcome, std::uint32_t compressed_size) {
    switch (outcome.result) {
        case voderi::Result::ok:
        case voderi::Result::write_failed: return "";
        case voderi::Result::bad_dictionary: return "damaged: the dictionary byte is not 4, 5 or 6";
        case voderi::Result::bad_literal_mode: return "damaged: the literal-mode byte is neither 0 nor 1";
        case voderi::Result::short_input:
            return "damaged: the stream holds " + std::to_string(compressed_size) +
                   (compressed_size == 1 ? " byte" : " bytes") + ", too few for a header and end code";
        default: break;
    }
    switch (outcome.fault) {
        case voderi::StreamFault::truncated: return "damaged: the stream ends before its end code";
        case voderi::StreamFault::distance_too_far: return "damaged: a match reaches back before the start of the file";
        case voderi::StreamFault::none: break;
    }
    return "damaged: the stream is broken";
}

const char* literal_mode_word(std::uint8_t mode_byte) {
    switch (mode_byte) {
        case 0: return "binary";
        case 1: return "ascii";
        default: return nullptr;
    }
}

unsigned dictionary_bytes(std::uint8_t dictionary_byte) {
    return dictionary_byte >= 4 && dictionary_byte <= 6 ? 64u << dictionary_byte : 0;
}
