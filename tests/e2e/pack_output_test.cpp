// Where voderi pack puts its output, watched while it runs: the file is
// written beside OUTPUT under a name of its own and takes OUTPUT over only
// when complete, so a link planted at OUTPUT, before the run or during it,
// is replaced and never written through, and a run cut short by a signal
// leaves nothing behind.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <random>
#include <thread>

#include "e2e/packed_file.hpp"
#include "support/run_program.hpp"

namespace fs = std::filesystem;

namespace {

// voderi pack started and left running, its messages caught in a file.
class RunningPack {
public:
    RunningPack(const std::vector<std::string>& words, const std::string& err_file) {
        std::vector<std::string> argv{built("voderi"), "pack"};
        argv.insert(argv.end(), words.begin(), words.end());
        std::vector<char*> c_argv;
        for (const auto& word : argv) c_argv.push_back(const_cast<char*>(word.c_str()));
        c_argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        char* env[] = {const_cast<char*>("TZ=UTC"), nullptr};
        const int rc = posix_spawn(&pid_, c_argv[0], &actions, nullptr, c_argv.data(), env);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) throw std::runtime_error("cannot start voderi pack");
    }
    ~RunningPack() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            wait();
        }
    }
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

// Text that takes --best a while: a few hundred milliseconds, so that the
// test can act while the pack is on its way.
Bytes slow_input() {
    std::mt19937 generator(11);
    Bytes bytes(4 << 20);
    for (auto& b : bytes) b = static_cast<std::uint8_t>('a' + generator() % 20);
    return bytes;
}

// The temporary file beside `output` once pack has begun to write it; empty
// when it did not appear within a generous time.
std::string partial_file(const std::string& output) {
    const fs::path directory = fs::path(output).parent_path();
    const std::string prefix = fs::path(output).filename().string() + ".partial-";
    for (int tries = 0; tries < 60000; ++tries) {
        std::error_code gone;  // the pack may end while it is looked at
        for (const auto& entry : fs::directory_iterator(directory, gone))
            if (entry.path().filename().string().rfind(prefix, 0) == 0 && entry.file_size(gone) > 0 && !gone)
                return entry.path().string();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return "";
}

struct PackOutput : ::testing::Test {
    TempDir dir;
    std::string input = dir / "in/BIG.TXT";
    std::string victim = dir / "victim";
    std::string output = dir / "out/SETUP.EXE";

    void SetUp() override {
        write_file(input, slow_input());
        write_file(victim, to_bytes("keep me"));
        fs::create_directories(dir / "out");
    }
    std::vector<std::string> words() const { return {"-o", output, "--best", input}; }

    void expect_packed_over_the_link() {
        EXPECT_FALSE(fs::is_symlink(output));
        const PackedFile packed = parse_packed(read_file(output));
        EXPECT_EQ(member_names(packed).size(), 1u);
        EXPECT_EQ(read_text(victim), "keep me");
        EXPECT_EQ(fs::file_size(victim), 7u);
        EXPECT_EQ(directory_listing(dir / "out"), std::vector<std::string>{"SETUP.EXE"});
    }
};

TEST_F(PackOutput, ALinkPlantedBeforeTheRunIsReplaced) {
    fs::create_symlink(victim, output);
    RunningPack pack(words(), dir / "err");
    const int status = pack.wait();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << read_text(dir / "err");
    EXPECT_EQ(read_text(dir / "err"), "");
    expect_packed_over_the_link();
}

TEST_F(PackOutput, ALinkPlantedWhileItRunsIsReplaced) {
    RunningPack pack(words(), dir / "err");
    // From a second thread, as another user would, while the file is being written.
    std::thread planter([&] {
        if (partial_file(output).empty()) return;
        fs::create_symlink(victim, dir / "out/link");
        fs::rename(dir / "out/link", output);
    });
    planter.join();
    ASSERT_TRUE(fs::is_symlink(output)) << "planted too late: the pack had ended";
    const bool still_running = !partial_file(output).empty();
    const int status = pack.wait();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << read_text(dir / "err");
    EXPECT_TRUE(still_running);
    expect_packed_over_the_link();
}

TEST_F(PackOutput, ARunCutShortBySignalLeavesNothing) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        RunningPack pack(words(), dir / "err");
        ASSERT_FALSE(partial_file(output).empty());
        kill(pack.pid(), signal);
        const int status = pack.wait();
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        EXPECT_TRUE(directory_listing(dir / "out").empty());
    }
}

// nohup: a hangup the user had ignored does not end the pack.
TEST_F(PackOutput, AnIgnoredHangupStaysIgnored) {
    struct sigaction ignore {}, former {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGHUP, &ignore, &former);
    RunningPack pack(words(), dir / "err");  // inherits the ignored hangup
    sigaction(SIGHUP, &former, nullptr);
    ASSERT_FALSE(partial_file(output).empty());
    kill(pack.pid(), SIGHUP);
    const int status = pack.wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(directory_listing(dir / "out"), std::vector<std::string>{"SETUP.EXE"});
}

}  // namespace
