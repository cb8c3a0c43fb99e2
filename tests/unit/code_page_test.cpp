#include <gtest/gtest.h>

#include <string>

#include "format/code_page.hpp"

namespace {

CodePage opened(const char* name) {
    CodePage code_page;
    EXPECT_EQ(code_page.open(name), CodePage::Opened::ok) << name;
    return code_page;
}

TEST(CodePage, StoredBytesBothWays) {
    struct Case {
        const char* code_page;
        std::string stored;
        std::string utf8;
    };
    const Case cases[] = {
        {"cp437", "README.TXT", "README.TXT"},
        {"cp437", "CAF\x90.TXT", "CAF\xC3\x89.TXT"},        // É
        {"cp437", "\x9C\xE1\xE0\xB3", "\xC2\xA3\xC3\x9F\xCE\xB1\xE2\x94\x82"},  // £ ß α │
        {"cp437", "\x9D\x9B", "\xC2\xA5\xC2\xA2"},             // ¥ ¢
        {"cp850", "\x9D\x9B", "\xC3\x98\xC3\xB8"},             // Ø ø: the same bytes, other letters
        {"CP850", "\xD5", "\xC4\xB1"},                         // ı; names in either case
        {"IBM437", "\x82", "\xC3\xA9"},                        // é under iconv's other name
        {"raw", "\x82\xFF", "\x82\xFF"},
        {"cp437", "", ""},
    };
    for (const auto& c : cases) {
        const CodePage code_page = opened(c.code_page);
        std::string out;
        EXPECT_TRUE(code_page.to_utf8(c.stored, out)) << c.code_page << " " << c.stored;
        EXPECT_EQ(out, c.utf8) << c.code_page;
        EXPECT_TRUE(code_page.to_stored(c.utf8, out)) << c.code_page << " " << c.utf8;
        EXPECT_EQ(out, c.stored) << c.code_page;
    }
}

TEST(CodePage, WhatACodePageCannotHold) {
    const CodePage cp437 = opened("cp437");
    std::string out;
    for (const char* text : {"\xE2\x82\xAC", "A\xE2\x98\xBA", "caf\xE9", "\xC3"})  // €, ☺, Latin-1, cut short
        EXPECT_FALSE(cp437.to_stored(text, out)) << text;
    // A byte the code page leaves undefined shows as U+FFFD, the rest as it is.
    const CodePage cp1252 = opened("cp1252");
    EXPECT_FALSE(cp1252.to_utf8("A\x81Z", out));
    EXPECT_EQ(out, "A\xEF\xBF\xBDZ");
}

TEST(CodePage, NamesIconvDoesNotKnowOrThatChangeAscii) {
    CodePage code_page;
    EXPECT_EQ(code_page.open("no-such-code-page"), CodePage::Opened::unknown);
    EXPECT_EQ(code_page.open("UTF-16"), CodePage::Opened::changes_ascii);
    EXPECT_EQ(code_page.open("IBM037"), CodePage::Opened::changes_ascii);  // EBCDIC
    // A failed open leaves the bytes as they are.
    std::string out;
    EXPECT_TRUE(code_page.to_utf8("\x82", out));
    EXPECT_EQ(out, "\x82");
    EXPECT_EQ(code_page.name(), "raw");
}

}  // namespace
