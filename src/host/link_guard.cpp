#include "host/link_guard.hpp"

#include <vector>

#include "posix/old_host_errors.hpp"
#include "posix/safe_tree.hpp"

namespace {

std::vector<std::string_view> components_of(std::string_view path) {
    std::vector<std::string_view> parts;
    for (std::size_t slash; (slash = path.find('/')) != std::string_view::npos; path.remove_prefix(slash + 1))
        parts.push_back(path.substr(0, slash));
    parts.push_back(path);
    return parts;
}

}  // namespace

std::optional<std::string_view> part_below(std::string_view base, std::string_view path) {
    if (base.empty()) return std::nullopt;
    if (base == "/") {
        if (path.size() < 2 || path[0] != '/') return std::nullopt;
        return path.substr(1);
    }
    if (path.size() <= base.size() + 1 || path.substr(0, base.size()) != base || path[base.size()] != '/')
        return std::nullopt;
    return path.substr(base.size() + 1);
}

bool has_link_below(const std::string& base, std::string_view below) {
    int error = 0;
    UniqueFd directory = open_directory(base.c_str(), error);
    if (!directory.valid()) return false;  // nothing below it is there yet
    const std::vector<std::string_view> parts = components_of(below);
    TreeStop stop;
    // The walk ends at the first component that is missing, not a directory
    // or a link; only the last of these is an answer of yes.
    return !open_tree(std::move(directory), parts, false, stop).valid() && stop.link;
}

UniqueFd open_parent_unlinked(const std::string& base, std::string_view below, std::string& name,
                              std::uint16_t& error) {
    int failure = 0;
    UniqueFd directory = open_directory(base.c_str(), failure);
    if (!directory.valid()) {
        error = old_host_error(failure, FailedOn::way);
        return directory;
    }
    std::vector<std::string_view> parts = components_of(below);
    name = parts.back();
    parts.pop_back();
    TreeStop stop;
    directory = open_tree(std::move(directory), parts, false, stop);
    if (!directory.valid()) error = stop.link ? ERROR_ACCESS_DENIED : old_host_error(stop.error, FailedOn::way);
    return directory;
}
