#include "reader/byte_source.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "posix/file_io.hpp"
#include "posix/held_stream.hpp"
#include "posix/safe_tree.hpp"

namespace {

constexpr std::size_t kSpoolBlock = std::size_t{1} << 20;  // bytes copied at once

}  // namespace

bool FileSource::open(const std::string& path, Problem& problem) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) {
        problem = reader_problem(ReaderProblem::cannot_open, {std::strerror(errno)});
        return false;
    }
    return adopt(std::move(fd), problem);
}

bool FileSource::adopt(UniqueFd fd, Problem& problem) {
    fd_ = std::move(fd);
    size_ = 0;
    struct stat info {};
    if (fstat(fd_.get(), &info) != 0) {
        problem = reader_problem(ReaderProblem::cannot_read, {std::strerror(errno)});
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        problem = reader_problem(ReaderProblem::is_directory);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        problem = reader_problem(ReaderProblem::not_regular_file);
        return false;
    }
    size_ = static_cast<std::uint64_t>(info.st_size);
    return true;
}

bool FileSource::spool(int fd, Problem& problem) {
    struct stat info {};
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) return adopt(UniqueFd(fcntl(fd, F_DUPFD_CLOEXEC, 0)), problem);
    const char* folder = scratch_directory();
    int error = 0;
    UniqueFd copy = create_unnamed_file(folder, error);
    if (!copy.valid()) {
        problem = reader_problem(ReaderProblem::cannot_spool, {folder, std::strerror(error)});
        return false;
    }
    std::vector<std::uint8_t> block(kSpoolBlock);
    for (;;) {
        const IoResult read = read_all(fd, block);
        if (read.error != 0) {
            problem = reader_problem(ReaderProblem::cannot_read, {std::strerror(read.error)});
            return false;
        }
        const IoResult written = write_all(copy.get(), std::span(block).first(read.done));
        if (written.error != 0) {
            problem = reader_problem(ReaderProblem::cannot_spool, {folder, std::strerror(written.error)});
            return false;
        }
        if (read.done < block.size()) break;
    }
    return adopt(std::move(copy), problem);
}

bool FileSource::read_at(std::uint64_t offset, std::span<std::uint8_t> buffer, Problem& problem) const {
    const IoResult read = pread_all(fd_.get(), offset, buffer);
    if (read.error != 0) {
        problem = reader_problem(ReaderProblem::cannot_read, {std::strerror(read.error)});
        return false;
    }
    if (read.done < buffer.size()) {
        problem = reader_problem(ReaderProblem::ended_early);
        return false;
    }
    return true;
}

bool MemorySource::read_at(std::uint64_t offset, std::span<std::uint8_t> buffer, Problem& problem) const {
    if (offset > bytes_.size() || bytes_.size() - offset < buffer.size()) {
        problem = reader_problem(ReaderProblem::ended_early);
        return false;
    }
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), buffer.size(), buffer.begin());
    return true;
}
