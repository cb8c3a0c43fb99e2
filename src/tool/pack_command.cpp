// voderi pack: the command line, the stub installed with the program, and
// the report; the packer makes the file (see packer/self_extracting_file.hpp).
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "format/text_escape.hpp"
#include "packer/input_tree.hpp"
#include "packer/pack_error.hpp"
#include "packer/self_extracting_file.hpp"
#include "posix/removal_on_signal.hpp"
#include "posix/terminal.hpp"
#include "reader/counted.hpp"
#include "tool/commands.hpp"
#include "tool/exit_status.hpp"
#include "tool/jobs_option.hpp"
#include "tool/pack_options.hpp"
#include "tool/progress_line.hpp"
#include "tool/usage_error.hpp"
#include "voderi/version.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kStubName = "voderi-sfx";

// The directory of the running voderi, in build/ or in an install prefix's
// bin/. The link to the running program is exact; the program's own word is
// the fallback where that link does not exist.
fs::path program_directory(const char* program_path) {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (!error) return self.parent_path();
    const fs::path invoked = program_path ? fs::path(program_path) : fs::path();
    return invoked.parent_path();
}

// The extractor beside voderi (the build tree, an install prefix), or where
// a distribution package puts it, in a directory of its own, since it is no
// program to run by itself. The first is named when neither exists.
fs::path default_stub(const char* program_path) {
    const fs::path directory = program_directory(program_path);
    const fs::path beside = directory / kStubName;
    const fs::path packaged = (directory / VODERI_PACKAGED_STUB_FROM_BIN / kStubName).lexically_normal();
    std::error_code error;
    return !fs::exists(beside, error) && fs::exists(packaged, error) ? packaged : beside;
}

fs::path checked_stub(const PackOptions& options, const char* program_path) {
    fs::path stub = options.stub ? fs::path(*options.stub) : default_stub(program_path);
    const std::string shown = printable_text(stub.string());
    std::error_code error;
    const fs::file_status status = fs::status(stub, error);
    if (!fs::exists(status))
        throw PackRefusal("the stub '" + shown + "' does not exist" + (options.stub ? "" : " (name one with --stub FILE)"));
    if (!fs::is_regular_file(status)) throw PackRefusal("the stub '" + shown + "' is not a regular file");
    return stub;
}

// "voderi pack: 2/5 NAME" while it packs, with how far a member of more than
// 1 MiB has come, then "voderi pack: 5 members in OUTPUT"; with -v a line for
// each member once it is in.
class PackProgressLine final : public PackProgress {
public:
    explicit PackProgressLine(Verbosity verbosity)
        : line_(stderr, stderr_is_terminal() && verbosity != Verbosity::quiet), verbose_(verbosity == Verbosity::verbose) {}

    void packing(std::size_t index, std::size_t total, const MemberSource& member) override {
        text_ = "voderi pack: " + std::to_string(index + 1) + "/" + std::to_string(total) + " " + member.shown;
        size_ = member.size;
        percent_.restart();
        line_.show(text_);
        read(0);
    }
    void read(std::uint64_t done) override {
        if (!line_.shown() || size_ <= kProgressThreshold) return;
        const std::string percent = percent_.next(done, size_);
        if (!percent.empty()) line_.show(text_ + percent);
    }
    void packed(const MemberSource& member) override {
        if (!verbose_) return;
        line_.clear();
        std::fprintf(stderr, "voderi pack: packed %s\n", member.shown.c_str());
    }
    void done(std::size_t total, const std::string& output) {
        line_.close("voderi pack: " + counted(total, "member") + " in " + printable_text(output));
    }

private:
    StatusLine line_;
    bool verbose_;
    std::string text_;
    std::uint64_t size_ = 0;
    PercentSteps percent_;
};

void pack(const PackOptions& options, const char* program_path) {
    const fs::path stub = checked_stub(options, program_path);
    CodePage code_page;
    if (code_page.open(options.charset) != CodePage::Opened::ok)
        throw PackRefusal("cannot convert names to " + printable_text(options.charset));
    const CollectOptions collect{options.base, options.absolute_base, options.follow_links, options.skip_unstorable};
    const MemberList list = collect_members(options.inputs, collect, options.output, code_page);
    if (options.verbosity != Verbosity::quiet)
        for (const auto& warning : list.warnings) std::fprintf(stderr, "voderi pack: warning: %s\n", warning.c_str());
    PackProgressLine progress(options.verbosity);
    const PackSettings settings{options.preset_options, options.label, options.implode, resolved_jobs(options.jobs)};
    pack_to_file(options.output, stub, list.members, settings, &progress);
    progress.done(list.members.size(), options.output);
}

// One line each, for a refusal that holds several.
void print_refusal(std::string_view text) {
    for (;;) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        std::fprintf(stderr, "voderi pack: %.*s\n", static_cast<int>(line.size()), line.data());
        if (end == std::string_view::npos) return;
        text.remove_prefix(end + 1);
    }
}

}  // namespace

int pack_command(int argc, char** argv, const char* program_path) {
    PackOptions options;
    try {
        options = parse_pack_options(std::vector<std::string>(argv, argv + argc));
    } catch (const UsageError& error) {
        std::fprintf(stderr, "voderi pack: %s\nTry 'voderi pack --help'.\n", printable_text(error.what()).c_str());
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
        print_refusal(refusal.what());
        return kStatusPackRefused;
    } catch (const std::exception& failure) {
        // The standard library's own failures, for example memory.
        std::fprintf(stderr, "voderi pack: %s\n", failure.what());
        return kStatusPackRefused;
    }
    return kStatusDone;
}
