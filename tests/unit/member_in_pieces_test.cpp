// A member imploded whole in pieces ends as a member streamed does: the
// same stream where the two ways agree, the same checksum and size, and the
// same outcome where the file cannot be read, the stream outgrows its room
// or the output refuses it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "packer/archive_writer.hpp"
#include "posix/unique_fd.hpp"
#include "support/archive_fixture.hpp"
#include "support/reference_crc32.hpp"

namespace {

// A target that keeps what it gets, or refuses everything.
class KeptBytes final : public ByteTarget {
public:
    explicit KeptBytes(bool refusing = false) : refusing_(refusing) {}
    bool put(std::span<const std::uint8_t> bytes) override {
        if (refusing_) return false;
        kept.insert(kept.end(), bytes.begin(), bytes.end());
        return true;
    }
    Bytes kept;

private:
    bool refusing_;
};

// Text, then executables, from the test corpus, repeated to `size` bytes.
Bytes corpus_bytes(std::size_t size) {
    Bytes corpus;
    for (const char* name : {"text-bash.1", "src-stl_algo.h", "elf-ls", "elf-libc.so.6"}) {
        const Bytes part = read_file(std::string(VODERI_TEST_DATA) + "/corpus/" + name);
        corpus.insert(corpus.end(), part.begin(), part.end());
    }
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = corpus[i % corpus.size()];
    return bytes;
}

struct Made {
    CompressedStream stream;
    Bytes put;
};

// Named ParallelPack, with the other tests of pack on several threads.
struct ParallelPack : ::testing::Test {
    TempDir dir;
    std::string path = dir / "BIG.BIN";
    Bytes input = corpus_bytes(kPiecesLeast + 12345);
    voderi::ImplodeOptions options{voderi::LiteralMode::binary, 4096, voderi::Level::fast};

    void SetUp() override { write_file(path, input); }

    Made in_pieces(unsigned threads, std::uint64_t room = UINT64_MAX, bool refusing = false, int flags = O_RDONLY) {
        const UniqueFd in(open(path.c_str(), flags | O_CLOEXEC));
        voderi::Encoder encoder;
        KeptBytes target(refusing);
        Made made{compress_file_in_pieces(in.get(), options, threads, encoder, target, room), {}};
        made.put = target.kept;
        return made;
    }
};

TEST_F(ParallelPack, AMemberInPiecesIsTheStreamOfOneThreadWithItsChecksum) {
    const UniqueFd in(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    voderi::Encoder encoder;
    KeptBytes streamed;
    const CompressedStream one = compress_file(in.get(), options, encoder, streamed, UINT64_MAX);
    ASSERT_EQ(one.result, voderi::Result::ok);
    for (const unsigned threads : {1U, 3U}) {
        SCOPED_TRACE(threads);
        const Made made = in_pieces(threads);
        EXPECT_EQ(made.stream.result, voderi::Result::ok);
        EXPECT_EQ(made.stream.bytes_in, input.size());
        EXPECT_EQ(made.stream.crc, reference_crc32(input));
        EXPECT_EQ(made.stream.bytes_out, one.bytes_out);
        EXPECT_TRUE(made.put == streamed.kept);
        EXPECT_FALSE(made.stream.read_failed || made.stream.too_large || made.stream.target_failed);
    }
}

TEST_F(ParallelPack, AMemberInPiecesFailsAsAStreamedOneDoes) {
    const std::uint64_t size = in_pieces(2).stream.bytes_out;
    struct Case {
        const char* name;
        std::uint64_t room;
        bool refusing;
        int flags;
        bool read_failed, too_large, target_failed;
    };
    const Case cases[] = {
        {"the file cannot be read", UINT64_MAX, false, O_WRONLY, true, false, false},
        {"room for the stream exactly", size, false, O_RDONLY, false, false, false},
        {"room one byte short", size - 1, false, O_RDONLY, false, true, false},
        {"the output refuses", UINT64_MAX, true, O_RDONLY, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Made made = in_pieces(2, c.room, c.refusing, c.flags);
        EXPECT_EQ(made.stream.read_failed, c.read_failed);
        EXPECT_EQ(made.stream.too_large, c.too_large);
        EXPECT_EQ(made.stream.target_failed, c.target_failed);
        EXPECT_EQ(made.put.size(), c.read_failed || c.too_large || c.refusing ? 0 : size);
    }
}

}  // namespace
