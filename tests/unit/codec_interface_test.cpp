// The library as other programs meet it: the C interface of voderi.h, and
// the C++ one of codec.hpp where it adds something (objects reused, fault).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/archive_fixture.hpp"
#include "support/sha256.hpp"
#include "voderi/codec.hpp"
#include "voderi/voderi.h"

namespace {

// Both end in a slash so file names can be appended directly.
const std::string kVectors = std::string(VODERI_TEST_DATA) + "/vectors/";
const std::string kCorpus = std::string(VODERI_TEST_DATA) + "/corpus/";

// The result code, and the output cut to the size the call reported.
struct Buffered {
    int result;
    Bytes output;
};

// The buffer is exactly voderi_implode_bound bytes, so VODERI_OUTPUT_FULL here would mean a stream
// outgrew the bound.
Buffered implode_c(const Bytes& input, const voderi_implode_options* options) {
    Bytes stream(voderi_implode_bound(input.size()));
    std::size_t size = 0;
    const int result = voderi_implode_buffer(input.data(), input.size(), stream.data(), stream.size(), &size, options);
    stream.resize(size);
    return {result, stream};
}

// The caller picks the capacity: the input's exact size to round trip, or less to see
// VODERI_OUTPUT_FULL.
Buffered explode_c(const Bytes& stream, std::size_t capacity) {
    Bytes output(capacity);
    std::size_t size = 0;
    const int result = voderi_explode_buffer(stream.data(), stream.size(), output.data(), output.size(), &size);
    output.resize(size);
    return {result, output};
}

// Streams through callbacks: reads of `piece` bytes at most (0: as many as
// asked), every write collected, a write refused from `refuse_from` on.
struct Pipe {
    // Holds the input by pointer, so the Bytes passed in must outlive the Pipe.
    explicit Pipe(const Bytes& in, std::size_t read_piece = 0, std::size_t refuse = SIZE_MAX)
        : input(&in), piece(read_piece), refuse_from(refuse) {}

    const Bytes* input;
    std::size_t consumed = 0;
    std::size_t piece;
    Bytes output;
    std::vector<std::size_t> writes;
    std::size_t refuse_from;

    static std::size_t read(void* context, unsigned char* buffer, std::size_t size) {
        auto& pipe = *static_cast<Pipe*>(context);
        std::size_t count = std::min(size, pipe.input->size() - pipe.consumed);
        // A piece of 777 over 1000 bytes gives reads of 777, then 223, then 0.
        if (pipe.piece != 0) count = std::min(count, pipe.piece);
        if (count != 0) std::memcpy(buffer, pipe.input->data() + pipe.consumed, count);
        pipe.consumed += count;
        return count;
    }
    static int write(void* context, const unsigned char* data, std::size_t size) {
        auto& pipe = *static_cast<Pipe*>(context);
        // refuse_from counts accepted writes: 0 refuses the very first one, and 1 takes one write,
        // then refuses. A nonzero return asks the call to stop.
        if (pipe.writes.size() >= pipe.refuse_from) return 1;
        pipe.output.insert(pipe.output.end(), data, data + size);
        pipe.writes.push_back(size);
        return 0;
    }
};

std::string describe(const voderi_implode_options& o) {
    return "mode " + std::to_string(o.literal_mode) + ", dictionary " + std::to_string(o.dictionary_size) +
           ", level " + std::to_string(o.level);
}

// 75904 bytes: 20000 of text, then 55904 of a program image starting 4096 bytes in, so one input
// holds both kinds of data.
Bytes sample_input() {
    const Bytes text = read_file(kCorpus + "text-gpl3.txt");
    const Bytes program = read_file(kCorpus + "elf-ls");
    Bytes input(20000 + 55904);
    std::copy_n(text.begin(), 20000, input.begin());
    std::copy_n(program.begin() + 4096, 55904, input.begin() + 20000);
    return input;
}

}  // namespace

// Every level, literal mode and dictionary, one-shot and streaming (reads
// of odd sizes on the way in and 1-byte reads on the way out), give one
// stream with the header the options ask for and the input back.
TEST(CodecC, RoundTripsEveryLevelModeAndDictionary) {
    // Empty, one byte, and the mixed sample.
    const Bytes inputs[] = {{}, to_bytes("A"), sample_input()};
    for (const Bytes& input : inputs)
        for (int level : {VODERI_LEVEL_FAST, VODERI_LEVEL_NORMAL, VODERI_LEVEL_BEST})
            for (int mode : {0, 1})
                for (unsigned dictionary : {1024u, 2048u, 4096u}) {
                    const voderi_implode_options options{mode, dictionary, level};
                    SCOPED_TRACE(describe(options) + ", " + std::to_string(input.size()) + " bytes");
                    const Buffered packed = implode_c(input, &options);
                    ASSERT_EQ(packed.result, VODERI_OK);
                    ASSERT_GE(packed.output.size(), 4u);
                    EXPECT_EQ(packed.output[0], mode);
                    // The dictionary byte: 1024 gives 4, 2048 gives 5, 4096 gives 6.
                    EXPECT_EQ(packed.output[1], dictionary == 1024 ? 4 : dictionary == 2048 ? 5 : 6);
                    const Buffered unpacked = explode_c(packed.output, input.size());
                    EXPECT_EQ(unpacked.result, VODERI_OK);
                    EXPECT_TRUE(unpacked.output == input);

                    // Reads of 777 bytes, an odd size; the streamed result must match the one-shot
                    // stream byte for byte.
                    Pipe in(input, 777);
                    EXPECT_EQ(voderi_implode_stream(Pipe::read, Pipe::write, &in, &options), VODERI_OK);
                    EXPECT_TRUE(in.output == packed.output);
                    Pipe out(packed.output, 1);
                    EXPECT_EQ(voderi_explode_stream(Pipe::read, Pipe::write, &out), VODERI_OK);
                    EXPECT_TRUE(out.output == input);
                }
}

// NULL options are plain literals, 4096 and the normal level.
TEST(CodecC, NullOptionsAreTheDefaults) {
    const Bytes input = sample_input();
    const voderi_implode_options defaults{0, 4096, VODERI_LEVEL_NORMAL};
    EXPECT_TRUE(implode_c(input, nullptr).output == implode_c(input, &defaults).output);
}

// The streams of the independent encoder's vectors decode as the manifest
// says, but for its rule on the first read: the library takes any input
// that holds a header and an end code, however the reads come.
TEST(CodecC, VectorsDecodeToTheirHashes) {
    // Tab-separated, with a header line that the first getline skips.
    std::ifstream manifest(kVectors + "MANIFEST.tsv");
    std::string line;
    std::getline(manifest, line);
    int rows = 0;
    while (std::getline(manifest, line)) {
        std::vector<std::string> fields;
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, '\t');) fields.push_back(cell);
        SCOPED_TRACE(fields[0]);
        const Bytes stream = read_file(kVectors + fields[0]);
        int expected = std::stoi(fields[7]);
        // A row marked short input with at least 4 bytes is recast: OK if its description calls it
        // a valid empty stream, otherwise VODERI_BAD_STREAM.
        if (expected == VODERI_SHORT_INPUT && stream.size() >= 4)
            expected = fields[8].find("valid empty stream") != std::string::npos ? VODERI_OK : VODERI_BAD_STREAM;
        // Piece 0 gives each read as many bytes as the decoder asks for.
        for (std::size_t piece : {std::size_t{0}, std::size_t{1}, std::size_t{3}}) {
            Pipe pipe(stream, piece);
            ASSERT_EQ(voderi_explode_stream(Pipe::read, Pipe::write, &pipe), expected) << "reads of " << piece;
            if (expected != VODERI_OK) continue;
            // A "-" in this column means the row has no hash to check.
            if (fields[5] != "-") {
                EXPECT_EQ(sha256_hex(pipe.output.data(), pipe.output.size()), fields[6]);
            }
            // Output arrives in full blocks followed by a last write of the remainder. With block
            // size B, 2B + 5 bytes of output end with a write of 5, and an exact multiple of B
            // ends with a write of 0.
            EXPECT_EQ(pipe.writes.back(), pipe.output.size() % VODERI_EXPLODE_BLOCK_SIZE);
        }
        ++rows;
    }
    // A manifest that could not be opened would give zero rows and pass every check above; this
    // catches that.
    EXPECT_GT(rows, 100);
}

// Each failure the decoder can return, then invalid encoder options, null arguments, and the texts
// of every result code.
TEST(CodecC, EveryNamedFailure) {
    struct Case {
        const char* stream;
        int result;
        std::size_t output;
    };
    // The last column is how many bytes were written before the failure. "02 07" reports
    // VODERI_BAD_DICTIONARY, not VODERI_BAD_LITERAL_MODE, so the dictionary byte is checked first.
    const Case streams[] = {
        {"", VODERI_SHORT_INPUT, 0},
        {"00 06 01", VODERI_SHORT_INPUT, 0},
        {"00 07 01 FF", VODERI_BAD_DICTIONARY, 0},
        {"02 07 01 FF", VODERI_BAD_DICTIONARY, 0},
        {"02 04 01 FF", VODERI_BAD_LITERAL_MODE, 0},
        {"00 04 82 24 25 8F 80", VODERI_BAD_STREAM, 13},
        {"00 04 82 7E 04 FC 03", VODERI_BAD_STREAM, 1},
    };
    for (const Case& c : streams) {
        SCOPED_TRACE(c.stream);
        const Buffered run = explode_c(hex(c.stream), 100);
        EXPECT_EQ(run.result, c.result);
        EXPECT_EQ(run.output.size(), c.output);
    }

    const Bytes input = to_bytes("text");
    unsigned char out[64];
    // Starts at 99 so the check below shows that a rejected call sets size to 0.
    std::size_t size = 99;
    // Literal modes 3 and -1, dictionaries 1000 and 8192, and levels -1 and 4, each next to
    // otherwise valid fields.
    const voderi_implode_options bad[] = {{3, 4096, 2}, {-1, 4096, 2}, {0, 1000, 2}, {0, 8192, 2}, {0, 4096, -1}, {0, 4096, 4}};
    for (const auto& options : bad) {
        SCOPED_TRACE(describe(options));
        EXPECT_EQ(voderi_implode_buffer(input.data(), input.size(), out, sizeof out, &size, &options),
                  VODERI_BAD_ARGUMENT);
        EXPECT_EQ(size, 0u);
        Pipe pipe(input);
        EXPECT_EQ(voderi_implode_stream(Pipe::read, Pipe::write, &pipe, &options), VODERI_BAD_ARGUMENT);
        // Invalid options stop the call before any write.
        EXPECT_TRUE(pipe.writes.empty());
    }
    // Each null buffer, size pointer or callback gives VODERI_BAD_ARGUMENT.
    EXPECT_EQ(voderi_implode_buffer(nullptr, 4, out, sizeof out, &size, nullptr), VODERI_BAD_ARGUMENT);
    EXPECT_EQ(voderi_implode_buffer(input.data(), input.size(), nullptr, 4, &size, nullptr), VODERI_BAD_ARGUMENT);
    EXPECT_EQ(voderi_implode_buffer(input.data(), input.size(), out, sizeof out, nullptr, nullptr), VODERI_BAD_ARGUMENT);
    EXPECT_EQ(voderi_explode_buffer(nullptr, 4, out, sizeof out, &size), VODERI_BAD_ARGUMENT);
    EXPECT_EQ(voderi_explode_buffer(input.data(), input.size(), out, sizeof out, nullptr), VODERI_BAD_ARGUMENT);
    EXPECT_EQ(voderi_implode_stream(nullptr, Pipe::write, nullptr, nullptr), VODERI_BAD_ARGUMENT);
    EXPECT_EQ(voderi_explode_stream(Pipe::read, nullptr, nullptr), VODERI_BAD_ARGUMENT);

    std::vector<std::string> texts;
    // Steps through every code from VODERI_OK to VODERI_NO_MEMORY in turn, so the codes are taken
    // to be consecutive.
    for (int result = VODERI_OK; result <= VODERI_NO_MEMORY; ++result) texts.emplace_back(voderi_result_text(result));
    std::sort(texts.begin(), texts.end());
    // After sorting, unique returns end() only if no two texts are equal.
    EXPECT_EQ(std::unique(texts.begin(), texts.end()), texts.end()) << "every result has its own text";
    EXPECT_STREQ(voderi_result_text(99), "unknown result");
    EXPECT_STREQ(voderi_version(), VODERI_VERSION_STRING);
}

// A write callback that asks to stop stops the call: nothing more is
// written, and the call says why.
TEST(CodecC, RefusedWriteStopsTheCall) {
    const Bytes input = sample_input();
    const Bytes stream = implode_c(input, nullptr).output;
    // 0 refuses the first write; 1 takes one write, then refuses the next.
    for (std::size_t refuse_from : {0u, 1u}) {
        SCOPED_TRACE(refuse_from);
        Pipe out(stream, 0, refuse_from);
        EXPECT_EQ(voderi_explode_stream(Pipe::read, Pipe::write, &out), VODERI_WRITE_FAILED);
        EXPECT_EQ(out.writes.size(), refuse_from);
    }
    // 300000 bytes with the first write refused: the encoder must stop and write nothing.
    const Bytes big(300000, 'x');
    Pipe in(big, 0, 0);
    EXPECT_EQ(voderi_implode_stream(Pipe::read, Pipe::write, &in, nullptr), VODERI_WRITE_FAILED);
    EXPECT_TRUE(in.writes.empty());
}

// A buffer too small is filled as far as it goes with the first bytes.
TEST(CodecC, ShortOutputBuffer) {
    const Bytes input = sample_input();
    const Bytes stream = implode_c(input, nullptr).output;
    const Buffered exact = explode_c(stream, input.size());
    EXPECT_EQ(exact.result, VODERI_OK);
    // Capacities of none, one byte, half the input, and one byte short.
    for (std::size_t capacity : {std::size_t{0}, std::size_t{1}, input.size() / 2, input.size() - 1}) {
        SCOPED_TRACE(capacity);
        const Buffered cut = explode_c(stream, capacity);
        EXPECT_EQ(cut.result, VODERI_OUTPUT_FULL);
        ASSERT_EQ(cut.output.size(), capacity);
        EXPECT_TRUE(std::equal(cut.output.begin(), cut.output.end(), input.begin()));

        // At most one byte short of the full stream, so the encoder can never fit it; it must
        // still fill the buffer with the stream's leading bytes.
        Bytes packed(std::min(capacity, stream.size() - 1));
        std::size_t size = 0;
        EXPECT_EQ(voderi_implode_buffer(input.data(), input.size(), packed.data(), packed.size(), &size, nullptr),
                  VODERI_OUTPUT_FULL);
        // On VODERI_OUTPUT_FULL, size still reports the bytes written.
        EXPECT_EQ(size, packed.size());
        EXPECT_TRUE(std::equal(packed.begin(), packed.end(), stream.begin()));
    }
}

// The bound holds for input no parse can shrink, in both modes: a stream
// larger than it would not fit the buffer implode_c gives it.
TEST(CodecC, ImplodeBound) {
    // Zero input bounds at 4 bytes, and the largest size saturates instead of wrapping.
    EXPECT_EQ(voderi_implode_bound(0), 4u);
    EXPECT_EQ(voderi_implode_bound(SIZE_MAX), SIZE_MAX);
    // A fixed seed keeps the noise the same on every run.
    std::mt19937 random(11);
    Bytes noise(70001);
    for (auto& byte : noise) byte = static_cast<std::uint8_t>(random());
    // The bytes with the longest literal codes, in an order with no repeats.
    Bytes worst;
    // 40 rounds of the 128 bytes 0x80 to 0xFF, each XORed with the round number, which stays below
    // 0x80, so every byte stays in the upper half: 5120 bytes.
    for (int round = 0; round < 40; ++round)
        for (int byte = 0x80; byte < 0x100; ++byte) worst.push_back(static_cast<std::uint8_t>(byte ^ round));
    for (const Bytes* input : {&noise, &worst})
        for (int level : {VODERI_LEVEL_FAST, VODERI_LEVEL_NORMAL, VODERI_LEVEL_BEST})
            for (int mode : {0, 1}) {
                const voderi_implode_options options{mode, 4096, level};
                const Buffered packed = implode_c(*input, &options);
                // implode_c's buffer is exactly the bound, so VODERI_OK shows the stream fit.
                EXPECT_EQ(packed.result, VODERI_OK) << describe(options);
            }
}

// Four threads at once, each with streams of its own in both modes through
// every entry point: nothing is shared between calls.
TEST(CodecC, FourThreadsAtOnce) {
    const Bytes input = sample_input();
    const voderi_implode_options plain{0, 4096, VODERI_LEVEL_NORMAL}, coded{1, 2048, VODERI_LEVEL_FAST};
    // Encoded once, before any thread starts; the threads only read these.
    const Bytes streams[] = {implode_c(input, &plain).output, implode_c(input, &coded).output};
    // Each thread changes only its own slot, and the slots are read after join.
    int failures[4] = {};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 12; ++round) {
                // Each thread alternates between the plain and the coded stream from round to
                // round.
                const Bytes& stream = streams[(t + round) % 2];
                // Read sizes of 1, 1001, 2001 and 3001 bytes, one for each thread.
                Pipe out(stream, static_cast<std::size_t>(1 + t * 1000));
                if (voderi_explode_stream(Pipe::read, Pipe::write, &out) != VODERI_OK || out.output != input)
                    ++failures[t];
                if (explode_c(stream, input.size()).output != input) ++failures[t];
                // Every fourth round also encodes, and the result must match the stream encoded
                // before the threads started.
                if (round % 4 == 0 && implode_c(input, (t + round) % 2 ? &coded : &plain).output != stream)
                    ++failures[t];
            }
        });
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < 4; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
}

// A Decoder is used again and again; it reports why a stream was bad, and
// a good stream after a bad one decodes from a fresh start.
TEST(CodecCpp, DecoderObjectsAndFaults) {
    // One object is used for every case below, in order.
    voderi::Decoder decoder;
    std::uint8_t out[64];
    struct Case {
        const char* stream;
        voderi::Result result;
        voderi::StreamFault fault;
    };
    // The truncated first stream with one byte more decodes, so a good stream right after a bad
    // one starts clean. The bad dictionary shows fault none: fault() reports the latest call only.
    const Case cases[] = {
        {"00 04 82 24 25 8F 80", voderi::Result::bad_stream, voderi::StreamFault::truncated},
        {"00 04 82 7E 04 FC 03", voderi::Result::bad_stream, voderi::StreamFault::distance_too_far},
        {"00 04 82 24 25 8F 80 7F", voderi::Result::ok, voderi::StreamFault::none},
        {"00 06 01 FF", voderi::Result::ok, voderi::StreamFault::none},
        {"00 07 01 FF", voderi::Result::bad_dictionary, voderi::StreamFault::none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stream);
        const voderi::Written written = decoder.explode(hex(c.stream), out);
        EXPECT_EQ(written.result, c.result);
        EXPECT_EQ(decoder.fault(), c.fault);
    }

    // Callables, through the same object.
    const Bytes stream = hex("00 04 82 24 25 8F 80 7F");
    std::size_t at = 0;
    std::string text;
    // The read callable gives at most 2 bytes per call and 0 once the stream is used up.
    const voderi::Result result = decoder.explode(
        [&](std::span<std::uint8_t> buffer) {
            const std::size_t n = std::min<std::size_t>(2, stream.size() - at);
            std::copy_n(stream.begin() + static_cast<std::ptrdiff_t>(at), n, buffer.begin());
            at += n;
            return n;
        },
        [&](std::span<const std::uint8_t> block) {
            text.append(block.begin(), block.end());
            return true;
        });
    EXPECT_EQ(result, voderi::Result::ok);
    EXPECT_EQ(text, "AIAIAIAIAIAIA");

    voderi::Encoder encoder;
    std::uint8_t packed[32];
    // 8 bytes, the same length as the 1024-dictionary stream decoded above.
    EXPECT_EQ(encoder.implode(to_bytes("AIAIAIAIAIAIA"), packed, {voderi::LiteralMode::plain, 1024}).size, 8u);
    // 1000 is not one of 1024, 2048 or 4096.
    EXPECT_EQ(encoder.implode(to_bytes("x"), packed, {voderi::LiteralMode::plain, 1000}).result,
              voderi::Result::bad_argument);
}
