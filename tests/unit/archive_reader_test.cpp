// The reader library as the language packages will use it: the same walk
// over a file and over bytes in memory, each member's stream found where it
// lies without decoding, and a file that shrinks under the reader.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "reader/archive_reader.hpp"
#include "reader/byte_source.hpp"
#include "reader/member_stream.hpp"
#include "support/archive_fixture.hpp"

namespace {

FixtureArchive three_members() {
    FixtureArchive archive;
    archive.image = Bytes(100, 0xCC);
    archive.members = {member("\\APP/A.TXT", literal_stream("first\n")), member("\\APP/DOC\\B.TXT", literal_stream("")),
                       member("C", literal_stream(std::string(3000, 'c')))};
    archive.label = "DISK";
    return archive;
}

std::vector<ArchiveMember> walk(const ByteSource& source, ArchiveReader& archive) {
    Problem problem;
    EXPECT_TRUE(archive.open(source, problem)) << problem.text;
    std::vector<ArchiveMember> members;
    ArchiveMember member;
    while (archive.next_member(member, problem) == WalkStep::member) members.push_back(member);
    return members;
}

TEST(ArchiveReader, FileAndMemoryGiveTheSameMembersAndStreams) {
    const FixtureArchive fixture = three_members();
    const Bytes bytes = build_archive(fixture);
    TempDir dir;
    write_file(dir / "SETUP.EXE", bytes);
    FileSource file;
    Problem problem;
    ASSERT_TRUE(file.open(dir / "SETUP.EXE", problem)) << problem.text;
    const MemorySource memory(bytes);

    ArchiveReader from_file, from_memory;
    const std::vector<ArchiveMember> members = walk(file, from_file);
    const std::vector<ArchiveMember> again = walk(memory, from_memory);
    ASSERT_EQ(members.size(), fixture.members.size());
    ASSERT_EQ(again.size(), members.size());
    EXPECT_EQ(from_file.trailer().archive_offset, 100u);
    std::uint64_t header_at = 100 + 8;
    for (std::size_t i = 0; i < members.size(); ++i) {
        SCOPED_TRACE(fixture.members[i].name);
        const ArchiveMember& m = members[i];
        EXPECT_EQ(m.index, i + 1);
        EXPECT_EQ(m.stored_name, fixture.members[i].name);
        EXPECT_EQ(m.header_offset, header_at);
        EXPECT_EQ(m.stream_offset, header_at + 16 + fixture.members[i].name.size() + 1);
        // The stream's bytes where the offset says, read through the other source.
        Bytes stream(m.stream_size());
        ASSERT_TRUE(from_memory.read_at(m.stream_offset, stream, problem)) << problem.text;
        EXPECT_EQ(stream, fixture.members[i].data);
        EXPECT_EQ(again[i].stored_name, m.stored_name);
        EXPECT_EQ(again[i].header_offset, m.header_offset);
        EXPECT_EQ(again[i].stream_offset, m.stream_offset);
        header_at = m.stream_offset + m.stream_size();
    }
}

class Discard : public ExpandedSink {
public:
    bool take(std::span<const std::uint8_t>) override { return true; }
};

// Three members in a file opened and walked, then cut ten bytes into the
// third member's stream.
struct ShrunkArchive {
    TempDir dir;
    FileSource file;
    ArchiveReader archive;
    std::vector<ArchiveMember> members;

    void make() {
        write_file(dir / "SETUP.EXE", build_archive(three_members()));
        Problem problem;
        ASSERT_TRUE(file.open(dir / "SETUP.EXE", problem)) << problem.text;
        members = walk(file, archive);
        ASSERT_EQ(members.size(), 3u);
        ASSERT_EQ(truncate((dir / "SETUP.EXE").c_str(), static_cast<off_t>(members[2].stream_offset + 10)), 0);
    }
};

// The size is read once, at open; a file cut shorter afterwards fails the
// reads that reach past its new end, as the archive's problem.
TEST(ArchiveReader, AFileThatShrinksFailsItsReads) {
    ShrunkArchive shrunk;
    ASSERT_NO_FATAL_FAILURE(shrunk.make());

    voderi::Decoder decoder;
    Discard sink;
    EXPECT_FALSE(decode_member(decoder, shrunk.archive, shrunk.members[0], sink).read_problem);
    const StreamOutcome cut = decode_member(decoder, shrunk.archive, shrunk.members[2], sink);
    ASSERT_TRUE(cut.read_problem);
    EXPECT_EQ(cut.read_problem->text, "cannot read: the file ended early (did it shrink?)");
    EXPECT_EQ(cut.read_problem->kind, ProblemKind::archive);
}

class Collect : public ExpandedSink {
public:
    bool take(std::span<const std::uint8_t> block) override {
        bytes.insert(bytes.end(), block.begin(), block.end());
        return true;
    }
    Bytes bytes;
};

// The member's bytes pulled through `room` bytes at a time.
Bytes pulled(MemberDecoding& decoding, std::size_t room) {
    Bytes bytes, piece(room);
    while (!decoding.done()) {
        const std::size_t n = decoding.pull(piece);
        EXPECT_TRUE(n == room || decoding.done());
        bytes.insert(bytes.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(n));
    }
    EXPECT_EQ(decoding.pull(piece), 0u);
    return bytes;
}

// Pulled through any room, a member gives what decode_member gives it, the
// outcome of a damaged stream included.
TEST(MemberDecoding, PulledGivesWhatDecodeMemberGives) {
    std::string text;
    for (unsigned i = 0; text.size() < 40000; ++i) text += std::to_string(i * 2654435761u);
    Bytes truncated = literal_stream("cut short");
    truncated.resize(truncated.size() - 2);
    FixtureArchive fixture;
    fixture.members = {member("\\/SMALL", literal_stream("small\n")),
                       member("\\/LARGE", literal_stream(text)),  // several pieces of compressed stream
                       member("\\/EMPTY", {}),
                       member("\\/CUT", truncated),
                       member("\\/DICT", hex("00 07 00 00")),
                       member("\\/FAR", hex("00 04 82 7E 04 FC 03"))};  // "A", then a match reaching back too far
    const Bytes bytes = build_archive(fixture);
    const MemorySource source(bytes);
    ArchiveReader archive;
    const std::vector<ArchiveMember> members = walk(source, archive);
    ASSERT_EQ(members.size(), fixture.members.size());
    voderi::Decoder decoder;
    for (const ArchiveMember& m : members) {
        SCOPED_TRACE(m.stored_name);
        Collect sink;
        const StreamOutcome pushed = decode_member(decoder, archive, m, sink);
        for (const std::size_t room : {std::size_t{1}, std::size_t{7}, std::size_t{65536}}) {
            SCOPED_TRACE(room);
            MemberDecoding decoding(decoder, archive, m);
            EXPECT_EQ(pulled(decoding, room), sink.bytes);
            EXPECT_EQ(decoding.outcome().result, pushed.result);
            EXPECT_EQ(decoding.outcome().fault, pushed.fault);
            EXPECT_EQ(decoding.outcome().expanded, pushed.expanded);
            EXPECT_FALSE(decoding.outcome().read_problem);
        }
    }
}

// A source that fails part way ends the pulled stream with its problem.
TEST(MemberDecoding, AFileThatShrinksEndsWithTheReadProblem) {
    ShrunkArchive shrunk;
    ASSERT_NO_FATAL_FAILURE(shrunk.make());

    voderi::Decoder decoder;
    MemberDecoding decoding(decoder, shrunk.archive, shrunk.members[2]);
    pulled(decoding, 4096);
    ASSERT_TRUE(decoding.outcome().read_problem);
    EXPECT_EQ(decoding.outcome().read_problem->text, "cannot read: the file ended early (did it shrink?)");
    EXPECT_EQ(decoding.outcome().result, voderi::Result::read_failed);
}

}  // namespace
