// What goes wrong while reading an archive, as the reader reports it to the
// commands and to the language packages: one line of text, and whose
// problem it is, which decides what the caller does next.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

enum class ProblemKind : std::uint8_t {
    member,   // one member cannot be written or is damaged; the others go on
    archive,  // the archive cannot be read on from here
    output,   // where the members go cannot be used
};

struct Problem {
    ProblemKind kind = ProblemKind::archive;
    std::string text;
};

// Every problem the reader words, one row each in the table of problem.cpp.
enum class ReaderProblem : std::uint8_t {
    // The archive.
    cannot_open,           // {}: the system's reason
    cannot_read,           // {}: the system's reason
    is_directory,
    not_regular_file,
    ended_early,           // fewer bytes than the source held when opened
    cannot_spool,          // {}: the directory, {}: the system's reason
    shorter_than_trailer,
    trailer_past_end,      // {}: the archive offset
    no_archive_header,     // {}: the archive offset
    trailer_past_end_nor_before,   // {}: the archive offset
    no_archive_header_nor_before,  // {}: the archive offset
    members_lead_to_no_trailer,    // {}: the archive header's offset
    members_missing,       // {}: "N members" the trailer counts, {}: how many there are
    header_past_end,
    name_past_end,
    stream_past_end,       // {}: the stream's size
    // One member.
    damaged,               // {}: what is wrong with its stream
    checksum_differs,      // {}: the stored CRC-32, {}: that of the bytes decoded
    path_climbs_out,
    path_without_file_name,
    name_undefined_bytes,  // {}: the code page
    name_with_separator,   // {}: the code page
    path_through_link,     // {}: the path up to the link
    path_not_directory,    // {}: the path up to what is in the way
    cannot_make_directory, // {}: the path, {}: the system's reason
    cannot_open_directory, // {}: the path, {}: the system's reason
    cannot_open_destination,  // {}: the system's reason
    exists_as_link,
    exists_as_directory,
    exists,
    cannot_create,         // {}: the system's reason
    cannot_create_beside,  // {}: the system's reason
    cannot_write,          // {}: the system's reason
    stamp_not_valid,
    stamp_not_local,
    cannot_stamp,          // {}: the system's reason
    // The output.
    cannot_use_directory,  // {}: the directory, {}: the system's reason
};

// The problem's row, its "{}" filled in turn with `values`.
Problem reader_problem(ReaderProblem problem, std::initializer_list<std::string_view> values = {});

// `text` with each "{}" replaced by the next of `values`, for any table of
// problems.
std::string filled_text(std::string_view text, std::initializer_list<std::string_view> values);

// Whether every row of a table that its enum indexes stands at the index of
// its own `code`, for a static_assert beside the table.
template <typename Row, std::size_t N, typename Code>
constexpr bool rows_in_order(const Row (&rows)[N], Code Row::*code) {
    for (std::size_t i = 0; i < N; ++i)
        if (static_cast<std::size_t>(rows[i].*code) != i) return false;
    return true;
}
