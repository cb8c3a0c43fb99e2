// What the system install adds, as the shell and file(1) use it: the bash
// completion (loaded in bash, asked as bash asks it) and the magic (file -m).
#include <gtest/gtest.h>

#include <filesystem>

#include "e2e/native_fixture.hpp"

namespace fs = std::filesystem;

namespace {

// The packaging directory is found two levels above the test data directory.
const std::string kPackaging = std::string(VODERI_TEST_DATA) + "/../../packaging";

struct Completion : NativeFixture {
    // What the completion offers for the words typed so far, the last being
    // the one to complete, one per line.
    RunResult complete(const std::vector<std::string>& words) const {
        // bash sources the completion script passed as $0 and sets COMP_WORDS to the remaining
        // arguments. It sets COMP_CWORD to the last one's index, calls _voderi and prints
        // COMPREPLY one entry per line. For {"voderi", "ex"}, COMP_CWORD is 1. --norc and
        // --noprofile keep the user's startup files out of the result.
        std::vector<std::string> argv = {"/bin/bash", "--norc", "--noprofile", "-c",
                                         "source \"$0\" && COMP_WORDS=(\"$@\") && COMP_CWORD=$(($# - 1)) && _voderi && "
                                         "printf '%s\\n' \"${COMPREPLY[@]}\"",
                                         kPackaging + "/voderi.bash-completion"};
        argv.insert(argv.end(), words.begin(), words.end());
        // It runs in the fixture directory, so the SETUP.EXE written there is what the member
        // cases name.
        return run_program(argv, {}, dir.path());
    }
};

TEST_F(Completion, CommandsOptionsValuesAndMembers) {
    FixtureArchive archive;
    archive.members = {member("\\APP/DOC\\README.TXT", literal_stream("a")), member("\\APP/DOC\\NOTES.TXT", literal_stream("b")),
                       member("\\APP/SETUP.INI", literal_stream("c"))};
    write(archive);
    const std::string voderi = built("voderi");
    struct Case {
        std::vector<std::string> words;
        std::string offered;
    };
    // The last two cases give the built program's path as the first word and complete member names
    // of SETUP.EXE. These are shown with slashes and without the \APP prefix. "DOC/" offers only
    // the two members below DOC, and "S" after "--exclude X" offers only SETUP.INI.
    const Case cases[] = {
        {{"voderi", ""}, "pack\nlist\nextract\ntest\nimplode\nexplode\n--help\n--version\n"},
        {{"voderi", "ex"}, "extract\nexplode\n"},
        {{"voderi", "extract", "--ke"}, "--keep-existing\n"},
        {{"voderi", "pack", "--absolute-base", "--f"}, "--follow-links\n--fast\n"},
        {{"voderi", "list", "--charset", "cp"}, "cp437\ncp850\n"},
        {{"voderi", "implode", "--literals", ""}, "auto\nbinary\nascii\n"},
        {{voderi, "extract", "-d", "OUT", "SETUP.EXE", "DOC/"}, "DOC/README.TXT\nDOC/NOTES.TXT\n"},
        {{voderi, "test", "--exclude", "X", "SETUP.EXE", "S"}, "SETUP.INI\n"},
    };
    for (const Case& c : cases) {
        const RunResult run = complete(c.words);
        EXPECT_EQ(run.out, c.offered) << testing::PrintToString(c.words);
        EXPECT_EQ(run.err, "") << testing::PrintToString(c.words);
        EXPECT_EQ(run.status, 0) << testing::PrintToString(c.words);
    }
    // Sourcing the script must register _voderi for the voderi command with -o default, so bash
    // falls back to its default completion when the function offers nothing.
    const RunResult loaded = run_program(
        {"/bin/bash", "--norc", "-c", "source \"$0\" && complete -p voderi", kPackaging + "/voderi.bash-completion"});
    EXPECT_EQ(loaded.out, "complete -o default -F _voderi voderi\n");
}

// A member's name is the archive's text: offered quoted, never run.
TEST_F(Completion, HostileMemberNamesAreOfferedQuotedAndNeverRun) {
    FixtureArchive archive;
    archive.members = {member("\\APP/$(touch PWNED)", literal_stream("a")), member("\\APP/A B", literal_stream("b"))};
    write(archive);
    const RunResult run = complete({built("voderi"), "list", "SETUP.EXE", ""});
    // Each name comes back backslash-escaped as a single word. The absent PWNED file shows that
    // the $(...) in a member name was never run by the shell.
    EXPECT_EQ(run.out, "\\$\\(touch\\ PWNED\\)\nA\\ B\n");
    EXPECT_FALSE(fs::exists(dir / "PWNED"));
}

using Magic = NativeFixture;

TEST_F(Magic, FileNamesOurFilesAndNoPlainProgram) {
    make_file(dir / "tree/A.TXT", to_bytes("a\n"), utc(2025, 4, 15, 12, 0, 0));
    make_file(dir / "tree/B.TXT", to_bytes("b\n"), utc(2025, 4, 15, 12, 0, 0));
    ASSERT_EQ(voderi({"pack", "-q", "-o", "PACKED.EXE", "--label", "DISK 1", "tree"}).status, 0);
    FixtureArchive bare;
    // With the image cleared, the file holds only the archive and no program in front of it; magic
    // must report it as a plain archive of 3 members.
    bare.image.clear();
    bare.members = {member("\\APP/A.TXT", literal_stream("a")), member("\\APP/B.TXT", literal_stream("b")),
                    member("\\APP/C.TXT", literal_stream("c"))};
    write_file(dir / "BARE.ARC", build_archive(bare));
    // The stub copied alone is a program carrying no archive, so magic must not name it.
    fs::copy_file(built("voderi-sfx"), dir / "PLAIN.EXE");
    FixtureArchive other;  // behind the fixture writer's stand-in image, which is no ELF program
    other.members = {member("\\APP/A.TXT", literal_stream("a"))};
    write(other);
    struct Case {
        std::string file;
        std::string described;  // the start of what file(1) says; empty: nothing of ours
    };
    const Case cases[] = {
        {"PACKED.EXE", "VODERI self-extracting archive, 2 members, label \"DISK 1\", "},
        {"BARE.ARC", "VODERI archive, 3 members\n"},
        {"SETUP.EXE", ""},
        {"PLAIN.EXE", ""},
    };
    for (const Case& c : cases) {
        const RunResult run = run_program({"/usr/bin/file", "-b", "-m", kPackaging + "/voderi.magic", c.file}, {},
                                          dir.path());
        // An empty expectation requires only that VODERI appear nowhere in the output; otherwise
        // the output must begin with the given text.
        if (c.described.empty())
            EXPECT_EQ(run.out.find("VODERI"), std::string::npos) << c.file << ": " << run.out;
        else
            EXPECT_EQ(run.out.substr(0, c.described.size()), c.described) << c.file << ": " << run.out;
        EXPECT_EQ(run.status, 0) << run.err;
    }
}

}  // namespace
