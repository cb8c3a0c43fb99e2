#include "output/destination.hpp"

#include <cstring>
#include <vector>

#include "format/ascii_case.hpp"
#include "host/dos_services.hpp"
#include "run/fatal_report.hpp"
#include "run/run_state.hpp"

namespace {

constexpr std::uint16_t kDirectoryRoom = 4096;  // bytes for a current directory

std::uint16_t drive_of_letter(char letter) { return static_cast<std::uint16_t>(ascii_upper(letter) - 64); }

// The drive's current directory as DosQCurDir gives it.
bool query_directory(std::uint16_t drive, std::string& directory) {
    std::vector<char> buffer(kDirectoryRoom);
    std::uint16_t length = kDirectoryRoom;
    if (DosQCurDir(drive, buffer.data(), &length) != 0) return false;
    directory = buffer.data();
    return true;
}

bool changes_directory(const std::string& path) { return DosChDir(path.c_str(), 0) == 0; }

}  // namespace

void make_absolute(std::string& path) {
    std::string prefix, rest;
    if (path.size() >= 2 && path[1] == ':' && path[0] != '\0') {
        prefix = path.substr(0, 2);
        rest = path.substr(2);
    } else {
        std::uint16_t drive = 0;
        DosQCurDisk(&drive, nullptr);
        prefix = {static_cast<char>(drive + 64), ':'};
        rest = path;
    }
    if (!rest.empty() && (rest[0] == '\\' || rest[0] == '/')) {
        path = prefix + rest;
        return;
    }
    // When the query fails the rest is taken from the drive's root.
    std::string directory;
    query_directory(drive_of_letter(prefix[0]), directory);
    std::string text = prefix + '\\' + directory;
    if (text.back() != '\\') text += '\\';
    path = text + rest;
}

bool current_directory_text(std::uint16_t drive, std::string& text) {
    if (drive == 0) DosQCurDisk(&drive, nullptr);
    std::string directory;
    if (!query_directory(drive, directory)) return false;
    text = std::string{static_cast<char>(drive + 64), ':', '\\'} + directory;
    return true;
}

void resolve_destination(const char* argument, char* destination) {
    std::string work = argument;
    make_absolute(work);
    std::string result = work;
    // Written from the root with forward slashes only: settle it through the
    // working directory, entering it and reading back where that landed.
    if (work.find('\\') == std::string::npos) {
        std::string remembered;
        current_directory_text(0, remembered);
        if (!changes_directory(work)) {
            make_path_dirs(work.c_str());
            if (!changes_directory(work)) report_fatal(MSG_INVALID_TARGET, work.c_str());
        }
        current_directory_text(drive_of_letter(work[0]), result);
        changes_directory(remembered);
    }
    // Too long is reported with the destination as resolved, as every other
    // unusable destination is.
    const bool closed = !result.empty() && result.back() == '\\';
    if (result.size() + (closed ? 0 : 1) >= kDestinationSize) report_fatal(MSG_INVALID_TARGET, result.c_str());
    if (!closed) result += '\\';
    std::memcpy(destination, result.c_str(), result.size() + 1);
    make_path_dirs(destination);
}

void make_path_dirs(const char* path) {
    std::string_view copy = path;
    std::size_t last = copy.rfind('\\');
    if (last != std::string_view::npos) copy = copy.substr(0, last);
    std::string prefix;
    std::size_t i = 0;
    while (i < copy.size()) {
        while (i < copy.size() && copy[i] == '\\') ++i;
        std::size_t start = i;
        while (i < copy.size() && copy[i] != '\\') ++i;
        if (i == start) break;
        prefix.append(copy, start, i - start);
        DosMkDir(prefix.c_str(), 0);
        prefix += '\\';
    }
}
