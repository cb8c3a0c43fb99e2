// voderi list as a user runs it: the table, the JSON (parsed as well as
// compared), names in their code page, and the archives it cannot read.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "e2e/native_fixture.hpp"

namespace {

// Four members: a plain stream, the packer's empty stream without a stamp,
// a coded stream with a small dictionary, and one byte that is no stream.
FixtureArchive four_members() {
    FixtureArchive archive;
    archive.members = {
        stamped("\\APP/DOC\\README.TXT", literal_stream("Read me first.\n"), fat_date(1994, 3, 15), fat_time(13, 45, 30)),
        stamped("\\APP/EMPTY.TXT", literal_stream(""), 0, 0),
        stamped("\\APP/BIN\\CODED.DAT", vector_stream("small-64.txt.ascii.1024.pk"), fat_date(2107, 12, 31),
                fat_time(23, 59, 58)),
        stamped("ODD", Bytes{0x07}, fat_date(2000, 13, 1), 0),  // month 13
    };
    archive.label = "DISK 1";
    archive.preset_options = 0x06;
    return archive;
}

using NativeList = NativeFixture;

TEST_F(NativeList, TableThenTheTrailersLine) {
    write(four_members());
    const RunResult run = voderi({"list", "SETUP.EXE"});
    EXPECT_EQ(run.out,
              " Index  Compressed  Modified             Mode    Dict  Name\n"
              "     1          21  1994-03-15 13:45:30  binary  4096  DOC/README.TXT\n"
              "     2           4  -                    binary  4096  EMPTY.TXT\n"
              "     3          31  2107-12-31 23:59:58  ascii   1024  BIN/CODED.DAT\n"
              "     4           1  ?                    ?          ?  ODD\n"
              "4 members; label \"DISK 1\"; preset options 0x06: quiet, relative directories\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
}

TEST_F(NativeList, TrailersLineInWords) {
    struct Case {
        std::uint32_t preset;
        std::string label;
        std::size_t members;
        std::string line;
    };
    const Case cases[] = {
        {0, "", 0, "0 members; no label; no preset options\n"},
        {0x6C, "X", 1, "1 member; label \"X\"; preset options 0x6C: relative directories, absolute directories, "
                       "volume label, list only\n"},
        {0x103, "", 1, "1 member; no label; preset options 0x103: quiet, unknown bits 0x101\n"},
    };
    for (const auto& c : cases) {
        FixtureArchive archive;
        for (std::size_t i = 0; i < c.members; ++i) archive.members.push_back(member("A", literal_stream("a")));
        archive.preset_options = c.preset;
        archive.label = c.label;
        write(archive);
        const RunResult run = voderi({"list", "SETUP.EXE"});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out.substr(run.out.rfind('\n', run.out.size() - 2) + 1), c.line);
    }
}

TEST_F(NativeList, Json) {
    write(four_members());
    const RunResult run = voderi({"list", "--json", "SETUP.EXE"});
    EXPECT_EQ(run.out,
              "{\n"
              "  \"members\": [\n"
              "    {\"index\": 1, \"name\": \"DOC/README.TXT\", \"stored_name\": \"\\\\APP/DOC\\\\README.TXT\", "
              "\"compressed_size\": 21, \"size\": null, \"modified\": \"1994-03-15T13:45:30\", \"literal_mode\": \"binary\", "
              "\"dictionary_size\": 4096, \"crc32\": null},\n"
              "    {\"index\": 2, \"name\": \"EMPTY.TXT\", \"stored_name\": \"\\\\APP/EMPTY.TXT\", "
              "\"compressed_size\": 4, \"size\": null, \"modified\": null, \"literal_mode\": \"binary\", \"dictionary_size\": 4096, "
              "\"crc32\": null},\n"
              "    {\"index\": 3, \"name\": \"BIN/CODED.DAT\", \"stored_name\": \"\\\\APP/BIN\\\\CODED.DAT\", "
              "\"compressed_size\": 31, \"size\": null, \"modified\": \"2107-12-31T23:59:58\", \"literal_mode\": \"ascii\", "
              "\"dictionary_size\": 1024, \"crc32\": null},\n"
              "    {\"index\": 4, \"name\": \"ODD\", \"stored_name\": \"ODD\", \"compressed_size\": 1, "
              "\"size\": null, \"modified\": null, \"literal_mode\": null, \"dictionary_size\": null, \"crc32\": null}\n"
              "  ],\n"
              "  \"label\": \"DISK 1\",\n"
              "  \"preset_options\": 6,\n"
              "  \"member_count\": 4,\n"
              "  \"checksums\": false\n"
              "}\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
}

// A JSON reader's view: Python's, dumped back with sorted keys and ASCII
// escapes, so that hostile names show exactly what a program gets.
std::string parsed_json(const std::string& json) {
    const RunResult run = run_program(
        {VODERI_PYTHON, "-c", "import json, sys; print(json.dumps(json.load(sys.stdin), sort_keys=True))"}, {}, "",
        json);
    EXPECT_EQ(run.status, 0) << run.err;
    return run.out;
}

TEST_F(NativeList, JsonOfHostileNamesParses) {
    FixtureArchive archive;
    archive.members = {stamped("\\A\"Q/B\\C\x1B[2J\t\x7F\x82", literal_stream("x"), 0, 0), stamped("", {}, 0, 0)};
    archive.label = "L\"\\";
    write(archive);
    RunResult run = voderi({"list", "--json", "SETUP.EXE"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(parsed_json(run.out),
              "{\"checksums\": false, \"label\": \"L\\\"\\\\\", \"member_count\": 2, \"members\": [{\"compressed_size\": 6, "
              "\"crc32\": null, \"dictionary_size\": 4096, \"index\": 1, \"literal_mode\": \"binary\", \"modified\": null, "
              "\"name\": \"B/C\\u001b[2J\\t\\u007f\\u00e9\", \"size\": null, \"stored_name\": \"\\\\A\\\"Q/B\\\\C\\u001b[2J\\t\\u007f\\u00e9\"}, "
              "{\"compressed_size\": 0, \"crc32\": null, \"dictionary_size\": null, \"index\": 2, \"literal_mode\": null, "
              "\"modified\": null, \"name\": \"\", \"size\": null, \"stored_name\": \"\"}], \"preset_options\": 0}\n");
    // Raw bytes that are not UTF-8 reach JSON as U+FFFD.
    run = voderi({"list", "--json", "--charset", "raw", "SETUP.EXE"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(parsed_json(run.out).find("\"name\": \"B/C\\u001b[2J\\t\\u007f\\ufffd\""), std::string::npos);
    // The table shows no control character at all.
    run = voderi({"list", "SETUP.EXE"});
    EXPECT_NE(run.out.find("  B/C?[2J??\xC3\xA9\n"), std::string::npos) << run.out;
}

TEST_F(NativeList, NamesInTheirCodePage) {
    FixtureArchive archive;
    archive.members = {stamped("\\APP/CAF\x90\\\x9D\x9B.TXT", literal_stream("x"), 0, 0)};
    archive.label = "\x8E" "BC";
    write(archive);
    struct Case {
        std::vector<std::string> charset;
        std::string row_name;
        std::string label;
    };
    const Case cases[] = {
        {{}, "CAF\xC3\x89/\xC2\xA5\xC2\xA2.TXT", "\xC3\x84" "BC"},                     // cp437: É ¥ ¢, Ä
        {{"--charset", "cp850"}, "CAF\xC3\x89/\xC3\x98\xC3\xB8.TXT", "\xC3\x84" "BC"},  // cp850: É Ø ø, Ä
        {{"--charset=raw"}, "CAF?/??.TXT", "?BC"},                                     // bytes that are not UTF-8
    };
    for (const auto& c : cases) {
        std::vector<std::string> words = {"list"};
        words.insert(words.end(), c.charset.begin(), c.charset.end());
        words.push_back("SETUP.EXE");
        const RunResult run = voderi(words);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out,
                  " Index  Compressed  Modified             Mode    Dict  Name\n"
                  "     1           6  -                    binary  4096  " + c.row_name + "\n"
                  "1 member; label \"" + c.label + "\"; no preset options\n");
    }
}

TEST_F(NativeList, FilesThatAreNoArchive) {
    FixtureArchive bad_magic = four_members();
    bad_magic.magic = std::string("-NUPT\x01", 6);
    FixtureArchive far_offset;
    far_offset.image.clear();
    Bytes pointing_past = build_archive(far_offset);
    pointing_past[pointing_past.size() - 44 + 10] = 0x09;  // archive_offset 9 in an archive of 8 + 44 bytes
    write_file(dir / "bad-magic", build_archive(bad_magic));
    write_file(dir / "short", Bytes(43, 0));
    write_file(dir / "past", pointing_past);
    std::filesystem::create_directory(dir / "folder");
    struct Case {
        std::string file;
        std::string message;
    };
    const Case cases[] = {
        {"missing", "voderi: missing: cannot open: No such file or directory\n"},
        {"folder", "voderi: folder: cannot read: it is a directory\n"},
        {"short", "voderi: short: not an archive (shorter than the 44-byte trailer)\n"},
        {"past", "voderi: past: not an archive (its trailer points past the end, at offset 9)\n"},
        {"bad-magic", "voderi: bad-magic: not an archive (no archive header at offset 64)\n"},
    };
    for (const auto& c : cases) {
        for (const char* command : {"list", "test", "extract"}) {
            const RunResult run = voderi({command, c.file, "--charset", "cp850"});
            EXPECT_EQ(run.err, c.message) << command;
            EXPECT_EQ(run.out, "") << command;
            EXPECT_EQ(run.status, 3) << command;
        }
    }
    EXPECT_EQ(directory_listing(dir.path()), (std::vector<std::string>{"bad-magic", "folder", "past", "short"}));
}

// Whatever the archive claims, the members must lie before the trailer:
// what can be read is listed, then the break is reported.
TEST_F(NativeList, MembersThatRunPastTheArchive) {
    struct Case {
        const char* what;
        std::function<void(FixtureArchive&)> change;
        std::string message;
    };
    const Case cases[] = {
        {"count", [](FixtureArchive& a) { a.member_count = 3; },
         "voderi: SETUP.EXE: the trailer counts 3 members, but the archive ends after 1\n"},
        {"huge count", [](FixtureArchive& a) { a.member_count = 0xFFFFFFFF; },
         "voderi: SETUP.EXE: the trailer counts 4294967295 members, but the archive ends after 1\n"},
        {"stream", [](FixtureArchive& a) { a.members.push_back(member("\\A/B\\BIG", literal_stream("big"))), a.members[1].compressed_size = 12; },
         "voderi: SETUP.EXE: B/BIG: its stream of 12 bytes runs past the end of the archive\n"},
        {"name", [](FixtureArchive& a) { a.members.push_back(member("\\A/LONG", {})), a.members[1].name_length = 9; },
         "voderi: SETUP.EXE: member 2: its name runs past the end of the archive\n"},
        {"header", [](FixtureArchive& a) { a.between = Bytes(15, 0), a.member_count = 2; },
         "voderi: SETUP.EXE: member 2: its header runs past the end of the archive\n"},
    };
    for (const auto& c : cases) {
        FixtureArchive archive;
        archive.members = {stamped("\\A/ONE", literal_stream("one"), 0, 0)};
        c.change(archive);
        write(archive);
        const RunResult run = voderi({"list", "SETUP.EXE"});
        EXPECT_EQ(run.out.rfind(" Index  Compressed  Modified             Mode    Dict  Name\n"
                                "     1           8  -                    binary  4096  ONE\n",
                                0),
                  0u)
            << c.what << "\n"
            << run.out;
        EXPECT_EQ(run.err, c.message) << c.what;
        EXPECT_EQ(run.status, 3) << c.what;
    }
}

}  // namespace
