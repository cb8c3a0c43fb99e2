#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tool/native_options.hpp"
#include "tool/usage_error.hpp"

namespace {

TEST(NativeOptions, EveryOptionReachesItsField) {
    const NativeOptions list = parse_native_options(NativeCommand::list, {"--json", "A.EXE", "--charset=cp850"});
    EXPECT_TRUE(list.json);
    EXPECT_EQ(list.archive, "A.EXE");
    EXPECT_EQ(list.charset, "cp850");

    const NativeOptions extract = parse_native_options(
        NativeCommand::extract, {"-d", "OUT", "A.EXE", "*.TXT", "--junk-paths", "--overwrite", "--", "-odd", "DOC\\*"});
    EXPECT_EQ(extract.directory, "OUT");
    EXPECT_TRUE(extract.junk_paths);
    EXPECT_TRUE(extract.overwrite);
    EXPECT_EQ(extract.archive, "A.EXE");
    EXPECT_EQ(extract.patterns, (std::vector<std::string>{"*.TXT", "-odd", "DOC\\*"}));

    const NativeOptions defaults = parse_native_options(NativeCommand::extract, {"A.EXE"});
    EXPECT_EQ(defaults.directory, ".");
    EXPECT_EQ(defaults.charset, "cp437");
    EXPECT_FALSE(defaults.junk_paths || defaults.overwrite || defaults.json);
    EXPECT_TRUE(parse_native_options(NativeCommand::test, {"--help", "--bogus"}).help);
    EXPECT_TRUE(parse_native_options(NativeCommand::list, {"--version", "--bogus"}).version);
    EXPECT_EQ(defaults.verbosity, Verbosity::normal);
    EXPECT_TRUE(defaults.patterns.empty() && defaults.excludes.empty());
    EXPECT_FALSE(defaults.keep_existing || defaults.update || defaults.to_stdout || defaults.sizes);
}

// Every command takes patterns, excludes, -q and -v; extract's choices for
// existing files and standard output, list's --sizes.
TEST(NativeOptions, SelectionAndVerbosity) {
    for (const NativeCommand command : {NativeCommand::list, NativeCommand::extract, NativeCommand::test}) {
        const NativeOptions o = parse_native_options(
            command, {"A.EXE", "DOC/*", "--exclude", "*.BAK", "-q", "--exclude=OLD\\*", "--quiet", "B"});
        EXPECT_EQ(o.patterns, (std::vector<std::string>{"DOC/*", "B"})) << native_command_name(command);
        EXPECT_EQ(o.excludes, (std::vector<std::string>{"*.BAK", "OLD\\*"})) << native_command_name(command);
        EXPECT_EQ(o.verbosity, Verbosity::quiet);
        EXPECT_EQ(parse_native_options(command, {"--verbose", "A.EXE", "-v"}).verbosity, Verbosity::verbose);
    }
    EXPECT_TRUE(parse_native_options(NativeCommand::list, {"--sizes", "A.EXE"}).sizes);
    EXPECT_TRUE(parse_native_options(NativeCommand::extract, {"-n", "A.EXE"}).keep_existing);
    EXPECT_TRUE(parse_native_options(NativeCommand::extract, {"A.EXE", "--keep-existing"}).keep_existing);
    EXPECT_TRUE(parse_native_options(NativeCommand::extract, {"-u", "A.EXE"}).update);
    EXPECT_TRUE(parse_native_options(NativeCommand::extract, {"--update", "A.EXE"}).update);
    EXPECT_TRUE(parse_native_options(NativeCommand::extract, {"-p", "A.EXE"}).to_stdout);
    EXPECT_TRUE(parse_native_options(NativeCommand::extract, {"A.EXE", "--stdout"}).to_stdout);
}

TEST(NativeOptions, WrongCommandLinesAreUsageErrors) {
    struct Case {
        NativeCommand command;
        std::vector<std::string> words;
    };
    const Case bad[] = {
        {NativeCommand::list, {}},
        {NativeCommand::list, {"--overwrite", "A.EXE"}},
        {NativeCommand::list, {"--json=1", "A.EXE"}},
        {NativeCommand::list, {"--stdout", "A.EXE"}},
        {NativeCommand::list, {"A.EXE", "--exclude"}},
        {NativeCommand::test, {"--json", "A.EXE"}},
        {NativeCommand::test, {"--sizes", "A.EXE"}},
        {NativeCommand::test, {"-q", "-v", "A.EXE"}},
        {NativeCommand::extract, {"--overwrite", "-n", "A.EXE"}},
        {NativeCommand::extract, {"-u", "--keep-existing", "A.EXE"}},
        {NativeCommand::extract, {"-p", "-d", "OUT", "A.EXE"}},
        {NativeCommand::extract, {"--junk-paths", "--stdout", "A.EXE"}},
        {NativeCommand::extract, {"-u", "-p", "A.EXE"}},
        {NativeCommand::extract, {"-d"}},
        {NativeCommand::extract, {"-d", "", "A.EXE"}},
        {NativeCommand::extract, {"A.EXE", "--charset"}},
        {NativeCommand::extract, {"--bogus", "A.EXE"}},
        {NativeCommand::extract, {""}},
    };
    for (const auto& c : bad) {
        std::string shown = native_command_name(c.command);
        for (const auto& w : c.words) shown += " " + w;
        EXPECT_THROW(parse_native_options(c.command, c.words), UsageError) << shown;
    }
}

// -j N in every spelling for extract and test (and pack, which reads it
// the same way); 0 is the default, one thread a processor.
TEST(NativeOptions, JobsForExtractAndTest) {
    struct Case {
        std::vector<std::string> words;
        unsigned jobs;
    };
    const Case good[] = {
        {{"A.EXE"}, 0},          {{"-j", "4", "A.EXE"}, 4}, {{"A.EXE", "-j3"}, 3},
        {{"--jobs=256", "A.EXE"}, 256}, {{"--jobs", "0", "A.EXE"}, 0}, {{"-j", "2", "-j", "1", "A.EXE"}, 1},
    };
    for (const NativeCommand command : {NativeCommand::extract, NativeCommand::test})
        for (const Case& c : good)
            EXPECT_EQ(parse_native_options(command, c.words).jobs, c.jobs) << testing::PrintToString(c.words);
    const std::vector<std::vector<std::string>> bad = {
        {"-j", "A.EXE"}, {"-j", "257", "A.EXE"}, {"-jx", "A.EXE"}, {"--jobs=", "A.EXE"}, {"--jobs=-1", "A.EXE"},
        {"A.EXE", "-j"},
    };
    for (const auto& words : bad)
        EXPECT_THROW(parse_native_options(NativeCommand::test, words), UsageError) << testing::PrintToString(words);
    EXPECT_THROW(parse_native_options(NativeCommand::list, {"-j", "2", "A.EXE"}), UsageError);
}

}  // namespace
