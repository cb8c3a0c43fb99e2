// `voderi implode` as a user runs it: standard input to standard output.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "support/archive_fixture.hpp"
#include "support/reference_explode.hpp"
#include "support/run_program.hpp"

namespace {

std::string hex_bytes(std::initializer_list<int> bytes) {
    std::string text;
    for (int b : bytes) text.push_back(static_cast<char>(b));
    return text;
}

std::string read_corpus(const std::string& name) {
    std::ifstream file(std::string(VODERI_TEST_DATA) + "/corpus/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

const std::string kUsageFirstLine =
    "usage: voderi implode [--fast|--best] [--literals auto|binary|ascii] [--dict 1024|2048|4096] < IN > OUT\n";

}  // namespace

// Small inputs whose streams are known byte for byte.
TEST(ImplodeCommand, WritesTheStream) {
    struct Case {
        std::vector<std::string> options;
        std::string input;
        std::string stream;
    };
    const std::string aiai = "AIAIAIAIAIAIA";
    const std::string aiai_stream = hex_bytes({0x00, 0x04, 0x82, 0x24, 0x25, 0x8F, 0x80, 0x7F});
    const Case cases[] = {
        {{}, "", hex_bytes({0x00, 0x06, 0x01, 0xFF})},
        {{"--ascii"}, "", hex_bytes({0x01, 0x06, 0x01, 0xFF})},
        {{"--dict", "2048"}, "", hex_bytes({0x00, 0x05, 0x01, 0xFF})},
        {{"--dict=1024", "--ascii"}, "A", hex_bytes({0x01, 0x04, 0xE2, 0x80, 0x7F})},
        {{"--dict", "1024"}, aiai, aiai_stream},
        {{"--fast", "--dict", "1024"}, aiai, aiai_stream},
        {{"--best", "--dict", "1024"}, aiai, aiai_stream},
        {{"--literals", "coded", "--dict", "1024"}, aiai, hex_bytes({0x01, 0x04, 0x62, 0x41, 0xF2, 0x08, 0xF8, 0x07})},
        {{"--literals=plain", "--dict", "1024"}, aiai, aiai_stream},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv = {built("voderi"), "implode"};
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        const RunResult result = run_program(argv, {}, "", c.input);
        SCOPED_TRACE(testing::PrintToString(c.options));
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.out, c.stream);
    }
}

// A real file through the command decodes back to itself, in every mode,
// dictionary and level; by default its literals are coded, as it is text.
TEST(ImplodeCommand, CorpusFileRoundTrips) {
    const std::string input = read_corpus("text-gpl3.txt");
    ASSERT_FALSE(input.empty());
    struct Mode {
        std::vector<std::string> options;
        std::uint8_t header;
    };
    const Mode modes[] = {{{}, 1},
                          {{"--literals", "binary"}, 0},
                          {{"--literals=ascii"}, 1},
                          {{"--literals", "plain"}, 0},
                          {{"--literals=coded"}, 1},
                          {{"--ascii"}, 1}};
    for (const char* level : {"--fast", "", "--best"})
        for (const Mode& mode : modes)
            for (const char* dictionary : {"1024", "2048", "4096"}) {
                std::vector<std::string> argv = {built("voderi"), "implode", "--dict", dictionary};
                if (*level) argv.push_back(level);
                argv.insert(argv.end(), mode.options.begin(), mode.options.end());
                SCOPED_TRACE(testing::PrintToString(argv));
                const RunResult result = run_program(argv, {}, "", input);
                ASSERT_EQ(result.status, 0);
                const std::vector<std::uint8_t> stream(result.out.begin(), result.out.end());
                const ReferenceExplode decoded = reference_explode(stream);
                EXPECT_EQ(decoded.outcome, ReferenceOutcome::ok);
                EXPECT_EQ(decoded.stream_size, stream.size());
                EXPECT_EQ(std::string(decoded.output.begin(), decoded.output.end()), input);
                EXPECT_EQ(stream[0], mode.header);
            }
}

TEST(ImplodeCommand, Help) {
    const RunResult result = run_program({built("voderi"), "implode", "--help"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out.substr(0, kUsageFirstLine.size()), kUsageFirstLine);
    EXPECT_EQ(result.err, "");
}

// Bad usage: a message naming the fault, then the usage that --help prints,
// status 2, no stream.
TEST(ImplodeCommand, BadUsage) {
    const std::string usage = run_program({built("voderi"), "implode", "--help"}).out;
    struct Case {
        std::vector<std::string> options;
        std::string message;
    };
    const Case cases[] = {
        {{"--dict", "3000"}, "voderi implode: dictionary size must be 1024, 2048 or 4096, not '3000'\n"},
        {{"--dict=512"}, "voderi implode: dictionary size must be 1024, 2048 or 4096, not '512'\n"},
        {{"--dict"}, "voderi implode: --dict needs a size: 1024, 2048 or 4096\n"},
        {{"--literals", "text"}, "voderi implode: literals must be auto, binary or ascii, not 'text'\n"},
        {{"--literals"}, "voderi implode: --literals needs a mode: auto, binary or ascii\n"},
        {{"--level\x1b[2J"}, "voderi implode: unknown option '--level?[2J'\n"},
        {{"--level"}, "voderi implode: unknown option '--level'\n"},
        {{"-j", "x"}, "voderi implode: -j takes a number of threads from 1 to 256, or 0 for one a processor: 'x'\n"},
        {{"input.txt"}, "voderi implode: reads standard input only; unexpected argument 'input.txt'\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv = {built("voderi"), "implode"};
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        const RunResult result = run_program(argv, {}, "", "some input");
        SCOPED_TRACE(testing::PrintToString(c.options));
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, c.message + "\n" + usage);
    }
}

// A file of a few pieces on standard input: the same stream for every -j,
// which decodes back to the file; with one literal mode, the stream of the
// same bytes through a pipe.
TEST(ParallelImplode, CommandGivesTheSameStreamForAnyJobs) {
    TempDir dir;
    std::mt19937 random(3);
    std::string input;
    while (input.size() < 2 * (1u << 20) + 300000) {
        if (input.size() > 100 && random() % 3 == 0)
            input += input.substr(input.size() - 1 - random() % 100, 3 + random() % 20);
        else
            input.push_back(static_cast<char>(random() % 64 + 32));
    }
    write_file(dir / "in", Bytes(input.begin(), input.end()));
    for (const std::string mode : {"binary", "auto"}) {
        SCOPED_TRACE(mode);
        std::string first;
        for (const std::string jobs : {"-j1", "-j2", "--jobs=3", "-j8", "-j0"}) {
            const RunResult result = run_program({"/bin/sh", "-c", "exec \"$0\" implode --fast --literals \"$1\" \"$2\" < \"$3\"",
                                                  built("voderi"), mode, jobs, dir / "in"});
            SCOPED_TRACE(jobs);
            EXPECT_EQ(result.status, 0);
            EXPECT_EQ(result.err, "");
            if (first.empty()) first = result.out;
            EXPECT_EQ(result.out, first);
        }
        if (mode == "binary") {
            const RunResult piped = run_program({"/bin/sh", "-c", "cat \"$1\" | \"$0\" implode --fast --literals binary",
                                                 built("voderi"), dir / "in"});
            ASSERT_EQ(piped.status, 0);
            EXPECT_EQ(first, piped.out);
        }
        const std::vector<std::uint8_t> stream(first.begin(), first.end());
        const ReferenceExplode decoded = reference_explode(stream);
        EXPECT_EQ(decoded.outcome, ReferenceOutcome::ok);
        EXPECT_EQ(std::string(decoded.output.begin(), decoded.output.end()), input);
    }
}
