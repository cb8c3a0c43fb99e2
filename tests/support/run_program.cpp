/*
 * Runs a program through posix_spawn with exactly the environment it is given, an optional working
 * directory and three pipes for standard input, output and error. The parent closes the child's
 * ends of the pipes, then drain writes the input and reads both outputs together with poll until
 * all three are closed; only after that does waitpid collect the exit status or signal. Reading
 * both outputs while writing keeps either side from filling a pipe and blocking the other.
 */
#include "support/run_program.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <stdexcept>

namespace {

// Loops until every descriptor has been closed; poll has no timeout, so it waits for as long as
// the program keeps a pipe open.
void drain(int out_fd, int err_fd, int in_fd, const std::string& input, RunResult& result) {
    size_t written = 0;
    // With no input, the program sees end of file on its first read.
    if (input.empty()) {
        close(in_fd);
        in_fd = -1;
    }
    char buffer[65536];
    while (out_fd >= 0 || err_fd >= 0 || in_fd >= 0) {
        pollfd fds[3];
        int n = 0;
        if (out_fd >= 0) fds[n++] = {out_fd, POLLIN, 0};
        if (err_fd >= 0) fds[n++] = {err_fd, POLLIN, 0};
        if (in_fd >= 0) fds[n++] = {in_fd, POLLOUT, 0};
        if (poll(fds, n, -1) < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("poll failed");
        }
        for (int i = 0; i < n; ++i) {
            // A hang-up or error also sets revents; the read that follows then returns 0 or -1,
            // and that descriptor is closed.
            if (fds[i].revents == 0) continue;
            if (fds[i].fd == in_fd) {
                ssize_t k = write(in_fd, input.data() + written, input.size() - written);
                if (k > 0) written += static_cast<size_t>(k);
                // A failed write (EPIPE once the program has exited, since SIGPIPE is ignored)
                // stops feeding input rather than failing the run.
                if (k < 0 || written == input.size()) {
                    close(in_fd);
                    in_fd = -1;
                }
                continue;
            }
            ssize_t k = read(fds[i].fd, buffer, sizeof buffer);
            if (k > 0) {
                (fds[i].fd == out_fd ? result.out : result.err).append(buffer, static_cast<size_t>(k));
            } else {
                close(fds[i].fd);
                (fds[i].fd == out_fd ? out_fd : err_fd) = -1;
            }
        }
    }
}

}  // namespace

RunResult run_program(const std::vector<std::string>& given_argv, const Environment& env,
                      const std::string& cwd, const std::string& input) {
    // May add "-j" and a value; see with_test_jobs.
    const std::vector<std::string> argv = with_test_jobs(given_argv);
    std::vector<std::string> env_strings;
    bool has_tz = false;
    for (const auto& [key, value] : env) {
        env_strings.push_back(key + "=" + value);
        if (key == "TZ") has_tz = true;
    }
    // The given list is the whole environment, so nothing from the test process reaches the
    // program except this TZ default.
    if (!has_tz) env_strings.push_back("TZ=UTC");
    std::vector<char*> c_argv, c_env;
    for (const auto& word : argv) c_argv.push_back(const_cast<char*>(word.c_str()));
    c_argv.push_back(nullptr);
    for (const auto& entry : env_strings) c_env.push_back(const_cast<char*>(entry.c_str()));
    c_env.push_back(nullptr);

    int out_pipe[2], err_pipe[2], in_pipe[2];
    // O_CLOEXEC keeps the child from inheriting the parent's ends; the dup2 actions give the child
    // its own 0, 1 and 2 without the flag.
    if (pipe2(out_pipe, O_CLOEXEC) || pipe2(err_pipe, O_CLOEXEC) || pipe2(in_pipe, O_CLOEXEC))
        throw std::runtime_error("pipe failed");
    // A program may exit before it reads all of its input: the write to its
    // closed pipe must fail here rather than end the test with SIGPIPE. The
    // program itself gets the default action back.
    static const bool sigpipe_ignored = std::signal(SIGPIPE, SIG_IGN) != SIG_ERR;
    (void)sigpipe_ignored;
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // The default-signal set only takes effect with this flag.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    // A non-standard spawn action; it changes directory in the child before exec.
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    pid_t pid;
    // posix_spawn does no PATH search, so argv[0] must be a path, as built() gives.
    int rc = posix_spawn(&pid, c_argv[0], &actions, &attributes, c_argv.data(), c_env.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // Closing the child's ends here lets the reads reach end of file when the program exits; a
    // write end left open in the parent would keep them waiting.
    close(out_pipe[1]);
    close(err_pipe[1]);
    close(in_pipe[0]);
    if (rc != 0) throw std::runtime_error("cannot start " + argv[0]);

    RunResult result;
    drain(out_pipe[0], err_pipe[0], in_pipe[1], input, result);
    int wstatus = 0;
    while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
    // status stays -1 when a signal ended the program, and signal stays 0 when it exited normally.
    if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
    if (WIFSIGNALED(wstatus)) result.signal = WTERMSIG(wstatus);
    return result;
}

std::string built(const std::string& name) { return std::string(VODERI_BUILD_DIR) + "/" + name; }

std::vector<std::string> with_test_jobs(std::vector<std::string> argv) {
    const char* jobs = std::getenv("VODERI_TEST_JOBS");
    // Example: {built("voderi"), "extract", "A.EXE"} with VODERI_TEST_JOBS=4 becomes {...,
    // "extract", "-j", "4", "A.EXE"}. Any other program, or an unset or empty variable, leaves
    // argv as given.
    if (jobs == nullptr || *jobs == '\0' || argv.size() < 2 || argv[0] != built("voderi")) return argv;
    if (argv[1] != "extract" && argv[1] != "test") return argv;
    argv.insert(argv.begin() + 2, {"-j", jobs});
    return argv;
}
