// Which members list, extract and test take, as a user picks them: the
// names list prints used as patterns, '/' and '\' alike, --exclude; and
// extract --stdout, whose bytes are the members' and nothing else.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "e2e/native_fixture.hpp"
#include "support/sha256.hpp"

namespace fs = std::filesystem;

namespace {

// Four members, two under DOC and one of those a level deeper, all stored with a leading \APP and
// mixed separators.
FixtureArchive tree_archive() {
    FixtureArchive archive;
    archive.members = {
        member("\\APP/DOC\\README.TXT", literal_stream("Read me first.\n")),
        member("\\APP/DOC\\SUB\\NOTES.TXT", literal_stream("notes")),
        member("\\APP/EMPTY.TXT", literal_stream("")),
        member("\\APP/SETUP.INI", literal_stream("[setup]")),
    };
    return archive;
}

// The Name column of list's table, row by row.
std::vector<std::string> listed_names(const std::string& table) {
    std::vector<std::string> names;
    std::istringstream lines(table);
    std::string line;
    std::getline(lines, line);  // the heading
    // Data rows start with the padded Index column and run past 50 characters, while the summary
    // line begins with a digit. The name is what follows the last double space, so "...  binary
    // 4096  DOC/README.TXT" gives DOC/README.TXT.
    while (std::getline(lines, line))
        if (line.size() > 50 && line[0] == ' ') names.push_back(line.substr(line.rfind("  ") + 2));
    return names;
}

// The members test -v names, in order.
std::vector<std::string> tested_names(const std::string& err) {
    std::vector<std::string> names;
    std::istringstream lines(err);
    // "voderi: tested " is 15 characters, and the name runs to the last ": ", so "voderi: tested
    // EMPTY.TXT: 0 bytes" gives EMPTY.TXT.
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("voderi: tested ", 0) == 0) names.push_back(line.substr(15, line.rfind(": ") - 15));
    return names;
}

std::vector<std::string> files_below(const std::string& top) {
    std::vector<std::string> files;
    // A command that extracted nothing may leave no directory; that counts as no files rather than
    // an error from the iterator.
    if (!fs::exists(top)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(top))
        if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), top).string());
    // Sorted byte-wise, so the result compares equal to the expected lists, which are written in
    // that order too.
    std::sort(files.begin(), files.end());
    return files;
}

using NativeSelection = NativeFixture;

// Every name in list's table selects exactly its member, for all three.
TEST_F(NativeSelection, EveryListedNameSelectsItsMember) {
    write(tree_archive());
    const RunResult list = voderi({"list", "SETUP.EXE"});
    ASSERT_EQ(list.status, 0) << list.err;
    const std::vector<std::string> names = listed_names(list.out);
    // The names come out with '/' and without the leading \APP, whatever separators the stored
    // names used.
    ASSERT_EQ(names, (std::vector<std::string>{"DOC/README.TXT", "DOC/SUB/NOTES.TXT", "EMPTY.TXT", "SETUP.INI"}));
    int round = 0;
    for (const std::string& name : names) {
        // A fresh directory each round, so files from earlier rounds never show up in files_below.
        const std::string out = "OUT" + std::to_string(++round);
        RunResult run = voderi({"extract", "-d", out, "SETUP.EXE", name});
        EXPECT_EQ(run.err, "") << name;
        EXPECT_EQ(run.status, 0) << name;
        EXPECT_EQ(files_below(dir / out), std::vector<std::string>{name});
        run = voderi({"list", "SETUP.EXE", name});
        EXPECT_EQ(listed_names(run.out), std::vector<std::string>{name});
        run = voderi({"test", "-v", "SETUP.EXE", name});
        EXPECT_EQ(tested_names(run.err), std::vector<std::string>{name});
        // With one member the summary is singular: "1 member decoded, ".
        EXPECT_EQ(run.out.rfind("1 member decoded, ", 0), 0u) << run.out;
    }
}

// Patterns and excludes pick the same members in list, extract and test.
TEST_F(NativeSelection, PatternsAndExcludesAlikeInEveryCommand) {
    write(tree_archive());
    struct Case {
        std::vector<std::string> words;  // after the archive
        std::vector<std::string> taken;
    };
    const Case cases[] = {
        {{"DOC/*"}, {"DOC/README.TXT", "DOC/SUB/NOTES.TXT"}},
        {{"doc/sub/*"}, {"DOC/SUB/NOTES.TXT"}},
        {{"DOC\\SUB/NOTES.TXT"}, {"DOC/SUB/NOTES.TXT"}},  // both separators in one pattern
        {{"--exclude", "*.TXT"}, {"SETUP.INI"}},
        {{"--exclude", "DOC/*", "--exclude=setup.ini"}, {"EMPTY.TXT"}},
        {{"*.TXT", "--exclude", "DOC\\SUB\\*"}, {"DOC/README.TXT", "EMPTY.TXT"}},
        {{"DOC/*", "--exclude", "*"}, {}},  // the pattern matched: nothing to report
    };
    int round = 0;
    for (const Case& c : cases) {
        const std::string shown = testing::PrintToString(c.words);
        const std::string out = "OUT" + std::to_string(++round);
        // Gives the command words, then the archive, then the case's patterns and excludes, so
        // list, test and extract all get the same selection.
        auto words_for = [&](std::vector<std::string> words) {
            words.push_back("SETUP.EXE");
            words.insert(words.end(), c.words.begin(), c.words.end());
            return words;
        };
        const RunResult list = voderi(words_for({"list"}));
        EXPECT_EQ(listed_names(list.out), c.taken) << shown;
        const RunResult test = voderi(words_for({"test", "-v"}));
        EXPECT_EQ(tested_names(test.err), c.taken) << shown;
        const RunResult extract = voderi(words_for({"extract", "-d", out}));
        // files_below gives an empty list when extract made no directory, which is what the last
        // case expects.
        EXPECT_EQ(files_below(dir / out), c.taken) << shown;
        for (const RunResult* run : {&list, &test, &extract}) EXPECT_EQ(run->status, 0) << shown << run->err;
    }
}

TEST_F(NativeSelection, APatternThatMatchesNothingIsToldByEachCommand) {
    write(tree_archive());
    for (const char* command : {"list", "test", "extract"}) {
        const RunResult run = voderi({command, "SETUP.EXE", "DOC/*", "NONE/*"});
        EXPECT_EQ(run.err, "voderi: SETUP.EXE: no member matches 'NONE/*'\n") << command;
        EXPECT_EQ(run.status, 1) << command;
    }
}

using NativeStdout = NativeFixture;

TEST_F(NativeStdout, TheMembersBytesOneAfterAnotherAndNoFile) {
    write(tree_archive());
    RunResult run = voderi({"extract", "-p", "SETUP.EXE", "DOC/*"});
    // The two DOC members' contents written back to back, with no separator or name between them.
    EXPECT_EQ(run.out, "Read me first.\nnotes");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    run = voderi({"extract", "--stdout", "-v", "SETUP.EXE", "*.INI", "EMPTY.TXT"});
    // EMPTY.TXT is named first on standard error though it was given last on the command line; it
    // adds no bytes to the output.
    EXPECT_EQ(run.out, "[setup]");  // in the archive's order
    EXPECT_EQ(run.err, "voderi: extracted EMPTY.TXT\nvoderi: extracted SETUP.INI\n");
    // Nothing but the archive is left in the directory, so --stdout created no file.
    EXPECT_EQ(directory_listing(dir.path()), std::vector<std::string>{"SETUP.EXE"});

    // Through a pipe, as a user sends it on.
    const std::string all = "Read me first.\nnotes[setup]";
    // sh receives voderi's path as $0, so the quoted "$0" runs it from the archive's directory.
    // sha256sum prints the digest, two spaces and '-' for its standard input, which the next check
    // rebuilds from all three members' contents.
    run = run_program({"/bin/sh", "-c", "\"$0\" extract -p SETUP.EXE | sha256sum", built("voderi")}, {}, dir.path());
    EXPECT_EQ(run.out, sha256_hex(reinterpret_cast<const std::uint8_t*>(all.data()), all.size()) + "  -\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
}

// A damaged member gives what it decodes to, and is named; the rest go on.
TEST_F(NativeStdout, ADamagedMemberIsToldAndTheRestGoOn) {
    FixtureArchive archive;
    Bytes truncated = literal_stream("Half of this arrives.");
    truncated.resize(truncated.size() / 2);
    archive.members = {member("\\APP/A.TXT", literal_stream("first ")), member("\\APP/BROKEN.TXT", truncated),
                       member("\\APP/B.TXT", literal_stream(" last"))};
    write(archive);
    const RunResult run = voderi({"extract", "-p", "SETUP.EXE"});
    // Only the start and end are fixed. Whatever the truncated member decodes to before failing
    // lies between them and is not checked.
    EXPECT_EQ(run.out.rfind("first ", 0), 0u) << run.out;
    EXPECT_TRUE(run.out.ends_with(" last")) << run.out;
    EXPECT_EQ(run.err, "voderi: SETUP.EXE: BROKEN.TXT: damaged: the stream ends before its end code\n");
    EXPECT_EQ(run.status, 1);
}

// Standard output that cannot be written ends the run with status 4, named
// in the form every problem has.
TEST_F(NativeStdout, ClosedStandardOutput) {
    write(tree_archive());
    for (const char* command : {"list", "test", "extract -p"}) {
        // ">&-" closes standard output before exec, and exec makes the status the program's own
        // rather than the shell's. "extract -p" splits into two words in the shell.
        const RunResult run = run_program(
            {"/bin/sh", "-c", "exec \"$0\" " + std::string(command) + " SETUP.EXE >&-", built("voderi")}, {}, dir.path());
        EXPECT_EQ(run.err, "voderi: SETUP.EXE: cannot write standard output: Bad file descriptor\n") << command;
        EXPECT_EQ(run.status, 4) << command;
    }
}

TEST_F(NativeStdout, WritesNoFilesSoTakesNoFileOptions) {
    write(tree_archive());
    for (const char* option : {"-d", "--junk-paths", "--overwrite", "-n", "-u"}) {
        std::vector<std::string> words = {"extract", "-p", option};
        // -d takes a directory word; the other options stand alone.
        if (std::string(option) == "-d") words.push_back("OUT");
        words.push_back("SETUP.EXE");
        const RunResult run = voderi(words);
        EXPECT_EQ(run.err, "voderi extract: --stdout writes no files: -d, --junk-paths, --overwrite, "
                           "--keep-existing and --update do not go with it\nTry 'voderi extract --help'.\n")
            << option;
        // Each option is refused as a usage error with the same message naming all five.
        EXPECT_EQ(run.status, 2) << option;
    }
}

}  // namespace
