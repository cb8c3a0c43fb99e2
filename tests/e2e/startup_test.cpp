// Start-up, the command line and opening the archive, as a user meets them.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/extractor_run.hpp"

namespace {

// After "NAME:", and " ARCHIVE" where the first word names the archive.
const std::string kUsageTail =
    " [d:]outpath [/Q] [/D] [/P] [/V] [/I] [-D] [-P] [-V] [-Q]\n\n"
    " outpath - The destination for the files\n"
    " /Q      - Quiet\n"
    " /D      - Create relative directories\n"
    " /P      - Create absolute directories\n"
    " /V      - Create volume label\n"
    " /I      - Show file information\n\n"
    " Undo parms passed from VODERI:\n"
    " -Q      - Quiet\n"
    " -D      - Create relative directories\n"
    " -P      - Create absolute directories\n"
    " -V      - Create volume label";

FixtureArchive one_member_archive() {
    FixtureArchive archive;
    archive.members.push_back(member("\\APP/DOC\\README.TXT", literal_stream("hello\n")));
    return archive;
}

TEST(Startup, UsageTextWithStatus235) {
    ScratchDrives drives;
    drives.write_archive(one_member_archive());
    struct Case {
        std::vector<std::string> argv;
        std::string first_words;
    } cases[] = {
        {{built("unvoderi")}, "unvoderi: ARCHIVE"},                  // its first word names the archive
        {{drives.c("SETUP.EXE")}, "SETUP.EXE:"},
        {{drives.c("SETUP.EXE"), "/Q"}, "SETUP.EXE:"},            // options but no destination
        {{drives.c("SETUP.EXE"), "C:\\DEST", "/?"}, "SETUP.EXE:"}, // a help word after the destination
        {{drives.c("SETUP.EXE"), "-hello"}, "SETUP.EXE:"},
        {{drives.c("SETUP.EXE"), "/h", "C:\\DEST"}, "SETUP.EXE:"},
        {{built("unvoderi"), "/I"}, "unvoderi: ARCHIVE"},          // no archive named
    };
    for (const auto& c : cases) {
        RunResult result = drives.run(c.argv);
        EXPECT_EQ(after_banner(result), c.first_words + kUsageTail) << c.argv.back();
        EXPECT_EQ(result.status, 235) << c.argv.back();
    }
    EXPECT_FALSE(exists(drives.c("DEST")));  // help words end the run before the destination is made
}

TEST(Startup, ArchiveOpeningFailures) {
    ScratchDrives drives;
    Bytes good = build_archive(one_member_archive());
    Bytes bad_magic = good;
    bad_magic[64 + 5] = 'X';  // the magic's closing NUL
    Bytes lower_magic = good;
    lower_magic[64 + 1] = 'n';
    Bytes short_header = good;
    // archive_offset three bytes before the end: six magic bytes cannot be read.
    const std::uint32_t near_end = static_cast<std::uint32_t>(good.size() - 3);
    for (int i = 0; i < 4; ++i) short_header[good.size() - 44 + 10 + i] = static_cast<std::uint8_t>(near_end >> (8 * i));
    struct Case {
        const char* name;
        Bytes file;
        std::string output;
        int status;
    } cases[] = {
        {"empty file", {}, "KWJ0004:  DosChgFilePtr seek error rc=131.\n", 4},
        {"43 bytes", Bytes(43, 0), "KWJ0004:  DosChgFilePtr seek error rc=131.\n", 4},
        {"only a trailer", Bytes(44, 0), "ERROR: not a NUPT file \nKWJ0006:  Version error rc=13.\n", 6},
        {"magic without its NUL", bad_magic, "ERROR: not a NUPT file \nKWJ0006:  Version error rc=13.\n", 6},
        {"magic in other case", lower_magic, "ERROR: not a NUPT file \nKWJ0006:  Version error rc=13.\n", 6},
        {"header cut short", short_header, "KWJ0001:  DosRead error rc=0.\n", 1},
    };
    for (const auto& c : cases) {
        write_file(drives.c("SETUP.EXE"), c.file);
        RunResult result = drives.unvoderi({"/I"});
        EXPECT_EQ(after_banner(result), c.output) << c.name;
        EXPECT_EQ(result.status, c.status) << c.name;
    }
}

TEST(Startup, MissingArchiveIsMessage5AndCreatesNothing) {
    ScratchDrives drives;
    RunResult result = drives.run({built("unvoderi"), "C:\\NOFILE.EXE", "/I"});
    EXPECT_EQ(after_banner(result), "KWJ0005:  DosOpen error rc=2 on C:\\NOFILE.EXE.\n");
    EXPECT_EQ(result.status, 5);
    EXPECT_FALSE(exists(drives.c("NOFILE.EXE")));
    result = drives.run({built("unvoderi"), "C:\\NODIR\\SETUP.EXE", "C:\\DEST"});
    EXPECT_EQ(after_banner(result), "KWJ0005:  DosOpen error rc=3 on C:\\NODIR\\SETUP.EXE.\n");
    // The destination is made while the command line is read, before the archive is opened.
    EXPECT_TRUE(std::filesystem::is_directory(drives.c("DEST")));
    result = drives.run({built("unvoderi"), "Q:\\SETUP.EXE", "/I"});
    EXPECT_EQ(after_banner(result), "KWJ0005:  DosOpen error rc=15 on Q:\\SETUP.EXE.\n");
}

TEST(Startup, SelfExtractingFileFindsItsOwnArchive) {
    ScratchDrives drives;
    drives.write_archive(one_member_archive());
    RunResult result = drives.self_extract({"/I"});
    EXPECT_EQ(after_banner(result), "File:      1 \\APP/DOC\\README.TXT\n");
    EXPECT_EQ(result.status, 0);
    // The stub alone carries no archive: its last bytes are no trailer.
    result = drives.run({built("voderi-sfx"), "/I"}, drives.c());
    EXPECT_NE(result.status, 0);
    EXPECT_EQ(result.signal, 0);
}

TEST(Startup, ListingTakesEveryPositionalWordAsAPattern) {
    ScratchDrives drives;
    FixtureArchive archive;
    archive.members = {member("\\A/DEST", literal_stream("1")), member("\\A/B.TXT", literal_stream("2"))};
    drives.write_archive(archive);
    for (auto words : {std::vector<std::string>{"DEST", "/I"}, {"/I", "DEST"}, {"-i", "DEST"}}) {
        RunResult result = drives.self_extract(words);
        EXPECT_EQ(after_banner(result), "File:      1 \\A/DEST\n");
        EXPECT_EQ(result.status, 0);
    }
    EXPECT_FALSE(exists(drives.c("DEST")));
    RunResult result = drives.unvoderi({"/I"});  // unvoderi: the archive, then patterns
    EXPECT_EQ(after_banner(result), "File:      1 \\A/DEST\nFile:      2 \\A/B.TXT\n");
}

}  // namespace
