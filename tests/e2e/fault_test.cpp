// Faults of the disk and the file system in the middle of a run: each ends
// with its message and status, and what earlier members wrote stays intact.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "support/extractor_run.hpp"

namespace fs = std::filesystem;

namespace {

// The second member is the one that meets the fault.
FixtureArchive two_members() {
    FixtureArchive archive;
    archive.members.push_back(member("\\APP/A.TXT", literal_stream("first\n")));
    archive.members.push_back(member("\\APP/B.TXT", literal_stream("second\n")));
    archive.label = "DISK1";
    return archive;
}

TEST(Faults, MessageStatusAndEarlierFilesIntact) {
    struct Case {
        const char* name;
        std::function<void(const ScratchDrives&)> arrange;
        std::vector<std::string> words;
        std::string output;
        int status;
        std::vector<std::pair<std::string, std::string>> intact;  // file below C:, its bytes
        FixtureArchive archive = two_members();
    } cases[] = {
        {"read-only output file",
         [](const ScratchDrives& d) {
             write_file(d.c("T/B.TXT"), to_bytes("keep"));
             fs::permissions(d.c("T/B.TXT"), fs::perms::owner_read | fs::perms::group_read);
         },
         {"C:\\T"},
         "Exploding: C:\\T\\A.TXT\nExploding: C:\\T\\B.TXT\nKWJ0003:  DosOpen error rc=5 on C:\\T\\B.TXT.\n",
         3,
         {{"T/A.TXT", "first\n"}, {"T/B.TXT", "keep"}}},
        // With /P the system part of a path may be a link: C:\dev is /dev.
        {"full disk",
         [](const ScratchDrives& d) { fs::create_directory_symlink("/dev", d.c("dev")); },
         {"C:\\T", "/P"},
         "Exploding: C:\\T\\A.TXT\nExploding: C:\\dev\\full\nKWJ0002:  DosWrite error rc=0.\n",
         2,
         {{"T/A.TXT", "first\n"}},
         [] {
             FixtureArchive archive;
             archive.members.push_back(member("\\T/A.TXT", literal_stream("first\n")));
             archive.members.push_back(member("\\dev/full", literal_stream("second\n")));
             return archive;
         }()},
        {"label the host refuses",
         [](const ScratchDrives& d) { fs::create_directories(d.c(".volume-label")); },
         {"C:\\T", "/V"},
         "Exploding: C:\\T\\A.TXT\nExploding: C:\\T\\B.TXT\nKWJ0009:  Unable to set volume DISK1 rc=5.\n",
         9,
         {{"T/A.TXT", "first\n"}, {"T/B.TXT", "second\n"}}},
        // Directory creation fails silently; the first file's open shows it.
        {"destination that cannot be created",
         [](const ScratchDrives& d) { write_file(d.c("FILE"), to_bytes("x")); },
         {"C:\\FILE\\OUT"},
         "Exploding: C:\\FILE\\OUT\\A.TXT\nKWJ0003:  DosOpen error rc=3 on C:\\FILE\\OUT\\A.TXT.\n",
         3,
         {{"FILE", "x"}}},
    };
    for (const auto& c : cases) {
        ScratchDrives drives;
        drives.write_archive(c.archive);
        c.arrange(drives);
        const RunResult result = drives.self_extract(c.words);
        EXPECT_EQ(after_banner(result), c.output) << c.name;
        EXPECT_EQ(result.status, c.status) << c.name;
        for (const auto& [file, bytes] : c.intact) EXPECT_EQ(read_text(drives.c(file)), bytes) << c.name << ": " << file;
    }
}

// Out of descriptors: the directory opened on the way to a member's file
// fails as the file's own open does, with the old host's "too many open
// files". The limit leaves descriptors for the archive and the
// destination, and none for what follows them.
TEST(Faults, OutOfDescriptorsOnTheWayAndAtTheFileAlike) {
    const struct {
        const char* stored_name;
        const char* placed;
    } cases[] = {{"\\APP/A.TXT", "C:\\OUT\\A.TXT"}, {"\\APP/DOC\\B.TXT", "C:\\OUT\\DOC\\B.TXT"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored_name);
        ScratchDrives drives;
        FixtureArchive archive;
        archive.members.push_back(member(c.stored_name, literal_stream("text\n")));
        drives.write_archive(archive);
        // Descriptors 0 to 4: the standard three, the archive and the destination.
        const RunResult result = drives.run({"/bin/sh", "-c", "exec 3>&- 4>&-; ulimit -n 5; exec \"$0\" \"$@\"",
                                             built("unvoderi"), "C:\\SETUP.EXE", "C:\\OUT", "/D"});
        EXPECT_EQ(after_banner(result),
                  std::string("Exploding: ") + c.placed + "\nKWJ0003:  DosOpen error rc=4 on " + c.placed + ".\n");
        EXPECT_EQ(result.status, 3);
    }
}

}  // namespace
