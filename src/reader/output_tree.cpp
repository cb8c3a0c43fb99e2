#include "reader/output_tree.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "format/text_escape.hpp"

namespace {

constexpr int kDirectoryOpen = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr int kFileCreate = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
constexpr int kTemporaryTries = 100;  // names taken already, by chance or planted

std::string with_errno(const std::string& what, int error) { return what + ": " + std::strerror(error); }

// What is at `name` in `directory`, without following it: for wording a
// refusal that an open has already made.
mode_t kind_at(int directory, const std::string& name) {
    struct stat info {};
    return fstatat(directory, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 ? info.st_mode & S_IFMT : 0;
}

std::string exists_text(int directory, const std::string& name) {
    switch (kind_at(directory, name)) {
        case S_IFLNK: return "exists as a symbolic link; left as it is";
        case S_IFDIR: return "exists as a directory; left as it is";
        default: return "exists; left as it is (--overwrite replaces it)";
    }
}

// One directory below `parent`, made when missing; -1 with `problem`.
// `walked` is the path up to it, for the messages.
int open_directory(int parent, const std::string& name, const std::string& walked, std::string& problem) {
    int fd = openat(parent, name.c_str(), kDirectoryOpen);
    if (fd < 0 && errno == ENOENT) {
        if (mkdirat(parent, name.c_str(), 0777) != 0 && errno != EEXIST) {
            problem = with_errno("cannot make the directory " + walked, errno);
            return -1;
        }
        fd = openat(parent, name.c_str(), kDirectoryOpen);
    }
    if (fd >= 0) return fd;
    const int error = errno;
    if ((error == ENOTDIR || error == ELOOP) && kind_at(parent, name) == S_IFLNK)
        problem = "refused: its path passes through the symbolic link " + walked;
    else if (error == ENOTDIR)
        problem = "refused: " + walked + " on its path is not a directory";
    else
        problem = with_errno("cannot open the directory " + walked, error);
    return -1;
}

// A name nobody is likely to hold; one that is taken, by chance or planted,
// only makes the create fail with EEXIST and try the next.
std::string temporary_name() {
    static unsigned made = 0;  // keeps the names apart where no random bytes can be had
    unsigned value = 0;
    if (getrandom(&value, sizeof value, GRND_NONBLOCK) != sizeof value)
        value = static_cast<unsigned>(getpid()) * 2654435761u + ++made;
    char name[32];
    std::snprintf(name, sizeof name, ".voderi-%08x", value);
    return name;
}

}  // namespace

bool open_destination(const std::string& directory, UniqueFd& out, std::string& problem) {
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    out.reset(open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (out.valid()) return true;
    // Missing after all: why it could not be made says more.
    const int why = errno == ENOENT && error ? error.value() : errno;
    problem = with_errno("cannot use the directory '" + directory + "'", why);
    return false;
}

bool OutputFile::create(int destination, const MemberPath& path, bool overwrite, std::string& problem) {
    discard();
    UniqueFd directory(fcntl(destination, F_DUPFD_CLOEXEC, 0));
    if (!directory.valid()) {
        problem = with_errno("cannot open the destination", errno);
        return false;
    }
    std::string walked;
    for (const std::string& name : path.directories) {
        walked += walked.empty() ? name : "/" + name;
        const int fd = open_directory(directory.get(), name, printable_text(walked), problem);
        if (fd < 0) return false;
        directory.reset(fd);  // the parent is no longer needed
    }

    const std::string& name = path.file_name;
    std::string written_as = name;
    int fd;
    if (!overwrite) {
        fd = openat(directory.get(), name.c_str(), kFileCreate, 0666);
        if (fd < 0) {
            problem = errno == EEXIST ? exists_text(directory.get(), name) : with_errno("cannot create it", errno);
            return false;
        }
    } else {
        if (kind_at(directory.get(), name) == S_IFDIR) {
            problem = exists_text(directory.get(), name);
            return false;
        }
        fd = -1;
        for (int attempt = 0; fd < 0 && attempt < kTemporaryTries; ++attempt) {
            written_as = temporary_name();
            fd = openat(directory.get(), written_as.c_str(), kFileCreate, 0666);
            if (fd < 0 && errno != EEXIST) break;
        }
        if (fd < 0) {
            problem = with_errno("cannot create a new file beside it", errno);
            return false;
        }
    }
    directory_ = std::move(directory);
    file_.reset(fd);
    name_ = name;
    written_as_ = std::move(written_as);
    return true;
}

bool OutputFile::stamp(std::time_t when, std::string& problem) {
    const struct timespec times[2] = {{when, 0}, {when, 0}};  // last access, last write
    if (futimens(file_.get(), times) == 0) return true;
    problem = with_errno("cannot set its date and time", errno);
    return false;
}

bool OutputFile::keep(std::string& problem) {
    const int fd = file_.release();
    // The descriptor is gone whatever close says; a failure may still mean lost data.
    if (close(fd) != 0) {
        problem = with_errno("cannot write it", errno);
        discard();
        return false;
    }
    if (written_as_ != name_ && renameat(directory_.get(), written_as_.c_str(), directory_.get(), name_.c_str()) != 0) {
        problem = with_errno("cannot create it", errno);
        discard();
        return false;
    }
    written_as_.clear();
    directory_.reset();
    return true;
}

void OutputFile::discard() {
    file_.reset();
    if (!written_as_.empty()) unlinkat(directory_.get(), written_as_.c_str(), 0);
    written_as_.clear();
    directory_.reset();
}
