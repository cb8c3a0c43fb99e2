// What the commands say besides their work: --version everywhere, -q and -v,
// list --sizes and test -v's sizes, and text from outside (names of files,
// patterns, directories, words) never reaching the terminal raw.
#include <gtest/gtest.h>

#include <filesystem>

#include "e2e/native_fixture.hpp"

namespace fs = std::filesystem;

namespace {

// Three members stored with a leading \APP and mixed separators, which list shows as
// DOC/README.TXT, EMPTY.TXT and SMALL.TXT. Only README.TXT gets a stamp. The zero date and time of
// the other two show as '-' in the Modified column.
FixtureArchive small_archive() {
    FixtureArchive archive;
    archive.members = {
        stamped("\\APP/DOC\\README.TXT", literal_stream("Read me first.\n"), fat_date(1994, 3, 15), fat_time(13, 45, 30)),
        stamped("\\APP/EMPTY.TXT", literal_stream(""), 0, 0),
        stamped("\\APP/SMALL.TXT", vector_stream("small-64.txt.ascii.1024.pk"), 0, 0),
    };
    return archive;
}

TEST(Versions, EveryCommandTellsItsVersion) {
    // Each subcommand answers --version on standard output with its own name between the program
    // and the version. It writes nothing to standard error and exits 0.
    for (const char* command : {"pack", "list", "extract", "test", "implode", "explode"}) {
        const RunResult run = run_program({built("voderi"), command, "--version"});
        EXPECT_EQ(run.out, "voderi " + std::string(command) + " 2.0.9605\n") << command;
        EXPECT_EQ(run.err, "") << command;
        EXPECT_EQ(run.status, 0) << command;
    }
    // Without a subcommand the line carries the program name alone.
    EXPECT_EQ(run_program({built("voderi"), "--version"}).out, "voderi 2.0.9605\n");
}

using NativeReporting = NativeFixture;

TEST_F(NativeReporting, QuietAndVerbose) {
    write(small_archive());
    struct Case {
        std::vector<std::string> words;
        std::string out;
        std::string err;
    };
    const std::string table_head = " Index  Compressed  Modified             Mode    Dict  Name\n";
    // For list, -v adds one 'listed' line per member on standard error, while -q leaves the table
    // untouched.
    const std::string table = table_head +
                              "     1          21  1994-03-15 13:45:30  binary  4096  DOC/README.TXT\n"
                              "     2           4  -                    binary  4096  EMPTY.TXT\n"
                              "     3          31  -                    ascii   1024  SMALL.TXT\n"
                              "3 members; no label; no preset options\n";
    // The 79 in test's summary is the members' sizes added up: 15 + 0 + 64. test -q drops even
    // that summary. extract -v names only what the selection kept, so EMPTY.TXT, excluded by E*,
    // is missing.
    const Case cases[] = {
        {{"list", "-v", "SETUP.EXE"}, table,
         "voderi: listed DOC/README.TXT\nvoderi: listed EMPTY.TXT\nvoderi: listed SMALL.TXT\n"},
        {{"list", "-q", "SETUP.EXE"}, table, ""},
        {{"test", "-v", "SETUP.EXE"},
         "3 members decoded, 79 bytes expanded, none damaged; this archive carries no checksums, so changed "
         "bytes that still decode cannot be seen\n",
         "voderi: tested DOC/README.TXT: 15 bytes\nvoderi: tested EMPTY.TXT: 0 bytes\n"
         "voderi: tested SMALL.TXT: 64 bytes\n"},
        {{"test", "-q", "SETUP.EXE"}, "", ""},
        {{"extract", "-v", "-d", "V", "SETUP.EXE", "*.TXT", "--exclude", "E*"}, "",
         "voderi: extracted DOC/README.TXT\nvoderi: extracted SMALL.TXT\n"},
        {{"extract", "--quiet", "-d", "Q", "SETUP.EXE"}, "", ""},
    };
    for (const Case& c : cases) {
        const RunResult run = voderi(c.words);
        EXPECT_EQ(run.out, c.out) << testing::PrintToString(c.words);
        EXPECT_EQ(run.err, c.err) << testing::PrintToString(c.words);
        EXPECT_EQ(run.status, 0) << testing::PrintToString(c.words);
    }
    // -q keeps the problems, and test's summary goes with the rest.
    FixtureArchive damaged = small_archive();
    // members[1] is EMPTY.TXT; these bytes replace its stream so that test finds it damaged and
    // exits 1.
    damaged.members[1].data = Bytes{0x00, 0x07, 0x01, 0xFF, 0x00};
    write(damaged);
    const RunResult run = voderi({"test", "-q", "SETUP.EXE"});
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "voderi: SETUP.EXE: EMPTY.TXT: damaged: the dictionary byte is not 4, 5 or 6\n");
    EXPECT_EQ(run.status, 1);
    // -q with -v is a usage error even when one is spelled in its long form, and the message
    // points to the subcommand's help.
    EXPECT_EQ(voderi({"list", "-q", "--verbose", "SETUP.EXE"}).err,
              "voderi list: -q and -v exclude each other\nTry 'voderi list --help'.\n");
}

TEST_F(NativeReporting, ListSizesDecodesEveryMember) {
    FixtureArchive archive = small_archive();
    Bytes truncated = literal_stream("Half of this arrives.");
    // Halving the encoded stream cuts it before its end code, so BROKEN.TXT cannot be decoded and
    // its size shows as '?'.
    truncated.resize(truncated.size() / 2);
    archive.members.push_back(stamped("\\APP/BROKEN.TXT", truncated, 0, 0));
    write(archive);
    RunResult run = voderi({"list", "--sizes", "SETUP.EXE"});
    // Ratio is one minus compressed over size: 1 - 21/15 gives -40.0%, and 1 - 31/64 gives 51.6%.
    // An empty member has no ratio and shows '-'. The damaged member still gets its row, but the
    // run exits 1.
    EXPECT_EQ(run.out,
              " Index  Compressed        Size    Ratio  Modified             Mode    Dict  Name\n"
              "     1          21          15   -40.0%  1994-03-15 13:45:30  binary  4096  DOC/README.TXT\n"
              "     2           4           0        -  -                    binary  4096  EMPTY.TXT\n"
              "     3          31          64    51.6%  -                    ascii   1024  SMALL.TXT\n"
              "     4          14           ?        ?  -                    binary  4096  BROKEN.TXT\n"
              "4 members; no label; no preset options\n");
    EXPECT_EQ(run.err, "voderi: SETUP.EXE: BROKEN.TXT: damaged: the stream ends before its end code\n");
    EXPECT_EQ(run.status, 1);

    // The exclude drops BROKEN.TXT, so every selected member decodes and the run exits 0. With
    // --sizes, -v adds each member's byte count to its 'listed' line.
    run = voderi({"list", "--json", "--sizes", "-v", "SETUP.EXE", "*.TXT", "--exclude", "B*"});
    // In JSON the stored name keeps its backslashes, each one escaped, beside the name list shows.
    EXPECT_NE(run.out.find("\"name\": \"DOC/README.TXT\", \"stored_name\": \"\\\\APP/DOC\\\\README.TXT\", "
                           "\"compressed_size\": 21, \"size\": 15, "),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("\"compressed_size\": 31, \"size\": 64, "), std::string::npos) << run.out;
    EXPECT_EQ(run.err, "voderi: listed DOC/README.TXT: 15 bytes\nvoderi: listed EMPTY.TXT: 0 bytes\n"
                       "voderi: listed SMALL.TXT: 64 bytes\n");
    EXPECT_EQ(run.status, 0);
}

// Control characters, an escape sequence among them, in every kind of text
// from outside: each message keeps its one line, and the terminal sees '?'.
TEST_F(NativeReporting, OutsideTextShowsControlCharactersAsQuestionMarks) {
    // Only the escape byte turns into '?'. The printable "[2J" after it is shown as it is, as
    // every expected message below has it.
    const std::string escape = "\x1b[2J";
    write_file(dir / ("SET" + escape + "UP.EXE"), build_archive(small_archive()));
    // A plain file, so a directory asked for below it fails with "Not a directory".
    write_file(dir / "FILE", to_bytes("not a directory"));
    // Some words are split literals such as "st\x1b" "atus": a \x escape takes in every hex digit
    // that follows, and 'a' is one.
    struct Case {
        std::vector<std::string> words;
        std::string err;
        int status;
    };
    // Each kind of failure keeps its own status: 3 for an archive that cannot be opened, 1 for an
    // unmatched pattern or an unreadable pack input, 4 for an unusable directory, and 2 for usage
    // errors.
    const Case cases[] = {
        {{"list", "NO\nSUCH\a.EXE"}, "voderi: NO?SUCH?.EXE: cannot open: No such file or directory\n", 3},
        {{"test", "SET" + escape + "UP.EXE", "A\x1b" "B"},
         "voderi: SET?[2JUP.EXE: no member matches 'A?B'\n", 1},
        {{"extract", "-d", "FILE/\rSUB", "SET" + escape + "UP.EXE"},
         "voderi: SET?[2JUP.EXE: cannot use the directory 'FILE/?SUB': Not a directory\n", 4},
        {{"list", "--bogus" + escape, "X"}, "voderi list: unknown option '--bogus?[2J'\nTry 'voderi list --help'.\n", 2},
        {{"extract", "--charset", "no\ncharset", "X"},
         "voderi extract: --charset 'no?charset': iconv knows no such code page\nTry 'voderi extract --help'.\n", 2},
        {{"pack", "-o", "OUT.EXE", "in\x1b" "put"},
         "voderi pack: cannot read 'in?put': No such file or directory\n", 1},
        {{"pack", "-o", "OUT.EXE", "--stub", "st\nub", "FILE"}, "voderi pack: the stub 'st?ub' does not exist\n", 1},
        {{"st\x1b" "atus"}, "voderi: unknown command 'st?atus'\n", 2},
    };
    for (const Case& c : cases) {
        const RunResult run = voderi(c.words);
        // Only the start of standard error is compared, so a line after the expected message does
        // not fail the case.
        EXPECT_EQ(run.err.substr(0, c.err.size()), c.err) << testing::PrintToString(c.words);
        EXPECT_EQ(run.status, c.status) << testing::PrintToString(c.words);
    }
}

}  // namespace
