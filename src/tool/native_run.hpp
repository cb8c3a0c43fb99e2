// What voderi list, extract and test share: the command line, the code
// page, the open archive, and the report. These commands are built for
// outside files: they report every problem on standard error, as
// "voderi: ARCHIVE: what went wrong", and go on wherever that is safe; the
// worst problem met sets the exit status. Nothing but the listing or the
// summary goes to standard output.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "format/code_page.hpp"
#include "reader/archive_reader.hpp"
#include "reader/byte_source.hpp"
#include "reader/problem.hpp"
#include "tool/exit_status.hpp"
#include "tool/native_options.hpp"

class NativeRun {
public:
    NativeRun(NativeOptions options, CodePage code_page, std::vector<std::string> stored_patterns)
        : options_(std::move(options)), code_page_(std::move(code_page)), stored_patterns_(std::move(stored_patterns)) {}

    const NativeOptions& options() const { return options_; }
    const CodePage& code_page() const { return code_page_; }
    // The patterns in the code page, as the stored names are.
    const std::vector<std::string>& stored_patterns() const { return stored_patterns_; }
    const ArchiveReader& archive() const { return archive_; }

    // Opens the archive the command line names; false once reported.
    bool open_archive();

    // A line on standard error that leaves the exit status alone.
    void note(const std::string& text) const;
    // A problem of the whole run, and one of a member, named by its label.
    void report(const Problem& problem);
    void report(const ArchiveMember& member, const Problem& problem);
    // The archive's next member into `member`; false at the end, and when
    // the walk breaks off, which is reported as the archive's problem.
    bool next_member(ArchiveMember& member);
    int status() const { return status_; }

    // How messages name a member (see reader/member_names.hpp).
    std::string member_label(const ArchiveMember& member) const;

private:
    NativeOptions options_;
    CodePage code_page_;
    std::vector<std::string> stored_patterns_;
    FileSource source_;
    ArchiveReader archive_;
    int status_ = kStatusDone;
};

// Reads the command line, opens the code page and the archive, and hands
// over to `body`; returns the exit status.
int run_native(NativeCommand command, int argc, char** argv, void (*body)(NativeRun& run));
