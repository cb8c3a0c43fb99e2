#include "tool/native_run.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>

#include "format/member_path.hpp"
#include "format/stored_name.hpp"
#include "format/text_escape.hpp"
#include "tool/charset_option.hpp"
#include "tool/usage_error.hpp"

void NativeRun::report(std::string_view what, int status) {
    std::fprintf(stderr, "voderi: %s: %.*s\n", options_.archive.c_str(), static_cast<int>(what.size()), what.data());
    if (status > status_) status_ = status;
}

void NativeRun::archive_problem(std::string_view problem) { report(problem, kStatusArchiveUnreadable); }

void NativeRun::output_problem(std::string_view problem) { report(problem, kStatusOutputUnusable); }

void NativeRun::unmatched_pattern(const std::string& pattern) {
    report("no member matches '" + pattern + "'", kStatusMemberFailed);
}

void NativeRun::member_problem(const ArchiveMember& member, std::string_view problem) {
    report(member_label(member) + ": " + std::string(problem), kStatusMemberFailed);
}

bool NativeRun::next_member(ArchiveMember& member) {
    std::string problem;
    const WalkStep step = archive_.next_member(member, problem);
    if (step == WalkStep::broken) {
        if (member.index == 0)
            archive_problem(problem);
        else
            archive_problem(member_label(member) + ": " + problem);
    }
    return step == WalkStep::member;
}

std::string NativeRun::member_label(const ArchiveMember& member) const {
    std::string shown;
    if (member.name_read) shown = member_path(split_stored_name(member.stored_name).relative, code_page_, false).shown;
    return shown.empty() ? "member " + std::to_string(member.index) : printable_text(shown);
}

namespace {

int usage_error(NativeCommand command, const char* message) {
    const char* name = native_command_name(command);
    std::fprintf(stderr, "voderi %s: %s\nTry 'voderi %s --help'.\n", name, message, name);
    return kStatusUsage;
}

std::vector<std::string> stored_patterns(const std::vector<std::string>& patterns, const CodePage& code_page) {
    std::vector<std::string> stored;
    for (const std::string& pattern : patterns) {
        std::string in_code_page;
        if (!code_page.to_stored(pattern, in_code_page))
            throw UsageError("the PATTERN '" + pattern + "' holds a character that " + code_page.name() +
                             " has no place for");
        stored.push_back(std::move(in_code_page));
    }
    return stored;
}

}  // namespace

int run_native(NativeCommand command, int argc, char** argv, void (*body)(NativeRun& run)) {
    NativeOptions options;
    CodePage code_page;
    std::vector<std::string> patterns;
    try {
        options = parse_native_options(command, std::vector<std::string>(argv, argv + argc));
        if (options.help) {
            std::fputs(native_help(command), stdout);
            return kStatusDone;
        }
        open_charset(code_page, options.charset);
        patterns = stored_patterns(options.patterns, code_page);
    } catch (const UsageError& error) {
        return usage_error(command, error.what());
    }

    NativeRun run(std::move(options), std::move(code_page), std::move(patterns));
    std::clearerr(stdout);
    try {
        std::string problem;
        if (!run.archive().open(run.options().archive, problem))
            run.archive_problem(problem);
        else
            body(run);
    } catch (const std::exception& failure) {
        // The standard library's own failures, for example memory.
        run.archive_problem(failure.what());
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        const int error = errno;
        std::fprintf(stderr, "voderi: cannot write standard output: %s\n", std::strerror(error));
        return kStatusOutputUnusable;
    }
    return run.status();
}
