// The members of a self-extracting file compressed side by side: a pool of
// threads, each with an encoder kept from member to member, makes the
// streams, and the members go into the file in their order, each in its
// turn. A stream made before its turn is held until then (see
// posix/held_stream.hpp), in memory up to kHeldInMemory and beyond it in a
// scratch file with no name; the one whose turn it is goes straight into
// the file. A member imploded in pieces (imploded_in_pieces) larger than
// its share of the work is made in its turn, on every thread, while the
// pool goes on with the members after it; a smaller one on a worker, in
// pieces on that thread alone. So the file holds exactly the bytes one
// thread gives, whatever the number of threads, and memory grows with that
// number: an encoder's work area a thread, and up to kHeldInMemory for each
// stream in flight (kStreamsPerThread a thread), and for a member in pieces
// on a worker (up to kPiecesOnAWorker bytes) the member and its stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "packer/archive_writer.hpp"
#include "packer/input_tree.hpp"
#include "packer/self_extracting_file.hpp"

inline constexpr std::size_t kStreamsPerThread = 4;
inline constexpr std::size_t kHeldInMemory = std::size_t{1} << 20;
// A member in pieces above this many bytes is always made on every thread,
// where it has pieces enough to keep up to eight threads busy.
inline constexpr std::uint64_t kPiecesOnAWorker = std::uint64_t{8} << 20;

// Every member into `writer`, after its image and header, with `jobs`
// threads. Throws PackRefusal for the first member, in their order, that
// cannot be packed, as one thread would.
void write_members_in_parallel(ArchiveWriter& writer, const std::vector<MemberSource>& members,
                               const PackSettings& settings, unsigned jobs, PackProgress* progress);
