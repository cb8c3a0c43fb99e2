#include "reader/output_tree.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <vector>

#include "format/text_escape.hpp"
#include "posix/file_io.hpp"

namespace {

constexpr std::string_view kTemporaryPrefix = ".voderi-";

std::string exists_text(int directory, const std::string& name) {
    switch (kind_at(directory, name.c_str())) {
        case S_IFLNK: return "exists as a symbolic link; left as it is";
        case S_IFDIR: return "exists as a directory; left as it is";
        default: return "exists; left as it is (--overwrite replaces it)";
    }
}

// Why the walk to the file's directory stopped; `walked` is the path up to
// the component it stopped at, for the messages.
std::string walk_problem(const TreeStop& stop, const std::string& walked) {
    if (stop.making) return with_errno("cannot make the directory " + walked, stop.error);
    if ((stop.error == ENOTDIR || stop.error == ELOOP) && stop.link)
        return "refused: its path passes through the symbolic link " + walked;
    if (stop.error == ENOTDIR) return "refused: " + walked + " on its path is not a directory";
    return with_errno("cannot open the directory " + walked, stop.error);
}

}  // namespace

bool open_destination(const std::string& directory, UniqueFd& out, std::string& problem) {
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    int why = 0;
    out = open_directory(directory.c_str(), why);
    if (out.valid()) return true;
    // Missing after all: why it could not be made says more.
    if (why == ENOENT && error) why = error.value();
    problem = with_errno("cannot use the directory '" + directory + "'", why);
    return false;
}

bool OutputFile::create(int destination, const MemberPath& path, bool overwrite, std::string& problem) {
    file_.discard();
    UniqueFd directory(fcntl(destination, F_DUPFD_CLOEXEC, 0));
    if (!directory.valid()) {
        problem = with_errno("cannot open the destination", errno);
        return false;
    }
    const std::vector<std::string_view> parts(path.directories.begin(), path.directories.end());
    TreeStop stop;
    directory = open_tree(std::move(directory), parts, true, stop);
    if (!directory.valid()) {
        std::string walked;
        for (std::size_t i = 0; i <= stop.at; ++i) walked += (i == 0 ? "" : "/") + path.directories[i];
        problem = walk_problem(stop, printable_text(walked));
        return false;
    }

    const std::string& name = path.file_name;
    if (overwrite && kind_at(directory.get(), name.c_str()) == S_IFDIR) {
        problem = exists_text(directory.get(), name);
        return false;
    }
    const NewFile::Placing placing = overwrite ? NewFile::Placing::replacing : NewFile::Placing::exclusive;
    int error = 0;
    if (file_.create(std::move(directory), name, placing, kTemporaryPrefix, error)) return true;
    if (overwrite)
        problem = with_errno("cannot create a new file beside it", error);
    else
        problem = error == EEXIST ? exists_text(file_.directory(), name) : with_errno("cannot create it", error);
    file_.discard();
    return false;
}

bool OutputFile::stamp(std::time_t when, std::string& problem) {
    const struct timespec times[2] = {{when, 0}, {when, 0}};  // last access, last write
    if (futimens(file_.fd(), times) == 0) return true;
    problem = with_errno("cannot set its date and time", errno);
    return false;
}

bool OutputFile::keep(std::string& problem) {
    int error = 0;
    switch (file_.keep(error)) {
        case NewFile::KeepFailure::none: return true;
        case NewFile::KeepFailure::close: problem = with_errno("cannot write it", error); break;
        case NewFile::KeepFailure::rename: problem = with_errno("cannot create it", error); break;
    }
    return false;
}

void OutputFile::discard() { file_.discard(); }
