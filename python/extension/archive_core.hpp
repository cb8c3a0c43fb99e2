// An archive opened for Python: its bytes, the reader over them and what
// the member walk found, shared by the archive object and every member
// stream opened from it, so that a stream still open keeps them when the
// archive is closed.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "reader/archive_reader.hpp"
#include "reader/byte_source.hpp"
#include "reader/member_stream.hpp"

struct MemberFacts {
    std::string filename;  // the path extract writes it to, as voderi list shows it
    std::string label;     // how messages name it
    StreamHeader stream;   // its literal mode and dictionary, where its stream tells them
};

struct ArchiveCore {
    std::unique_ptr<ByteSource> source;
    ArchiveReader reader;
    std::string charset;              // the code page its names are in
    std::string label;                // the trailer's volume label, in UTF-8
    std::vector<ArchiveMember> members;
    std::vector<MemberFacts> facts;  // one for each member
};
