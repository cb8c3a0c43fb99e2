// Files and directories made below a directory that others may write to (a
// shared download folder, /tmp): whoever can plant a symbolic link there
// must not be able to send a write anywhere else. So nothing is checked by
// name and then opened by name. Below the starting directory each component
// is opened relative to its parent with O_NOFOLLOW | O_DIRECTORY (made with
// mkdirat where asked and missing), and a file is created relative to its own
// directory with O_CREAT | O_EXCL | O_NOFOLLOW, so that a link planted
// anywhere on the way, before or while the program runs, makes the open fail
// instead of leading elsewhere. The starting directory is the user's own
// choice and may be reached through links.
//
// This is the one way the extractor's host, voderi extract and voderi pack
// make files and walk to them.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <ctime>
#include <span>
#include <string>
#include <string_view>

#include "posix/removal_on_signal.hpp"
#include "posix/unique_fd.hpp"

// A directory the user named, links on the way followed; invalid with
// `error` (errno).
UniqueFd open_directory(const char* path, int& error);

// Why a walk below a directory stopped.
struct TreeStop {
    int error = 0;           // errno of the open, or of the mkdirat, that failed
    std::size_t at = 0;      // the component it failed on
    bool making = false;     // the component was missing and could not be made
    bool link = false;       // the component is a symbolic link
};

// Walks `components` down from `base`, which it takes over: each is opened
// relative to the one before without following a link, made first when it
// is missing and `make_missing` is set. Returns the last one (`base` itself
// for none), or an invalid descriptor with `stop`.
UniqueFd open_tree(UniqueFd base, std::span<const std::string_view> components, bool make_missing,
                   TreeStop& stop);

// What is at `name` in `directory`, the link itself where it is one: S_IFREG,
// S_IFDIR, S_IFLNK, ...; 0 when nothing is there.
mode_t kind_at(int directory, const char* name);

// The same with its last-write time (whole seconds).
struct EntryAt {
    mode_t kind = 0;
    std::time_t modified = 0;
};
EntryAt entry_at(int directory, const char* name);

// Creates `name` in `directory` for `access` (O_WRONLY or O_RDWR), mode 0666
// less the umask. The name must be free: a link there counts as taken and is
// never followed. The descriptor, or -1 with errno.
int create_file(int directory, const char* name, int access);

// Opens the file at `path` to be written again from its start, made when
// missing (mode 0666 less the umask): for a small file that is rewritten in
// place. A link in its place is never followed. The descriptor, or -1 with
// errno.
int open_to_rewrite(const char* path);

// A file with no name, for scratch bytes, in `directory`, open for reading
// and writing: made with O_TMPFILE, or where the file system has none,
// created under a name of its own and removed again at once, with the
// ending signals held in between. Either way no name remains that a run cut
// short could leave behind. Invalid with `error` (errno).
UniqueFd create_unnamed_file(const char* directory, int& error);

// A file made as create_file makes it, under a temporary name beside its
// own, which it takes only once the file is complete: until then nobody
// sees a partial file under the name, and a run that fails or that an ending
// signal cuts short leaves nothing (see posix/removal_on_signal.hpp; the
// temporary name is guarded from its create on). A file neither kept nor
// discarded is removed.
class NewFile {
public:
    enum class Placing {
        exclusive,  // the name must be free, when the file is made and when it is kept
        replacing,  // whatever holds the name, a link included, is replaced and never followed
    };

    NewFile() = default;
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;
    ~NewFile() { discard(); }

    // Creates the file for writing in `directory`, which it keeps until the
    // file is kept or discarded (a UniqueFd of AT_FDCWD stands for the
    // working directory, and `name` may then be a path). A temporary name is
    // `temporary_prefix` and eight random hex digits. false with errno in
    // `error` (EEXIST for a name taken when it must be free); the directory
    // is still held then, for wording the failure.
    bool create(UniqueFd directory, std::string name, Placing placing, std::string_view temporary_prefix,
                int& error);
    int fd() const { return file_.get(); }
    int directory() const { return directory_.get(); }
    // The name the file is written under until it is kept.
    const std::string& written_as() const { return written_as_; }
    // The name the last create tried, for wording its failure.
    const std::string& attempted() const { return attempted_; }

    enum class KeepFailure { none, close, rename };
    // Closes the complete file under its name; on a failure, with errno in
    // `error` (EEXIST for an exclusive name taken meanwhile), the file is
    // removed.
    KeepFailure keep(int& error);
    // Removes what was written.
    void discard();

private:
    UniqueFd directory_;
    UniqueFd file_;
    std::string name_;        // the name it is to have
    std::string written_as_;  // the temporary name beside it
    std::string attempted_;
    Placing placing_ = Placing::exclusive;
    RemovalOnSignal removal_;  // of written_as_
};
