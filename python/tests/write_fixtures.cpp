// Writes the archives the Python package's tests read, with the tests'
// fixture writer, into the directory named on the command line:
//
//   voderi_python_fixtures DIR
//
// Each is what the packer would never write, or writes only by chance; the
// tests (test_archive.py) know what each holds.
#include <cstdio>
#include <string>

#include "support/archive_fixture.hpp"

namespace {

FixtureMember text_member(std::string name, std::string_view text) { return member(std::move(name), literal_stream(text)); }

// Names in a DOS code page: 0x9B is a cent sign in cp437 and o with a
// stroke in cp850, 0x81 u with a diaeresis in both. A base path before '/'
// is left out of the path extract writes.
FixtureArchive code_page_names() {
    FixtureArchive archive;
    archive.label = "K\x9B" "BENHAVN";
    archive.preset_options = 0x06;
    archive.members.push_back(text_member("\\DISK/K\x9B" "BENHAVN\\\x81" "BER.TXT", "hej\n"));
    archive.members.push_back(text_member("\\APP\\DATA/DOC\\README.TXT", "read me\n"));
    return archive;
}

// Names that climb out with "..", and absolute ones, which stay below the
// destination: a backslash first, or a stored name without a base path.
FixtureArchive climbing_names() {
    FixtureArchive archive;
    archive.members.push_back(text_member("\\/SAFE.TXT", "safe\n"));
    archive.members.push_back(text_member("\\/..\\ESCAPE.TXT", "escaped\n"));
    archive.members.push_back(text_member("\\/\\ABS\\ROOTED.TXT", "rooted\n"));
    archive.members.push_back(text_member("\\ETC\\PASSWD", "no base\n"));
    archive.members.push_back(text_member("\\/DOC\\..\\..\\UP.TXT", "up\n"));
    return archive;
}

// The second member's stream lacks its end code: its last byte is cut.
FixtureArchive damaged_member() {
    FixtureArchive archive;
    archive.members.push_back(text_member("\\/FIRST.TXT", "first\n"));
    FixtureMember cut = text_member("\\/SECOND.TXT", "second member, cut short\n");
    cut.data.pop_back();
    archive.members.push_back(cut);
    archive.members.push_back(text_member("\\/THIRD.TXT", "third\n"));
    return archive;
}

// No stamp at all (both words 0), one that is no time (month 13), and 1999-12-31 23:59:58.
FixtureArchive stamps() {
    FixtureArchive archive;
    FixtureMember none = text_member("\\/NONE.TXT", "none\n");
    none.date = 0;
    none.time = 0;
    FixtureMember invalid = text_member("\\/INVALID.TXT", "invalid\n");
    invalid.date = (45 << 9) | (13 << 5) | 1;
    FixtureMember valid = text_member("\\/VALID.TXT", "valid\n");
    valid.date = (19 << 9) | (12 << 5) | 31;
    valid.time = (23 << 11) | (59 << 5) | 29;
    archive.members = {none, invalid, valid};
    return archive;
}

// The trailer counts three members; the archive ends after two.
FixtureArchive members_missing() {
    FixtureArchive archive;
    archive.members.push_back(text_member("\\/ONE.TXT", "one\n"));
    archive.members.push_back(text_member("\\/TWO.TXT", "two\n"));
    archive.member_count = 3;
    return archive;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: voderi_python_fixtures DIR\n", stderr);
        return 2;
    }
    const std::string directory = argv[1];
    write_file(directory + "/names.exe", build_archive(code_page_names()));
    write_file(directory + "/climbing.exe", build_archive(climbing_names()));
    write_file(directory + "/damaged.exe", build_archive(damaged_member()));
    write_file(directory + "/stamps.exe", build_archive(stamps()));
    write_file(directory + "/missing.exe", build_archive(members_missing()));
    return 0;
}
