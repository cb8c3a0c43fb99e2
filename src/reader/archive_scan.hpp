// Every archive inside a file: a self-extracting program, a bare archive,
// or archives lying in a larger file such as a disk image. An archive is
// found by its header's magic and taken only when its members walk to a
// valid trailer (see reader/trailer_search.hpp), so a magic that stands
// alone, in the extractor's own program for one, is passed over.
//
// The search reads the source front to back in large blocks and looks for
// the magic with memmem, so that it runs as fast as the bytes come; only
// where the magic stands does it read anything else.
#pragma once

#include <cstdint>
#include <functional>

#include "format/container.hpp"
#include "reader/archive_reader.hpp"
#include "reader/byte_source.hpp"
#include "reader/problem.hpp"

struct FoundArchive {
    std::uint64_t offset = 0;  // of its archive header, as ArchiveReader::open_at takes it
    std::uint64_t length = 0;  // from its header to the end of its trailer
    ArchiveTrailer trailer;
    ChecksumMark checksums = ChecksumMark::none;
};

// Hands each archive of `source` to `found`, in the order of their offsets;
// false, with `problem`, when the source fails a read.
bool scan_archives(const ByteSource& source, const std::function<void(const FoundArchive&)>& found, Problem& problem);
