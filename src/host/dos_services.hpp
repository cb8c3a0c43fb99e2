// The operating-system services the extractor uses, in the form of the old
// 16-bit host's kernel API: every service returns 0 or an error number, and
// handles, counts and drive numbers are 16-bit. On Linux they run on POSIX
// through a drive table (see drive_table.hpp).
#pragma once

#include <cstdint>

#include "posix/old_host_errors.hpp"  // the error numbers every service returns

// DosOpen open flags: what to do when the file exists (low nibble) and when
// it does not (high nibble).
inline constexpr std::uint16_t OPEN_ACTION_FAIL_IF_EXISTS = 0x0000;
inline constexpr std::uint16_t OPEN_ACTION_OPEN_IF_EXISTS = 0x0001;
inline constexpr std::uint16_t OPEN_ACTION_REPLACE_IF_EXISTS = 0x0002;
inline constexpr std::uint16_t OPEN_ACTION_FAIL_IF_NEW = 0x0000;
inline constexpr std::uint16_t OPEN_ACTION_CREATE_IF_NEW = 0x0010;

// DosOpen open mode: access (bits 0-2), sharing (bits 4-6) and flags.
inline constexpr std::uint16_t OPEN_ACCESS_READONLY = 0x0000;
inline constexpr std::uint16_t OPEN_ACCESS_WRITEONLY = 0x0001;
inline constexpr std::uint16_t OPEN_ACCESS_READWRITE = 0x0002;
inline constexpr std::uint16_t OPEN_SHARE_DENYREADWRITE = 0x0010;
inline constexpr std::uint16_t OPEN_SHARE_DENYWRITE = 0x0020;
inline constexpr std::uint16_t OPEN_SHARE_DENYREAD = 0x0030;
inline constexpr std::uint16_t OPEN_SHARE_DENYNONE = 0x0040;
inline constexpr std::uint16_t OPEN_FLAGS_FAIL_ON_ERROR = 0x2000;

// DosChgFilePtr methods.
inline constexpr std::uint16_t FILE_BEGIN = 0;
inline constexpr std::uint16_t FILE_CURRENT = 1;
inline constexpr std::uint16_t FILE_END = 2;

// Information levels.
inline constexpr std::uint16_t FIL_STANDARD = 1;     // DosSetFileInfo: dates and times
inline constexpr std::uint16_t FSIL_VOLSER = 2;      // DosSetFSInfo: volume label

// Machine modes of DosGetMachineMode.
inline constexpr std::uint8_t MODE_REAL = 0;
inline constexpr std::uint8_t MODE_PROTECTED = 1;

std::uint16_t DosOpen(const char* path, std::uint16_t* handle, std::uint16_t* action, std::uint32_t size,
                      std::uint16_t attribute, std::uint16_t open_flags, std::uint16_t open_mode,
                      std::uint32_t reserved);
std::uint16_t DosRead(std::uint16_t handle, void* buffer, std::uint16_t count, std::uint16_t* bytes_read);
std::uint16_t DosWrite(std::uint16_t handle, const void* buffer, std::uint16_t count,
                       std::uint16_t* bytes_written);
std::uint16_t DosChgFilePtr(std::uint16_t handle, std::int32_t distance, std::uint16_t method,
                            std::uint32_t* new_position);
std::uint16_t DosClose(std::uint16_t handle);
std::uint16_t DosMkDir(const char* path, std::uint32_t reserved);
std::uint16_t DosChDir(const char* path, std::uint32_t reserved);
std::uint16_t DosQCurDisk(std::uint16_t* drive, std::uint32_t* drive_map);
// `length`: in, the buffer's room; out, the room the text needs with its NUL.
std::uint16_t DosQCurDir(std::uint16_t drive, char* buffer, std::uint16_t* length);
std::uint16_t DosSetFileInfo(std::uint16_t handle, std::uint16_t level, const void* info, std::uint16_t length);
std::uint16_t DosSetFSInfo(std::uint16_t drive, std::uint16_t level, const void* buffer, std::uint16_t length);
std::uint16_t DosGetMachineMode(std::uint8_t* mode);
// Flushes standard output and ends the process with the status's low 8 bits.
[[noreturn]] void DosExit(std::uint16_t action, std::uint16_t status);

// The path of the running program in drive form, or nullptr when the program
// has none (it is not started from a self-extracting file) or no drive holds it.
const char* host_start_path();

// Replaces how DosExit ends the process, for running the program in-process
// (fuzzing): the hook is called after the flush and must not return.
using ExitHook = void (*)(std::uint16_t status);
void host_set_exit_hook(ExitHook hook);

// Planted links. While a guard is set on a directory (a drive path),
// DosMkDir below it and every DosOpen for writing reach their place one
// component at a time from that directory, following no symbolic link, and
// refuse with 5 where a component, the file's own name included, is a link;
// the directory itself may be reached through links. nullptr lifts it.
void host_guard_links_below(const char* directory);
// Whether a component of `path` below `directory` (drive paths) is a
// symbolic link now; components not there yet are not.
bool host_path_has_link(const char* directory, const char* path);

// Forgets the drive table, open handles, current directories and the link
// guard, so that the next service reads VODERI_DRIVES and the working
// directory afresh.
void host_reset();
