#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tool/pack_options.hpp"
#include "tool/usage_error.hpp"

namespace {

TEST(PackOptions, PresetWords) {
    struct Case {
        const char* word;
        std::uint32_t bits;
    };
    const Case good[] = {
        {"0x06", 0x06}, {"0X0c", 0x0C}, {"0x0", 0}, {"0xFFFFFFFF", 0xFFFFFFFF},
        {"Q", 0x02},    {"D", 0x04},    {"P", 0x0C}, {"V", 0x20}, {"I", 0x40},
        {"QD", 0x06},   {"qd", 0x06},   {"DP", 0x0C}, {"QDPVI", 0x6E}, {"QQ", 0x02},
    };
    for (const auto& c : good) EXPECT_EQ(parse_preset(c.word), c.bits) << c.word;
    for (const char* bad : {"", "0x", "0x1G", "0x123456789", "6", "X", "Q D", "/Q", "H"})
        EXPECT_THROW(parse_preset(bad), UsageError) << bad;
}

TEST(PackOptions, BasePathFromTheOption) {
    EXPECT_EQ(base_path_from_option("\\APP"), "\\APP");
    EXPECT_EQ(base_path_from_option("\\APP\\HELP\\"), "\\APP\\HELP");
    EXPECT_EQ(base_path_from_option("\\"), "");
    for (const char* bad : {"", "APP", "/APP", "\\APP/HELP", "\\A:B", "\\A\tB"})
        EXPECT_THROW(base_path_from_option(bad), UsageError) << bad;
}

// Names on disk are UTF-8; the archive holds --base in its code page.
TEST(PackOptions, BasePathGoesToTheCodePage) {
    CodePage cp437;
    ASSERT_EQ(cp437.open("cp437"), CodePage::Opened::ok);
    EXPECT_EQ(base_path_from_option("\\\xC3\x84PP", cp437), "\\\x8EPP");
    EXPECT_THROW(base_path_from_option("\\\xE2\x82\xAC", cp437), UsageError);
}

TEST(PackOptions, EveryOptionReachesItsField) {
    const PackOptions o = parse_pack_options({"-o", "OUT.EXE", "--stub=sfx", "--base", "\\APP\\", "--preset", "QD",
                                              "--label", "DISK 1", "--ascii", "--dict=2048", "--best", "tree",
                                              "--", "-odd", "file"});
    EXPECT_EQ(o.output, "OUT.EXE");
    EXPECT_EQ(o.stub, "sfx");
    EXPECT_EQ(o.base, "\\APP");
    EXPECT_EQ(o.preset_options, 0x06u);
    EXPECT_EQ(o.label, "DISK 1");
    EXPECT_EQ(o.implode.literal_mode, voderi::LiteralMode::coded);
    EXPECT_EQ(o.implode.dictionary_size, 2048);
    EXPECT_EQ(o.implode.level, voderi::Level::best);
    EXPECT_EQ(o.inputs, (std::vector<std::string>{"tree", "-odd", "file"}));

    const PackOptions defaults = parse_pack_options({"--output=x", "in"});
    EXPECT_FALSE(defaults.stub);
    EXPECT_FALSE(defaults.base);
    EXPECT_EQ(defaults.preset_options, 0u);
    EXPECT_EQ(defaults.label, "");
    EXPECT_EQ(defaults.implode.literal_mode, voderi::LiteralMode::automatic);
    EXPECT_EQ(defaults.implode.dictionary_size, 4096);
    EXPECT_EQ(defaults.implode.level, voderi::Level::normal);
    EXPECT_EQ(parse_pack_options({"--fast", "-o", "x", "in"}).implode.level, voderi::Level::fast);
    struct Literals {
        const char* word;
        voderi::LiteralMode mode;
    };
    for (const Literals& c : {Literals{"--literals=auto", voderi::LiteralMode::automatic},
                              Literals{"--literals=plain", voderi::LiteralMode::plain},
                              Literals{"--literals=coded", voderi::LiteralMode::coded}})
        EXPECT_EQ(parse_pack_options({"--ascii", c.word, "-o", "x", "in"}).implode.literal_mode, c.mode) << c.word;
    EXPECT_TRUE(parse_pack_options({"--help", "--bogus"}).help);
    EXPECT_TRUE(parse_pack_options({"--version"}).version);
    EXPECT_EQ(defaults.jobs, 0u);
    EXPECT_EQ(parse_pack_options({"-j8", "-o", "x", "in"}).jobs, 8u);
    EXPECT_EQ(parse_pack_options({"-o", "x", "--jobs", "1", "in"}).jobs, 1u);
    EXPECT_THROW(parse_pack_options({"-o", "x", "-j", "many", "in"}), UsageError);
}

TEST(PackOptions, WrongCommandLinesAreUsageErrors) {
    const std::string label24(24, 'L');
    EXPECT_EQ(parse_pack_options({"-o", "x", "--label", label24, "in"}).label, label24);
    const std::vector<std::vector<std::string>> bad = {
        {},
        {"in"},
        {"-o", "x"},
        {"-o"},
        {"-o", "", "in"},
        {"-o", "x", "--bogus", "in"},
        {"-o", "x", "--dict", "3000", "in"},
        {"-o", "x", "--dict", "in"},
        {"-o", "x", "--label", label24 + "X", "in"},
        {"-o", "x", "--ascii=1", "in"},
        {"-o", "x", "--literals", "text", "in"},
        {"-o", "x", "in", "--literals"},
        {"-o", "x", "--base", "APP", "in"},
        {"-o", "x", "--preset", "Z", "in"},
        {"-o", "x", "in", "--preset"},
    };
    for (const auto& words : bad) {
        std::string shown;
        for (const auto& w : words) shown += w + " ";
        EXPECT_THROW(parse_pack_options(words), UsageError) << shown;
    }
}

// The label and --base are stored in the code page, whatever the order of
// the options; the limit counts stored bytes.
TEST(PackOptions, CharsetConvertsLabelAndBase) {
    const PackOptions o = parse_pack_options(
        {"-o", "x", "--label", "DISQUE \xC3\x89T\xC3\x89", "--base", "\\\xC3\x89T\xC3\x89", "--charset", "cp850", "in"});
    EXPECT_EQ(o.charset, "cp850");
    EXPECT_EQ(o.label, "DISQUE \x90T\x90");
    EXPECT_EQ(o.base, "\\\x90T\x90");
    EXPECT_EQ(parse_pack_options({"-o", "x", "in"}).charset, "cp437");
    EXPECT_EQ(parse_pack_options({"-o", "x", "--charset", "raw", "--label", "\xC3\x89", "in"}).label, "\xC3\x89");
    // 24 characters in the code page, though 48 bytes of UTF-8.
    std::string label;
    for (int i = 0; i < 24; ++i) label += "\xC3\x89";
    EXPECT_EQ(parse_pack_options({"-o", "x", "--label", label, "in"}).label, std::string(24, '\x90'));
    for (const std::vector<std::string>& words : std::vector<std::vector<std::string>>{
             {"-o", "x", "--charset", "no-such-code-page", "in"},
             {"-o", "x", "--charset", "UTF-16", "in"},
             {"-o", "x", "--label", "\xE2\x82\xAC", "in"},
             {"-o", "x", "--base", "\\\xE2\x82\xAC", "in"},
         })
        EXPECT_THROW(parse_pack_options(words), UsageError) << words[3];
}

}  // namespace
