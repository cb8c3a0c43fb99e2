// voderi pack: the extractor program, then the archive, then the trailer,
// written to a temporary file that becomes OUTPUT only when complete.
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "packer/archive_writer.hpp"
#include "packer/input_tree.hpp"
#include "packer/pack_error.hpp"
#include "posix/terminal.hpp"
#include "reader/counted.hpp"
#include "tool/commands.hpp"
#include "tool/exit_status.hpp"
#include "tool/pack_options.hpp"
#include "tool/progress_line.hpp"
#include "tool/usage_error.hpp"
#include "voderi/version.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kStubName = "voderi-sfx";

// The extractor installed beside the running voderi, in build/ or in an
// install prefix's bin/. The link to the running program is exact; the
// program's own word is the fallback where that link does not exist.
fs::path default_stub(const char* program_path) {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (!error) return self.parent_path() / kStubName;
    const fs::path invoked = program_path ? fs::path(program_path) : fs::path();
    return invoked.parent_path() / kStubName;
}

fs::path checked_stub(const PackOptions& options, const char* program_path) {
    fs::path stub = options.stub ? fs::path(*options.stub) : default_stub(program_path);
    std::error_code error;
    const fs::file_status status = fs::status(stub, error);
    if (!fs::exists(status))
        throw PackRefusal("the stub '" + stub.string() + "' does not exist" +
                          (options.stub ? "" : " (name one with --stub FILE)"));
    if (!fs::is_regular_file(status)) throw PackRefusal("the stub '" + stub.string() + "' is not a regular file");
    return stub;
}

// Beside OUTPUT, so that the final rename stays within one file system.
fs::path temporary_beside(const fs::path& output) {
    std::random_device random;
    for (;;) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".partial-%08x", static_cast<unsigned>(random()));
        fs::path candidate = output;
        candidate += suffix;
        std::error_code error;
        if (!fs::exists(candidate, error)) return candidate;
    }
}

// Removes the temporary file on every way out but the successful one.
class TemporaryFile {
public:
    explicit TemporaryFile(fs::path path) : path_(std::move(path)) {}
    ~TemporaryFile() {
        std::error_code ignored;
        if (!kept_) fs::remove(path_, ignored);
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    const fs::path& path() const { return path_; }
    void keep() { kept_ = true; }

private:
    fs::path path_;
    bool kept_ = false;
};

// "voderi pack: 2/5 NAME" while it packs, then "voderi pack: 5 members in OUTPUT".
class PackProgress {
public:
    explicit PackProgress(std::size_t total) : line_(stderr, stderr_is_terminal()), total_(total) {}
    void member(std::size_t index, const std::string& name) {
        line_.show("voderi pack: " + std::to_string(index + 1) + "/" + std::to_string(total_) + " " + name);
    }
    void done(const fs::path& output) {
        line_.close("voderi pack: " + counted(total_, "member") + " in " + output.string());
    }

private:
    StatusLine line_;
    std::size_t total_;
};

// The output may run exactly as the stub does.
void copy_run_permission(const fs::path& stub, const fs::path& output) {
    constexpr fs::perms run = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
    std::error_code error;
    const fs::perms stub_perms = fs::status(stub, error).permissions();
    if (!error) fs::permissions(output, stub_perms & run, fs::perm_options::add, error);
    if (error) throw PackRefusal("cannot make '" + output.string() + "' runnable: " + error.message());
}

void pack(const PackOptions& options, const char* program_path) {
    const fs::path stub = checked_stub(options, program_path);
    const fs::path output = options.output;
    CodePage code_page;
    if (code_page.open(options.charset) != CodePage::Opened::ok)
        throw PackRefusal("cannot convert names to " + options.charset);
    const MemberList list = collect_members(options.inputs, options.base, output, code_page);
    for (const auto& warning : list.warnings) std::fprintf(stderr, "voderi pack: warning: %s\n", warning.c_str());

    TemporaryFile temporary(temporary_beside(output));
    ArchiveWriter writer(temporary.path());
    writer.write_image_and_header(stub);
    PackProgress progress(list.members.size());
    for (std::size_t i = 0; i < list.members.size(); ++i) {
        const MemberSource& member = list.members[i];
        progress.member(i, member.stored_name);
        writer.add_member(member.stored_name, member.stamp, member.path, options.implode);
    }
    writer.finish(options.preset_options, options.label);
    copy_run_permission(stub, temporary.path());

    std::error_code error;
    fs::rename(temporary.path(), output, error);
    if (error) throw PackRefusal("cannot write '" + output.string() + "': " + error.message());
    temporary.keep();
    progress.done(output);
}

}  // namespace

int pack_command(int argc, char** argv, const char* program_path) {
    PackOptions options;
    try {
        options = parse_pack_options(std::vector<std::string>(argv, argv + argc));
    } catch (const UsageError& error) {
        std::fprintf(stderr, "voderi pack: %s\nTry 'voderi pack --help'.\n", error.what());
        return kStatusUsage;
    }
    if (options.help) {
        std::fputs(kPackHelp, stdout);
        return kStatusDone;
    }
    if (options.version) {
        std::puts("voderi pack " VODERI_VERSION_STRING);
        return kStatusDone;
    }
    try {
        pack(options, program_path);
    } catch (const PackRefusal& refusal) {
        std::fprintf(stderr, "voderi pack: %s\n", refusal.what());
        return kStatusPackRefused;
    } catch (const std::exception& failure) {
        // The standard library's own failures, for example memory.
        std::fprintf(stderr, "voderi pack: %s\n", failure.what());
        return kStatusPackRefused;
    }
    return kStatusDone;
}
