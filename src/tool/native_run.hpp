// What voderi list, extract and test share: the command line, the code
// page, the open archive, the members the patterns select, and the report.
// These commands are built for outside files: they report every problem on
// standard error, as "voderi: ARCHIVE: what went wrong", and go on wherever
// that is safe; the worst problem met sets the exit status. Nothing but the
// listing, the summary or the members' bytes goes to standard output. Every
// text from outside (the archive's name, patterns, names in the archive)
// reaches the terminal with its control characters as '?'.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "format/code_page.hpp"
#include "reader/archive_reader.hpp"
#include "reader/byte_source.hpp"
#include "reader/member_names.hpp"
#include "reader/problem.hpp"
#include "tool/exit_status.hpp"
#include "tool/native_options.hpp"

class NativeRun {
public:
    // The patterns and excludes in the code page, as the stored names are.
    NativeRun(NativeOptions options, CodePage code_page, MemberSelection selection);

    const NativeOptions& options() const { return options_; }
    const CodePage& code_page() const { return code_page_; }
    const ArchiveReader& archive() const { return archive_; }

    // Opens the archive the command line names; false once reported.
    bool open_archive();

    // A problem of the whole run, and one of a member, named by its label.
    void report(const Problem& problem);
    void report(const ArchiveMember& member, const Problem& problem);
    // A problem counted for the exit status, without a line of its own.
    void count(const Problem& problem);
    // The archive's next member into `member`; false at the end, and when
    // the walk breaks off, which is reported as the archive's problem.
    bool next_member(ArchiveMember& member);
    // The same for the members the patterns select.
    bool next_selected(ArchiveMember& member);
    // The same, with the break not reported but returned in `problem`, for
    // a caller that walks ahead and reports it in its turn with
    // report_walk_break.
    WalkStep walk_selected(ArchiveMember& member, Problem& problem);
    void report_walk_break(const ArchiveMember& member, const Problem& problem);
    // Which patterns have selected a member so far (see MemberSelection).
    const MemberSelection::Marks& selection_marks() const { return selection_.marks(); }
    void restore_selection_marks(MemberSelection::Marks marks) { selection_.restore(std::move(marks)); }
    // Reports each pattern that selected no member.
    void report_unmatched_patterns();
    int status() const { return status_; }

    // A line that is no problem, "voderi: ARCHIVE: TEXT", unless quiet.
    void note(std::string_view text) const;
    // With -v, "voderi: VERB LABEL" and ": DETAIL" when there is one, once
    // a member is done.
    void tell_done(const char* verb, const ArchiveMember& member, std::string_view detail = {}) const;
    // Whether progress lines may be shown (they still need a terminal).
    bool shows_progress() const { return options_.verbosity != Verbosity::quiet; }

    // How messages name a member (see reader/member_names.hpp).
    std::string member_label(const ArchiveMember& member) const;

private:
    NativeOptions options_;
    CodePage code_page_;
    MemberSelection selection_;
    std::string shown_archive_;  // the ARCHIVE word as messages show it
    FileSource source_;
    ArchiveReader archive_;
    int status_ = kStatusDone;
};

// Reads the command line, opens the code page and the archive, and hands
// over to `body`; returns the exit status.
int run_native(NativeCommand command, int argc, char** argv, void (*body)(NativeRun& run));
