// A tree through voderi pack and back out of the self-extracting file it
// made: every file's bytes and stamp, the listing, and the packer's preset
// options and label as the extractor applies them.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>

#include "e2e/packed_file.hpp"
#include "support/run_program.hpp"

namespace fs = std::filesystem;

namespace {

// modified is the stamp set on the source file, and stored is the one expected back after
// extraction. An odd second drops to the even one below, 31 to 30 or 59 to 58, while an even
// second stays.
struct TreeFile {
    std::string path;  // below the tree, with '/'
    Bytes bytes;
    std::chrono::sys_seconds modified;
    std::chrono::sys_seconds stored;  // two-second steps
};

Bytes random_bytes(std::size_t size, unsigned seed) {
    // A fixed seed, so every run packs the same bytes.
    std::mt19937 generator(seed);
    Bytes bytes(size);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(generator());
    return bytes;
}

Bytes prose(std::size_t size) {
    static const std::string words[] = {"archive ", "member ", "stream ", "the ", "of ", "and ", "dictionary ",
                                        "literal ", "\r\n", "VODERI ", "copies ", "distance "};
    // Words, "\r\n" among them, drawn with a fixed seed and cut to exactly size bytes, so the text
    // is the same in every run.
    std::mt19937 generator(7);
    std::string text;
    while (text.size() < size) text += words[generator() % std::size(words)];
    text.resize(size);
    return to_bytes(text);
}

std::string after_banner(const std::string& out) {
    std::size_t at = 0;
    // Skips four banner lines. If fewer than four newlines are found the result is empty, and
    // output of exactly four lines also leaves an empty string.
    for (int line = 0; line < 4 && at != std::string::npos; ++line) {
        at = out.find('\n', at);
        if (at != std::string::npos) ++at;
    }
    return at == std::string::npos ? "" : out.substr(at);
}

struct PackRoundTrip : ::testing::Test {
    TempDir dir;
    std::string tree = dir / "tree";
    std::string drive = dir / "c";
    std::string setup = dir / "c/SETUP.EXE";  // on drive C, so that it finds itself
    // The tree's path with backslashes, as the listing shows it after --absolute-base.
    std::string base = backslashed(dir / "tree");
    // Byte-wise order, as the members come out.
    std::vector<TreeFile> files = {
        {"DOC/A.TXT", to_bytes("alpha\r\n"), utc(2020, 6, 15, 10, 20, 31), utc(2020, 6, 15, 10, 20, 30)},
        {"DOC/B.BIN", random_bytes(40000, 1), utc(1999, 12, 31, 23, 59, 59), utc(1999, 12, 31, 23, 59, 58)},
        {"DOC/SUB/EMPTY.TXT", {}, utc(1980, 1, 1, 0, 0, 1), utc(1980, 1, 1, 0, 0, 0)},
        {"README.TXT", prose(30000), utc(2025, 4, 15, 12, 0, 0), utc(2025, 4, 15, 12, 0, 0)},
        {"ZEROS.BIN", Bytes(100000, 0), utc(2107, 12, 31, 23, 59, 59), utc(2107, 12, 31, 23, 59, 58)},
    };

    void SetUp() override {
        // Made in reverse, so the byte-wise order the members must come out in cannot just follow
        // the order of creation.
        for (auto it = files.rbegin(); it != files.rend(); ++it) make_file(tree + "/" + it->path, it->bytes, it->modified);
        fs::create_directories(drive);
    }

    void pack(std::vector<std::string> options) {
        std::vector<std::string> words = {built("voderi"), "pack", "-o", setup};
        words.insert(words.end(), options.begin(), options.end());
        words.push_back(tree);
        const RunResult run = run_program(words);
        ASSERT_EQ(run.status, 0) << run.err;
        // pack must succeed and say nothing on standard error, or the test stops here.
        ASSERT_EQ(run.err, "");
    }

    RunResult extract(const std::vector<std::string>& words) {
        std::vector<std::string> argv = {setup};
        argv.insert(argv.end(), words.begin(), words.end());
        return run_program(argv, {{"VODERI_DRIVES", "C=" + drive}}, dir.path());
    }

    // `where(file)` is the extracted file's path on disk.
    void expect_extracted(const std::function<std::string(const TreeFile&)>& where, const std::string& context) {
        for (const auto& file : files) {
            const std::string path = where(file);
            ASSERT_TRUE(exists(path)) << context << ": " << path;
            EXPECT_EQ(read_file(path), file.bytes) << context << ": " << path;
            // The stamp must come back as the rounded stored time, not the modified time set on
            // the source file.
            EXPECT_EQ(fs::last_write_time(path), std::chrono::file_clock::from_sys(file.stored)) << context << ": " << path;
        }
    }

    std::string exploding_lines(const std::string& destination, bool flat) {
        std::string lines;
        for (const auto& file : files) {
            // Flat extraction keeps only the file name. Otherwise the tree path with '\' is
            // printed after the destination.
            std::string relative = flat ? fs::path(file.path).filename().string() : backslashed(file.path);
            lines += "Exploding: " + destination + relative + "\n";
        }
        return lines;
    }
};

TEST_F(PackRoundTrip, ExtractsEveryFileWithItsBytesAndStamp) {
    // The default, then ascii with a 1024 dictionary and fast, then a 2048 dictionary with best,
    // then ascii alone. Each must bring back every file's bytes and stamp.
    const std::vector<std::vector<std::string>> stream_options = {
        {}, {"--ascii", "--dict", "1024", "--fast"}, {"--dict", "2048", "--best"}, {"--ascii"}};
    int round = 0;
    for (const auto& options : stream_options) {
        pack(options);
        const std::string out = "OUT" + std::to_string(++round);
        // /D keeps the directories, as the expected lines and paths show.
        const RunResult run = extract({"C:\\" + out, "/D"});
        ASSERT_EQ(run.status, 0) << run.out;
        EXPECT_EQ(after_banner(run.out), exploding_lines("C:\\" + out + "\\", false));
        expect_extracted([&](const TreeFile& f) { return drive + "/" + out + "/" + f.path; }, out);
    }
}

TEST_F(PackRoundTrip, ListsMembersAndTheLabel) {
    pack({"--absolute-base"});
    RunResult run = extract({"/I"});
    ASSERT_EQ(run.status, 0) << run.out;
    std::string listing;
    char line[64];
    for (std::size_t i = 0; i < files.size(); ++i) {
        // The index is right-aligned in six columns after "File:", followed by the base path, '/',
        // and the member path with '\'.
        std::snprintf(line, sizeof line, "File: %6zu ", i + 1);
        listing += line + base + "/" + backslashed(files[i].path) + "\n";
    }
    EXPECT_EQ(after_banner(run.out), listing);

    pack({"--absolute-base", "--label", "VODERI DEMO"});
    run = extract({"/I"});
    ASSERT_EQ(run.status, 0) << run.out;
    // The label adds one Volume line after the members.
    EXPECT_EQ(after_banner(run.out), listing + "Volume:      VODERI DEMO\n");
    EXPECT_EQ(directory_listing(drive), std::vector<std::string>{"SETUP.EXE"});  // listing creates nothing
}

TEST_F(PackRoundTrip, PresetOptionsActAsIfGiven) {
    // With Q and D preset, a run given only a destination prints nothing after the banner and
    // still keeps the directories.
    pack({"--preset", "QD"});
    RunResult run = extract({"C:\\QUIET"});
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(after_banner(run.out), "");
    expect_extracted([&](const TreeFile& f) { return drive + "/QUIET/" + f.path; }, "preset QD");

    // The undo options cancel what was preset: flat, with the lines.
    run = extract({"C:\\FLAT", "-D", "-Q"});
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(after_banner(run.out), exploding_lines("C:\\FLAT\\", true));
    expect_extracted([&](const TreeFile& f) { return drive + "/FLAT/" + fs::path(f.path).filename().string(); },
                     "undone");

    // With this preset the run prints File lines, starting with the first member, and extracts
    // nothing, so no DOC directory appears under LISTED.
    pack({"--absolute-base", "--preset", "0x40"});
    run = extract({"C:\\LISTED"});
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(after_banner(run.out).rfind("File:      1 " + base + "/DOC\\A.TXT\n", 0), 0u) << run.out;
    EXPECT_FALSE(exists(drive + "/LISTED/DOC"));
}

// The stored base path puts files back where they came from under /P.
TEST_F(PackRoundTrip, AbsoluteDirectoriesFollowTheBasePath) {
    pack({"--absolute-base"});
    // /P sets aside the destination given. With the stored base, files land below drive at the
    // tree's own absolute path.
    RunResult run = extract({"C:\\IGNORED", "/P", "/Q"});
    ASSERT_EQ(run.status, 0) << run.out;
    expect_extracted([&](const TreeFile& f) { return drive + tree + "/" + f.path; }, "own base path");

    // A base given to pack replaces the tree's path, both in the Exploding lines and on disk.
    pack({"--base", "\\APP\\HELP"});
    run = extract({"C:\\IGNORED", "/P"});
    ASSERT_EQ(run.status, 0) << run.out;
    std::string lines;
    for (const auto& f : files) lines += "Exploding: C:\\APP\\HELP\\" + backslashed(f.path) + "\n";
    EXPECT_EQ(after_banner(run.out), lines);
    expect_extracted([&](const TreeFile& f) { return drive + "/APP/HELP/" + f.path; }, "--base");
}

}  // namespace
