// The run from start to end, in one fixed order of phases.
#pragma once

// `start_path` is the program's own file in drive form, or nullptr when the
// archive is named on the command line. Never returns.
[[noreturn]] void run_program(int argc, char** argv, const char* start_path);
