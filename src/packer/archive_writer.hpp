// Writes a self-extracting file front to back: the program image, the
// archive header, the members, the trailer. Memory stays bounded: each
// member's stream goes out through one fixed buffer, and its size and the
// CRC-32 of its bytes are patched into the member header once the stream
// has ended; the trailer carries the mark of the checksums (see
// format/checksums.hpp).
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "format/checksums.hpp"
#include "format/container.hpp"
#include "format/fat_time.hpp"
#include "posix/byte_target.hpp"
#include "voderi/codec.hpp"

// The extractor addresses its file with 32-bit offsets and sizes.
constexpr std::uint64_t kFourGiB = std::uint64_t{1} << 32;

// Bytes on their way to a descriptor, written out a buffer's worth at a time.
class OutputBuffer final : public ByteTarget {
public:
    explicit OutputBuffer(int fd);
    // false once a write has failed; nothing more goes out then.
    bool put(std::span<const std::uint8_t> bytes) override;
    bool flush();
    // Bytes put so far, written out or not.
    std::uint64_t position() const { return written_ + pending_.size(); }
    int fd() const { return fd_; }

private:
    int fd_;
    std::vector<std::uint8_t> pending_;
    std::uint64_t written_ = 0;
    bool failed_ = false;
};

// Told how much of a member's input has been read, for whoever shows
// progress.
class InputProgress {
public:
    virtual ~InputProgress() = default;
    virtual void read(std::uint64_t done) = 0;
};

// What imploding one member's file gave: what its header needs, and what
// went wrong.
struct CompressedStream {
    voderi::Result result = voderi::Result::ok;
    std::uint64_t bytes_in = 0;
    std::uint32_t crc = 0;  // of the bytes read
    std::uint64_t bytes_out = 0;
    bool open_failed = false;
    bool read_failed = false;
    bool too_large = false;     // the stream outgrew its room; nothing more was put
    bool target_failed = false;  // the target stopped the stream
};

// The stream of the file `in` (a descriptor open for reading) through
// `encoder` into `target` (the output, or a place that holds it until the
// member's turn), read a block at a time, its CRC-32 taken on the
// way; the stream stops once it would pass `room` bytes.
CompressedStream compress_file(int in, const voderi::ImplodeOptions& options, voderi::Encoder& encoder,
                               ByteTarget& target, std::uint64_t room, InputProgress* progress = nullptr);

// The same for the file at `source`, open_failed when it cannot be opened.
CompressedStream compress_file(const std::filesystem::path& source, const voderi::ImplodeOptions& options,
                               voderi::Encoder& encoder, ByteTarget& target, std::uint64_t room,
                               InputProgress* progress = nullptr);

// A member of kPiecesLeast to kPiecesLimit bytes is read whole into memory
// and imploded by the library's call that cuts a long input into pieces,
// on as many threads as the pack has: its stream is the same for any
// number of threads. Which way a member goes depends on its size alone,
// never on the threads, so that the file does not either. The least is
// four pieces, so that such a member keeps several threads busy; the limit
// bounds what it takes in memory (the input and its stream, up to about
// 2.1 times its size); a larger member is streamed on one thread.
inline constexpr std::uint64_t kPiecesLeast = 4 * voderi::kSplitPiece;
inline constexpr std::uint64_t kPiecesLimit = std::uint64_t{256} << 20;

inline bool imploded_in_pieces(std::uint64_t size) { return size >= kPiecesLeast && size <= kPiecesLimit; }

// The stream of the file `in` imploded whole in pieces on `threads`
// threads, the calling one among them with `encoder`, as compress_file
// gives it. The file is read to its end first, its CRC-32 and progress
// taken on the way; one that then holds more than kPiecesLimit bytes, or
// whose memory cannot be had, is streamed as compress_file does.
CompressedStream compress_file_in_pieces(int in, const voderi::ImplodeOptions& options, unsigned threads,
                                         voderi::Encoder& encoder, ByteTarget& target, std::uint64_t room,
                                         InputProgress* progress = nullptr);
CompressedStream compress_file_in_pieces(const std::filesystem::path& source, const voderi::ImplodeOptions& options,
                                         unsigned threads, voderi::Encoder& encoder, ByteTarget& target,
                                         std::uint64_t room, InputProgress* progress = nullptr);

class ArchiveWriter {
public:
    // Writes into `fd`, a new empty file open for writing, which stays the
    // caller's; `name` names it in messages. Every failure throws
    // PackRefusal.
    ArchiveWriter(int fd, std::string name);

    // The program image, copied from `stub`; then the archive header.
    void write_image_and_header(const std::filesystem::path& stub);

    // One member: header, stored name, and the implode stream of `source`,
    // of `size` bytes when it was collected: in pieces on `threads` threads
    // when imploded_in_pieces(size).
    void add_member(const std::string& stored_name, FatStamp stamp, const std::filesystem::path& source,
                    std::uint64_t size, const voderi::ImplodeOptions& options, unsigned threads,
                    InputProgress* progress = nullptr);

    // add_member in steps, for a stream made elsewhere: the member's header
    // and stored name; then its stream put into output() (no more than
    // room() bytes); then end_member with what making the stream gave,
    // which throws for what went wrong, naming `source`.
    void begin_member(const std::string& stored_name, FatStamp stamp, const std::filesystem::path& source);
    ByteTarget& output() { return out_; }
    std::uint64_t room() const;
    void end_member(const CompressedStream& stream);
    // The writer's own encoder, for a stream made in its turn.
    voderi::Encoder& encoder() { return encoder_; }

    // The trailer, then everything is written out.
    void finish(std::uint32_t preset_options, std::string_view label);

private:
    void write_bytes(std::span<const std::uint8_t> bytes);
    void write_out();
    [[noreturn]] void write_failed() const;

    std::string name_;
    OutputBuffer out_;
    voderi::Encoder encoder_;  // one work area for every member
    std::uint32_t archive_offset_ = 0;
    std::uint32_t member_count_ = 0;
    ChecksumCheck check_;  // over the members written so far
    // The member begun: its header, where it is, and its file as messages name it.
    MemberHeader header_;
    std::uint64_t header_at_ = 0;
    std::string member_shown_;
};
