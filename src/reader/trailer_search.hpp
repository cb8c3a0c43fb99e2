// Where the trailer of an archive lies when only its header's place is
// known: an archive inside a disk image, or one followed by bytes that
// someone added. The members are walked from the header by their lengths
// alone (each member header gives its stored name's and its stream's), and
// at every place the walk reaches it asks whether the 44 bytes there are
// the trailer of what it has walked: one that counts exactly the members
// walked and whose archive offset, counted from the start of the file the
// archive was made in, lies at or before the header (in a disk image that
// file starts further in). An empty archive's trailer must point at the
// header itself, so that a lone header followed by zeros is no archive.
//
// A member header with a name length of 0 ends the walk: every stored name
// holds at least its NUL, and a run of zeros would otherwise walk on 16
// bytes at a time.
#pragma once

#include <cstdint>

#include "format/container.hpp"
#include "reader/byte_source.hpp"
#include "reader/problem.hpp"

enum class TrailerSearch {
    found,       // `trailer_offset` and `trailer` say where and what
    none,        // no archive header at the offset, or its members lead to no trailer
    unreadable,  // the source failed a read: `problem`
};

TrailerSearch trailer_after_members(const ByteSource& source, std::uint64_t header_offset,
                                    std::uint64_t& trailer_offset, ArchiveTrailer& trailer, Problem& problem);

enum class HeaderCheck { there, absent, unreadable };

// Whether the archive header's magic lies at `offset`; `problem` for
// unreadable.
HeaderCheck check_archive_header(const ByteSource& source, std::uint64_t offset, Problem& problem);
