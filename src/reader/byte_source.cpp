#include "reader/byte_source.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "posix/file_io.hpp"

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
