#include "posix/safe_tree.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "posix/removal_on_signal.hpp"

namespace {

constexpr int kDirectoryOpen = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr int kTemporaryTries = 100;  // names taken already, by chance or planted

constexpr std::size_t kSuffixDigits = 8;

// Eight hex digits nobody is likely to have used, written at `digits`, the
// room after a name's prefix; a name that is taken, by chance or planted,
// only makes the create fail with EEXIST and try the next. Allocates
// nothing, for the held sections below.
void put_random_suffix(char* digits) {
    static std::atomic<unsigned> made{0};  // keeps the names apart where no random bytes can be had
    unsigned value = 0;
    if (getrandom(&value, sizeof value, GRND_NONBLOCK) != sizeof value)
        value = static_cast<unsigned>(getpid()) * 2654435761u + ++made;
    for (std::size_t i = kSuffixDigits; i-- > 0; value >>= 4) digits[i] = "0123456789abcdef"[value & 0xF];
}

// `prefix` and room for the suffix, made before a held section, which then
// only writes the digits in place.
std::string temporary_name(std::string_view prefix) {
    std::string name(prefix);
    name.append(kSuffixDigits, '0');
    return name;
}

}  // namespace

UniqueFd open_directory(const char* path, int& error) {
    UniqueFd directory(open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!directory.valid()) error = errno;
    return directory;
}

int open_to_rewrite(const char* path) {
    return open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0666);
}

UniqueFd open_tree(UniqueFd base, std::span<const std::string_view> components, bool make_missing,
                   TreeStop& stop) {
    UniqueFd directory = std::move(base);
    for (std::size_t i = 0; i < components.size(); ++i) {
        const std::string name(components[i]);
        int fd = openat(directory.get(), name.c_str(), kDirectoryOpen);
        if (fd < 0 && errno == ENOENT && make_missing) {
            if (mkdirat(directory.get(), name.c_str(), 0777) != 0 && errno != EEXIST) {
                stop = TreeStop{errno, i, true, false};
                return UniqueFd();
            }
            fd = openat(directory.get(), name.c_str(), kDirectoryOpen);
        }
        if (fd < 0) {
            const int error = errno;
            stop = TreeStop{error, i, false, kind_at(directory.get(), name.c_str()) == S_IFLNK};
            return UniqueFd();
        }
        directory.reset(fd);  // the parent is no longer needed
    }
    return directory;
}

mode_t kind_at(int directory, const char* name) { return entry_at(directory, name).kind; }

EntryAt entry_at(int directory, const char* name) {
    struct stat info {};
    if (fstatat(directory, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return EntryAt{};
    return EntryAt{info.st_mode & S_IFMT, info.st_mtim.tv_sec};
}

int create_file(int directory, const char* name, int access) {
    return openat(directory, name, access | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
}

namespace {

// The name `to` for the file at `from`, in one directory, only if nothing
// holds it: EEXIST when something does. Where the file system cannot rename
// so, a hard link does the same; where it has no links either, a look just
// before the rename is all there is.
int rename_if_free(int directory, const char* from, const char* to) {
    if (renameat2(directory, from, directory, to, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    if (linkat(directory, from, directory, to, 0) == 0) {
        unlinkat(directory, from, 0);
        return 0;
    }
    if (errno != EPERM && errno != EOPNOTSUPP) return errno;
    if (kind_at(directory, to) != 0) return EEXIST;
    return renameat(directory, from, directory, to) == 0 ? 0 : errno;
}

}  // namespace

UniqueFd create_unnamed_file(const char* directory, int& error) {
    UniqueFd file(open(directory, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (file.valid()) return file;
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        error = errno;
        return file;
    }
    const UniqueFd folder = open_directory(directory, error);
    if (!folder.valid()) return file;
    std::string name = temporary_name(".voderi-scratch-");
    char* const digits = name.data() + name.size() - kSuffixDigits;
    const EndingSignalsHeld held;
    for (int attempt = 0; !file.valid() && attempt < kTemporaryTries; ++attempt) {
        put_random_suffix(digits);
        file.reset(create_file(folder.get(), name.c_str(), O_RDWR));
        if (file.valid()) unlinkat(folder.get(), name.c_str(), 0);
        else if (errno != EEXIST) break;
    }
    if (!file.valid()) error = errno;
    return file;
}

bool NewFile::create(UniqueFd directory, std::string name, Placing placing, std::string_view temporary_prefix,
                     int& error) {
    discard();
    directory_ = std::move(directory);
    placing_ = placing;
    if (placing == Placing::exclusive && kind_at(directory_.get(), name.c_str()) != 0) {
        attempted_ = name;
        error = EEXIST;
        return false;
    }
    std::string written_as = temporary_name(temporary_prefix);
    char* const digits = written_as.data() + temporary_prefix.size();
    int fd = -1;
    int failure = 0;
    {
        // A signal between the create and the guard would leave the file behind.
        const EndingSignalsHeld held;
        for (int attempt = 0; fd < 0 && attempt < kTemporaryTries; ++attempt) {
            put_random_suffix(digits);
            fd = create_file(directory_.get(), written_as.c_str(), O_WRONLY);
            if (fd < 0 && errno != EEXIST) break;
        }
        if (fd < 0)
            failure = errno;
        else
            removal_.arm(directory_.get(), written_as);
    }
    attempted_ = written_as;
    if (fd < 0) {
        error = failure;
        return false;
    }
    file_.reset(fd);
    name_ = std::move(name);
    written_as_ = std::move(written_as);
    return true;
}

NewFile::KeepFailure NewFile::keep(int& error) {
    // The descriptor is gone whatever close says; a failure may still mean lost data.
    if (close(file_.release()) != 0) {
        error = errno;
        discard();
        return KeepFailure::close;
    }
    const int renamed = placing_ == Placing::exclusive
                            ? rename_if_free(directory_.get(), written_as_.c_str(), name_.c_str())
                            : (renameat(directory_.get(), written_as_.c_str(), directory_.get(), name_.c_str()) == 0
                                   ? 0
                                   : errno);
    if (renamed != 0) {
        error = renamed;
        discard();
        return KeepFailure::rename;
    }
    removal_.disarm();
    written_as_.clear();
    directory_.reset();
    return KeepFailure::none;
}

void NewFile::discard() {
    file_.reset();
    if (!written_as_.empty()) unlinkat(directory_.get(), written_as_.c_str(), 0);
    removal_.disarm();
    written_as_.clear();
    directory_.reset();
}
