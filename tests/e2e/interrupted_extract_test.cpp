// voderi extract cut short by SIGINT, SIGTERM or SIGHUP in the middle of a
// large member: neither the member's file nor its temporary file is left,
// the members before it stay, a file that --overwrite would have replaced
// keeps its bytes, and the program ends by the signal (which a shell shows
// as 128 + its number).
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <random>
#include <thread>

#include "e2e/packed_file.hpp"
#include "e2e/running_program.hpp"
#include "support/run_program.hpp"

namespace fs = std::filesystem;

namespace {

constexpr std::uintmax_t kLargeSize = 48 << 20;

// 48 MiB of letters that decode in a few hundred milliseconds.
Bytes large_text() {
    std::mt19937 generator(11);
    Bytes bytes(kLargeSize);
    for (auto& b : bytes) b = static_cast<std::uint8_t>('a' + generator() % 20);
    return bytes;
}

// The temporary file of the large member once it holds a MiB; empty when
// none appeared within a generous time.
std::string temporary_file(const std::string& directory) {
    for (int tries = 0; tries < 60000; ++tries) {
        std::error_code gone;  // the file may be renamed while it is looked at
        for (const auto& entry : fs::directory_iterator(directory, gone))
            if (entry.path().filename().string().rfind(".voderi-", 0) == 0 && entry.file_size(gone) >= (1 << 20) &&
                !gone)
                return entry.path().string();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return "";
}

struct InterruptedExtract : ::testing::Test {
    TempDir dir;
    std::string out = dir / "out";

    void SetUp() override {
        write_file(dir / "in/A.TXT", to_bytes("before the large one\n"));
        write_file(dir / "in/BIG.TXT", large_text());
        const RunResult pack =
            run_program({built("voderi"), "pack", "-o", dir / "SETUP.EXE", "--fast", dir / "in"}, {}, dir.path());
        ASSERT_EQ(pack.status, 0) << pack.err;
    }

    // Runs extract with `words` and sends `signal` once BIG.TXT's temporary
    // file holds a MiB; false when BIG.TXT was complete before the signal
    // landed, which a loaded machine may do.
    bool cut_short(const std::vector<std::string>& words, int signal) {
        std::vector<std::string> argv{built("voderi"), "extract", "-d", "out"};
        argv.insert(argv.end(), words.begin(), words.end());
        argv.push_back("SETUP.EXE");
        RunningProgram run(argv, dir / "err", dir.path());
        const bool in_flight = !temporary_file(out).empty();
        if (in_flight) kill(run.pid(), signal);
        const int status = run.wait();
        std::error_code none;
        if (fs::file_size(out + "/BIG.TXT", none) == kLargeSize) return false;
        EXPECT_TRUE(in_flight);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status << ": " << read_text(dir / "err");
        return true;
    }
};

TEST_F(InterruptedExtract, LeavesNoPartOfTheMemberInFlight) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        bool cut = false;
        for (int attempt = 0; attempt < 5 && !cut; ++attempt) {
            fs::remove_all(out);
            cut = cut_short({}, signal);
        }
        ASSERT_TRUE(cut) << "every run ended before the signal";
        EXPECT_EQ(directory_listing(out), std::vector<std::string>{"A.TXT"});
        EXPECT_EQ(read_text(out + "/A.TXT"), "before the large one\n");
    }
}

TEST_F(InterruptedExtract, KeepsTheFileThatOverwriteWouldReplace) {
    bool cut = false;
    for (int attempt = 0; attempt < 5 && !cut; ++attempt) {
        fs::remove_all(out);
        write_file(out + "/BIG.TXT", to_bytes("the old one\n"));
        cut = cut_short({"--overwrite"}, SIGINT);
    }
    ASSERT_TRUE(cut) << "every run ended before the signal";
    EXPECT_EQ(directory_listing(out), (std::vector<std::string>{"A.TXT", "BIG.TXT"}));
    EXPECT_EQ(read_text(out + "/BIG.TXT"), "the old one\n");
}

}  // namespace
