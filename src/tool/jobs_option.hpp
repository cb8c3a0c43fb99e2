// -j N, --jobs N: how many threads pack, extract and test work with.
#pragma once

#include "tool/command_words.hpp"

// Threads at most: more than any machine this runs on gives a use for, and
// few enough that every member they have in flight can be guarded.
inline constexpr unsigned kMaxJobs = 256;

// Takes -j N, -jN, --jobs N or --jobs=N into `jobs` and returns true; false
// for any other option. N is 1 to kMaxJobs, or 0 for the default. Throws
// UsageError for a missing or bad value.
bool take_jobs_option(CommandWords& words, const CommandWords::Word& option, unsigned& jobs);

// The threads to use: `jobs`, or for 0 the processors this process may
// run on.
unsigned resolved_jobs(unsigned jobs);
