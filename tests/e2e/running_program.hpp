// A built program started and left running, for the tests that act while it
// works (a signal, a link planted from outside): its standard output goes to
// /dev/null, its messages to a file, and its standard input comes from a
// descriptor of the test's choosing.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/run_program.hpp"

class RunningProgram {
public:
    // argv[0] is the program's path; `cwd` empty for the test's own; `input`
    // -1 for /dev/null; `env` the whole environment.
    RunningProgram(const std::vector<std::string>& given_argv, const std::string& err_file, const std::string& cwd = "",
                   int input = -1, const std::vector<std::string>& env = {"TZ=UTC"}) {
        const std::vector<std::string> argv = with_test_jobs(given_argv);
        std::vector<char*> c_argv;
        for (const auto& word : argv) c_argv.push_back(const_cast<char*>(word.c_str()));
        c_argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (input >= 0)
            posix_spawn_file_actions_adddup2(&actions, input, 0);
        else
            posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
        std::vector<char*> c_env;
        for (const auto& entry : env) c_env.push_back(const_cast<char*>(entry.c_str()));
        c_env.push_back(nullptr);
        const int rc = posix_spawn(&pid_, c_argv[0], &actions, nullptr, c_argv.data(), c_env.data());
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) throw std::runtime_error("cannot start " + argv[0]);
    }
    ~RunningProgram() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            wait();
        }
    }
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    pid_t pid() const { return pid_; }
    // The wait status.
    int wait() {
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = 0;
        return status;
    }

private:
    pid_t pid_ = 0;
};
