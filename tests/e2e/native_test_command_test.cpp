// voderi test as a user runs it: sound archives, damaged members named with
// what is wrong, and the one line of summary.
#include <gtest/gtest.h>

#include "e2e/native_fixture.hpp"

namespace {

using NativeTest = NativeFixture;

TEST_F(NativeTest, SoundMembersIncludingEmptyOnes) {
    FixtureArchive archive;
    // The summary counts all four members, the empty one included, and the bytes they expand to.
    // No damage means status 0.
    archive.members = {member("\\APP/DOC\\README.TXT", literal_stream("Read me first.\n")),
                       member("\\APP/EMPTY.TXT", literal_stream("")),
                       member("\\APP/SMALL.TXT", vector_stream("small-64.txt.ascii.1024.pk")),
                       member("\\APP/PADDED.TXT", vector_stream("craft-trailing-garbage.ascii.4096.pk"))};
    write(archive);
    RunResult run = voderi({"test", "SETUP.EXE"});
    EXPECT_EQ(run.out, "4 members decoded, 35228 bytes expanded, none damaged"
              "; this archive carries no checksums, so changed bytes that still decode cannot be seen\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);

    // A lone empty member still decodes, and the summary turns singular.
    archive.members = {member("\\APP/EMPTY.TXT", literal_stream(""))};
    write(archive);
    run = voderi({"test", "SETUP.EXE"});
    EXPECT_EQ(run.out, "1 member decoded, 0 bytes expanded, none damaged"
              "; this archive carries no checksums, so changed bytes that still decode cannot be seen\n");
    EXPECT_EQ(run.status, 0);
}

TEST_F(NativeTest, EachDamagedMemberWithWhatIsWrong) {
    Bytes truncated = literal_stream("Half of this arrives.");
    truncated.resize(truncated.size() / 2);
    FixtureArchive archive;
    // The last member has an empty name, so its message calls it by its place, member 7.
    archive.members = {
        member("\\APP/BROKEN.TXT", truncated),
        member("\\APP/DICT.TXT", Bytes{0x00, 0x07, 0x01, 0xFF, 0x00}),
        member("\\APP/MODE.TXT", Bytes{0x02, 0x04, 0x01, 0xFF, 0x00}),
        member("\\APP/ONE.TXT", Bytes{0x00}),
        member("\\APP/TOOFAR.BIN", vector_stream("bad-dist-too-far.binary.1024.pk")),
        member("\\APP/GOOD.TXT", literal_stream("good")),
        member("", Bytes{0x00, 0x06}),
    };
    write(archive);
    const RunResult run = voderi({"test", "SETUP.EXE"});
    // Messages come in archive order, each saying what is wrong, and testing goes on past every
    // damaged member to GOOD.TXT and beyond.
    EXPECT_EQ(run.err,
              "voderi: SETUP.EXE: BROKEN.TXT: damaged: the stream ends before its end code\n"
              "voderi: SETUP.EXE: DICT.TXT: damaged: the dictionary byte is not 4, 5 or 6\n"
              "voderi: SETUP.EXE: MODE.TXT: damaged: the literal-mode byte is neither 0 nor 1\n"
              "voderi: SETUP.EXE: ONE.TXT: damaged: the stream holds 1 byte, too few for a header and end code\n"
              "voderi: SETUP.EXE: TOOFAR.BIN: damaged: a match reaches back before the start of the file\n"
              "voderi: SETUP.EXE: member 7: damaged: the stream holds 2 bytes, too few for a header and end code\n");
    // All seven count as decoded, damaged ones included. The 4 bytes expanded match GOOD.TXT's
    // "good", so the damaged members add nothing to that total.
    EXPECT_EQ(run.out, "7 members decoded, 4 bytes expanded, 6 damaged"
              "; this archive carries no checksums, so changed bytes that still decode cannot be seen\n");
    EXPECT_EQ(run.status, 1);
}

// A broken walk is the archive's problem: the members before it are tested.
TEST_F(NativeTest, AnArchiveThatEndsEarly) {
    FixtureArchive archive;
    archive.members = {member("\\APP/ONE.TXT", literal_stream("one"))};
    // The trailer claims two members while only one is written, so walking the archive fails after
    // the first.
    archive.member_count = 2;
    write(archive);
    const RunResult run = voderi({"test", "SETUP.EXE"});
    EXPECT_EQ(run.err, "voderi: SETUP.EXE: the trailer counts 2 members, but the archive ends after 1\n");
    EXPECT_EQ(run.out, "1 member decoded, 3 bytes expanded, none damaged"
              "; this archive carries no checksums, so changed bytes that still decode cannot be seen\n");
    // The member found before the walk broke is still tested and summed, but the archive's problem
    // gives status 3 rather than a member's 1.
    EXPECT_EQ(run.status, 3);
}

}  // namespace
