// Where voderi pack puts its output, watched while it runs: the file is
// written beside OUTPUT under a name of its own and takes OUTPUT over only
// when complete, so a link planted at OUTPUT, before the run or during it,
// is replaced and never written through, and a run cut short by a signal
// leaves nothing behind.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <random>
#include <thread>

#include "e2e/packed_file.hpp"
#include "e2e/running_program.hpp"
#include "support/run_program.hpp"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> pack_words(const std::vector<std::string>& words) {
    std::vector<std::string> argv{built("voderi"), "pack"};
    argv.insert(argv.end(), words.begin(), words.end());
    return argv;
}

// voderi pack started and left running, its messages caught in a file.
struct RunningPack : RunningProgram {
    RunningPack(const std::vector<std::string>& words, const std::string& err_file)
        : RunningProgram(pack_words(words), err_file) {}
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
