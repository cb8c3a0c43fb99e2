#include <gtest/gtest.h>

#include <string>

#include "format/text_escape.hpp"

namespace {

TEST(TextEscape, PrintableAndJson) {
    struct Case {
        std::string text;
        std::string printable;
        std::string json;
    };
    const Case cases[] = {
        {"DOC/README.TXT", "DOC/README.TXT", "\"DOC/README.TXT\""},
        {"\\APP/A\"B", "\\APP/A\"B", "\"\\\\APP/A\\\"B\""},
        {"caf\xC3\xA9 \xE2\x94\x82 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x94\x82 \xF0\x9F\x98\x80",
         "\"caf\xC3\xA9 \xE2\x94\x82 \xF0\x9F\x98\x80\""},
        {"a\x1B[2Jb\tc\nd\re\x7F", "a?[2Jb?c?d?e?", "\"a\\u001B[2Jb\\tc\\nd\\re\\u007F\""},
        {"\xC2\x9B" "1m", "?1m", "\"\\u009B1m\""},  // C1 control: CSI
        // Not UTF-8: a lone byte, a cut sequence, an overlong '/', a surrogate, past U+10FFFF.
        {"\x82", "?", "\"\xEF\xBF\xBD\""},
        {"\xC3", "?", "\"\xEF\xBF\xBD\""},
        {"\xC0\xAF", "??", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"\xED\xA0\x80", "???", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"\xF4\x90\x80\x80", "????", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"", "", "\"\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(printable_text(c.text), c.printable) << c.text;
        std::string json;
        append_json_string(json, c.text);
        EXPECT_EQ(json, c.json) << c.text;
    }
}

}  // namespace
