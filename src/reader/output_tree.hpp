// The files extract writes, below the destination directory, never through
// a symbolic link below it: each directory on a member's path and the file
// itself are reached through posix's safe tree (see posix/safe_tree.hpp), so
// that a link planted anywhere below the destination, also while the
// command runs, makes the open fail instead of leading elsewhere.
//
// Each member is written to a new file beside its name, which takes the
// name only once the member is complete, so that no partial file ever sits
// under a member's name: not after a damaged member, nor after a run that
// SIGINT, SIGTERM or SIGHUP cut short. An existing file is left alone unless
// it is to be replaced; then whatever held the name, a link included, is
// replaced, never followed, and a damaged member leaves the old file as it
// was.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

#include "format/member_path.hpp"
#include "posix/safe_tree.hpp"
#include "posix/unique_fd.hpp"
#include "reader/problem.hpp"

// The destination, made with its parents when missing. It is the user's own
// choice, so links on the way to it are followed. false with an output
// problem.
bool open_destination(const std::string& directory, UniqueFd& out, Problem& problem);

// What becomes of whatever holds a member's file name already.
enum class ExistingFile : std::uint8_t {
    report,   // left as it is, a member problem
    keep,     // left as it is, quietly
    update,   // replaced when the member's stamp is newer than its last write, else left quietly
    replace,  // replaced once the member is complete
};

// Problems here are the member's.
class OutputFile {
public:
    enum class Placed {
        created,     // the file is open for the member's bytes
        left_alone,  // the name is taken and stays as it was; with `report`, `problem` says so
        failed,      // `problem` says why
    };
    // Opens or makes the directories of `path` below `destination` and
    // creates the file. `member_time`, the member's stamp in seconds, is
    // what `update` compares; a member without one is never newer. A
    // directory at the name is a problem whatever `existing` says, but for
    // `keep`.
    Placed create(int destination, const MemberPath& path, ExistingFile existing,
                  std::optional<std::time_t> member_time, Problem& problem);
    int fd() const { return file_.fd(); }

    // The stamp as last-write and last-access time; false with `problem`.
    bool stamp(std::time_t when, Problem& problem);
    // Closes the complete file under its name; false, with `problem` and the
    // file removed, when it cannot get there.
    bool keep(Problem& problem);
    // Removes what was written. A file neither kept nor discarded is removed
    // when the object goes.
    void discard();

private:
    NewFile file_;
};
