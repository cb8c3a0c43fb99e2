// The old host's sharing rules: a file held open can be opened again only
// when each side's access is allowed by the other side's sharing mode. POSIX
// has no such rule, so the host layer keeps it for the handles of this
// process; without it an output file opened over the archive being read
// would be cut to nothing in the middle of the walk.
#pragma once

#include <cstdint>

struct OpenMode {
    std::uint16_t access;  // OPEN_ACCESS_* (0 read, 1 write, 2 read-write)
    std::uint16_t share;   // OPEN_SHARE_* (0x10 deny read-write ... 0x40 deny none)
};

// Splits a DosOpen mode word; false when access or sharing is not one of the known values.
bool decode_open_mode(std::uint16_t open_mode, OpenMode& mode);

// Whether a new open with `wanted` may join a handle already open with `held`.
bool sharing_allows(OpenMode held, OpenMode wanted);
