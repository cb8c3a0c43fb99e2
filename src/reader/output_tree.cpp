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
    problem = reader_problem(ReaderProblem::cannot_use_directory, {printable_text(directory), std::strerror(why)});
    return false;
}

namespace {

// How the file is made under `existing`, from what holds its name now; nullopt
// when whatever is there stays, which `problem` explains where it is one.
std::optional<NewFile::Placing> placing_for(int directory, const std::string& name, ExistingFile existing,
                                            std::optional<std::time_t> member_time, Problem& problem) {
    if (existing == ExistingFile::report || existing == ExistingFile::keep) return NewFile::Placing::exclusive;
    const EntryAt there = entry_at(directory, name.c_str());
    if (there.kind == 0) return NewFile::Placing::exclusive;
    if (there.kind == S_IFDIR) {
        problem = exists_problem(directory, name);
        return std::nullopt;
    }
    // Odd seconds were rounded down when the member was packed, so a file
    // made from this very member is never older than it.
    if (existing == ExistingFile::update && !(member_time && *member_time > there.modified)) return std::nullopt;
    return NewFile::Placing::replacing;
}

}  // namespace

OutputFile::Placed OutputFile::create(int destination, const MemberPath& path, ExistingFile existing,
                                      std::optional<std::time_t> member_time, Problem& problem) {
    file_.discard();
    UniqueFd directory(fcntl(destination, F_DUPFD_CLOEXEC, 0));
    if (!directory.valid()) {
        problem = reader_problem(ReaderProblem::cannot_open_destination, {std::strerror(errno)});
        return Placed::failed;
    }
    const std::vector<std::string_view> parts(path.directories.begin(), path.directories.end());
    TreeStop stop;
    directory = open_tree(std::move(directory), parts, true, stop);
    if (!directory.valid()) {
        std::string walked;
        for (std::size_t i = 0; i <= stop.at; ++i) walked += (i == 0 ? "" : "/") + path.directories[i];
        problem = walk_problem(stop, printable_text(walked));
        return Placed::failed;
    }

    const std::string& name = path.file_name;
    problem = Problem{};
    const std::optional<NewFile::Placing> placing = placing_for(directory.get(), name, existing, member_time, problem);
    if (!placing) return problem.text.empty() ? Placed::left_alone : Placed::failed;
    int error = 0;
    if (file_.create(std::move(directory), name, *placing, kTemporaryPrefix, error)) return Placed::created;
    Placed placed = Placed::failed;
    if (*placing == NewFile::Placing::replacing) {
        problem = reader_problem(ReaderProblem::cannot_create_beside, {std::strerror(error)});
    } else if (error != EEXIST) {
        problem = reader_problem(ReaderProblem::cannot_create, {std::strerror(error)});
    } else if (existing == ExistingFile::report) {
        problem = exists_problem(file_.directory(), name);
        placed = Placed::left_alone;
    } else {
        placed = Placed::left_alone;  // made by someone else meanwhile: as good as found there
    }
    file_.discard();
    return placed;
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
