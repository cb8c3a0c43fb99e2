// Times whole runs of programs, each started afresh: the start-up figure.
//
//   voderi_startup_bench RUNS INPUT NAME PROGRAM [ARG...] [-- NAME PROGRAM [ARG...]]...
//
// Each program runs RUNS times with INPUT as its standard input and its
// standard output and error on /dev/null, the programs taking turns so that
// a busy machine slows them alike. Prints each one's mean and fastest run in
// milliseconds, and its mean against the last program's.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Command {
    std::string name;
    std::vector<char*> argv;  // ends in a null pointer
    double total = 0;
    double fastest = 1e30;
};

// One run from spawn to exit, in seconds; negative when it cannot be started.
double run_once(const Command& command, const char* input) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input, O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    const int failed = posix_spawn(&child, command.argv[0], &actions, nullptr, command.argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) return -1;
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fputs("usage: voderi_startup_bench RUNS INPUT NAME PROGRAM [ARG...] [-- NAME PROGRAM [ARG...]]...\n", stderr);
        return 2;
    }
    const int runs = std::atoi(argv[1]);
    const char* input = argv[2];
    std::vector<Command> commands(1);
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) {
            commands.emplace_back();
        } else if (commands.back().name.empty()) {
            commands.back().name = argv[i];
        } else {
            commands.back().argv.push_back(argv[i]);
        }
    }
    for (Command& command : commands) {
        if (command.argv.empty()) {
            std::fputs("voderi_startup_bench: a command without a program\n", stderr);
            return 2;
        }
        command.argv.push_back(nullptr);
    }
    if (runs < 1) return 2;
    constexpr int kWarmUp = 10;
    for (int run = -kWarmUp; run < runs; ++run) {
        for (Command& command : commands) {
            const double seconds = run_once(command, input);
            if (seconds < 0) {
                std::fprintf(stderr, "voderi_startup_bench: cannot start %s\n", command.argv[0]);
                return 1;
            }
            if (run < 0) continue;
            command.total += seconds;
            command.fastest = std::min(command.fastest, seconds);
        }
    }
    const double baseline = commands.back().total / runs;
    std::printf("%-40s %10s %10s %12s\n", "", "mean ms", "fastest ms", "mean / last");
    for (const Command& command : commands) {
        const double mean = command.total / runs;
        std::printf("%-40s %10.3f %10.3f %12.2f\n", command.name.c_str(), mean * 1e3, command.fastest * 1e3,
                    mean / baseline);
    }
    return 0;
}
