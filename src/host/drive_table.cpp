#include "host/drive_table.hpp"

#include <vector>

namespace {

constexpr std::size_t kMaxComponent = 255;   // bytes in one file name
constexpr std::size_t kMaxPosixPath = 4095;  // bytes in a whole path

int drive_of_letter(char letter) {
    if (letter >= 'a' && letter <= 'z') return letter - 'a' + 1;
    if (letter >= 'A' && letter <= 'Z') return letter - 'A' + 1;
    return 0;
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Appends the components of `path` to `parts`, folding "." and "..".
void fold_components(std::string_view path, std::vector<std::string_view>& parts, bool both_separators) {
    auto is_separator = [both_separators](char c) { return c == '/' || (both_separators && c == '\\'); };
    std::size_t i = 0;
    while (i < path.size()) {
        while (i < path.size() && is_separator(path[i])) ++i;
        std::size_t start = i;
        while (i < path.size() && !is_separator(path[i])) ++i;
        std::string_view part = path.substr(start, i - start);
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
}

std::string join(const std::vector<std::string_view>& parts) {
    std::string out;
    for (auto part : parts) {
        if (!out.empty()) out += '/';
        out += part;
    }
    return out;
}

std::string below(const std::string& root, const std::string& rest) {
    std::string out = root;
    if (!rest.empty()) {
        if (out != "/") out += '/';
        out += rest;
    }
    return out;
}

// The part of `path` below `root`, or nullopt-like false when root does not hold it.
bool path_below_root(std::string_view root, std::string_view path, std::string_view& rest) {
    if (root == "/") {
        rest = path.substr(1);
        return true;
    }
    if (path.substr(0, root.size()) != root) return false;
    if (path.size() == root.size()) {
        rest = {};
        return true;
    }
    if (path[root.size()] != '/') return false;
    rest = path.substr(root.size() + 1);
    return true;
}

// The drive whose root holds `path`, the longest root winning; 0 for none.
int holding_drive(const DriveTable& table, std::string_view path, std::string_view& rest) {
    int best = 0;
    std::size_t best_length = 0;
    for (int i = 0; i < DriveTable::kDrives; ++i) {
        const std::string& root = table.roots[i];
        std::string_view candidate;
        if (root.empty() || !path_below_root(root, path, candidate)) continue;
        if (best == 0 || root.size() > best_length) {
            best = i + 1;
            best_length = root.size();
            rest = candidate;
        }
    }
    return best;
}

}  // namespace

std::string normal_posix_path(std::string_view path) {
    std::vector<std::string_view> parts;
    fold_components(path, parts, false);
    return below("/", join(parts));
}

DriveTable parse_drive_table(std::string_view text) {
    DriveTable table;
    while (!text.empty()) {
        std::size_t end = text.find(';');
        std::string_view entry = trim(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        std::size_t equals = entry.find('=');
        if (equals == std::string_view::npos) continue;
        std::string_view letter = trim(entry.substr(0, equals));
        std::string_view directory = trim(entry.substr(equals + 1));
        int drive = letter.size() == 1 ? drive_of_letter(letter[0]) : 0;
        if (drive == 0 || directory.empty() || directory.front() != '/') continue;
        table.roots[drive - 1] = normal_posix_path(directory);
    }
    bool any = false;
    for (const auto& root : table.roots) any = any || !root.empty();
    if (!any) table.roots[drive_of_letter('C') - 1].assign(1, '/');
    return table;
}

bool drive_is_mapped(const DriveTable& table, int drive) {
    return drive >= 1 && drive <= DriveTable::kDrives && !table.roots[drive - 1].empty();
}

void place_working_directory(DriveTable& table, std::string_view cwd) {
    for (auto& current : table.current) current.clear();
    std::string_view rest;
    int drive = holding_drive(table, cwd, rest);
    if (drive != 0) {
        table.current_drive = drive;
        table.current[drive - 1] = std::string(rest);
        return;
    }
    table.current_drive = 0;
    for (int i = 0; i < DriveTable::kDrives; ++i) {
        if (!table.roots[i].empty()) {
            table.current_drive = i + 1;
            break;
        }
    }
}

ResolvedPath resolve_dos_path(const DriveTable& table, std::string_view path) {
    ResolvedPath result;
    int drive = table.current_drive;
    if (path.size() >= 2 && path[1] == ':') {
        drive = drive_of_letter(path[0]);
        path.remove_prefix(2);
    }
    if (!drive_is_mapped(table, drive)) {
        result.error = 15;
        return result;
    }
    std::vector<std::string_view> parts;
    bool from_root = !path.empty() && (path.front() == '\\' || path.front() == '/');
    if (!from_root) fold_components(table.current[drive - 1], parts, false);
    fold_components(path, parts, true);
    for (auto part : parts) {
        if (part.size() > kMaxComponent) {
            result.error = 206;
            return result;
        }
    }
    result.drive = drive;
    result.below_root = join(parts);
    result.posix = below(table.roots[drive - 1], result.below_root);
    if (result.posix.size() > kMaxPosixPath) result.error = 206;
    return result;
}

std::string to_drive_form(const DriveTable& table, std::string_view posix_path) {
    std::string_view rest;
    int drive = holding_drive(table, posix_path, rest);
    if (drive == 0) return {};
    std::string out;
    out += static_cast<char>('A' + drive - 1);
    out += ":\\";
    for (char c : rest) out += c == '/' ? '\\' : c;
    return out;
}
