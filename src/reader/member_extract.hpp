// One member written as a file below a directory, exactly as voderi extract
// writes it: at the path member_output_path gives, through the safe output
// tree, decoded, stamped with its stored date and time in local time, and
// kept under its name only when complete (see output_tree.hpp).
#pragma once

#include <atomic>
#include <ctime>
#include <optional>
#include <vector>

#include "format/code_page.hpp"
#include "format/member_path.hpp"
#include "reader/archive_reader.hpp"
#include "reader/member_stream.hpp"
#include "reader/output_tree.hpp"
#include "reader/problem.hpp"
#include "voderi/codec.hpp"

struct ExtractOptions {
    bool junk_paths = false;  // the file name alone, directly in the destination
    ExistingFile existing = ExistingFile::report;  // what becomes of a file already there
};

struct ExtractedMember {
    std::vector<Problem> problems;  // in order; none when the file is there whole, or was left quietly
    bool left_existing = false;     // the name was taken and stays as it was (with `report`, problems[0] says so)
    bool written = false;           // the file is there whole, perhaps without its stored date and time
    voderi::Result stream_result = voderi::Result::ok;  // how the decoder ended, when the member was decoded
};

// Writes `member` below `destination` (a directory descriptor, see
// open_destination) and returns what became of it. A member problem leaves
// no file behind unless it is the stamp's, after which the file is kept
// with the time it was written. A problem of kind archive means the source
// could not be read: the walk ends there.
ExtractedMember extract_member(const ArchiveReader& archive, const ArchiveMember& member, int destination,
                               const CodePage& code_page, const ExtractOptions& options, voderi::Decoder& decoder,
                               ReadProgress* progress = nullptr);

// extract_member in its steps, for callers that decode members on other
// threads: placing (the directories made and the new file created, where
// the file system's state decides what becomes of the member), writing (the
// decode), checking (a damaged member's file removed, the stamp set), and
// keeping (the name). Only the last makes the member seen under its name.

// The stored date and time in local seconds, or what keeps the member from
// having them.
struct MemberTime {
    std::optional<std::time_t> when;
    std::optional<Problem> problem;
};

struct PlacedMember {
    ExtractedMember done;  // what became of it, when nothing is to be written
    bool to_write = false;  // the file is created and waits for the member's bytes
    OutputFile file;
    MemberTime stamp;
};

// Where the member goes and why it cannot, from the code page (whose
// conversions belong to one thread at a time).
struct MemberPlace {
    MemberPath path;
    std::optional<Problem> refusal;
};
MemberPlace member_place(const ArchiveMember& member, const CodePage& code_page, bool junk_paths);

// Touches nothing but the file system, so that it may run on any thread.
void place_member(const ArchiveMember& member, const MemberPlace& place, int destination,
                  const ExtractOptions& options, PlacedMember& placed);

// What writing the member's bytes into its new file gave.
struct WrittenStream {
    StreamOutcome outcome;
    int write_error = 0;  // errno of the write that failed
};

// Once `stop` (when given) is set, the decode ends at its next block with
// write_failed: for a run that ends before this member is kept.
WrittenStream write_member(const ArchiveReader& archive, const ArchiveMember& member, const PlacedMember& placed,
                           voderi::Decoder& decoder, ReadProgress* progress = nullptr,
                           const std::atomic<bool>* stop = nullptr);

// After write_member: the file removed after a problem, or stamped; true
// when it is to take its name.
bool check_member(const ArchiveMember& member, PlacedMember& placed, const WrittenStream& written);

// The name, for a file check_member passed; what became of the member is
// then in `placed.done`.
void keep_member(PlacedMember& placed);
