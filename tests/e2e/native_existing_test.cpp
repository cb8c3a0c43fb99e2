// voderi extract into a directory that holds the files already, as a user
// extracts the same archive twice: left and told (ten by name, then one
// line), kept quietly (-n), replaced when older (-u), or replaced (--overwrite).
#include <gtest/gtest.h>

#include <filesystem>

#include "e2e/native_fixture.hpp"
#include "support/extractor_run.hpp"

namespace fs = std::filesystem;

namespace {

constexpr std::uint16_t kDate = fat_date(2000, 1, 1);
constexpr std::uint16_t kTime = fat_time(12, 0, 0);
const long long kStamp = utc(2000, 1, 1, 12, 0, 0).time_since_epoch().count();

// F01.TXT to F13.TXT, stamped, and NOSTAMP.TXT without a stamp.
FixtureArchive fourteen_members() {
    FixtureArchive archive;
    for (int i = 1; i <= 13; ++i) {
        const std::string name = (i < 10 ? "F0" : "F") + std::to_string(i) + ".TXT";
        archive.members.push_back(stamped("\\APP/" + name, literal_stream("member " + name), kDate, kTime));
    }
    archive.members.push_back(stamped("\\APP/NOSTAMP.TXT", literal_stream("member NOSTAMP.TXT"), 0, 0));
    return archive;
}

std::string exists_line(const std::string& name) {
    return "voderi: SETUP.EXE: " + name + ": exists; left as it is (--overwrite replaces it)\n";
}

void set_mtime(const std::string& path, std::chrono::sys_seconds when) {
    fs::last_write_time(path, std::chrono::file_clock::from_sys(when));
}

struct NativeExisting : NativeFixture {
    void SetUp() override {
        write(fourteen_members());
        const RunResult first = voderi({"extract", "-d", "OUT", "SETUP.EXE"});
        ASSERT_EQ(first.status, 0) << first.err;
        ASSERT_EQ(first.err, "");
    }
    std::string out(const std::string& name) const { return dir / ("OUT/" + name); }
};

TEST_F(NativeExisting, TenNamedThenOneLineForTheRest) {
    write_file(out("F01.TXT"), to_bytes("mine"));
    RunResult run = voderi({"extract", "-d", "OUT", "SETUP.EXE"});
    std::string expected;
    for (int i = 1; i <= 10; ++i) expected += exists_line((i < 10 ? "F0" : "F") + std::to_string(i) + ".TXT");
    expected += "voderi: SETUP.EXE: 4 more files exist; left as they are (--overwrite replaces them)\n";
    EXPECT_EQ(run.err, expected);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(read_text(out("F01.TXT")), "mine");

    // One past ten is named too: a line that counts one would say less.
    run = voderi({"extract", "-d", "OUT", "SETUP.EXE", "F0*", "F10.TXT", "F11.TXT"});
    expected.clear();
    for (int i = 1; i <= 11; ++i) expected += exists_line((i < 10 ? "F0" : "F") + std::to_string(i) + ".TXT");
    EXPECT_EQ(run.err, expected);
    EXPECT_EQ(run.status, 1);

    // -q leaves every problem.
    EXPECT_EQ(voderi({"extract", "-q", "-d", "OUT", "SETUP.EXE", "F01.TXT"}).err, exists_line("F01.TXT"));
}

TEST_F(NativeExisting, KeepExistingLeavesThemWithStatusZero) {
    write_file(out("F01.TXT"), to_bytes("mine"));
    fs::remove(out("F02.TXT"));
    RunResult run = voderi({"extract", "-n", "-d", "OUT", "SETUP.EXE"});
    EXPECT_EQ(run.err, "voderi: SETUP.EXE: 13 files exist; left as they are\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(read_text(out("F01.TXT")), "mine");
    EXPECT_EQ(read_text(out("F02.TXT")), "member F02.TXT");  // a missing one is extracted

    run = voderi({"extract", "--keep-existing", "-d", "OUT", "SETUP.EXE", "F01.TXT"});
    EXPECT_EQ(run.err, "voderi: SETUP.EXE: 1 file exists; left as it is\n");
    run = voderi({"extract", "-n", "-q", "-d", "OUT", "SETUP.EXE"});
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    run = voderi({"extract", "-n", "-v", "-d", "OUT", "SETUP.EXE", "F01.TXT", "F02.TXT"});
    EXPECT_EQ(run.err, "voderi: kept the existing F01.TXT\nvoderi: kept the existing F02.TXT\n"
                       "voderi: SETUP.EXE: 2 files exist; left as they are\n");
}

// --update replaces only what is older than its member; a member without a
// stamp is newer than nothing.
TEST_F(NativeExisting, UpdateReplacesOnlyOlderFiles) {
    write_file(out("F01.TXT"), to_bytes("mine, newer"));
    set_mtime(out("F01.TXT"), utc(2030, 1, 1, 0, 0, 0));
    write_file(out("F02.TXT"), to_bytes("mine, older"));
    set_mtime(out("F02.TXT"), utc(1999, 12, 31, 23, 59, 59));
    fs::remove(out("F03.TXT"));
    write_file(out("NOSTAMP.TXT"), to_bytes("mine, unstamped"));
    set_mtime(out("NOSTAMP.TXT"), utc(1990, 1, 1, 0, 0, 0));
    const RunResult run = voderi({"extract", "-u", "-d", "OUT", "SETUP.EXE"});
    EXPECT_EQ(run.err, "voderi: SETUP.EXE: 12 files exist and are no older than their members; left as they are\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(read_text(out("F01.TXT")), "mine, newer");
    EXPECT_EQ(mtime_of(out("F01.TXT")), utc(2030, 1, 1, 0, 0, 0).time_since_epoch().count());
    EXPECT_EQ(read_text(out("F02.TXT")), "member F02.TXT");
    EXPECT_EQ(mtime_of(out("F02.TXT")), kStamp);
    EXPECT_EQ(read_text(out("F03.TXT")), "member F03.TXT");
    EXPECT_EQ(read_text(out("NOSTAMP.TXT")), "mine, unstamped");
    EXPECT_EQ(directory_listing(dir / "OUT").size(), 14u);  // nothing left beside them
}

TEST_F(NativeExisting, OverwriteReplacesEvenNewerFiles) {
    write_file(out("F01.TXT"), to_bytes("mine, newer"));
    set_mtime(out("F01.TXT"), utc(2030, 1, 1, 0, 0, 0));
    const RunResult run = voderi({"extract", "--overwrite", "-d", "OUT", "SETUP.EXE"});
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(read_text(out("F01.TXT")), "member F01.TXT");
    EXPECT_EQ(mtime_of(out("F01.TXT")), kStamp);
}

// A directory where a member's file goes is in the way of every choice that
// would replace it; a link there is a file like any other, by its own time,
// and replaced, never followed.
TEST_F(NativeExisting, DirectoriesAndLinksAtTheName) {
    fs::remove(out("F01.TXT"));
    fs::create_directory(out("F01.TXT"));
    fs::remove(out("F02.TXT"));
    write_file(dir / "outside.txt", to_bytes("outside"));
    fs::create_symlink(dir / "outside.txt", out("F02.TXT"));
    RunResult run = voderi({"extract", "-n", "-d", "OUT", "SETUP.EXE", "F01.TXT", "F02.TXT"});
    EXPECT_EQ(run.err, "voderi: SETUP.EXE: 2 files exist; left as they are\n");
    EXPECT_EQ(run.status, 0);
    run = voderi({"extract", "-u", "-d", "OUT", "SETUP.EXE", "F01.TXT", "F02.TXT"});
    EXPECT_EQ(run.err, "voderi: SETUP.EXE: F01.TXT: exists as a directory; left as it is\n"
                       "voderi: SETUP.EXE: 1 file exists and is no older than its member; left as it is\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(fs::is_symlink(out("F02.TXT")));  // made just now: newer than the member
    run = voderi({"extract", "--overwrite", "-d", "OUT", "SETUP.EXE", "F01.TXT", "F02.TXT"});
    EXPECT_EQ(run.err, "voderi: SETUP.EXE: F01.TXT: exists as a directory; left as it is\n");
    EXPECT_FALSE(fs::is_symlink(out("F02.TXT")));
    EXPECT_EQ(read_text(out("F02.TXT")), "member F02.TXT");
    EXPECT_EQ(read_text(dir / "outside.txt"), "outside");
}

}  // namespace
