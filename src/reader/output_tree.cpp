#include "reader/output_tree.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "format/text_escape.hpp"

namespace {

constexpr std::string_view kTemporaryPrefix = ".voderi-";

Problem exists_problem(int directory, const std::string& name) {
    switch (kind_at(directory, name.c_str())) {
        case S_IFLNK: return reader_problem(ReaderProblem::exists_as_link);
        case S_IFDIR: return reader_problem(ReaderProblem::exists_as_directory);
        default: return reader_problem(ReaderProblem::exists);
    }
}

// Why the walk to the file's directory stopped; `walked` is the path up to
// the component it stopped at, for the messages.
Problem walk_problem(const TreeStop& stop, const std::string& walked) {
    if (stop.making) return reader_problem(ReaderProblem::cannot_make_directory, {walked, std::strerror(stop.error)});
    if ((stop.error == ENOTDIR || stop.error == ELOOP) && stop.link)
        return reader_problem(ReaderProblem::path_through_link, {walked});
    if (stop.error == ENOTDIR) return reader_problem(ReaderProblem::path_not_directory, {walked});
    return reader_problem(ReaderProblem::cannot_open_directory, {walked, std::strerror(stop.error)});
}

}  // namespace

bool open_destination(const std::string& directory, UniqueFd& out, Problem& problem) {
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    int why = 0;
    out = open_directory(directory.c_str(), why);
    if (out.valid()) return true;
    // Missing after all: why it could not be made says more.
    if (why == ENOENT && error) why = error.value();
    problem = reader_problem(ReaderProblem::cannot_use_directory, {directory, std::strerror(why)});
    return false;
}

bool OutputFile::create(int destination, const MemberPath& path, bool overwrite, Problem& problem) {
    file_.discard();
    UniqueFd directory(fcntl(destination, F_DUPFD_CLOEXEC, 0));
    if (!directory.valid()) {
        problem = reader_problem(ReaderProblem::cannot_open_destination, {std::strerror(errno)});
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
        problem = exists_problem(directory.get(), name);
        return false;
    }
    const NewFile::Placing placing = overwrite ? NewFile::Placing::replacing : NewFile::Placing::exclusive;
    int error = 0;
    if (file_.create(std::move(directory), name, placing, kTemporaryPrefix, error)) return true;
    if (overwrite)
        problem = reader_problem(ReaderProblem::cannot_create_beside, {std::strerror(error)});
    else if (error == EEXIST)
        problem = exists_problem(file_.directory(), name);
    else
        problem = reader_problem(ReaderProblem::cannot_create, {std::strerror(error)});
    file_.discard();
    return false;
}

bool OutputFile::stamp(std::time_t when, Problem& problem) {
    const struct timespec times[2] = {{when, 0}, {when, 0}};  // last access, last write
    if (futimens(file_.fd(), times) == 0) return true;
    problem = reader_problem(ReaderProblem::cannot_stamp, {std::strerror(errno)});
    return false;
}

bool OutputFile::keep(Problem& problem) {
    int error = 0;
    switch (file_.keep(error)) {
        case NewFile::KeepFailure::none: return true;
        case NewFile::KeepFailure::close:
            problem = reader_problem(ReaderProblem::cannot_write, {std::strerror(error)});
            break;
        case NewFile::KeepFailure::rename:
            // Taken while the member was written: left to whoever took it.
            problem = error == EEXIST ? reader_problem(ReaderProblem::exists)
                                      : reader_problem(ReaderProblem::cannot_create, {std::strerror(error)});
            break;
    }
    return false;
}

void OutputFile::discard() { file_.discard(); }
