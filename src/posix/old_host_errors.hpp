// The old 16-bit host's error numbers, which the extractor's services
// return and its messages show after "rc=", and the one table that turns a
// POSIX errno into them.
#pragma once

#include <cstdint>

inline constexpr std::uint16_t NO_ERROR = 0;
inline constexpr std::uint16_t ERROR_FILE_NOT_FOUND = 2;
inline constexpr std::uint16_t ERROR_PATH_NOT_FOUND = 3;
inline constexpr std::uint16_t ERROR_TOO_MANY_OPEN_FILES = 4;
inline constexpr std::uint16_t ERROR_ACCESS_DENIED = 5;
inline constexpr std::uint16_t ERROR_INVALID_HANDLE = 6;
inline constexpr std::uint16_t ERROR_INVALID_DRIVE = 15;
inline constexpr std::uint16_t ERROR_GEN_FAILURE = 31;
inline constexpr std::uint16_t ERROR_SHARING_VIOLATION = 32;
inline constexpr std::uint16_t ERROR_INVALID_PARAMETER = 87;
inline constexpr std::uint16_t ERROR_OPEN_FAILED = 110;
inline constexpr std::uint16_t ERROR_BUFFER_OVERFLOW = 111;
inline constexpr std::uint16_t ERROR_INVALID_LEVEL = 124;
inline constexpr std::uint16_t ERROR_NEGATIVE_SEEK = 131;
inline constexpr std::uint16_t ERROR_FILENAME_EXCED_RANGE = 206;

// Where a call failed: on the file or directory a service names, or on a
// directory on the way to it.
enum class FailedOn { target, way };

std::uint16_t old_host_error(int error, FailedOn where = FailedOn::target);
