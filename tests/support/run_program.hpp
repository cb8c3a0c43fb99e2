// Runs a built program the way a user would and captures what it leaves.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct RunResult {
    std::string out;
    std::string err;
    int status = -1;  // exit status, or -1 when a signal ended the program
    int signal = 0;
};

using Environment = std::vector<std::pair<std::string, std::string>>;

// argv[0] is the program's path; `env` is the whole environment (plus TZ=UTC
// unless given); `cwd` is the working directory (empty: the test's own).
RunResult run_program(const std::vector<std::string>& argv, const Environment& env = {},
                      const std::string& cwd = "", const std::string& input = "");

// Path of a program in the build directory.
std::string built(const std::string& name);

// `argv` as the tests run it: when the environment variable
// VODERI_TEST_JOBS is set (ctest runs the suites that extract and test
// again with it), voderi extract and voderi test get "-j" and its value
// after their command word, so that every case also checks that many
// threads against what one gives. run_program applies it.
std::vector<std::string> with_test_jobs(std::vector<std::string> argv);
