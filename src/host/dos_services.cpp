// The host services on POSIX. Paths go through the drive table; handles are
// slots of our own so that the sharing rules can be kept per open file.
#include "host/dos_services.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "format/fat_time.hpp"
#include "format/little_endian.hpp"
#include "host/drive_table.hpp"
#include "host/fault_plan.hpp"
#include "host/link_guard.hpp"
#include "host/share_rules.hpp"
#include "posix/file_io.hpp"
#include "posix/safe_tree.hpp"
#include "posix/unique_fd.hpp"

namespace {

constexpr int kMaxHandles = 32;
constexpr std::uint16_t kFirstHandle = 5;  // 0 to 4 are the standard devices

struct OpenFile {
    int fd = -1;
    dev_t device = 0;
    ino_t inode = 0;
    OpenMode mode{};
};

struct Host {
    bool ready = false;
    DriveTable drives;
    OpenFile files[kMaxHandles];
    ExitHook exit_hook = nullptr;
    std::string link_free_below;  // POSIX path of the guard's directory; empty when none
};

Host& host() {
    static Host state;
    if (!state.ready) {
        const char* table = std::getenv("VODERI_DRIVES");
        state.drives = parse_drive_table(table ? table : "");
        for (auto& root : state.drives.roots) {
            char real[PATH_MAX];
            if (!root.empty() && realpath(root.c_str(), real)) root = real;
        }
        char cwd[PATH_MAX];
        place_working_directory(state.drives, getcwd(cwd, sizeof cwd) ? cwd : "");
        state.ready = true;
    }
    return state;
}

// 2 when only the file is missing, 3 when a directory on the way is.
std::uint16_t missing_file_error(const std::string& posix) {
    std::string parent = posix.substr(0, posix.find_last_of('/'));
    struct stat info;
    if (parent.empty() || (stat(parent.c_str(), &info) == 0 && S_ISDIR(info.st_mode)))
        return ERROR_FILE_NOT_FOUND;
    return ERROR_PATH_NOT_FOUND;
}

OpenFile* file_of(std::uint16_t handle) {
    if (handle < kFirstHandle || handle >= kFirstHandle + kMaxHandles) return nullptr;
    OpenFile& file = host().files[handle - kFirstHandle];
    return file.fd >= 0 ? &file : nullptr;
}

bool shared_open_allowed(dev_t device, ino_t inode, OpenMode wanted) {
    for (const auto& file : host().files) {
        if (file.fd >= 0 && file.device == device && file.inode == inode && !sharing_allows(file.mode, wanted))
            return false;
    }
    return true;
}

int free_slot() {
    for (int i = 0; i < kMaxHandles; ++i)
        if (host().files[i].fd < 0) return i;
    return -1;
}

bool read_only(const struct stat& info) { return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0; }

// FAT packed date and time to seconds since the epoch, in local time.
bool fat_to_time(std::uint16_t date, std::uint16_t time, struct timespec& out) {
    CalendarTime calendar;
    std::time_t value;
    if (!calendar_from_fat(date, time, calendar) || !local_seconds(calendar, value)) return false;
    out.tv_sec = value;
    out.tv_nsec = 0;
    return true;
}

// One stamp of the file-information record: zero date and time keep it.
bool stamp_from_record(const std::uint8_t* pair, struct timespec& out) {
    const std::uint16_t date = load_u16(pair), time = load_u16(pair + 2);
    if (date == 0 && time == 0) {
        out.tv_sec = 0;
        out.tv_nsec = UTIME_OMIT;
        return true;
    }
    return fat_to_time(date, time, out);
}

// Where a file is opened or made: a directory descriptor and a name in it,
// or the whole path from the working directory.
struct Place {
    UniqueFd directory{AT_FDCWD};
    std::string name;
    bool unlinked = false;  // reached without links: the name itself must not be one either
};

// Below the guard's directory the place is found component by component,
// following no link; elsewhere it is the path itself. 0, or the error.
std::uint16_t find_place(const std::string& posix, bool guarded, Place& place) {
    const std::string& guard = host().link_free_below;
    if (!guarded || guard.empty()) {
        place.name = posix;
        return NO_ERROR;
    }
    const std::optional<std::string_view> below = part_below(guard, posix);
    if (!below) return ERROR_ACCESS_DENIED;  // the guard's directory itself, or outside it
    std::uint16_t error = NO_ERROR;
    UniqueFd directory = open_parent_unlinked(guard, *below, place.name, error);
    if (!directory.valid()) return error;
    place.directory = std::move(directory);
    place.unlinked = true;
    return NO_ERROR;
}

}  // namespace

std::uint16_t DosOpen(const char* path, std::uint16_t* handle, std::uint16_t* action, std::uint32_t,
                      std::uint16_t, std::uint16_t open_flags, std::uint16_t open_mode, std::uint32_t) {
    OpenMode mode;
    const std::uint16_t if_exists = open_flags & 0x0F, if_new = open_flags & 0xF0;
    if (!decode_open_mode(open_mode, mode) || if_exists > 2 || if_new > 0x10) return ERROR_INVALID_PARAMETER;
    if (fault_strikes(Fault::open_refused, path)) return planned_error();
    ResolvedPath resolved = resolve_dos_path(host().drives, path);
    if (resolved.error) return resolved.error;
    int slot = free_slot();
    if (slot < 0) return ERROR_TOO_MANY_OPEN_FILES;

    const bool writing = mode.access != OPEN_ACCESS_READONLY;
    const int access = mode.access == OPEN_ACCESS_READONLY ? O_RDONLY : mode.access == OPEN_ACCESS_WRITEONLY ? O_WRONLY : O_RDWR;
    int flags = access | O_CLOEXEC | O_NOCTTY;
    Place place;
    if (std::uint16_t error = find_place(resolved.posix, writing, place)) return error;
    if (place.unlinked) flags |= O_NOFOLLOW;
    const char* const name = place.name.c_str();
    struct stat info;
    int fd;
    std::uint16_t taken;
    const int directory = place.directory.get();
    if (fstatat(directory, name, &info, place.unlinked ? AT_SYMLINK_NOFOLLOW : 0) == 0) {
        if (S_ISLNK(info.st_mode)) return ERROR_ACCESS_DENIED;  // met only where links are not followed
        if (if_exists == 0) return ERROR_OPEN_FAILED;
        if (S_ISDIR(info.st_mode)) return ERROR_ACCESS_DENIED;
        if ((writing || if_exists == 2) && read_only(info)) return ERROR_ACCESS_DENIED;
        // The sharing check comes before anything can change on disk.
        if (!shared_open_allowed(info.st_dev, info.st_ino, mode)) return ERROR_SHARING_VIOLATION;
        fd = openat(directory, name, flags);
        if (fd < 0) return errno == ELOOP ? ERROR_ACCESS_DENIED : old_host_error(errno);
        taken = if_exists == 2 ? 3 : 1;  // replaced, or opened
    } else {
        if (errno != ENOENT) return errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : old_host_error(errno);
        if (if_new == 0) return missing_file_error(resolved.posix);
        fd = create_file(directory, name, access);
        if (fd < 0) return errno == ENOENT ? missing_file_error(resolved.posix) : old_host_error(errno);
        taken = 2;  // created
    }
    // The file we opened is the one we checked, or a new one nobody holds.
    if (fstat(fd, &info) != 0 || !shared_open_allowed(info.st_dev, info.st_ino, mode)) {
        close(fd);
        return ERROR_SHARING_VIOLATION;
    }
    // Devices have no length to cut.
    if (taken == 3 && S_ISREG(info.st_mode) && ftruncate(fd, 0) != 0) {
        std::uint16_t error = old_host_error(errno);
        close(fd);
        return error;
    }
    host().files[slot] = OpenFile{fd, info.st_dev, info.st_ino, mode};
    *handle = static_cast<std::uint16_t>(kFirstHandle + slot);
    if (action) *action = taken;
    return NO_ERROR;
}

std::uint16_t DosRead(std::uint16_t handle, void* buffer, std::uint16_t count, std::uint16_t* bytes_read) {
    *bytes_read = 0;
    OpenFile* file = file_of(handle);
    if (!file) return ERROR_INVALID_HANDLE;
    if (file->mode.access == OPEN_ACCESS_WRITEONLY) return ERROR_ACCESS_DENIED;
    if (count > 0 && fault_strikes(Fault::read_error)) return planned_error();
    if (count > 0 && fault_strikes(Fault::read_short)) --count;
    const IoResult read = read_all(file->fd, std::span(static_cast<std::uint8_t*>(buffer), count));
    if (read.error != 0) return old_host_error(read.error);
    *bytes_read = static_cast<std::uint16_t>(read.done);
    return NO_ERROR;
}

std::uint16_t DosWrite(std::uint16_t handle, const void* buffer, std::uint16_t count,
                       std::uint16_t* bytes_written) {
    *bytes_written = 0;
    OpenFile* file = file_of(handle);
    if (!file) return ERROR_INVALID_HANDLE;
    if (file->mode.access == OPEN_ACCESS_READONLY) return ERROR_ACCESS_DENIED;
    if (count > 0 && fault_strikes(Fault::write_full)) return NO_ERROR;
    const IoResult written = write_all(file->fd, std::span(static_cast<const std::uint8_t*>(buffer), count));
    // A disk that takes no more completes the write short, without an error.
    const bool full = written.error == ENOSPC || written.error == EFBIG || written.error == EDQUOT;
    if (written.error != 0 && !full) return old_host_error(written.error);
    *bytes_written = static_cast<std::uint16_t>(written.done);
    return NO_ERROR;
}

std::uint16_t DosChgFilePtr(std::uint16_t handle, std::int32_t distance, std::uint16_t method,
                            std::uint32_t* new_position) {
    OpenFile* file = file_of(handle);
    if (!file) return ERROR_INVALID_HANDLE;
    off_t base;
    switch (method) {
        case FILE_BEGIN: base = 0; break;
        case FILE_CURRENT: base = lseek(file->fd, 0, SEEK_CUR); break;
        case FILE_END: base = lseek(file->fd, 0, SEEK_END); break;
        default: return ERROR_INVALID_PARAMETER;
    }
    if (base < 0) return old_host_error(errno);
    const long long target = static_cast<long long>(base) + distance;
    if (target < 0) return ERROR_NEGATIVE_SEEK;
    // Positions are 32-bit on this host.
    if (target > 0xFFFFFFFFLL) return ERROR_INVALID_PARAMETER;
    if (lseek(file->fd, static_cast<off_t>(target), SEEK_SET) < 0) return old_host_error(errno);
    *new_position = static_cast<std::uint32_t>(target);
    return NO_ERROR;
}

std::uint16_t DosClose(std::uint16_t handle) {
    OpenFile* file = file_of(handle);
    if (!file) return ERROR_INVALID_HANDLE;
    int rc = close(file->fd);
    *file = OpenFile{};
    return rc == 0 ? NO_ERROR : old_host_error(errno);
}

std::uint16_t DosMkDir(const char* path, std::uint32_t) {
    if (fault_strikes(Fault::mkdir_refused, path)) return planned_error();
    ResolvedPath resolved = resolve_dos_path(host().drives, path);
    if (resolved.error) return resolved.error;
    // The directories up to the guard's own are made as named; those below
    // it only where no link leads to them.
    const bool below_guard = part_below(host().link_free_below, resolved.posix).has_value();
    Place place;
    if (std::uint16_t error = find_place(resolved.posix, below_guard, place)) return error;
    if (mkdirat(place.directory.get(), place.name.c_str(), 0777) != 0)
        return errno == ENOENT ? ERROR_PATH_NOT_FOUND : old_host_error(errno);
    return NO_ERROR;
}

std::uint16_t DosChDir(const char* path, std::uint32_t) {
    DriveTable& drives = host().drives;
    ResolvedPath resolved = resolve_dos_path(drives, path);
    if (resolved.error) return resolved.error;
    struct stat info;
    if (stat(resolved.posix.c_str(), &info) != 0) return ERROR_PATH_NOT_FOUND;
    if (!S_ISDIR(info.st_mode)) return ERROR_PATH_NOT_FOUND;
    if (resolved.drive == drives.current_drive && chdir(resolved.posix.c_str()) != 0)
        return old_host_error(errno);
    drives.current[resolved.drive - 1] = resolved.below_root;
    return NO_ERROR;
}

std::uint16_t DosQCurDisk(std::uint16_t* drive, std::uint32_t* drive_map) {
    const DriveTable& drives = host().drives;
    *drive = static_cast<std::uint16_t>(drives.current_drive);
    if (drive_map) {
        *drive_map = 0;
        for (int i = 0; i < DriveTable::kDrives; ++i)
            if (!drives.roots[i].empty()) *drive_map |= 1u << i;
    }
    return NO_ERROR;
}

std::uint16_t DosQCurDir(std::uint16_t drive, char* buffer, std::uint16_t* length) {
    const DriveTable& drives = host().drives;
    if (drive == 0) drive = static_cast<std::uint16_t>(drives.current_drive);
    if (!drive_is_mapped(drives, drive)) return ERROR_INVALID_DRIVE;
    std::string text = drives.current[drive - 1];
    for (char& c : text)
        if (c == '/') c = '\\';
    const std::size_t needed = text.size() + 1;
    if (needed > *length) {
        *length = static_cast<std::uint16_t>(needed > 0xFFFF ? 0xFFFF : needed);
        return ERROR_BUFFER_OVERFLOW;
    }
    std::memcpy(buffer, text.c_str(), needed);
    return NO_ERROR;
}

std::uint16_t DosSetFileInfo(std::uint16_t handle, std::uint16_t level, const void* info, std::uint16_t length) {
    OpenFile* file = file_of(handle);
    if (!file) return ERROR_INVALID_HANDLE;
    if (level != FIL_STANDARD) return ERROR_INVALID_LEVEL;
    if (length < 12) return ERROR_INVALID_PARAMETER;
    if (fault_strikes(Fault::stamp_refused)) return planned_error();
    // Creation (offset 0) cannot be set on Linux; then access and last write.
    const auto* record = static_cast<const std::uint8_t*>(info);
    struct timespec times[2];
    if (!stamp_from_record(record + 4, times[0]) || !stamp_from_record(record + 8, times[1]))
        return ERROR_INVALID_PARAMETER;
    if (futimens(file->fd, times) != 0) return old_host_error(errno);
    return NO_ERROR;
}

std::uint16_t DosSetFSInfo(std::uint16_t drive, std::uint16_t level, const void* buffer, std::uint16_t length) {
    const DriveTable& drives = host().drives;
    if (drive == 0) drive = static_cast<std::uint16_t>(drives.current_drive);
    if (!drive_is_mapped(drives, drive)) return ERROR_INVALID_DRIVE;
    if (level != FSIL_VOLSER) return ERROR_INVALID_LEVEL;
    if (fault_strikes(Fault::label_refused)) return planned_error();
    // The record: the label's length in a byte, the label, its NUL.
    const auto* record = static_cast<const std::uint8_t*>(buffer);
    if (length < 2 || record[0] + 2u > length) return ERROR_INVALID_PARAMETER;
    const std::string file = drives.roots[drive - 1] == "/" ? "/.volume-label" : drives.roots[drive - 1] + "/.volume-label";
    // A link planted in the label's place is not written through.
    UniqueFd fd(open_to_rewrite(file.c_str()));
    if (!fd.valid()) return old_host_error(errno);
    const IoResult written = write_all(fd.get(), std::span(record + 1, record[0]));
    if (written.error != 0) return old_host_error(written.error);
    return close(fd.release()) == 0 ? NO_ERROR : old_host_error(errno);
}

std::uint16_t DosGetMachineMode(std::uint8_t* mode) {
    *mode = MODE_PROTECTED;
    return NO_ERROR;
}

void DosExit(std::uint16_t, std::uint16_t status) {
    std::fflush(stdout);
    if (ExitHook hook = host().exit_hook) hook(status);
    std::exit(status & 0xFF);
}

const char* host_start_path() {
    static std::string start;
    char real[PATH_MAX];
    if (!realpath("/proc/self/exe", real)) return nullptr;
    start = to_drive_form(host().drives, real);
    return start.empty() ? nullptr : start.c_str();
}

void host_set_exit_hook(ExitHook hook) { host().exit_hook = hook; }

void host_guard_links_below(const char* directory) {
    std::string& guard = host().link_free_below;
    guard.clear();
    if (directory == nullptr) return;
    const ResolvedPath resolved = resolve_dos_path(host().drives, directory);
    if (resolved.error == 0) guard = resolved.posix;
}

bool host_path_has_link(const char* directory, const char* path) {
    const ResolvedPath base = resolve_dos_path(host().drives, directory);
    const ResolvedPath target = resolve_dos_path(host().drives, path);
    if (base.error != 0 || target.error != 0) return false;  // the services will refuse it
    const std::optional<std::string_view> below = part_below(base.posix, target.posix);
    return below && has_link_below(base.posix, *below);
}

void host_reset() {
    Host& state = host();
    for (auto& file : state.files) {
        if (file.fd >= 0) close(file.fd);
        file = OpenFile{};
    }
    state.link_free_below.clear();
    state.ready = false;
}
