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
}

TEST(NativeOptions, WrongCommandLinesAreUsageErrors) {
    struct Case {
        NativeCommand command;
        std::vector<std::string> words;
    };
    const Case bad[] = {
        {NativeCommand::list, {}},
        {NativeCommand::list, {"A.EXE", "B.EXE"}},  // patterns are extract's
        {NativeCommand::list, {"--overwrite", "A.EXE"}},
        {NativeCommand::list, {"--json=1", "A.EXE"}},
        {NativeCommand::test, {"--json", "A.EXE"}},
        {NativeCommand::test, {"A.EXE", "*.TXT"}},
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

}  // namespace
