// The push interface of voderi.h, both ways, against the one-shot calls:
// any split of the input and any output room give the one-shot call's
// bytes and result; the decoder says where a stream ends; a stream cut short
// fails; an error stays; objects on different threads share nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/archive_fixture.hpp"
#include "support/reference_explode.hpp"
#include "voderi/codec.hpp"
#include "voderi/voderi.h"

namespace {

const std::string kVectors = std::string(VODERI_TEST_DATA) + "/vectors/";
const std::string kCorpus = std::string(VODERI_TEST_DATA) + "/corpus/";

std::vector<std::string> files_in(const std::string& folder, const std::string& extension) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == extension || extension.empty()) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// Sizes of input pieces or output room: each 1 byte, or drawn at random
// between 1 byte and 64 KiB, small sizes as often as large ones.
class Sizes {
public:
    static Sizes ones() { return Sizes(0, true); }
    static Sizes random(unsigned seed) { return Sizes(seed, false); }
    std::size_t next() { return ones_ ? 1 : static_cast<std::size_t>(std::exp2(std::uniform_real_distribution<>(0, 16)(random_))); }

private:
    Sizes(unsigned seed, bool ones) : random_(seed), ones_(ones) {}
    std::mt19937 random_;
    bool ones_;
};

struct Pushed {
    int result = -1;
    Bytes output;
    std::size_t consumed = 0;  // over all calls
};

using PushFn = std::function<int(const unsigned char*, size_t, size_t*, unsigned char*, size_t, size_t*, int)>;

// Pushes `input` through `push` in pieces, with output room of the sizes
// given, until a call returns anything but VODERI_MORE. Every call must take
// or make something while it has both input and room; `last` comes with the
// piece that reaches the input's end.
Pushed push_through(const PushFn& push, const Bytes& input, Sizes in, Sizes room) {
    Pushed run;
    Bytes buffer;
    for (std::size_t calls = 0;; ++calls) {
        const std::size_t piece = std::min(in.next(), input.size() - run.consumed);
        const bool last = run.consumed + piece == input.size();
        buffer.resize(room.next());
        std::size_t consumed = 99, produced = 99;
        const int result = push(input.data() + run.consumed, piece, &consumed, buffer.data(), buffer.size(), &produced,
                                last);
        EXPECT_LE(consumed, piece);
        EXPECT_LE(produced, buffer.size());
        run.consumed += consumed;
        run.output.insert(run.output.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(produced));
        if (result != VODERI_MORE) {
            run.result = result;
            return run;
        }
        if (piece > 0 && consumed == 0 && produced == 0) {
            ADD_FAILURE() << "call " << calls << " took and made nothing, with " << piece << " bytes and "
                          << buffer.size() << " of room";
            return run;
        }
        if (piece == 0 && produced == 0) {
            ADD_FAILURE() << "call " << calls << " wants more after the last input, with room for " << buffer.size();
            return run;
        }
    }
}

struct Decoder {
    voderi_decoder* decoder = voderi_decoder_new();
    ~Decoder() { voderi_decoder_free(decoder); }
    PushFn push() {
        return [this](const unsigned char* in, size_t size, size_t* consumed, unsigned char* out, size_t room,
                      size_t* produced, int last) {
            return voderi_decoder_push(decoder, in, size, consumed, out, room, produced, last);
        };
    }
};

struct Encoder {
    voderi_encoder* encoder = voderi_encoder_new();
    ~Encoder() { voderi_encoder_free(encoder); }
    PushFn push() {
        return [this](const unsigned char* in, size_t size, size_t* consumed, unsigned char* out, size_t room,
                      size_t* produced, int last) {
            return voderi_encoder_push(encoder, in, size, consumed, out, room, produced, last);
        };
    }
};

struct OneShot {
    int result;
    Bytes output;
    std::size_t consumed;
};

OneShot explode_once(const Bytes& stream, std::size_t capacity) {
    Bytes output(capacity);
    std::size_t size = 0, consumed = 0;
    const int result =
        voderi_explode_buffer_ex(stream.data(), stream.size(), output.data(), output.size(), &size, &consumed);
    output.resize(size);
    return {result, output, consumed};
}

Bytes implode_once(const Bytes& input, const voderi_implode_options& options) {
    Bytes stream(voderi_implode_bound(input.size()));
    std::size_t size = 0;
    EXPECT_EQ(voderi_implode_buffer(input.data(), input.size(), stream.data(), stream.size(), &size, &options),
              VODERI_OK);
    stream.resize(size);
    return stream;
}

std::string describe(const voderi_implode_options& o) {
    return "mode " + std::to_string(o.literal_mode) + ", dictionary " + std::to_string(o.dictionary_size) +
           ", level " + std::to_string(o.level);
}

}  // namespace

// Every vector, good and bad, pushed in random pieces into random room and
// one byte at a time into one byte of room: the one-shot call's result and
// bytes. With bytes after a good stream, the decoder stops right after its
// last byte, as the reference decoder counts it.
TEST(CodecPush, DecoderGivesTheOneShotBytesHoweverSplit) {
    const Bytes after = hex("5A A5 00 FF 01 02 03 04 05 06 07 08");
    unsigned seed = 0;
    for (const std::string& name : files_in(kVectors, ".pk")) {
        SCOPED_TRACE(name);
        const Bytes stream = read_file(kVectors + name);
        const OneShot whole = explode_once(stream, std::max(voderi_explode_bound(stream.size()), std::size_t{1} << 16));
        const ReferenceExplode reference = reference_explode(stream);
        Bytes followed = stream;
        followed.insert(followed.end(), after.begin(), after.end());
        seed += 2;
        std::vector<std::pair<Sizes, Sizes>> splits = {{Sizes::random(seed), Sizes::random(seed + 1)}};
        if (stream.size() < 30000) splits.emplace_back(Sizes::ones(), Sizes::ones());
        for (auto& [in, room] : splits) {
            Decoder decoder;
            const Pushed pushed = push_through(decoder.push(), stream, in, room);
            ASSERT_EQ(pushed.result, whole.result);
            ASSERT_TRUE(pushed.output == whole.output);
            if (whole.result != VODERI_OK) continue;
            EXPECT_EQ(whole.consumed, reference.stream_size);
            voderi_decoder_start(decoder.decoder);
            const Pushed then = push_through(decoder.push(), followed, in, room);
            EXPECT_EQ(then.result, VODERI_OK);
            EXPECT_TRUE(then.output == whole.output);
            EXPECT_EQ(then.consumed, reference.stream_size);
        }
    }
}

// Every corpus file pushed through an encoder in random pieces into random
// room, and the small ones one byte at a time: the one-shot call's stream.
// One encoder serves every stream, so each also starts from what the
// previous one left.
TEST(CodecPush, EncoderGivesTheOneShotStreamHoweverSplit) {
    const voderi_implode_options options[] = {
        {VODERI_LITERALS_BINARY, 4096, VODERI_LEVEL_NORMAL},
        {VODERI_LITERALS_AUTO, 1024, VODERI_LEVEL_FAST},
        {VODERI_LITERALS_ASCII, 2048, VODERI_LEVEL_BEST},
    };
    Encoder encoder;
    unsigned seed = 100;
    for (const std::string& name : files_in(kCorpus, "")) {
        if (name == "SHA256SUMS") continue;
        const Bytes input = read_file(kCorpus + name);
        for (const voderi_implode_options& o : options) {
            if (o.level == VODERI_LEVEL_BEST && input.size() > 400000) continue;
            SCOPED_TRACE(name + ", " + describe(o));
            const Bytes stream = implode_once(input, o);
            seed += 2;
            std::vector<std::pair<Sizes, Sizes>> splits = {{Sizes::random(seed), Sizes::random(seed + 1)}};
            if (input.size() < 70000) splits.emplace_back(Sizes::ones(), Sizes::ones());
            for (auto& [in, room] : splits) {
                ASSERT_EQ(voderi_encoder_start(encoder.encoder, &o), VODERI_OK);
                const Pushed pushed = push_through(encoder.push(), input, in, room);
                ASSERT_EQ(pushed.result, VODERI_OK);
                EXPECT_EQ(pushed.consumed, input.size());
                ASSERT_TRUE(pushed.output == stream);
            }
        }
    }
}

// Inputs that end right where the encoder's buffer is full (its first fill,
// 4096 + 131072 + 520 bytes, then every 131072 more) and either side of
// that: the stream call and the push call, its last input given with the
// bytes or in a call of its own, give the one-shot call's bytes.
TEST(CodecPush, EncoderGivesTheOneShotStreamWhereTheInputFillsItsBuffer) {
    struct Source {
        const Bytes* bytes;
        std::size_t at = 0;
        std::size_t piece;
        Bytes written;
        static size_t read(void* context, unsigned char* buffer, size_t size) {
            auto& source = *static_cast<Source*>(context);
            const std::size_t count = std::min({size, source.piece, source.bytes->size() - source.at});
            std::memcpy(buffer, source.bytes->data() + source.at, count);
            source.at += count;
            return count;
        }
        static int write(void* context, const unsigned char* data, size_t size) {
            auto& source = *static_cast<Source*>(context);
            source.written.insert(source.written.end(), data, data + size);
            return 0;
        }
    };
    const Bytes program = read_file(kCorpus + "elf-libc.so.6");
    const voderi_implode_options options[] = {
        {VODERI_LITERALS_BINARY, 4096, VODERI_LEVEL_NORMAL},
        {VODERI_LITERALS_AUTO, 2048, VODERI_LEVEL_FAST},
    };
    Encoder encoder;
    constexpr std::size_t kFirstFill = 4096 + 131072 + 520;
    for (const std::size_t full : {kFirstFill, kFirstFill + 131072, kFirstFill + 2 * 131072}) {
        for (const std::size_t size : {full - 1, full, full + 1}) {
            const Bytes input(program.begin(), program.begin() + static_cast<std::ptrdiff_t>(size));
            for (const voderi_implode_options& o : options) {
                SCOPED_TRACE(std::to_string(size) + " bytes, " + describe(o));
                const Bytes stream = implode_once(input, o);
                for (const std::size_t piece : {std::size_t{65536}, std::size_t{1000}}) {
                    Source source{&input, 0, piece, {}};
                    ASSERT_EQ(voderi_implode_stream(Source::read, Source::write, &source, &o), VODERI_OK);
                    EXPECT_TRUE(source.written == stream) << "stream call, pieces of " << piece;
                }
                // All the input without `last`, then `last` alone.
                ASSERT_EQ(voderi_encoder_start(encoder.encoder, &o), VODERI_OK);
                Bytes pushed(voderi_implode_bound(input.size()));
                std::size_t consumed = 0, produced = 0, more = 0;
                EXPECT_EQ(voderi_encoder_push(encoder.encoder, input.data(), input.size(), &consumed, pushed.data(),
                                              pushed.size(), &produced, 0),
                          VODERI_MORE);
                EXPECT_EQ(consumed, input.size());
                std::size_t unused = 0;
                EXPECT_EQ(voderi_encoder_push(encoder.encoder, nullptr, 0, &unused, pushed.data() + produced,
                                              pushed.size() - produced, &more, 1),
                          VODERI_OK);
                pushed.resize(produced + more);
                EXPECT_TRUE(pushed == stream) << "push, last in a call of its own";
            }
        }
    }
}

// Cut anywhere, a stream pushed with `last` fails, never asking for more:
// too short below 4 bytes, damaged from there on, with the one-shot call's
// output of the complete tokens.
TEST(CodecPush, EveryTruncationWithLastFails) {
    for (const char* name : {"small-64.txt.ascii.4096.pk", "text-gpl3.txt.binary.1024.pk"}) {
        const Bytes stream = read_file(kVectors + name);
        Decoder decoder;
        unsigned seed = 7;
        for (std::size_t size = 0; size < stream.size(); ++size) {
            SCOPED_TRACE(std::string(name) + " cut at " + std::to_string(size));
            const Bytes cut(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(size));
            const OneShot whole = explode_once(cut, 1 << 16);
            ASSERT_EQ(whole.result, size < 4 ? VODERI_SHORT_INPUT : VODERI_BAD_STREAM);
            voderi_decoder_start(decoder.decoder);
            seed += 2;
            const Pushed pushed = push_through(decoder.push(), cut, Sizes::random(seed), Sizes::random(seed + 1));
            ASSERT_EQ(pushed.result, whole.result);
            ASSERT_TRUE(pushed.output == whole.output);
        }
    }
}

// An error stays, whatever comes after it, until the object is started
// again; a call without its pointers is refused and changes nothing.
TEST(CodecPush, ErrorsStayUntilStart) {
    Decoder decoder;
    const Bytes bad = hex("00 07 01 FF");
    const Bytes good = hex("00 04 82 24 25 8F 80 7F");
    unsigned char out[64];
    std::size_t consumed = 0, produced = 0;
    EXPECT_EQ(voderi_decoder_push(decoder.decoder, bad.data(), bad.size(), &consumed, out, sizeof out, &produced, 0),
              VODERI_BAD_DICTIONARY);
    EXPECT_EQ(voderi_decoder_push(decoder.decoder, good.data(), good.size(), &consumed, out, sizeof out, &produced, 1),
              VODERI_BAD_DICTIONARY);
    EXPECT_EQ(produced, 0u);
    voderi_decoder_start(decoder.decoder);
    EXPECT_EQ(voderi_decoder_push(decoder.decoder, good.data(), good.size(), &consumed, out, sizeof out, &produced, 0),
              VODERI_OK);
    EXPECT_EQ(std::string(out, out + produced), "AIAIAIAIAIAIA");
    EXPECT_EQ(consumed, good.size());
    // Done: later calls take nothing.
    EXPECT_EQ(voderi_decoder_push(decoder.decoder, good.data(), good.size(), &consumed, out, sizeof out, &produced, 0),
              VODERI_OK);
    EXPECT_EQ(consumed, 0u);
    EXPECT_EQ(produced, 0u);

    // The output of the tokens before a fault comes first, as room allows.
    voderi_decoder_start(decoder.decoder);
    const Bytes too_far = hex("00 04 82 7E 04 FC 03");
    EXPECT_EQ(voderi_decoder_push(decoder.decoder, too_far.data(), too_far.size(), &consumed, out, 0, &produced, 1),
              VODERI_MORE);
    EXPECT_EQ(voderi_decoder_push(decoder.decoder, nullptr, 0, &consumed, out, sizeof out, &produced, 1),
              VODERI_BAD_STREAM);
    EXPECT_EQ(std::string(out, out + produced), "A");

    // Refused calls.
    EXPECT_EQ(voderi_decoder_push(nullptr, good.data(), good.size(), &consumed, out, sizeof out, &produced, 0),
              VODERI_BAD_ARGUMENT);
    EXPECT_EQ(voderi_decoder_push(decoder.decoder, good.data(), good.size(), nullptr, out, sizeof out, &produced, 0),
              VODERI_BAD_ARGUMENT);
    EXPECT_EQ(voderi_decoder_push(decoder.decoder, nullptr, 4, &consumed, out, sizeof out, &produced, 0),
              VODERI_BAD_ARGUMENT);
    EXPECT_EQ(voderi_decoder_push(decoder.decoder, good.data(), good.size(), &consumed, nullptr, 4, &produced, 0),
              VODERI_BAD_ARGUMENT);
    voderi_decoder_free(nullptr);
    voderi_decoder_start(nullptr);

    Encoder encoder;
    const voderi_implode_options out_of_range{VODERI_LITERALS_ASCII, 512, VODERI_LEVEL_FAST};
    EXPECT_EQ(voderi_encoder_start(encoder.encoder, &out_of_range), VODERI_BAD_ARGUMENT);
    EXPECT_EQ(voderi_encoder_push(encoder.encoder, good.data(), good.size(), &consumed, out, sizeof out, &produced, 1),
              VODERI_BAD_ARGUMENT);
    EXPECT_EQ(voderi_encoder_start(encoder.encoder, nullptr), VODERI_OK);
    EXPECT_EQ(voderi_encoder_push(encoder.encoder, good.data(), good.size(), nullptr, out, sizeof out, &produced, 1),
              VODERI_BAD_ARGUMENT);
    const Bytes text = to_bytes("AIAIAIAIAIAIA");
    EXPECT_EQ(voderi_encoder_push(encoder.encoder, text.data(), text.size(), &consumed, out, sizeof out, &produced, 1),
              VODERI_OK);
    EXPECT_EQ(Bytes(out, out + produced), implode_once(text, voderi_implode_options{}));
    EXPECT_EQ(voderi_encoder_push(nullptr, text.data(), text.size(), &consumed, out, sizeof out, &produced, 1),
              VODERI_BAD_ARGUMENT);
    voderi_encoder_free(nullptr);
}

// Zero-filled options are the defaults, as NULL is; automatic literals work
// from C and give the smaller mode's stream.
TEST(CodecPush, OptionsFromC) {
    const Bytes text = read_file(kCorpus + "text-gpl3.txt");
    const voderi_implode_options zero{};
    const voderi_implode_options defaults{VODERI_LITERALS_BINARY, 4096, VODERI_LEVEL_NORMAL};
    EXPECT_TRUE(implode_once(text, zero) == implode_once(text, defaults));
    const voderi_implode_options zero_level{VODERI_LITERALS_ASCII, 1024, 0}, normal{VODERI_LITERALS_ASCII, 1024, 2};
    EXPECT_TRUE(implode_once(text, zero_level) == implode_once(text, normal));
    const voderi_implode_options zero_dictionary{VODERI_LITERALS_ASCII, 0, VODERI_LEVEL_FAST},
        dictionary_4096{VODERI_LITERALS_ASCII, 4096, VODERI_LEVEL_FAST};
    EXPECT_TRUE(implode_once(text, zero_dictionary) == implode_once(text, dictionary_4096));

    const voderi_implode_options automatic{VODERI_LITERALS_AUTO, 4096, VODERI_LEVEL_NORMAL};
    const voderi_implode_options ascii{VODERI_LITERALS_ASCII, 4096, VODERI_LEVEL_NORMAL};
    EXPECT_TRUE(implode_once(text, automatic) == implode_once(text, ascii));
    const Bytes program = read_file(kCorpus + "elf-ls");
    EXPECT_TRUE(implode_once(program, automatic) == implode_once(program, defaults));
}

// A read callback that reports a failure ends both stream calls with
// VODERI_READ_FAILED, on the first read or a later one.
TEST(CodecPush, FailingReadCallback) {
    struct Source {
        const Bytes* bytes;
        std::size_t at = 0;
        int fail_at;  // the read that fails
        int reads = 0;
        static size_t read(void* context, unsigned char* buffer, size_t size) {
            auto& source = *static_cast<Source*>(context);
            if (source.reads++ == source.fail_at) return VODERI_READ_ERROR;
            const std::size_t count = std::min<std::size_t>({size, 1000, source.bytes->size() - source.at});
            std::memcpy(buffer, source.bytes->data() + source.at, count);
            source.at += count;
            return count;
        }
        static int write(void*, const unsigned char*, size_t) { return 0; }
    };
    const Bytes input = read_file(kCorpus + "text-gpl3.txt");
    const Bytes stream = read_file(kVectors + "text-gpl3.txt.binary.1024.pk");
    for (int fail_at : {0, 1, 5}) {
        SCOPED_TRACE(fail_at);
        Source in{&input, 0, fail_at};
        EXPECT_EQ(voderi_implode_stream(Source::read, Source::write, &in, nullptr), VODERI_READ_FAILED);
        Source out{&stream, 0, fail_at};
        EXPECT_EQ(voderi_explode_stream(Source::read, Source::write, &out), VODERI_READ_FAILED);
    }
}

namespace {

// The format's codes, written out from its tables so that these streams do
// not depend on the library's own: the length codes by symbol, and the
// space, whose ASCII literal code (1111) is the shortest there is.
struct Crafted {
    Bytes bytes{0x01, 0x04};  // ASCII literals, 1024-byte dictionary
    unsigned pending = 0, count = 0;
    std::size_t output = 0;

    void bits(unsigned value, unsigned n) {  // first bit in bit 0
        for (unsigned i = 0; i < n; ++i) {
            pending |= ((value >> i) & 1) << count;
            if (++count == 8) {
                bytes.push_back(static_cast<std::uint8_t>(pending));
                pending = count = 0;
            }
        }
    }
    void code(const char* text) {  // leftmost first
        for (; *text; ++text) bits(*text == '1', 1);
    }
    void space() {
        code("0" "1111");
        ++output;
    }
    // A match of `length` at distance 1: its length code and extra bits,
    // then distance code 11 and the low bits, 2 for length 2, else 4.
    void match(unsigned length) {
        static const char* const kCodes[16] = {"101",   "11",    "100",   "011",    "0101",   "0100",
                                               "0011",  "00101", "00100", "00011",  "00010",  "000011",
                                               "000010", "000001", "0000001", "0000000"};
        static const unsigned kBase[16] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 16, 24, 40, 72, 136, 264};
        unsigned symbol = 15;
        while (kBase[symbol] > length) --symbol;
        code("1");
        code(kCodes[symbol]);
        bits(length - kBase[symbol], symbol < 8 ? 0 : symbol - 7);
        code("11");
        bits(0, length == 2 ? 2 : 4);
        output += length;
    }
    Bytes end(std::size_t size) {
        code("1" "0000000");
        bits(0xFF, 8);
        Bytes stream = bytes;
        if (count > 0) stream.push_back(static_cast<std::uint8_t>(pending));
        EXPECT_LE(stream.size(), size);
        stream.resize(size, 0x5A);  // the rest of the size: bytes after the stream
        return stream;
    }
};

// The bits of a match of each length that gives the most output for its
// bits, at distance 1 (see Crafted::match); the longest, 518, takes 22.
struct Filler {
    unsigned length, bits;
};
const Filler kFillers[] = {{2, 8},   {3, 9},    {5, 10},   {8, 11},   {9, 12},   {11, 13},
                           {15, 14}, {23, 15},  {39, 17},  {71, 18},  {135, 19}, {263, 21}};

// The most output of a space and then tokens in `budget` bits, searched the
// long way: matches of 518, and up to three other matches, then spaces in
// whatever bits are left.
std::vector<unsigned> best_tokens(std::size_t budget) {
    std::vector<unsigned> best;
    std::size_t best_output = 0;
    if (budget < 5) return best;
    budget -= 5;
    const std::size_t most = budget / 22;
    for (std::size_t longest = most >= 3 ? most - 3 : 0; longest <= most; ++longest)
        for (int a = -1; a < 12; ++a)
            for (int b = a; b < 12; ++b)
                for (int c = b; c < 12; ++c) {
                    std::size_t bits = longest * 22, output = longest * 518;
                    std::vector<unsigned> tokens(longest, 518);
                    for (int f : {a, b, c})
                        if (f >= 0) {
                            bits += kFillers[f].bits;
                            output += kFillers[f].length;
                            tokens.push_back(kFillers[f].length);
                        }
                    if (bits > budget) continue;
                    for (; bits + 5 <= budget; bits += 5, ++output) tokens.push_back(1);
                    if (output + 1 > best_output) best_output = output + 1, best = tokens;
                }
    return best;
}

}  // namespace

// The bound is exact: for every size, a stream of that size (a space and
// the matches that make the most of the bits, then bytes after its end)
// decodes to exactly the bound. Nothing below 5 bytes decodes to anything.
TEST(CodecPush, ExplodeBoundIsReachedAndNeverPassed) {
    for (std::size_t size = 0; size <= 5; ++size) EXPECT_EQ(voderi_explode_bound(size), size == 5 ? 1u : 0u);
    EXPECT_EQ(voderi_explode_bound(SIZE_MAX), SIZE_MAX);
    EXPECT_EQ(voderi_explode_bound(SIZE_MAX / 188), SIZE_MAX);
    EXPECT_LT(voderi_explode_bound(SIZE_MAX / 189), SIZE_MAX);
    std::vector<std::size_t> sizes;
    for (std::size_t size = 5; size < 400; ++size) sizes.push_back(size);
    sizes.insert(sizes.end(), {4096, 12345, 100000});
    for (const std::size_t size : sizes) {
        SCOPED_TRACE(size);
        Crafted crafted;
        const std::vector<unsigned> tokens = best_tokens(8 * (size - 4));
        crafted.space();
        for (const unsigned token : tokens) token == 1 ? crafted.space() : crafted.match(token);
        const Bytes stream = crafted.end(size);
        const std::size_t bound = voderi_explode_bound(size);
        ASSERT_EQ(bound, crafted.output);
        const OneShot decoded = explode_once(stream, bound);
        ASSERT_EQ(decoded.result, VODERI_OK);
        EXPECT_EQ(decoded.output.size(), bound);
        EXPECT_LT(static_cast<double>(bound), 188.4 * static_cast<double>(size));
    }
}

// Four threads at once, each with a decoder and an encoder of its own and
// its own way of cutting the input, give the bytes of one thread.
TEST(CodecPush, FourThreadsWithObjectsOfTheirOwn) {
    const Bytes text = read_file(kCorpus + "text-bash.1");
    const Bytes program = read_file(kCorpus + "elf-ls");
    const voderi_implode_options options[] = {{VODERI_LITERALS_AUTO, 4096, VODERI_LEVEL_NORMAL},
                                              {VODERI_LITERALS_BINARY, 2048, VODERI_LEVEL_FAST}};
    const Bytes expected[] = {implode_once(text, options[0]), implode_once(program, options[1])};
    int failures[4] = {};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            Encoder encoder;
            Decoder decoder;
            for (int round = 0; round < 4; ++round) {
                const int which = (t + round) % 2;
                const Bytes& input = which == 0 ? text : program;
                const auto seed = static_cast<unsigned>(10 * t + round);
                voderi_encoder_start(encoder.encoder, &options[which]);
                const Pushed packed = push_through(encoder.push(), input, Sizes::random(seed), Sizes::random(seed + 1));
                voderi_decoder_start(decoder.decoder);
                const Pushed unpacked =
                    push_through(decoder.push(), packed.output, Sizes::random(seed + 2), Sizes::random(seed + 3));
                if (packed.output != expected[which] || unpacked.result != VODERI_OK || unpacked.output != input)
                    ++failures[t];
            }
        });
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < 4; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
}

// The C++ push calls: spans in, consumed and produced out, as in C; and the
// literal modes' two spellings.
TEST(CodecPush, CppPushCalls) {
    static_assert(voderi::LiteralMode::plain == voderi::LiteralMode::binary);
    static_assert(voderi::LiteralMode::coded == voderi::LiteralMode::ascii);
    const Bytes input = read_file(kCorpus + "src-stl_algo.h");
    voderi::Encoder encoder;
    ASSERT_EQ(encoder.start({voderi::LiteralMode::ascii, 2048, voderi::Level::fast}), voderi::Result::ok);
    Bytes stream, room(5000);
    std::span<const std::uint8_t> rest(input);
    for (;;) {
        const std::span<const std::uint8_t> piece = rest.first(std::min<std::size_t>(rest.size(), 3000));
        const voderi::Pushed step = encoder.push(piece, room, piece.size() == rest.size());
        stream.insert(stream.end(), room.begin(), room.begin() + static_cast<std::ptrdiff_t>(step.produced));
        rest = rest.subspan(step.consumed);
        if (step.result != voderi::Result::more) {
            ASSERT_EQ(step.result, voderi::Result::ok);
            break;
        }
    }
    Bytes whole(voderi::implode_bound(input.size()));
    whole.resize(voderi::implode(input, whole, {voderi::LiteralMode::coded, 2048, voderi::Level::fast}).size);
    EXPECT_TRUE(stream == whole);

    voderi::Decoder decoder;
    Bytes output;
    std::span<const std::uint8_t> left(stream);
    for (;;) {
        const voderi::Pushed step = decoder.push(left.first(std::min<std::size_t>(left.size(), 777)), room);
        output.insert(output.end(), room.begin(), room.begin() + static_cast<std::ptrdiff_t>(step.produced));
        left = left.subspan(step.consumed);
        if (step.result != voderi::Result::more) {
            EXPECT_EQ(step.result, voderi::Result::ok);
            break;
        }
    }
    EXPECT_TRUE(left.empty());
    EXPECT_TRUE(output == input);
    EXPECT_EQ(voderi::explode_bound(5), 1u);
}
