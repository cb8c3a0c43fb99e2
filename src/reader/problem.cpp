#include "reader/problem.hpp"

#include <cstddef>

namespace {

struct ProblemRow {
    ReaderProblem problem;
    ProblemKind kind;
    const char* text;
};

constexpr ProblemKind kMember = ProblemKind::member;
constexpr ProblemKind kArchive = ProblemKind::archive;

// In the order of ReaderProblem.
constexpr ProblemRow kProblems[] = {
    {ReaderProblem::cannot_open, kArchive, "cannot open: {}"},
    {ReaderProblem::cannot_read, kArchive, "cannot read: {}"},
    {ReaderProblem::is_directory, kArchive, "cannot read: it is a directory"},
    {ReaderProblem::not_regular_file, kArchive, "cannot read: not a regular file"},
    {ReaderProblem::ended_early, kArchive, "cannot read: the file ended early (did it shrink?)"},
    {ReaderProblem::cannot_spool, kArchive, "cannot keep a copy in {}: {}"},
    {ReaderProblem::shorter_than_trailer, kArchive, "not an archive (shorter than the 44-byte trailer)"},
    {ReaderProblem::trailer_past_end, kArchive, "not an archive (its trailer points past the end, at offset {})"},
    {ReaderProblem::no_archive_header, kArchive, "not an archive (no archive header at offset {})"},
    {ReaderProblem::trailer_past_end_nor_before, kArchive,
     "not an archive (its last 44 bytes point past the end, at offset {}, and no trailer lies in the 64 KiB before "
     "them)"},
    {ReaderProblem::no_archive_header_nor_before, kArchive,
     "not an archive (no archive header at offset {}, where its last 44 bytes point, and no trailer lies in the "
     "64 KiB before them)"},
    {ReaderProblem::members_lead_to_no_trailer, kArchive,
     "not an archive (the members after the archive header at offset {} lead to no trailer)"},
    {ReaderProblem::members_missing, kArchive, "the trailer counts {}, but the archive ends after {}"},
    {ReaderProblem::header_past_end, kArchive, "its header runs past the end of the archive"},
    {ReaderProblem::name_past_end, kArchive, "its name runs past the end of the archive"},
    {ReaderProblem::stream_past_end, kArchive, "its stream of {} bytes runs past the end of the archive"},
    {ReaderProblem::damaged, kMember, "damaged: {}"},
    {ReaderProblem::checksum_differs, kMember,
     "damaged: its bytes are not those packed (CRC-32 {} stored, {} decoded)"},
    {ReaderProblem::path_climbs_out, kMember, "refused: its path climbs out with '..'"},
    {ReaderProblem::path_without_file_name, kMember, "refused: its name ends without a file name"},
    {ReaderProblem::name_undefined_bytes, kMember, "refused: its name holds bytes that {} does not define"},
    {ReaderProblem::name_with_separator, kMember, "refused: its name holds '/' or a NUL once converted from {}"},
    {ReaderProblem::path_through_link, kMember, "refused: its path passes through the symbolic link {}"},
    {ReaderProblem::path_not_directory, kMember, "refused: {} on its path is not a directory"},
    {ReaderProblem::cannot_make_directory, kMember, "cannot make the directory {}: {}"},
    {ReaderProblem::cannot_open_directory, kMember, "cannot open the directory {}: {}"},
    {ReaderProblem::cannot_open_destination, kMember, "cannot open the destination: {}"},
    {ReaderProblem::exists_as_link, kMember, "exists as a symbolic link; left as it is"},
    {ReaderProblem::exists_as_directory, kMember, "exists as a directory; left as it is"},
    {ReaderProblem::exists, kMember, "exists; left as it is (--overwrite replaces it)"},
    {ReaderProblem::cannot_create, kMember, "cannot create it: {}"},
    {ReaderProblem::cannot_create_beside, kMember, "cannot create a new file beside it: {}"},
    {ReaderProblem::cannot_write, kMember, "cannot write it: {}"},
    {ReaderProblem::stamp_not_valid, kMember,
     "its stored date and time are not a valid time; the file keeps the time it was written"},
    {ReaderProblem::stamp_not_local, kMember,
     "its stored date and time do not exist in the local time zone; the file keeps the time it was written"},
    {ReaderProblem::cannot_stamp, kMember, "cannot set its date and time: {}; the file keeps the time it was written"},
    {ReaderProblem::cannot_use_directory, ProblemKind::output, "cannot use the directory '{}': {}"},
};

static_assert(rows_in_order(kProblems, &ProblemRow::problem),
              "kProblems holds one row per ReaderProblem, in its order");

}  // namespace

std::string filled_text(std::string_view text, std::initializer_list<std::string_view> values) {
    std::string out;
    const std::string_view* value = values.begin();
    for (std::size_t at; (at = text.find("{}")) != std::string_view::npos; text.remove_prefix(at + 2)) {
        out.append(text.substr(0, at));
        if (value != values.end()) out.append(*value++);
    }
    out.append(text);
    return out;
}

Problem reader_problem(ReaderProblem problem, std::initializer_list<std::string_view> values) {
    const ProblemRow& row = kProblems[static_cast<std::size_t>(problem)];
    return Problem{row.kind, filled_text(row.text, values)};
}
