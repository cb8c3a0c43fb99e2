/*
 * Carries out the whole-transfer wrappers by handing each system call to one shared loop that
 * resumes after partial moves and after EINTR. Each wrapper passes a lambda that offsets the
 * buffer, and for pread and pwrite also the file position, by the bytes already done.
 */
#include "posix/file_io.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// One loop for all four: `step` moves up to `size` bytes at `done` and
// answers as read(2) and write(2) do.
template <typename Step>
IoResult move_all(std::size_t size, bool writing, Step step) {
    IoResult result;
    while (result.done < size) {
        const ssize_t moved = step(result.done, size - result.done);
        // An interrupted call has moved nothing, so it is retried at the same place.
        if (moved < 0 && errno == EINTR) continue;
        if (moved < 0) {
            result.error = errno;
            break;
        }
        // Zero from a read is the end of the file, so the error stays 0 and done falls short; zero
        // from a write would loop forever, so it is reported as ENOSPC.
        if (moved == 0) {
            if (writing) result.error = ENOSPC;
            break;
        }
        result.done += static_cast<std::size_t>(moved);
    }
    return result;
}

}  // namespace

IoResult read_all(int fd, std::span<std::uint8_t> buffer) {
    return move_all(buffer.size(), false,
                    [&](std::size_t at, std::size_t left) { return read(fd, buffer.data() + at, left); });
}

IoResult pread_all(int fd, std::uint64_t offset, std::span<std::uint8_t> buffer) {
    return move_all(buffer.size(), false, [&](std::size_t at, std::size_t left) {
        // With offset 1000 and 300 bytes already read, the next pread starts at file offset 1300
        // and buffer index 300.
        return pread(fd, buffer.data() + at, left, static_cast<off_t>(offset + at));
    });
}

IoResult write_all(int fd, std::span<const std::uint8_t> bytes) {
    return move_all(bytes.size(), true,
                    [&](std::size_t at, std::size_t left) { return write(fd, bytes.data() + at, left); });
}

IoResult pwrite_all(int fd, std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    return move_all(bytes.size(), true, [&](std::size_t at, std::size_t left) {
        return pwrite(fd, bytes.data() + at, left, static_cast<off_t>(offset + at));
    });
}

std::string with_errno(std::string_view what, int error) {
    std::string text(what);
    text += ": ";
    text += std::strerror(error);
    return text;
}
