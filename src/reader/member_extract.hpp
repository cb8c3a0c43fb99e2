// One member written as a file below a directory, exactly as voderi extract
// writes it: at the path member_output_path gives, through the safe output
// tree, decoded, stamped with its stored date and time in local time, and
// kept under its name only when complete (see output_tree.hpp).
#pragma once

#include <vector>

#include "format/code_page.hpp"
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
