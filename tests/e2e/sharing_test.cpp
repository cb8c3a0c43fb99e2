// An output file that is the archive itself is refused with a sharing
// violation, and the archive stays as it was.
#include <gtest/gtest.h>

#include "support/extractor_run.hpp"

namespace {

// The second member's name comes from the caller, and both tests pass SETUP.EXE, the archive's own
// name, so extracting that member would write over the archive being read after FIRST.TXT is
// already written.
FixtureArchive archive_holding(const std::string& name) {
    FixtureArchive archive;
    archive.members = {member("\\APP/FIRST.TXT", literal_stream("first")), member("\\APP/" + name, literal_stream("overwrite"))};
    return archive;
}

// unvoderi explodes FIRST.TXT, announces SETUP.EXE, and then fails to open it with rc=32 and
// status 3. The archive's bytes stay unchanged and FIRST.TXT is kept.
TEST(Sharing, UnvoderiWillNotWriteOverTheArchiveItReads) {
    ScratchDrives drives;
    drives.write_archive(archive_holding("SETUP.EXE"));
    const Bytes before = read_file(drives.c("SETUP.EXE"));
    RunResult result = drives.unvoderi({"C:\\"});
    EXPECT_EQ(after_banner(result),
              "Exploding: C:\\FIRST.TXT\nExploding: C:\\SETUP.EXE\nKWJ0003:  DosOpen error rc=32 on C:\\SETUP.EXE.\n");
    EXPECT_EQ(result.status, 3);
    EXPECT_EQ(read_file(drives.c("SETUP.EXE")), before);
    EXPECT_EQ(read_text(drives.c("FIRST.TXT")), "first");
}

TEST(Sharing, SelfExtractingFileWillNotWriteOverItself) {
    ScratchDrives drives;
    drives.write_archive(archive_holding("SETUP.EXE"));
    const Bytes before = read_file(drives.c("SETUP.EXE"));
    RunResult result = drives.self_extract({"C:\\", "/Q"});
    // With /Q no "Exploding" lines appear, so only the error line follows the banner.
    EXPECT_EQ(after_banner(result), "KWJ0003:  DosOpen error rc=32 on C:\\SETUP.EXE.\n");
    EXPECT_EQ(result.status, 3);
    EXPECT_EQ(read_file(drives.c("SETUP.EXE")), before);
}

}  // namespace
