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
#include "format/fat_time.hpp"
#include "voderi/codec.hpp"

// The extractor addresses its file with 32-bit offsets and sizes.
constexpr std::uint64_t kFourGiB = std::uint64_t{1} << 32;

// Bytes on their way to a descriptor, written out a buffer's worth at a time.
class OutputBuffer {
public:
    explicit OutputBuffer(int fd);
    // false once a write has failed; nothing more goes out then.
    bool put(std::span<const std::uint8_t> bytes);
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

class ArchiveWriter {
public:
    // Writes into `fd`, a new empty file open for writing, which stays the
    // caller's; `name` names it in messages. Every failure throws
    // PackRefusal.
    ArchiveWriter(int fd, std::string name);

    // The program image, copied from `stub`; then the archive header.
    void write_image_and_header(const std::filesystem::path& stub);

    // One member: header, stored name, and the implode stream of `source`.
    void add_member(const std::string& stored_name, FatStamp stamp, const std::filesystem::path& source,
                    const voderi::ImplodeOptions& options, InputProgress* progress = nullptr);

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
};
