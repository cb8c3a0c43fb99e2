#include "support/fuzz_seeds.hpp"

#include "support/reference_crc32.hpp"

namespace {

// As many as extract_fuzz.cpp has: the extractor's, then the native runs.
constexpr int kExtractCommandLines = 8 + 7;

FixtureArchive three_members(const std::string& vectors) {
    FixtureArchive archive;
    archive.image = Bytes(16, 0xCC);
    archive.members.push_back(member("\\APP/README.TXT", literal_stream("Read me.\n")));
    archive.members.push_back(member("\\APP/DOC\\SMALL.TXT", read_file(vectors + "/small-64.txt.ascii.1024.pk")));
    archive.members.push_back(member("\\APP/BIN\\A.DAT", read_file(vectors + "/craft-len518-517-dist1.binary.4096.pk")));
    archive.label = "DISK1";
    return archive;
}

FixtureArchive one_member() {
    FixtureArchive archive;
    archive.image = Bytes(8, 0xCC);
    archive.members.push_back(member("A.TXT", literal_stream("a")));
    return archive;
}

FixtureArchive preset_absolute(const std::string& vectors) {
    FixtureArchive archive = three_members(vectors);
    archive.preset_options = 0x0C;  // /P from the packer
    archive.label.clear();
    return archive;
}

// What the native commands meet in the field: an empty file's stream, a
// name that climbs out, one in the code page, a damaged stream.
FixtureArchive odd_members() {
    FixtureArchive archive;
    archive.image = Bytes(8, 0xCC);
    archive.members.push_back(member("\\APP/DOC\\EMPTY.TXT", literal_stream("")));
    archive.members.push_back(member("\\APP/..\\UP.TXT", literal_stream("up")));
    archive.members.push_back(member("\\APP/CAF\x90\\README.TXT", literal_stream("caf")));
    Bytes cut = literal_stream("cut short");
    cut.resize(cut.size() - 3);
    archive.members.push_back(member("\\APP/CUT.TXT", cut));
    return archive;
}

// The mark of voderi pack's checksums, made right: every member carries the
// CRC-32 of "a".
FixtureArchive with_checksums() {
    FixtureArchive archive = one_member();
    const std::uint32_t crc = reference_crc32(to_bytes("a"));
    archive.members.push_back(member("\\APP/B.TXT", literal_stream("a")));
    for (FixtureMember& m : archive.members) m.reserved_dword = crc;
    archive.trailer_reserved_word = kReferenceChecksumTag;
    archive.trailer_reserved_dword = reference_check_value({crc, crc});
    return archive;
}

FixtureArchive empty_archive() {
    FixtureArchive archive;
    archive.image.clear();
    return archive;
}

// One tree file as pack_extract_fuzz reads it: depth, components (each a
// length and letter numbers), time, size, content.
void put_file(Bytes& input, const std::vector<std::vector<std::uint8_t>>& components, std::uint16_t days,
              const std::string& content) {
    input.push_back(static_cast<std::uint8_t>(components.size() - 1));
    for (const auto& letters : components) {
        input.push_back(static_cast<std::uint8_t>(letters.size() - 1));
        input.insert(input.end(), letters.begin(), letters.end());
    }
    for (const unsigned word : {unsigned{days}, 4321u, static_cast<unsigned>(content.size())}) {
        input.push_back(static_cast<std::uint8_t>(word));
        input.push_back(static_cast<std::uint8_t>(word >> 8));
    }
    input.insert(input.end(), content.begin(), content.end());
}

}  // namespace

std::vector<NamedInput> reader_fuzz_seeds(const std::string& vectors) {
    return {
        {"three", build_archive(three_members(vectors))},  {"one", build_archive(one_member())},
        {"preset-p", build_archive(preset_absolute(vectors))}, {"empty", build_archive(empty_archive())},
        {"odd", build_archive(odd_members())}, {"checksums", build_archive(with_checksums())},
    };
}

std::vector<NamedInput> extract_fuzz_seeds(const std::string& vectors) {
    std::vector<NamedInput> seeds;
    for (const auto& [name, file] : reader_fuzz_seeds(vectors)) {
        for (int line = 0; line < kExtractCommandLines; ++line) {
            Bytes seed{static_cast<std::uint8_t>(line)};
            seed.insert(seed.end(), file.begin(), file.end());
            seeds.emplace_back(name + "-" + std::to_string(line), seed);
        }
    }
    return seeds;
}

std::vector<NamedInput> pack_extract_fuzz_seeds() {
    std::string text;
    for (int line = 0; text.size() < 1500; ++line) text += "line " + std::to_string(line) + " of the member\n";
    std::vector<NamedInput> seeds;
    // Letter numbers of pack_extract_fuzz's kLetters: 0-2 "ABC", 3-5 "def",
    // 6-7 "01", 8 ".", 15 "é", 16 "ü", 17 "\".
    for (std::uint8_t options : {0x00, 0x15, 0x26, 0x3B, 0x42, 0x7F}) {
        Bytes input{options, 3};
        put_file(input, {{3, 4, 8, 0}}, 100, "one file\n");
        put_file(input, {{0, 1}, {15, 16, 8, 5}}, 20000, text);
        put_file(input, {{2}, {6, 7}, {1, 2, 3}}, 45999, "");
        put_file(input, {{5, 4, 3}}, 7, std::string(700, 'x'));
        seeds.emplace_back("tree-" + std::to_string(options), input);
    }
    Bytes refused{0x01, 0};
    put_file(refused, {{0, 17, 1}}, 1, "refused: a backslash in its name");
    seeds.emplace_back("refused", refused);
    return seeds;
}
