// The exit statuses of every voderi command, in one place (the manual page
// and each command's --help list them).
#pragma once

#include "reader/problem.hpp"
#include "voderi/codec.hpp"

// Every command.
inline constexpr int kStatusDone = 0;
inline constexpr int kStatusUsage = 2;  // the command line is wrong

// list, extract and test: the worst problem met decides, by its kind.
inline constexpr int kStatusMemberFailed = 1;       // refused, damaged or left as it was
inline constexpr int kStatusArchiveUnreadable = 3;  // also a walk that breaks off
inline constexpr int kStatusOutputUnusable = 4;     // DIR, or standard output

// scan: as list, and this when a FILE holds no archive.
inline constexpr int kStatusNoArchiveFound = 1;

// pack: an input, the stub or the output cannot be used.
inline constexpr int kStatusPackRefused = 1;

// implode: standard input or output failed.
inline constexpr int kStatusImplodeFailed = 1;

// explode: a damaged stream ends with the decoder's completion code (1 to 4,
// see explode_status), standard input or output failing with this.
inline constexpr int kStatusExplodeInputOutput = 5;

// The decoder's completion code for a stream it could not decode: 1 a bad
// dictionary byte, 2 a bad literal-mode byte, 3 too short, 4 broken.
constexpr int explode_status(voderi::Result result) { return static_cast<int>(result); }

// The status a problem of `kind` gives list, extract and test.
constexpr int native_status(ProblemKind kind) {
    switch (kind) {
        case ProblemKind::member: return kStatusMemberFailed;
        case ProblemKind::archive: return kStatusArchiveUnreadable;
        case ProblemKind::output: return kStatusOutputUnusable;
    }
    return kStatusArchiveUnreadable;
}
