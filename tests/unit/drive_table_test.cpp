#include <gtest/gtest.h>

#include "host/drive_table.hpp"
#include "host/share_rules.hpp"

namespace {

DriveTable sample_table() {
    DriveTable table = parse_drive_table("C=/srv/c; d=/srv/d/;A=/media/floppy;X=relative;Y");
    place_working_directory(table, "/srv/c/work/sub");
    return table;
}

TEST(DriveTable, ParsesEntriesInEitherCaseAndSkipsBrokenOnes) {
    DriveTable table = sample_table();
    EXPECT_EQ(table.roots[0], "/media/floppy");
    EXPECT_EQ(table.roots[2], "/srv/c");
    EXPECT_EQ(table.roots[3], "/srv/d");
    EXPECT_TRUE(table.roots[23].empty());  // X: not an absolute directory
    EXPECT_TRUE(table.roots[24].empty());  // Y: no '='
    EXPECT_EQ(table.current_drive, 3);
    EXPECT_EQ(table.current[2], "work/sub");
}

TEST(DriveTable, UnsetMeansTheRootAsC) {
    DriveTable table = parse_drive_table("");
    EXPECT_EQ(table.roots[2], "/");
    place_working_directory(table, "/home/user");
    EXPECT_EQ(table.current_drive, 3);
    EXPECT_EQ(table.current[2], "home/user");
}

TEST(DriveTable, TheLongestRootHoldsTheWorkingDirectory) {
    DriveTable table = parse_drive_table("C=/srv;E=/srv/e");
    place_working_directory(table, "/srv/e/x");
    EXPECT_EQ(table.current_drive, 5);
    EXPECT_EQ(table.current[4], "x");
    place_working_directory(table, "/srv/ex");  // not below /srv/e: a name that only starts alike
    EXPECT_EQ(table.current_drive, 3);
    EXPECT_EQ(table.current[2], "ex");
    place_working_directory(table, "/elsewhere");  // no root holds it: lowest letter, at its root
    EXPECT_EQ(table.current_drive, 3);
    EXPECT_EQ(table.current[2], "");
}

TEST(DriveTable, ResolvesDrivePaths) {
    const DriveTable table = sample_table();
    struct Case {
        const char* path;
        std::uint16_t error;
        const char* posix;
    } cases[] = {
        {"C:\\TARGET\\SUB", 0, "/srv/c/TARGET/SUB"},
        {"c:/target//sub/", 0, "/srv/c/target/sub"},
        {"\\TARGET", 0, "/srv/c/TARGET"},
        {"file.txt", 0, "/srv/c/work/sub/file.txt"},
        {"C:file.txt", 0, "/srv/c/work/sub/file.txt"},
        {"..\\x", 0, "/srv/c/work/x"},
        {"C:\\..\\..\\etc\\passwd", 0, "/srv/c/etc/passwd"},  // never above the drive's root
        {"C:.\\a\\.\\b", 0, "/srv/c/work/sub/a/b"},
        {"C:", 0, "/srv/c/work/sub"},
        {"D:\\", 0, "/srv/d"},
        {"D:rel", 0, "/srv/d/rel"},  // other drives start at their root
        {"Q:\\x", 15, ""},
        {"1:\\x", 15, ""},
    };
    for (const auto& c : cases) {
        ResolvedPath resolved = resolve_dos_path(table, c.path);
        EXPECT_EQ(resolved.error, c.error) << c.path;
        if (c.error == 0) {
            EXPECT_EQ(resolved.posix, c.posix) << c.path;
        }
    }
}

TEST(DriveTable, TooLongPathsGive206) {
    const DriveTable table = sample_table();
    EXPECT_EQ(resolve_dos_path(table, "C:\\" + std::string(256, 'a')).error, 206);
    std::string deep = "C:";
    for (int i = 0; i < 30; ++i) deep += "\\" + std::string(200, 'b');
    EXPECT_EQ(resolve_dos_path(table, deep).error, 206);
}

TEST(DriveTable, WritesPosixPathsInDriveForm) {
    DriveTable table = parse_drive_table("");
    EXPECT_EQ(to_drive_form(table, "/home/user/setup"), "C:\\home\\user\\setup");
    table = parse_drive_table("C=/srv/c;E=/srv/c/e");
    EXPECT_EQ(to_drive_form(table, "/srv/c/e/SETUP.EXE"), "E:\\SETUP.EXE");
    EXPECT_EQ(to_drive_form(table, "/srv/cx/SETUP.EXE"), "");
}

TEST(ShareRules, GrantsOnlyWhatBothSidesAllow) {
    constexpr std::uint16_t R = 0, W = 1, RW = 2;
    constexpr std::uint16_t DRW = 0x10, DW = 0x20, DR = 0x30, DN = 0x40;
    struct Case {
        OpenMode held, wanted;
        bool granted;
    } cases[] = {
        {{R, DN}, {R, DN}, true},
        {{R, DN}, {RW, DR}, false},  // the output over the archive being read
        {{R, DN}, {RW, DN}, true},
        {{R, DN}, {W, DR}, false},
        {{R, DW}, {R, DN}, true},
        {{R, DW}, {W, DN}, false},
        {{RW, DR}, {R, DN}, false},
        {{RW, DR}, {W, DN}, true},
        {{R, DRW}, {R, DN}, false},
        {{R, DN}, {R, DRW}, false},
        {{W, DN}, {R, DW}, false},
        {{R, DN}, {R, DW}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sharing_allows(c.held, c.wanted), c.granted)
            << c.held.access << "/" << c.held.share << " then " << c.wanted.access << "/" << c.wanted.share;
}

TEST(ShareRules, DecodesOpenModes) {
    OpenMode mode;
    ASSERT_TRUE(decode_open_mode(0x2040, mode));
    EXPECT_EQ(mode.access, 0);
    EXPECT_EQ(mode.share, 0x40);
    ASSERT_TRUE(decode_open_mode(0x0032, mode));
    EXPECT_EQ(mode.access, 2);
    EXPECT_EQ(mode.share, 0x30);
    EXPECT_FALSE(decode_open_mode(0x0003, mode));
    EXPECT_FALSE(decode_open_mode(0x0050, mode));
}

}  // namespace
