// Whole reads and writes on a descriptor. The system may move fewer bytes
// than asked (a signal, a pipe, a full disk); these loops go on until all
// are moved, the file ends or a real error stops them, so that every caller
// sees one answer: how many bytes moved, and why it stopped short.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

struct IoResult {
    std::size_t done = 0;  // bytes moved
    int error = 0;         // errno when a call failed; 0 when all moved, or a read met the end of the file
};

// Into `buffer` until it is full or the file ends.
IoResult read_all(int fd, std::span<std::uint8_t> buffer);
// The same at `offset`, leaving the file position alone.
IoResult pread_all(int fd, std::uint64_t offset, std::span<std::uint8_t> buffer);
// All of `bytes`; a write that takes nothing counts as ENOSPC.
IoResult write_all(int fd, std::span<const std::uint8_t> bytes);
// The same at `offset`, leaving the file position alone.
IoResult pwrite_all(int fd, std::uint64_t offset, std::span<const std::uint8_t> bytes);

// "what: " and the system's text for `error`.
std::string with_errno(std::string_view what, int error);
