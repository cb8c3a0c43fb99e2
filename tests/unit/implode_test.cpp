#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/fewest_stream.hpp"
#include "support/reference_explode.hpp"
#include "voderi/codec.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;
using ImplodeLevel = voderi::Level;

// The options as these tests write them, the literal mode as its header byte.
struct ImplodeOptions {
    std::uint8_t literal_mode = 0;
    std::uint16_t dictionary_size = 4096;
    ImplodeLevel level = ImplodeLevel::normal;

    operator voderi::ImplodeOptions() const {
        return {static_cast<voderi::LiteralMode>(literal_mode), dictionary_size, level};
    }
};

Bytes implode_buffer(std::span<const std::uint8_t> input, const ImplodeOptions& options) {
    Bytes stream(voderi::implode_bound(input.size()));
    const voderi::Written written = voderi::implode(input, stream, options);
    EXPECT_EQ(written.result, voderi::Result::ok);
    stream.resize(written.size);
    return stream;
}

void implode(const ImplodeOptions& options, voderi_read_fn read, voderi_write_fn write, void* context) {
    voderi::Encoder encoder;
    EXPECT_EQ(encoder.implode(options, read, write, context), voderi::Result::ok);
}

Bytes bytes_of(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes read_corpus(const std::string& name) {
    std::ifstream file(std::string(VODERI_TEST_DATA) + "/corpus/" + name, std::ios::binary);
    EXPECT_TRUE(file.good()) << name;
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

const char* level_name(ImplodeLevel level) {
    return level == ImplodeLevel::fast ? "fast" : level == ImplodeLevel::best ? "best" : "normal";
}

std::string describe(const ImplodeOptions& options) {
    return std::string(level_name(options.level)) + " mode " + std::to_string(options.literal_mode) + " dict " +
           std::to_string(options.dictionary_size);
}

// Implodes `input`, decodes it with the reference decoder and checks that
// the stream is exactly one well-formed stream giving back the input.
ReferenceExplode round_trip(const Bytes& input, const ImplodeOptions& options) {
    const Bytes stream = implode_buffer(input, options);
    ReferenceExplode decoded = reference_explode(stream);
    EXPECT_EQ(decoded.outcome, ReferenceOutcome::ok) << describe(options);
    EXPECT_EQ(decoded.stream_size, stream.size()) << describe(options) << ": bytes after the end code";
    EXPECT_TRUE(decoded.padding_is_zero) << describe(options);
    EXPECT_TRUE(decoded.output == input) << describe(options) << ": output differs";
    EXPECT_EQ(stream[0], options.literal_mode);
    return decoded;
}

constexpr ImplodeLevel kLevels[] = {ImplodeLevel::fast, ImplodeLevel::normal, ImplodeLevel::best};
constexpr std::uint16_t kDictionaries[] = {1024, 2048, 4096};

}  // namespace

// Streams small enough to check by hand, from the format's worked examples.
TEST(Implode, KnownStreams) {
    struct Case {
        const char* name;
        std::string input;
        std::uint8_t mode;
        std::uint16_t dictionary;
        Bytes stream;
    };
    const Case cases[] = {
        {"empty binary 1024", "", 0, 1024, {0x00, 0x04, 0x01, 0xFF}},
        {"empty binary 2048", "", 0, 2048, {0x00, 0x05, 0x01, 0xFF}},
        {"empty binary 4096", "", 0, 4096, {0x00, 0x06, 0x01, 0xFF}},
        {"empty ascii 1024", "", 1, 1024, {0x01, 0x04, 0x01, 0xFF}},
        {"empty ascii 2048", "", 1, 2048, {0x01, 0x05, 0x01, 0xFF}},
        {"empty ascii 4096", "", 1, 4096, {0x01, 0x06, 0x01, 0xFF}},
        {"one plain literal", "A", 0, 1024, {0x00, 0x04, 0x82, 0x02, 0xFE, 0x01}},
        {"one coded literal", "A", 1, 1024, {0x01, 0x04, 0xE2, 0x80, 0x7F}},
        {"coded space", " ", 1, 1024, {0x01, 0x04, 0x3E, 0xE0, 0x1F}},
        {"overlapping match", "AIAIAIAIAIAIA", 0, 1024, {0x00, 0x04, 0x82, 0x24, 0x25, 0x8F, 0x80, 0x7F}},
    };
    for (const Case& c : cases)
        for (ImplodeLevel level : kLevels) {
            const ImplodeOptions options{c.mode, c.dictionary, level};
            EXPECT_EQ(implode_buffer(bytes_of(c.input), options), c.stream) << c.name << ", " << level_name(level);
        }
}

// Every corpus file, both modes and every dictionary at the default level;
// the other levels, whose parsers differ but not their tables, in two of
// those configurations each.
TEST(Implode, CorpusRoundTrips) {
    const char* files[] = {"edge-4096.txt", "edge-4097.txt", "elf-libc.so.6", "elf-ls", "empty.bin", "one-byte.bin",
                           "pattern-abc-20001.txt", "random-256KiB.bin", "small-64.txt", "src-stl_algo.h",
                           "text-bash.1", "text-gpl3.txt", "zeros-1MiB.bin"};
    std::vector<ImplodeOptions> configurations;
    for (std::uint8_t mode : {0, 1})
        for (std::uint16_t dictionary : kDictionaries) configurations.push_back({mode, dictionary, ImplodeLevel::normal});
    configurations.push_back({0, 1024, ImplodeLevel::fast});
    configurations.push_back({1, 4096, ImplodeLevel::fast});
    configurations.push_back({0, 4096, ImplodeLevel::best});
    configurations.push_back({1, 2048, ImplodeLevel::best});
    for (const char* name : files) {
        const Bytes input = read_corpus(name);
        for (const ImplodeOptions& options : configurations) {
            SCOPED_TRACE(name);
            const ReferenceExplode decoded = round_trip(input, options);
            EXPECT_LE(decoded.farthest_distance, options.dictionary_size);
        }
    }
}

// The default level is never larger than the reference encoder on any file
// of the corpus, in either literal mode and with any dictionary; the
// reference's sizes are in the vectors' manifest (its streams named
// SOURCE.MODE.DICTIONARY.pk).
TEST(Implode, DefaultLevelIsNeverLargerThanTheReference) {
    std::ifstream manifest(std::string(VODERI_TEST_DATA) + "/vectors/MANIFEST.tsv");
    std::string line;
    std::getline(manifest, line);  // column names
    std::size_t compared = 0;
    while (std::getline(manifest, line)) {
        std::istringstream fields(line);
        std::string name, source, mode, dictionary, size;
        std::getline(fields, name, '\t');
        std::getline(fields, source, '\t');
        std::getline(fields, mode, '\t');
        std::getline(fields, dictionary, '\t');
        std::getline(fields, size, '\t');
        if (source == "-" || name != source + "." + mode + "." + dictionary + ".pk") continue;
        const ImplodeOptions options{static_cast<std::uint8_t>(mode == "ascii" ? 1 : 0),
                                     static_cast<std::uint16_t>(std::stoul(dictionary)), ImplodeLevel::normal};
        EXPECT_LE(implode_buffer(read_corpus(source), options).size(), std::stoul(size)) << name;
        ++compared;
    }
    EXPECT_EQ(compared, 13u * 6u);
}

namespace {

Bytes repeat_after(Bytes prefix, std::size_t distance, std::size_t count) {
    const std::size_t start = prefix.size() - distance;
    for (std::size_t i = 0; i < count; ++i) prefix.push_back(prefix[start + i]);
    return prefix;
}

}  // namespace

// A match longer than 2 may reach back exactly the dictionary size, no
// farther: noise, then 40 bytes repeated from the dictionary size back (one
// long match) or from one byte farther (only chance matches).
TEST(Implode, DictionaryReach) {
    std::mt19937 random(5);
    Bytes noise(4097);
    for (auto& byte : noise) byte = static_cast<std::uint8_t>(random());
    for (std::uint16_t dictionary : kDictionaries)
        for (ImplodeLevel level : kLevels)
            for (std::uint8_t mode : {0, 1}) {
                SCOPED_TRACE(describe({mode, dictionary, level}));
                const Bytes within = repeat_after(Bytes(noise.begin(), noise.begin() + dictionary), dictionary, 40);
                const ReferenceExplode reached = round_trip(within, {mode, dictionary, level});
                EXPECT_EQ(reached.farthest_distance, dictionary);
                EXPECT_GE(reached.longest_match, 40u);
                const Bytes beyond = repeat_after(Bytes(noise.begin(), noise.begin() + dictionary + 1), dictionary + 1, 40);
                EXPECT_LT(round_trip(beyond, {mode, dictionary, level}).longest_match, 10u);
            }
}

// A length-2 match reaches 256 back whatever the dictionary. The bytes
// 0..255 have no pair twice, so the pair 00 01 appended after them, or after
// them and one more 00, is the only repeat there is.
TEST(Implode, PairReach) {
    Bytes ascending(256);
    for (unsigned i = 0; i < 256; ++i) ascending[i] = static_cast<std::uint8_t>(i);
    Bytes ascending_then_zero = ascending;
    ascending_then_zero.push_back(0);
    for (std::uint16_t dictionary : kDictionaries)
        for (ImplodeLevel level : kLevels) {
            SCOPED_TRACE(describe({0, dictionary, level}));
            const ReferenceExplode at_256 = round_trip(repeat_after(ascending, 256, 2), {0, dictionary, level});
            EXPECT_EQ(at_256.farthest_pair_distance, 256u);
            EXPECT_EQ(at_256.matches, 1u);
            const ReferenceExplode at_257 = round_trip(repeat_after(ascending_then_zero, 257, 2), {0, dictionary, level});
            EXPECT_EQ(at_257.matches, 0u);
        }
}

// A long run is cut into matches of the longest length, 518, never 519.
TEST(Implode, LongRunsUseTheLongestLength) {
    const Bytes zeros(518 * 5 + 1, 0);
    for (ImplodeLevel level : kLevels) {
        SCOPED_TRACE(level_name(level));
        const ReferenceExplode decoded = round_trip(zeros, {0, 4096, level});
        EXPECT_EQ(decoded.longest_match, 518u);
        EXPECT_EQ(decoded.literals, 1u);
        EXPECT_EQ(decoded.matches, 5u);
    }
}

// Inputs that end just before, at and just past the end of the encoder's
// first block (4096 bytes of history and 131072 parsed, with the longest
// match and a word read past them) fit the parse's tables.
TEST(Implode, InputsEndingAroundTheFirstBlock) {
    const Bytes program = read_corpus("elf-libc.so.6");
    for (const std::size_t size : {135167u, 135168u, 135169u, 135687u, 135688u, 135689u})
        for (ImplodeLevel level : kLevels) {
            SCOPED_TRACE(std::to_string(size) + " bytes, " + level_name(level));
            round_trip(Bytes(program.begin(), program.begin() + static_cast<std::ptrdiff_t>(size)), {0, 4096, level});
        }
}

namespace {

// Hands the input over in pieces of varying size, as a pipe would.
struct ChoppyStream {
    const Bytes* input;
    std::size_t consumed = 0;
    std::size_t calls = 0;
    Bytes output;
    std::size_t writes = 0;
};

std::size_t choppy_read(void* context, std::uint8_t* buffer, std::size_t size) {
    auto& s = *static_cast<ChoppyStream*>(context);
    const std::size_t piece = 1 + (s.calls++ * 7919) % 5000;
    const std::size_t count = std::min({size, piece, s.input->size() - s.consumed});
    std::copy_n(s.input->begin() + static_cast<std::ptrdiff_t>(s.consumed), count, buffer);
    s.consumed += count;
    return count;
}

int collect_write(void* context, const std::uint8_t* data, std::size_t size) {
    auto& s = *static_cast<ChoppyStream*>(context);
    s.output.insert(s.output.end(), data, data + size);
    ++s.writes;
    return 0;
}

}  // namespace

// Reading in small irregular pieces gives the same stream as one buffer, and
// the same input always gives the same bytes.
TEST(Implode, StreamingMatchesBuffer) {
    const Bytes input = read_corpus("text-bash.1");  // several blocks of the encoder
    for (ImplodeLevel level : kLevels)
        for (std::uint8_t mode : {0, 1}) {
            const ImplodeOptions options{mode, 2048, level};
            ChoppyStream stream{&input, 0, 0, {}, 0};
            implode(options, choppy_read, collect_write, &stream);
            EXPECT_TRUE(stream.output == implode_buffer(input, options)) << describe(options);
            EXPECT_TRUE(implode_buffer(input, options) == implode_buffer(input, options)) << describe(options);
        }
}

// Against the smallest stream there is: the best level, which takes only
// matches of 64 bytes or more without looking inside them, stays within
// 0.05% of it (and a byte of padding); the default level within 1%.
TEST(Implode, OptimalLevelsComeCloseToTheSmallestStream) {
    const Bytes text = read_corpus("text-gpl3.txt");
    const Bytes program = read_corpus("elf-ls");
    const Bytes samples[] = {Bytes(text.begin(), text.begin() + 5000), Bytes(program.begin() + 8192, program.begin() + 13192)};
    for (const Bytes& sample : samples)
        for (std::uint8_t mode : {0, 1})
            for (std::uint16_t dictionary : {1024, 4096}) {
                const ImplodeOptions best{mode, dictionary, ImplodeLevel::best};
                SCOPED_TRACE(describe(best));
                const std::size_t fewest = fewest_stream_bytes(sample, mode, dictionary);
                const std::size_t best_size = implode_buffer(sample, best).size();
                EXPECT_GE(best_size, fewest);
                EXPECT_LE(best_size, fewest + fewest / 2000 + 1);
                EXPECT_LE(implode_buffer(sample, {mode, dictionary, ImplodeLevel::normal}).size(), fewest + fewest / 100);
            }
}

namespace {

Bytes implode_with(std::span<const std::uint8_t> input, voderi::LiteralMode mode, ImplodeLevel level,
                   std::uint16_t dictionary = 4096) {
    Bytes stream(voderi::implode_bound(input.size()));
    const voderi::Written written = voderi::implode(input, stream, {mode, dictionary, level});
    EXPECT_EQ(written.result, voderi::Result::ok);
    stream.resize(written.size);
    return stream;
}

}  // namespace

// Automatic literals: coded for text, plain for programs and noise, plain
// where both come out the same size. At the optimal levels the stream is
// exactly the smaller mode's stream; the fast level, one greedy parse
// written both ways, stays within 1% of it. Every stream decodes by the
// independent decoder.
TEST(Implode, AutomaticLiteralsGiveTheSmallerStream) {
    struct Case {
        const char* file;
        std::uint8_t mode;
    };
    const Case cases[] = {{"text-gpl3.txt", 1},     {"src-stl_algo.h", 1}, {"small-64.txt", 1}, {"elf-ls", 0},
                          {"random-256KiB.bin", 0}, {"zeros-1MiB.bin", 0}, {"empty.bin", 0}};
    for (const Case& c : cases) {
        const Bytes input = read_corpus(c.file);
        for (ImplodeLevel level : kLevels)
            for (std::uint16_t dictionary : {1024, 4096}) {
                SCOPED_TRACE(std::string(c.file) + ", " + level_name(level) + ", " + std::to_string(dictionary));
                const Bytes chosen = implode_with(input, voderi::LiteralMode::automatic, level, dictionary);
                const Bytes plain = implode_with(input, voderi::LiteralMode::plain, level, dictionary);
                const Bytes coded = implode_with(input, voderi::LiteralMode::coded, level, dictionary);
                const Bytes& smaller = coded.size() < plain.size() ? coded : plain;
                ASSERT_FALSE(chosen.empty());
                EXPECT_EQ(chosen[0], c.mode);
                // The fast level parses its first 128 KiB both ways and then
                // follows the way ahead with one parse.
                if (level == ImplodeLevel::fast && input.size() > (128u << 10))
                    EXPECT_LE(chosen.size(), smaller.size() + smaller.size() / 1000);
                else
                    EXPECT_TRUE(chosen == smaller);
                const ReferenceExplode decoded = reference_explode(chosen);
                EXPECT_EQ(decoded.outcome, ReferenceOutcome::ok);
                EXPECT_EQ(decoded.stream_size, chosen.size());
                EXPECT_TRUE(decoded.output == input);
            }
    }
}

// Held streams are bounded: once one reaches 4 MiB the mode smaller so far
// is kept for the rest, and what it held goes out then, in one write before
// the rest (noise makes both streams grow fastest). Streaming in small
// pieces gives the same bytes.
TEST(Implode, AutomaticLiteralsChooseBeforeTheHeldStreamsGrowLarge) {
    std::mt19937 random(13);
    Bytes noise(4608 * 1024);
    for (auto& byte : noise) byte = static_cast<std::uint8_t>(random());
    const Bytes chosen = implode_with(noise, voderi::LiteralMode::automatic, ImplodeLevel::fast);
    EXPECT_TRUE(chosen == implode_with(noise, voderi::LiteralMode::plain, ImplodeLevel::fast));
    voderi::Encoder encoder;
    ChoppyStream automatic{&noise, 0, 0, {}, 0};
    EXPECT_EQ(encoder.implode({voderi::LiteralMode::automatic, 4096, ImplodeLevel::fast}, choppy_read, collect_write,
                              &automatic),
              voderi::Result::ok);
    EXPECT_TRUE(automatic.output == chosen);
    EXPECT_GT(automatic.writes, 1u);
}
