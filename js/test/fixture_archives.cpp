// Writes the package tests' fixture archives into a directory, through the
// tests' fixture writer, which also writes what no packer would. The tests
// read each one with the package and with voderi list and extract, and
// expect the same: the names under either code page, the facts, the bytes,
// and the very words of every problem.
//
//   voderi_js_fixtures DIR
#include <cstdio>
#include <string>

#include "support/archive_fixture.hpp"
#include "support/reference_crc32.hpp"

namespace {

FixtureArchive names() {
    FixtureArchive archive;
    archive.label = "DISK \x82";  // é in code pages 437 and 850
    archive.preset_options = 0x06;
    archive.members = {member("\\APP/README.TXT", literal_stream("read me\r\n")),
                       member("\\APP/DOC\\CAF\x82.TXT", literal_stream("caf\x82\r\n")),
                       // ¢ in code page 437, ø in 850
                       member("\\APP/\x9BRE.TXT", literal_stream("either\r\n")),
                       // from the root: still below the destination
                       member("\\APP/\\ROOT\\.\\\\ABS.TXT", literal_stream("absolute\r\n")),
                       member("NOBASE.TXT", literal_stream("no base path\r\n")),
                       member("\\APP/EMPTY.TXT", literal_stream(""))};
    archive.members[2].date = archive.members[2].time = 0;  // no stamp
    archive.members[3].date = 0x5A8F + (13 - 4) * 32;       // month 13: no valid stamp
    archive.members[4].date = 0x0021;                       // 1980-01-01
    archive.members[4].time = 0xBF7D;                       // 23:59:58
    return archive;
}

// Every byte from 0x80 up in a name, eight a member, for the code pages'
// tables against the system's.
FixtureArchive high_bytes() {
    FixtureArchive archive;
    for (int first = 0x80; first <= 0xFF; first += 8) {
        std::string name = "\\T/";
        for (int byte = first; byte < first + 8; ++byte) name += static_cast<char>(byte);
        archive.members.push_back(member(name, literal_stream(name)));
    }
    return archive;
}

FixtureArchive refused() {
    FixtureArchive archive;
    archive.members = {member("\\APP/GOOD.TXT", literal_stream("good\n")),
                       member("\\APP/..\\..\\EVIL.TXT", literal_stream("evil\n")),
                       member("\\APP/DIR\\", literal_stream("no name\n")),
                       member("\\APP/LAST.TXT", literal_stream("last\n"))};
    return archive;
}

FixtureArchive damaged() {
    Bytes cut = literal_stream("cut short");
    cut.resize(cut.size() - 2);
    FixtureArchive archive;
    archive.members = {member("\\APP/SOUND.TXT", literal_stream("sound\n")), member("\\APP/CUT.TXT", cut),
                       member("\\APP/DICT.TXT", hex("00 07 00 00")),
                       member("\\APP/FAR.TXT", hex("00 04 82 7E 04 FC 03")),  // "A", then a match reaching too far
                       member("\\APP/TINY.TXT", hex("00 06")),
                       member("\\APP/AFTER.TXT", literal_stream("after\n"))};
    return archive;
}

// Checksums as voderi pack marks them, one of them not the bytes' own.
FixtureArchive checksums() {
    FixtureArchive archive;
    archive.members = {member("\\APP/GOOD.TXT", literal_stream("good\n")),
                       member("\\APP/BAD.TXT", literal_stream("bad\n"))};
    archive.members[0].reserved_dword = reference_crc32(to_bytes("good\n"));
    archive.members[1].reserved_dword = reference_crc32(to_bytes("bad\n")) ^ 1;
    archive.trailer_reserved_word = kReferenceChecksumTag;
    archive.trailer_reserved_dword =
        reference_check_value({archive.members[0].reserved_dword, archive.members[1].reserved_dword});
    return archive;
}

FixtureArchive counts_too_many() {
    FixtureArchive archive;
    archive.members = {member("\\APP/ONE", literal_stream("1")), member("\\APP/TWO", literal_stream("2"))};
    archive.member_count = 3;
    return archive;
}

FixtureArchive stream_past_end() {
    FixtureArchive archive;
    archive.members = {member("\\APP/ONE", literal_stream("1")), member("\\APP/LONG", literal_stream("2"))};
    archive.members[1].compressed_size = 1000;
    return archive;
}

FixtureArchive no_header() {
    FixtureArchive archive;
    archive.members = {member("\\APP/ONE", literal_stream("1"))};
    archive.magic = std::string("-NOPE\0", 6);
    return archive;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: voderi_js_fixtures DIR\n", stderr);
        return 2;
    }
    const std::string dir = argv[1];
    write_file(dir + "/names.exe", build_archive(names()));
    write_file(dir + "/high-bytes.exe", build_archive(high_bytes()));
    write_file(dir + "/refused.exe", build_archive(refused()));
    write_file(dir + "/damaged.exe", build_archive(damaged()));
    write_file(dir + "/checksums.exe", build_archive(checksums()));
    write_file(dir + "/counts-too-many.exe", build_archive(counts_too_many()));
    write_file(dir + "/stream-past-end.exe", build_archive(stream_past_end()));
    write_file(dir + "/no-header.exe", build_archive(no_header()));
    return 0;
}
