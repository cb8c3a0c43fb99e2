#include "packer/input_tree.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <system_error>
#include <utility>

#include "format/text_escape.hpp"
#include "packer/archive_writer.hpp"
#include "packer/pack_error.hpp"
#include "packer/stored_name.hpp"

namespace fs = std::filesystem;

namespace {

std::string quoted(const std::string& shown) {
    std::string text(1, '\'');  // (built in steps: GCC 12 warns wrongly about "'" + string)
    text += printable_text(shown);
    text += '\'';
    return text;
}

[[noreturn]] void refuse_unreadable(const std::string& shown, const std::error_code& error) {
    throw PackRefusal("cannot read " + quoted(shown) + ": " + error.message());
}

fs::path absolute_normal(const fs::path& path) {
    std::error_code error;
    fs::path absolute = fs::absolute(path, error);
    if (error) refuse_unreadable(path.string(), error);
    absolute = absolute.lexically_normal();
    // "dir/" normalises to a path with an empty last part; drop it so that
    // parent_path() and filename() mean what they say.
    if (absolute.has_relative_path() && absolute.filename().empty()) absolute = absolute.parent_path();
    return absolute;
}

// The INPUT word as the start of the paths that messages show, without the
// slashes that close it ("/" stays itself).
std::string shown_input(std::string word) {
    while (word.size() > 1 && word.back() == '/') word.pop_back();
    return word;
}

std::string shown_below(const std::string& directory, const fs::path& name) {
    return directory.empty() || directory.back() == '/' ? directory + name.string()
                                                        : directory + "/" + name.string();
}

// A directory as the file system knows it, to see a followed link lead back
// into a directory that the walk is inside.
struct DirectoryId {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const DirectoryId&) const = default;
};

class Collector {
public:
    Collector(const CollectOptions& options, fs::path skip, const CodePage& code_page)
        : options_(options), skip_(std::move(skip)), code_page_(code_page) {}

    void add_input(const std::string& word) {
        const fs::path path = absolute_normal(word);
        const std::string shown = shown_input(word);
        std::error_code error;
        const fs::file_status status = fs::status(path, error);
        if (error) refuse_unreadable(shown, error);
        if (fs::is_directory(status)) {
            std::string base;
            if (!storable([&] { base = directory_base(path); })) return;
            std::vector<std::string> below;
            walk_directory(path, shown, base, below);
        } else if (fs::is_regular_file(status)) {
            std::string base;
            std::vector<std::string> name;
            if (!storable([&] {
                    base = file_base(path.parent_path());
                    name.push_back(checked_component(path.filename().string(), code_page_, shown));
                }))
                return;
            add_file(path, shown, base, name);
        } else {
            warn(shown, "not a regular file or directory");
        }
    }

    // Everything collected, or the names that cannot be stored and `last`,
    // the refusal that ended the walk, if any.
    MemberList take(const char* last = nullptr) {
        if (unstorable_.empty() && !last) return std::move(list_);
        std::string lines;
        for (const std::string& line : unstorable_) lines += line + "\n";
        if (last) lines += last;
        if (!lines.empty() && lines.back() == '\n') lines.pop_back();
        throw PackRefusal(lines);
    }

private:
    std::string directory_base(const fs::path& path) const {
        if (options_.base) return *options_.base;
        return options_.absolute_base ? base_path_of_directory(path, code_page_) : base_path_of_own_name(path, code_page_);
    }

    // A file given alone goes below the root, unless told otherwise.
    std::string file_base(const fs::path& parent) const {
        if (options_.base) return *options_.base;
        return options_.absolute_base ? base_path_of_directory(parent, code_page_) : "";
    }

    // Runs `step`; false when it met a name that cannot be stored, which is
    // noted: told at the end, or skipped with a warning.
    template <typename Step>
    bool storable(Step step) {
        try {
            step();
            return true;
        } catch (const UnstorableName& name) {
            if (options_.skip_unstorable)
                list_.warnings.push_back(name.warning);
            else
                unstorable_.emplace_back(name.what());
            return false;
        }
    }

    void warn(const std::string& shown, const std::string& why) {
        list_.warnings.push_back("skipping " + quoted(shown) + ": " + why);
    }

    static std::vector<fs::directory_entry> sorted_entries(const fs::path& directory, const std::string& shown) {
        std::vector<fs::directory_entry> entries;
        std::error_code error;
        fs::directory_iterator it(directory, error);
        if (error) refuse_unreadable(shown, error);
        for (; it != fs::directory_iterator(); it.increment(error)) {
            if (error) refuse_unreadable(shown, error);
            entries.push_back(*it);
        }
        if (error) refuse_unreadable(shown, error);
        // Byte-wise order of the names keeps the member order the same on
        // every machine and in every locale.
        std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
            return a.path().filename().native() < b.path().filename().native();
        });
        return entries;
    }

    // What the walk takes `entry` for: its own kind, or with --follow-links
    // the kind of what a link points at; nullopt, with a warning, for a
    // link that is skipped.
    std::optional<fs::file_status> taken_status(const fs::directory_entry& entry, const std::string& shown) {
        std::error_code error;
        const fs::file_status own = entry.symlink_status(error);
        if (error) refuse_unreadable(shown, error);
        if (!fs::is_symlink(own)) return own;
        if (!options_.follow_links) {
            warn(shown, "a symbolic link");
            return std::nullopt;
        }
        const fs::file_status target = entry.status(error);
        if (error) {
            warn(shown, "a symbolic link that cannot be followed: " + error.message());
            return std::nullopt;
        }
        return target;
    }

    void walk_directory(const fs::path& directory, const std::string& shown, const std::string& base,
                        std::vector<std::string>& below) {
        struct stat info {};
        const bool tracked = options_.follow_links && ::stat(directory.c_str(), &info) == 0;
        if (tracked) {
            const DirectoryId id{info.st_dev, info.st_ino};
            if (std::find(walking_.begin(), walking_.end(), id) != walking_.end()) {
                warn(shown, "a symbolic link that leads back into a directory above it");
                return;
            }
            walking_.push_back(id);
        }
        for (const auto& entry : sorted_entries(directory, shown)) {
            const std::string entry_shown = shown_below(shown, entry.path().filename());
            const std::optional<fs::file_status> status = taken_status(entry, entry_shown);
            if (!status) continue;
            if (!fs::is_directory(*status) && !fs::is_regular_file(*status)) {
                warn(entry_shown, "not a regular file");
                continue;
            }
            // Only what is stored needs a name that can be stored.
            if (!storable([&] {
                    below.push_back(checked_component(entry.path().filename().string(), code_page_, entry_shown));
                }))
                continue;
            if (fs::is_directory(*status))
                walk_directory(entry.path(), entry_shown, base, below);
            else
                add_file(entry.path(), entry_shown, base, below);
            below.pop_back();
        }
        if (tracked) walking_.pop_back();
    }

    void add_file(const fs::path& path, const std::string& shown, const std::string& base,
                  const std::vector<std::string>& below) {
        if (path == skip_) {
            warn(shown, "the output itself");
            return;
        }
        // Size and time from one stat, as a walk of many small files
        // spends much of its time in the kernel.
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0) refuse_unreadable(shown, std::error_code(errno, std::generic_category()));
        const std::uintmax_t size = static_cast<std::uintmax_t>(info.st_size);
        if (size >= kFourGiB)
            throw PackRefusal("cannot pack " + quoted(shown) + ": members of 4 GiB or more do not fit the format");
        const fs::file_time_type modified = std::chrono::file_clock::from_sys(
            std::chrono::sys_seconds(std::chrono::seconds(info.st_mtim.tv_sec)) +
            std::chrono::nanoseconds(info.st_mtim.tv_nsec));
        // Find unreadable files now, before any output exists.
        if (!std::ifstream(path, std::ios::binary))
            throw PackRefusal("cannot read " + quoted(shown) + ": permission denied or gone");

        MemberSource member;
        if (!storable([&] { member.stored_name = compose_stored_name(base, below, shown); })) return;
        member.path = path;
        member.shown = printable_text(shown);
        member.size = size;
        member.stamp = fat_stamp_from_file_time(modified);
        note_stamp(shown, member.stamp.clamp);
        list_.members.push_back(std::move(member));
    }

    void note_stamp(const std::string& shown, StampClamp clamp) {
        if (clamp == StampClamp::before_1980)
            list_.warnings.push_back(quoted(shown) + " was modified before 1980; stored as 1980-01-01 00:00:00");
        else if (clamp == StampClamp::after_2107)
            list_.warnings.push_back(quoted(shown) + " was modified after 2107; stored as 2107-12-31 23:59:58");
    }

    const CollectOptions& options_;
    fs::path skip_;
    const CodePage& code_page_;
    MemberList list_;
    std::vector<std::string> unstorable_;  // one refusal line for each name that cannot be stored
    std::vector<DirectoryId> walking_;     // with --follow-links, the directories the walk is inside
};

}  // namespace

MemberList collect_members(const std::vector<std::string>& inputs, const CollectOptions& options,
                           const fs::path& skip, const CodePage& code_page) {
    Collector collector(options, absolute_normal(skip), code_page);
    try {
        for (const auto& word : inputs) collector.add_input(word);
    } catch (const PackRefusal& refusal) {
        return collector.take(refusal.what());
    }
    return collector.take();
}
