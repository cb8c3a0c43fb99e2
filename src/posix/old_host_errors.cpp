#include "posix/old_host_errors.hpp"

#include <cerrno>

namespace {

struct ErrnoMapping {
    int error;
    std::uint16_t number;
};

constexpr ErrnoMapping kErrnoMappings[] = {
    {ENOENT, ERROR_FILE_NOT_FOUND},
    {ENOTDIR, ERROR_PATH_NOT_FOUND},
    {EMFILE, ERROR_TOO_MANY_OPEN_FILES},
    {ENFILE, ERROR_TOO_MANY_OPEN_FILES},
    {EACCES, ERROR_ACCESS_DENIED},
    {EPERM, ERROR_ACCESS_DENIED},
    {EROFS, ERROR_ACCESS_DENIED},
    {EISDIR, ERROR_ACCESS_DENIED},
    {EEXIST, ERROR_ACCESS_DENIED},
    {ENOTEMPTY, ERROR_ACCESS_DENIED},
    {EBADF, ERROR_INVALID_HANDLE},
    {EINVAL, ERROR_INVALID_PARAMETER},
    {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
};

}  // namespace

std::uint16_t old_host_error(int error, FailedOn where) {
    std::uint16_t number = ERROR_GEN_FAILURE;
    for (const ErrnoMapping& mapping : kErrnoMappings)
        if (mapping.error == error) number = mapping.number;
    // A directory on the way that cannot be opened leaves no path to the
    // target, whatever the reason, unless the process has run out of
    // descriptors, which says nothing about the path.
    if (where == FailedOn::way && number != ERROR_TOO_MANY_OPEN_FILES) return ERROR_PATH_NOT_FOUND;
    return number;
}
