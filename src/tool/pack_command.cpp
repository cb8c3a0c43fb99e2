// voderi pack: the extractor program, then the archive, then the trailer,
// written to a temporary file that becomes OUTPUT only when complete.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "packer/archive_writer.hpp"
#include "packer/input_tree.hpp"
#include "packer/pack_error.hpp"
#include "posix/removal_on_signal.hpp"
#include "posix/safe_tree.hpp"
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
void copy_run_permission(const fs::path& stub, const NewFile& file) {
    constexpr fs::perms run = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
    std::error_code error;
    const fs::perms stub_perms = fs::status(stub, error).permissions();
    struct stat info {};
    if (!error && (fstat(file.fd(), &info) != 0 ||
                   fchmod(file.fd(), info.st_mode | static_cast<mode_t>(stub_perms & run)) != 0))
        error = std::error_code(errno, std::system_category());
    if (error) throw PackRefusal("cannot make '" + file.written_as() + "' runnable: " + error.message());
}

// The file is made beside OUTPUT, so that the final rename stays within one
// file system, under a name nobody else holds: a link planted there, or at
// OUTPUT itself, is never written through, and OUTPUT is replaced only by
// the complete file.
void pack(const PackOptions& options, const char* program_path) {
    const fs::path stub = checked_stub(options, program_path);
    const std::string& output = options.output;
    CodePage code_page;
    if (code_page.open(options.charset) != CodePage::Opened::ok)
        throw PackRefusal("cannot convert names to " + options.charset);
    const MemberList list = collect_members(options.inputs, options.base, output, code_page);
    for (const auto& warning : list.warnings) std::fprintf(stderr, "voderi pack: warning: %s\n", warning.c_str());

    NewFile file;
    int error = 0;
    if (!file.create(UniqueFd(AT_FDCWD), output, NewFile::Placing::replacing, output + ".partial-", error))
        throw PackRefusal("cannot create '" + file.attempted() + "'");
    const std::string partial = file.written_as();
    const RemovalOnSignal removal(partial);  // an interrupted run leaves nothing either
    ArchiveWriter writer(file.fd(), partial);
    writer.write_image_and_header(stub);
    PackProgress progress(list.members.size());
    for (std::size_t i = 0; i < list.members.size(); ++i) {
        const MemberSource& member = list.members[i];
        progress.member(i, member.stored_name);
        writer.add_member(member.stored_name, member.stamp, member.path, options.implode);
    }
    writer.finish(options.preset_options, options.label);
    copy_run_permission(stub, file);
    switch (file.keep(error)) {
        case NewFile::KeepFailure::none: break;
        case NewFile::KeepFailure::close: throw PackRefusal("cannot write '" + partial + "'");
        case NewFile::KeepFailure::rename:
            throw PackRefusal("cannot write '" + output + "': " + std::error_code(error, std::system_category()).message());
    }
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
