// Archives found where they are: behind padding that a transfer added, at
// an offset of a larger file (--offset, and voderi scan to find it), and on
// standard input.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <random>

#include "e2e/packed_file.hpp"
#include "e2e/running_program.hpp"
#include "support/run_program.hpp"

namespace fs = std::filesystem;

namespace {

// Deterministic filler: the same seed always gives the same bytes, each the low byte of an mt19937
// draw.
Bytes junk(std::size_t size, unsigned seed) {
    std::mt19937 generator(seed);
    Bytes bytes(size);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(generator());
    return bytes;
}

// Concatenates the parts in the order given; an empty list gives empty Bytes.
Bytes joined(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// SETUP.EXE (behind the extractor, labelled) and BARE.ARC (no program in
// front of it), each of in/'s two files.
struct Location : ::testing::Test {
    TempDir dir;
    Bytes setup, bare;

    // Both archives pack the same two files under \APP; BARE.ARC gets an empty stub, so no program
    // precedes its archive, and only SETUP.EXE carries the label DISK A.
    void SetUp() override {
        write_file(dir / "in/A.TXT", to_bytes("first file\n"));
        write_file(dir / "in/SUB/B.TXT", to_bytes("second file\n"));
        write_file(dir / "empty-stub", {});
        ASSERT_EQ(voderi({"pack", "-o", "SETUP.EXE", "--base", "\\APP", "--label", "DISK A", "in"}).status, 0);
        ASSERT_EQ(voderi({"pack", "-o", "BARE.ARC", "--base", "\\APP", "--stub", "empty-stub", "in"}).status, 0);
        setup = read_file(dir / "SETUP.EXE");
        bare = read_file(dir / "BARE.ARC");
    }

    // Prepends the built voderi and runs it in the temporary directory, so relative names such as
    // SETUP.EXE resolve there; input is what the '-' cases feed it.
    RunResult voderi(std::vector<std::string> words, const std::string& input = "", const Environment& env = {}) const {
        words.insert(words.begin(), built("voderi"));
        return run_program(words, env, dir.path(), input);
    }
};

TEST_F(Location, ATrailerBehindPaddingIsFound) {
    // Reference outputs from the unpadded file, which each padded run must reproduce.
    const RunResult listed = voderi({"list", "SETUP.EXE"});
    const RunResult tested = voderi({"test", "SETUP.EXE"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    struct Case {
        const char* file;
        std::size_t bytes;
        std::uint8_t byte;
    };
    // Padding from 1 to 65536 bytes, of zeros or 0x1A, all within the 64 KiB that the next test
    // shows is searched.
    const Case cases[] = {
        {"SETUP.EXE", 1, 0x00},     {"SETUP.EXE", 100, 0x1A}, {"SETUP.EXE", 512, 0x00},
        {"SETUP.EXE", 65536, 0x1A}, {"BARE.ARC", 512, 0x00},  // its last 44 bytes point at its header
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " and " + std::to_string(c.bytes));
        // PADDED is rewritten for each case; after the loop it holds the last one, BARE.ARC plus
        // 512 zeros, which the extract below reads.
        write_file(dir / "PADDED", joined({read_file(dir / c.file), Bytes(c.bytes, c.byte)}));
        // Singular only for one byte: 'ignored 1 byte', but 'ignored 100 bytes'.
        const std::string note = "voderi: PADDED: ignored " + std::to_string(c.bytes) +
                                 (c.bytes == 1 ? " byte" : " bytes") + " after the archive's trailer\n";
        RunResult run = voderi({"list", "PADDED"});
        EXPECT_EQ(run.err, note);
        EXPECT_EQ(run.status, 0);
        // listed comes from SETUP.EXE, so only its padded copies are compared with it; the test
        // summary is compared for both, since both hold the same two files.
        if (std::string(c.file) == "SETUP.EXE") {
            EXPECT_EQ(run.out, listed.out);
        }
        run = voderi({"test", "PADDED"});
        EXPECT_EQ(run.err, note);
        EXPECT_EQ(run.out, tested.out);
        EXPECT_EQ(run.status, 0);
    }
    // Cleared so that the check below can only see what this extract writes.
    fs::remove_all(dir / "out");
    const RunResult run = voderi({"extract", "-d", "out", "PADDED"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(read_text(dir / "out/SUB/B.TXT"), "second file\n");
}

TEST_F(Location, MoreThan64KiBOfPaddingHidesTheTrailer) {
    // One byte more than the largest case above, which puts the trailer just outside the search
    // window.
    write_file(dir / "PADDED", joined({setup, Bytes(65537, 0x1A)}));
    for (const char* command : {"list", "test", "extract"}) {
        const RunResult run = voderi({command, "PADDED"});
        // All three commands fail the same way: no output and status 3.
        EXPECT_EQ(run.err,
                  "voderi: PADDED: not an archive (its last 44 bytes point past the end, at offset 437918234, and no "
                  "trailer lies in the 64 KiB before them)\n");
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.status, 3);
    }
}

// A disk image, in short: unrelated bytes, the self-extracting file (whose
// trailer counts from its own start, and whose program holds the magic
// twice), more bytes, the bare archive, and a lone archive header followed
// by zeros at the end; LONE holds that header alone, after a few bytes.
struct Image : Location {
    // The header bytes, then 60 zeros, then 40 junk bytes; the offset test below expects these
    // members to lead to no trailer.
    Bytes lone = joined({to_bytes(std::string("-NUPT\0\2\0", 8)), Bytes(60, 0), junk(40, 3)});
    std::uint64_t setup_header = 0, bare_header = 0, lone_header = 0;

    void SetUp() override {
        Location::SetUp();
        // archive_offset is where the archive header lies within SETUP.EXE; adding the 1000
        // leading junk bytes gives its offset in IMAGE.
        const std::uint32_t stub = parse_packed(setup).archive_offset;
        setup_header = 1000 + stub;
        // Follows the join order below: 1000 junk bytes, SETUP.EXE, 777 junk bytes, then BARE.ARC;
        // lone_header is a further 300 bytes past BARE.ARC's end.
        bare_header = 1000 + setup.size() + 777;
        lone_header = bare_header + bare.size() + 300;
        write_file(dir / "IMAGE", joined({junk(1000, 1), setup, junk(777, 2), bare, junk(300, 4), lone}));
        write_file(dir / "LONE", joined({junk(10, 5), lone}));
    }
};

TEST_F(Image, ScanFindsEveryArchiveAndNothingElse) {
    RunResult run = voderi({"scan", "IMAGE", "LONE"});
    // SETUP.EXE's length is counted from its header to its end, setup.size() - archive_offset,
    // while BARE.ARC counts whole; LONE gets the heading but no row.
    char rows[512];
    std::snprintf(rows, sizeof rows,
                  "      Offset      Length  Members  Checksums  Label\n"
                  "%12llu  %10zu        2  yes        DISK A\n"
                  "%12llu  %10zu        2  yes        -\n"
                  "2 archives in IMAGE\n"
                  "\n"
                  "      Offset      Length  Members  Checksums  Label\n"
                  "no archive in LONE\n",
                  static_cast<unsigned long long>(setup_header), setup.size() - (setup_header - 1000),
                  static_cast<unsigned long long>(bare_header), bare.size());
    EXPECT_EQ(run.out, rows);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 1);  // LONE holds none

    // The same scan of IMAGE alone returns 0, so the 1 above comes from the file that has no
    // archive.
    run = voderi({"scan", "--json", "IMAGE"});
    EXPECT_EQ(run.out, "{\n  \"files\": [\n    {\"file\": \"IMAGE\", \"archives\": [\n"
                       "      {\"offset\": " + std::to_string(setup_header) + ", \"length\": " +
                           std::to_string(setup.size() - (setup_header - 1000)) +
                           ", \"member_count\": 2, \"checksums\": true, \"label\": \"DISK A\"},\n"
                           "      {\"offset\": " + std::to_string(bare_header) + ", \"length\": " +
                           std::to_string(bare.size()) +
                           ", \"member_count\": 2, \"checksums\": true, \"label\": \"\"}\n"
                           "    ]}\n  ]\n}\n");
    EXPECT_EQ(run.status, 0);

    // A file that cannot be opened gives status 3, unlike the 1 for a file without an archive.
    run = voderi({"scan", "MISSING"});
    EXPECT_EQ(run.err, "voderi: MISSING: cannot open: No such file or directory\n");
    EXPECT_EQ(run.status, 3);
}

// The search reads 1 MiB at a time: a header that ends, straddles or
// begins at the edge of a block is found all the same.
TEST_F(Location, ScanFindsHeadersAtTheEdgesOfItsBlocks) {
    // Headers 6 and 3 bytes before the 1 MiB edge, exactly on it, and one byte past 2 MiB; for
    // example, (1u << 20) - 3 = 1048573 starts 3 bytes before the edge.
    for (const std::uint64_t header : {(1u << 20) - 6, (1u << 20) - 3, 1u << 20, (2u << 20) + 1}) {
        write_file(dir / "EDGE", joined({junk(header, 6), bare, junk(10, 7)}));
        const RunResult run = voderi({"scan", "EDGE"});
        // Matches the offset right-aligned in the table's 12-column field at the start of a row;
        // for example, 1048576 has seven digits, so it gets 5 leading spaces.
        EXPECT_NE(run.out.find("\n" + std::string(12 - std::to_string(header).size(), ' ') + std::to_string(header) +
                               "  "),
                  std::string::npos)
            << header << ":\n"
            << run.out;
        EXPECT_NE(run.out.find("\n1 archive in EDGE\n"), std::string::npos) << run.out;
    }
}

TEST_F(Image, OffsetReadsTheArchiveWhoseHeaderLiesThere) {
    const RunResult listed = voderi({"list", "SETUP.EXE"});
    // Read from its header inside IMAGE, the archive lists exactly as SETUP.EXE does on its own.
    RunResult run = voderi({"list", "--offset", std::to_string(setup_header), "IMAGE"});
    EXPECT_EQ(run.out, listed.out);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);

    char hex[32];
    // --offset also takes hexadecimal with a 0x prefix.
    std::snprintf(hex, sizeof hex, "0x%llx", static_cast<unsigned long long>(bare_header));
    run = voderi({"extract", "--offset", hex, "-d", "out", "IMAGE"});
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(read_text(dir / "out/A.TXT"), "first file\n");
    EXPECT_EQ(read_text(dir / "out/SUB/B.TXT"), "second file\n");

    struct Case {
        std::uint64_t offset;
        std::string message;
    };
    // One byte past a real header finds none; lone_header has a header but no trailer; 1 << 40
    // lies far past IMAGE's end and is reported as having no header there.
    const Case cases[] = {
        {setup_header + 1, "no archive header at offset " + std::to_string(setup_header + 1)},
        {lone_header, "the members after the archive header at offset " + std::to_string(lone_header) +
                          " lead to no trailer"},
        {1ull << 40, "no archive header at offset 1099511627776"},
    };
    for (const Case& c : cases) {
        run = voderi({"test", "--offset", std::to_string(c.offset), "IMAGE"});
        EXPECT_EQ(run.err, "voderi: IMAGE: not an archive (" + c.message + ")\n");
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.status, 3);
    }
    // A malformed offset is a usage error, with status 2 and the command's help hint, not the 3
    // for an unreadable archive.
    run = voderi({"list", "--offset", "12q", "IMAGE"});
    EXPECT_EQ(run.err, "voderi list: --offset takes a number of bytes, in decimal or as 0x and hex digits: '12q'\n"
                       "Try 'voderi list --help'.\n");
    EXPECT_EQ(run.status, 2);
}

// `-` reads standard input through a copy that no name ever shows: nothing
// is left in TMPDIR, also when a signal ends the run.
TEST_F(Location, StandardInput) {
    // TMPDIR points inside the test directory, so the later checks can see that no copy of
    // standard input is left behind.
    fs::create_directories(dir / "tmp");
    const Environment env = {{"TMPDIR", dir / "tmp"}};
    const std::string piped(setup.begin(), setup.end());
    const RunResult listed = voderi({"list", "SETUP.EXE"});
    RunResult run = voderi({"list", "-"}, piped, env);
    EXPECT_EQ(run.out, listed.out);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    run = voderi({"test", "-"}, piped, env);
    // 23 bytes: 'first file\n' is 11 and 'second file\n' is 12.
    EXPECT_EQ(run.out, "2 members tested, 23 bytes expanded, none damaged\n");
    EXPECT_EQ(run.status, 0);
    run = voderi({"extract", "-d", "out", "-"}, piped, env);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(read_text(dir / "out/SUB/B.TXT"), "second file\n");
    run = voderi({"scan", "-"}, piped, env);
    char rows[256];
    // From standard input, the header's offset is counted from the first piped byte, the same as
    // within SETUP.EXE.
    const std::uint32_t header = parse_packed(setup).archive_offset;
    std::snprintf(rows, sizeof rows,
                  "      Offset      Length  Members  Checksums  Label\n"
                  "%12u  %10zu        2  yes        DISK A\n"
                  "1 archive in -\n",
                  header, setup.size() - header);
    EXPECT_EQ(run.out, rows);
    for (const char* command : {"list", "test", "extract"}) {
        // A thousand 'x' bytes are no archive; each command rejects them with status 3.
        run = voderi({command, "-"}, std::string(1000, 'x'), env);
        EXPECT_EQ(run.err, "voderi: -: not an archive (its trailer points past the end, at offset 2021161080)\n");
        EXPECT_EQ(run.status, 3);
    }
    // Holds after both the successful runs and the failing ones.
    EXPECT_TRUE(directory_listing(dir / "tmp").empty());

    // Half an archive, then SIGINT while the rest is awaited.
    int pipe_ends[2];
    // O_CLOEXEC keeps these ends from leaking into the child beyond the one handed to it as input.
    ASSERT_EQ(pipe2(pipe_ends, O_CLOEXEC), 0);
    {
        RunningProgram waiting({built("voderi"), "list", "-"}, dir / "err", dir.path(), pipe_ends[0],
                               {"TZ=UTC", "TMPDIR=" + dir / "tmp"});
        close(pipe_ends[0]);
        // Only half the file is written, so the child is still waiting for the rest when the
        // signal comes.
        ASSERT_EQ(write(pipe_ends[1], setup.data(), setup.size() / 2), static_cast<ssize_t>(setup.size() / 2));
        // A pause of 100 ms gives the child time to start reading before SIGINT.
        usleep(100 * 1000);
        kill(waiting.pid(), SIGINT);
        const int status = waiting.wait();
        // The child must be ended by SIGINT itself, not exit with a status of its own.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    }
    close(pipe_ends[1]);
    // Checked after the child is gone: the half-read copy must not remain in TMPDIR.
    EXPECT_TRUE(directory_listing(dir / "tmp").empty());
}

}  // namespace
