#include "reader/member_stream.hpp"

#include <algorithm>
#include <cstdio>

#include "format/checksums.hpp"
#include "reader/decode_outcome.hpp"

namespace {

// What each expanded block counts for, pushed or pulled: its bytes, and the
// CRC-32 when the member carries one, taken while the block is in the cache.
void count_expanded(StreamOutcome& outcome, std::span<const std::uint8_t> block) {
    outcome.expanded += block.size();
    if (outcome.stored_crc32) outcome.crc32 = crc32_update(outcome.crc32, block);
}

}  // namespace

StreamOutcome decode_member(voderi::Decoder& decoder, const ArchiveReader& archive, const ArchiveMember& member,
                            ExpandedSink& sink, ReadProgress* progress) {
    StreamOutcome outcome;
    outcome.stored_crc32 = member.crc32;
    const std::uint64_t total = member.stream_size();
    std::uint64_t done = 0;
    auto read = [&](std::span<std::uint8_t> buffer) -> std::size_t {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), total - done));
        if (n == 0) return 0;
        Problem problem;
        if (!archive.read_at(member.stream_offset + done, buffer.first(n), problem)) {
            outcome.read_problem = std::move(problem);
            return 0;
        }
        done += n;
        if (progress) progress->advanced(done);
        return n;
    };
    auto write = [&](std::span<const std::uint8_t> block) {
        count_expanded(outcome, block);
        return sink.take(block);
    };
    if (progress) progress->started(total);
    outcome.result = decoder.explode(read, write);
    outcome.fault = decoder.fault();
    if (progress) progress->finished();
    return outcome;
}

MemberDecoding::MemberDecoding(voderi::Decoder& decoder, const ArchiveReader& archive, const ArchiveMember& member,
                               ReadProgress* progress)
    : decoder_(decoder),
      archive_(archive),
      progress_(progress),
      stream_offset_(member.stream_offset),
      stream_size_(member.stream_size()) {
    outcome_.stored_crc32 = member.crc32;
    decoder_.start();
    if (progress_) progress_->started(stream_size_);
}

std::size_t MemberDecoding::pull(std::span<std::uint8_t> output) {
    std::size_t produced = 0;
    while (!done_ && produced < output.size()) {
        if (piece_used_ == piece_size_ && read_ < stream_size_ && !read_piece()) break;
        const bool last = read_ == stream_size_;
        const voderi::Pushed step = decoder_.push(std::span(piece_ + piece_used_, piece_size_ - piece_used_),
                                                  output.subspan(produced), last);
        piece_used_ += step.consumed;
        count_expanded(outcome_, output.subspan(produced, step.produced));
        produced += step.produced;
        if (step.result != voderi::Result::more)
            finish(step.result);
        else if (step.consumed == 0 && step.produced == 0 && last && piece_used_ == piece_size_)
            finish(voderi::Result::bad_stream);  // the decoder has all there is and room, yet asks for more
    }
    return produced;
}

bool MemberDecoding::read_piece() {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(kPieceSize, stream_size_ - read_));
    Problem problem;
    if (!archive_.read_at(stream_offset_ + read_, std::span(piece_, n), problem)) {
        outcome_.read_problem = std::move(problem);
        finish(voderi::Result::read_failed);
        return false;
    }
    read_ += n;
    piece_size_ = n;
    piece_used_ = 0;
    if (progress_) progress_->advanced(read_);
    return true;
}

void MemberDecoding::finish(voderi::Result result) {
    outcome_.result = result;
    outcome_.fault = decoder_.fault();
    done_ = true;
    if (progress_) progress_->finished();
}

namespace {

std::string crc_text(std::uint32_t crc) {
    char text[16];
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(crc));
    return text;
}

}  // namespace

std::optional<Problem> stream_damage(const StreamOutcome& outcome, std::uint32_t compressed_size) {
    const std::string failure =
        decode_failure_text(outcome.result, outcome.fault, DecodedFrom::member, compressed_size);
    if (!failure.empty()) return reader_problem(ReaderProblem::damaged, {failure});
    if (outcome.result == voderi::Result::ok && outcome.stored_crc32 && *outcome.stored_crc32 != outcome.crc32)
        return reader_problem(ReaderProblem::checksum_differs, {crc_text(*outcome.stored_crc32), crc_text(outcome.crc32)});
    return std::nullopt;
}

bool read_stream_header(const ArchiveReader& archive, const ArchiveMember& member, StreamHeader& header,
                        Problem& problem) {
    header = StreamHeader{};
    std::uint8_t first[2];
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
    return dictionary_byte >= 4 && dictionary_byte <= 6 ? 64u << dictionary_byte : 0;
}
