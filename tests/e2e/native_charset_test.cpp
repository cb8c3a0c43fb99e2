// Names through voderi pack and back out through voderi extract: UTF-8 on
// disk, a DOS code page in the archive.
#include <gtest/gtest.h>

#include <filesystem>

#include "e2e/packed_file.hpp"
#include "support/run_program.hpp"

namespace fs = std::filesystem;

namespace {

struct CharsetRoundTrip : ::testing::Test {
    TempDir dir;
    std::string tree = dir / "tree";
    std::string stub = dir / "stub.bin";
    std::string setup = dir / "SETUP.EXE";
    std::string base = backslashed(dir / "tree");

    void SetUp() override { write_file(stub, Bytes(64, 0xCC)); }

    void make(const std::vector<std::string>& paths) {
        for (const auto& path : paths) make_file(tree + "/" + path, to_bytes("bytes of " + path), utc(2025, 4, 15, 12, 0, 0));
    }

    RunResult voderi(const std::vector<std::string>& words) const {
        std::vector<std::string> argv = {built("voderi")};
        argv.insert(argv.end(), words.begin(), words.end());
        return run_program(argv, {}, dir.path());
    }

    RunResult pack(const std::vector<std::string>& options) const {
        std::vector<std::string> words = {"pack", "-o", setup, "--stub", stub};
        words.insert(words.end(), options.begin(), options.end());
        words.push_back(tree);
        return voderi(words);
    }

    // Every file below `top` with its content, paths as written on disk.
    static std::vector<std::string> files_below(const std::string& top) {
        std::vector<std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(top))
            if (entry.is_regular_file())
                files.push_back(fs::relative(entry.path(), top).string() + "=" + read_text(entry.path().string()));
        std::sort(files.begin(), files.end());
        return files;
    }
};

TEST_F(CharsetRoundTrip, NonAsciiNamesComeBackAsTheyWere) {
    // é ½ α ß Ü: all in cp437, the default.
    make({"Caf\xC3\xA9/R\xC3\xA9sum\xC3\xA9.txt", "na\xC3\xAFve \xC2\xBD \xCE\xB1.txt", "\xC3\x9C/\xC3\x9F.txt"});
    RunResult run = pack({"--absolute-base"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(member_names(parse_packed(read_file(setup))),
              (std::vector<std::string>{base + "/Caf\x82\\R\x82sum\x82.txt", base + "/na\x8Bve \xAB \xE0.txt",
                                        base + "/\x9A\\\xE1.txt"}));
    run = voderi({"extract", "-d", "OUT", "SETUP.EXE"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(files_below(dir / "OUT"), files_below(tree));
    run = voderi({"list", "SETUP.EXE"});
    EXPECT_NE(run.out.find("  Caf\xC3\xA9/R\xC3\xA9sum\xC3\xA9.txt\n"), std::string::npos) << run.out;
}

TEST_F(CharsetRoundTrip, AnotherCodePageOnBothSides) {
    make({"\xC3\x98re.txt"});  // Ø: in cp850, not in cp437
    RunResult run = pack({});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "voderi pack: cannot store '" + tree + "/\xC3\x98re.txt': cp437 has no place for a character of '"
                       "\xC3\x98re.txt'; choose another code page with --charset\n");
    EXPECT_FALSE(exists(setup));
    EXPECT_EQ(directory_listing(dir.path()), (std::vector<std::string>{"stub.bin", "tree"}));

    run = pack({"--absolute-base", "--charset", "cp850", "--label", "\xC3\x98"});
    ASSERT_EQ(run.status, 0) << run.err;
    const PackedFile packed = parse_packed(read_file(setup));
    EXPECT_EQ(member_names(packed), std::vector<std::string>{base + "/\x9Dre.txt"});
    EXPECT_EQ(packed.label_field[0], 0x9D);
    run = voderi({"extract", "--charset", "cp850", "-d", "OUT", "SETUP.EXE"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(files_below(dir / "OUT"), files_below(tree));
    // Read in the wrong code page, the same byte is another letter.
    run = voderi({"extract", "-d", "WRONG", "SETUP.EXE"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(directory_listing(dir / "WRONG"), std::vector<std::string>{"\xC2\xA5re.txt"});  // ¥
}

// ASCII names are the same bytes in the code page as they were before it.
TEST_F(CharsetRoundTrip, AsciiNamesPackAsBefore) {
    make({"DOC/README.TXT", "a b~c.txt"});
    ASSERT_EQ(pack({"--label", "DISK 1"}).status, 0);
    const Bytes converted = read_file(setup);
    ASSERT_EQ(pack({"--label", "DISK 1", "--charset", "raw"}).status, 0);
    EXPECT_EQ(converted, read_file(setup));
}

// raw keeps bytes that are no UTF-8 at all, both ways.
TEST_F(CharsetRoundTrip, RawKeepsTheBytes) {
    make({"caf\xE9.txt"});  // Latin-1, not UTF-8
    RunResult run = pack({});
    EXPECT_EQ(run.status, 1);
    // Shown in messages with '?' for the byte that is no UTF-8.
    EXPECT_EQ(run.err, "voderi pack: cannot store '" + tree + "/caf?.txt': cp437 has no place for a character of "
                       "'caf?.txt'; choose another code page with --charset\n");
    ASSERT_EQ(pack({"--absolute-base", "--charset", "raw"}).status, 0);
    EXPECT_EQ(member_names(parse_packed(read_file(setup))), std::vector<std::string>{base + "/caf\xE9.txt"});
    run = voderi({"extract", "--charset", "raw", "-d", "OUT", "SETUP.EXE"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(files_below(dir / "OUT"), files_below(tree));
}

}  // namespace
