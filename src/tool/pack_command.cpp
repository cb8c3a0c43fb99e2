// voderi pack: the command line, the stub beside the program, and the
// report; the packer makes the file (see packer/self_extracting_file.hpp).
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "packer/input_tree.hpp"
#include "packer/pack_error.hpp"
#include "packer/self_extracting_file.hpp"
#include "posix/removal_on_signal.hpp"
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
class PackProgressLine final : public PackProgress {
public:
    PackProgressLine() : line_(stderr, stderr_is_terminal()) {}
    void packing(std::size_t index, std::size_t total, const MemberSource& member) override {
        line_.show("voderi pack: " + std::to_string(index + 1) + "/" + std::to_string(total) + " " +
                   member.stored_name);
    }
    void done(std::size_t total, const std::string& output) {
        line_.close("voderi pack: " + counted(total, "member") + " in " + output);
    }

private:
    StatusLine line_;
};

void pack(const PackOptions& options, const char* program_path) {
    const fs::path stub = checked_stub(options, program_path);
    CodePage code_page;
    if (code_page.open(options.charset) != CodePage::Opened::ok)
        throw PackRefusal("cannot convert names to " + options.charset);
    const MemberList list = collect_members(options.inputs, options.base, options.output, code_page);
    for (const auto& warning : list.warnings) std::fprintf(stderr, "voderi pack: warning: %s\n", warning.c_str());
    PackProgressLine progress;
    const PackSettings settings{options.preset_options, options.label, options.implode};
    pack_to_file(options.output, stub, list.members, settings, &progress);
    progress.done(list.members.size(), options.output);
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
    const SignalCleanup cleanup;  // an interrupted pack leaves no partial output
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
