// The checksums voderi pack stores: voderi test and extract catch changed
// bytes that still decode, the extractors read the archive exactly as one
// without them, and archives from elsewhere never read as carrying them.
#include <gtest/gtest.h>

#include <filesystem>

#include "e2e/native_fixture.hpp"
#include "e2e/packed_file.hpp"
#include "support/extractor_run.hpp"
#include "support/reference_crc32.hpp"
#include "support/reference_explode.hpp"

namespace fs = std::filesystem;

namespace {

constexpr const char* kNoChecksums = "this archive carries no checksums, so changed bytes that still decode cannot be seen";

struct Checksums : NativeFixture {
    Bytes note = to_bytes("Checksums see what the decoder cannot.\n");

    // in/NOTE.TXT and in/OTHER.TXT packed into SETUP.EXE below \APP, with
    // plain literals, in which most flips still decode.
    Bytes pack_two() {
        write_file(dir / "in/NOTE.TXT", note);
        write_file(dir / "in/OTHER.TXT", to_bytes("the other member\n"));
        const RunResult run = voderi({"pack", "-o", "SETUP.EXE", "--base", "\\APP", "--literals", "plain", "in"});
        EXPECT_EQ(run.status, 0) << run.err;
        return read_file(archive_file);
    }
};

std::string crc_hex(std::uint32_t crc) {
    char text[16];
    std::snprintf(text, sizeof text, "%08x", crc);
    return text;
}

// Every bit of NOTE.TXT's stream flipped in turn: test names the member as
// damaged unless the flip left the decoded bytes as they were (a bit after
// the end code), and the checksum catches what decodes to other bytes.
TEST_F(Checksums, EveryBitFlipOfAStreamIsCaught) {
    const Bytes packed = pack_two();
    const PackedMember stream = parse_packed(packed).members.at(0);
    ASSERT_EQ(stream.name, "\\APP/NOTE.TXT");
    std::size_t changed = 0, caught_by_checksum = 0;
    for (std::size_t bit = 0; bit < stream.data.size() * 8; ++bit) {
        SCOPED_TRACE("bit " + std::to_string(bit));
        Bytes flipped = packed;
        flipped[stream.stream_offset + bit / 8] ^= static_cast<std::uint8_t>(1 << (bit % 8));
        write_file(archive_file, flipped);
        const RunResult run = voderi({"test", "SETUP.EXE"});
        Bytes flipped_stream = stream.data;
        flipped_stream[bit / 8] ^= static_cast<std::uint8_t>(1 << (bit % 8));
        const ReferenceExplode decoded = reference_explode(flipped_stream);
        if (decoded.outcome == ReferenceOutcome::ok && decoded.output == note) {
            EXPECT_EQ(run.status, 0) << run.err;
            continue;
        }
        ++changed;
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err.rfind("voderi: SETUP.EXE: NOTE.TXT: damaged: ", 0), 0u) << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
        EXPECT_NE(run.out.find(" expanded, 1 damaged\n"), std::string::npos) << run.out;
        if (decoded.outcome == ReferenceOutcome::ok) {
            ++caught_by_checksum;
            EXPECT_EQ(run.err, "voderi: SETUP.EXE: NOTE.TXT: damaged: its bytes are not those packed (CRC-32 " +
                                   crc_hex(reference_crc32(note)) + " stored, " +
                                   crc_hex(reference_crc32(decoded.output)) + " decoded)\n");
        }
    }
    EXPECT_GT(changed, stream.data.size() * 6);
    EXPECT_GT(caught_by_checksum, 0u) << "no flip decoded to other bytes: the test shows nothing";
}

// extract removes the file of a member whose bytes differ, as of any
// damaged member, and goes on with the others.
TEST_F(Checksums, ExtractRemovesTheFileWhoseBytesDiffer) {
    Bytes packed = pack_two();
    const PackedMember stream = parse_packed(packed).members.at(0);
    // The first flip that still decodes, to other bytes.
    std::size_t bit = 0;
    Bytes decoded;
    for (; bit < stream.data.size() * 8; ++bit) {
        Bytes flipped = stream.data;
        flipped[bit / 8] ^= static_cast<std::uint8_t>(1 << (bit % 8));
        const ReferenceExplode result = reference_explode(flipped);
        if (result.outcome == ReferenceOutcome::ok && result.output != note) {
            decoded = result.output;
            break;
        }
    }
    ASSERT_LT(bit, stream.data.size() * 8);
    packed[stream.stream_offset + bit / 8] ^= static_cast<std::uint8_t>(1 << (bit % 8));
    write_file(archive_file, packed);
    const RunResult run = voderi({"extract", "-d", "out", "SETUP.EXE"});
    EXPECT_EQ(run.err, "voderi: SETUP.EXE: NOTE.TXT: damaged: its bytes are not those packed (CRC-32 " +
                           crc_hex(reference_crc32(note)) + " stored, " + crc_hex(reference_crc32(decoded)) +
                           " decoded)\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(directory_listing(dir / "out"), std::vector<std::string>{"OTHER.TXT"});
    EXPECT_EQ(read_text(dir / "out/OTHER.TXT"), "the other member\n");
}

TEST_F(Checksums, ListAndTestShowThem) {
    pack_two();
    RunResult run = voderi({"list", "--json", "SETUP.EXE"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("\"name\": \"NOTE.TXT\", \"stored_name\": \"\\\\APP/NOTE.TXT\""), std::string::npos);
    EXPECT_NE(run.out.find("\"crc32\": " + std::to_string(reference_crc32(note)) + "}"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\"crc32\": " + std::to_string(reference_crc32(to_bytes("the other member\n"))) + "}"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("\n  \"checksums\": true\n}\n"), std::string::npos) << run.out;
    run = voderi({"test", "SETUP.EXE"});
    EXPECT_EQ(run.out, "2 members tested, 56 bytes expanded, none damaged\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
}

// Fixture archives with whatever other packers leave in the reserved
// fields: none reads as carrying checksums, so test says so and nothing is
// checked; only the mark made right does.
TEST_F(Checksums, ArchivesFromElsewhereCarryNone) {
    const Bytes text = to_bytes("some text");
    const std::uint32_t crc = reference_crc32(text);
    struct Case {
        const char* what;
        std::uint32_t member_dword;
        std::uint16_t trailer_word;
        std::uint32_t trailer_dword;
        bool carries;
        std::string note;
    };
    const Case cases[] = {
        {"zeros", 0, 0, 0, false, ""},
        {"as the original packer writes them", 0, 0, 942634, false, ""},
        {"a check value without the tag", crc, 0, reference_check_value({crc}), false, ""},
        {"stray values", 0xDEADBEEF, 0x1234, 0x89ABCDEF, false, ""},
        {"the tag and a wrong check value", crc, kReferenceChecksumTag, reference_check_value({crc}) ^ 1, false,
         "voderi: SETUP.EXE: its trailer marks checksums, but the members' fields do not add up to its check value: "
         "none are checked\n"},
        {"the tag and a check value of other member fields", 0, kReferenceChecksumTag, reference_check_value({crc}),
         false,
         "voderi: SETUP.EXE: its trailer marks checksums, but the members' fields do not add up to its check value: "
         "none are checked\n"},
        {"the mark made right", crc, kReferenceChecksumTag, reference_check_value({crc}), true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FixtureArchive archive;
        archive.members = {member("\\APP/TEXT.TXT", literal_stream("some text"))};
        archive.members[0].reserved_dword = c.member_dword;
        archive.trailer_reserved_word = c.trailer_word;
        archive.trailer_reserved_dword = c.trailer_dword;
        write(archive);
        RunResult run = voderi({"list", "--json", "SETUP.EXE"});
        EXPECT_EQ(run.err, c.note);
        EXPECT_EQ(run.status, 0);
        EXPECT_NE(run.out.find(c.carries ? "\"crc32\": " + std::to_string(crc) + "}" : "\"crc32\": null}"),
                  std::string::npos)
            << run.out;
        EXPECT_NE(run.out.find(c.carries ? "\"checksums\": true" : "\"checksums\": false"), std::string::npos);
        run = voderi({"test", "SETUP.EXE"});
        EXPECT_EQ(run.out, c.carries ? "1 member tested, 9 bytes expanded, none damaged\n"
                                     : std::string("1 member decoded, 9 bytes expanded, none damaged; ") +
                                           kNoChecksums + "\n");
        EXPECT_EQ(run.err, c.note);
        EXPECT_EQ(run.status, 0);
    }
}

// unvoderi and the self-extracting file itself print the same bytes and
// write the same files for a packed archive as for the same archive with
// its checksums taken out, as the packer wrote it before it kept them.
TEST_F(Checksums, TheExtractorsReadPackedArchivesAsBefore) {
    write_file(dir / "in/DOC/NOTE.TXT", note);
    write_file(dir / "in/DATA.BIN", Bytes(5000, 0xA5));
    const ScratchDrives with, without;
    const RunResult packing = run_program({built("voderi"), "pack", "-o", with.c("SETUP.EXE"), "--label", "DISK",
                                           "--base", "\\APP", dir / "in"});
    ASSERT_EQ(packing.status, 0) << packing.err;
    Bytes bytes = read_file(with.c("SETUP.EXE"));
    const PackedFile packed = parse_packed(bytes);
    ASSERT_EQ(packed.trailer_reserved_word, kReferenceChecksumTag);
    std::size_t at = packed.archive_offset + 8;
    for (const PackedMember& m : packed.members) {
        std::fill_n(bytes.begin() + static_cast<long>(at + 6), 4, 0);  // reserved_dword
        at = m.stream_offset + m.data.size();
    }
    std::fill_n(bytes.begin() + static_cast<long>(at), 2, 0);       // the trailer's reserved_word
    std::fill_n(bytes.begin() + static_cast<long>(at + 14), 4, 0);  // and its reserved_dword
    write_file(without.c("SETUP.EXE"), bytes);
    for (const ScratchDrives* drives : {&with, &without})
        fs::permissions(drives->c("SETUP.EXE"), fs::perms::owner_exec, fs::perm_options::add);

    const std::vector<std::vector<std::string>> runs = {{"/I"}, {"C:\\OUT", "/D"}, {"C:\\FLAT", "/Q"}};
    for (const auto& words : runs) {
        SCOPED_TRACE(words[0]);
        for (const bool self : {false, true}) {
            const RunResult a = self ? with.self_extract(words) : with.unvoderi(words);
            const RunResult b = self ? without.self_extract(words) : without.unvoderi(words);
            EXPECT_EQ(a.out, b.out);
            EXPECT_EQ(a.err, b.err);
            EXPECT_EQ(a.status, 0);
            EXPECT_EQ(b.status, 0);
        }
    }
    for (const char* file : {"OUT/DOC/NOTE.TXT", "OUT/DATA.BIN", "FLAT/NOTE.TXT", "FLAT/DATA.BIN"}) {
        EXPECT_EQ(read_file(with.c(file)), read_file(without.c(file))) << file;
        EXPECT_EQ(mtime_of(with.c(file)), mtime_of(without.c(file))) << file;
    }
    EXPECT_EQ(read_file(with.c("OUT/DOC/NOTE.TXT")), note);
}

}  // namespace
