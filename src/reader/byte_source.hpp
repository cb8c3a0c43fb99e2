// Where an archive's bytes come from: a file read with pread, or bytes
// already in memory (a fuzz target, a language package handed a buffer).
// The reader asks only for runs of bytes at offsets it has checked against
// size(), so one small interface serves both.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "posix/unique_fd.hpp"
#include "reader/problem.hpp"

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // The bytes the source held when it was opened. A file may shrink
    // afterwards: a read then fails, it never trusts this.
    virtual std::uint64_t size() const = 0;
    // Exactly `buffer.size()` bytes at `offset`; false, with `problem`, when
    // the source cannot give them.
    virtual bool read_at(std::uint64_t offset, std::span<std::uint8_t> buffer, Problem& problem) const = 0;
};

// A regular file, read where asked and never from a position of its own, so
// that decoders may read different members of one source.
class FileSource final : public ByteSource {
public:
    // false, with `problem`, when `path` cannot be opened or is no regular file.
    bool open(const std::string& path, Problem& problem);
    // The same for a descriptor open for reading, which the source takes over.
    bool adopt(UniqueFd fd, Problem& problem);
    // The bytes that `fd` gives until it ends (standard input, for one),
    // which stays the caller's: a regular file is read where it is, anything
    // else (a pipe, a terminal) is first copied whole into a file with no
    // name in $TMPDIR, or /tmp, since an archive is found from its end; the
    // copy goes when the source does, however the program ends.
    bool spool(int fd, Problem& problem);

    std::uint64_t size() const override { return size_; }
    bool read_at(std::uint64_t offset, std::span<std::uint8_t> buffer, Problem& problem) const override;

private:
    UniqueFd fd_;
    std::uint64_t size_ = 0;
};

// Bytes that outlive the source.
class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::uint64_t size() const override { return bytes_.size(); }
    bool read_at(std::uint64_t offset, std::span<std::uint8_t> buffer, Problem& problem) const override;

private:
    std::span<const std::uint8_t> bytes_;
};
