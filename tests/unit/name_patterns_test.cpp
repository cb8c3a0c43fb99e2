#include <gtest/gtest.h>

#include <vector>

#include "archive/name_patterns.hpp"

namespace {

TEST(NamePatterns, Matching) {
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    } cases[] = {
        {"READ?E.*", "README.TXT", true},   {"?EADME.TXT", "README.TXT", true},
        {"R*T", "README.TXT", true},        {"*ME.TXT", "README.TXT", true},
        {"*E", "README.TXT", false},        {"README", "README.TXT", false},
        {"README.TXT", "README", false},    {"*.*", "README.TXT", true},
        {"*.*", "README", false},           {"*.TXT", ".TXT", true},
        {"A*", "A", true},                  {"A**", "A", false},
        {"**", "A", true},                  {"*", "", true},
        {"**", "", false},                  {"??", "ABC", false},
        {"", "", true},                     {"", "A", false},
        {"readme.txt", "README.TXT", true}, {"README.???", "README.TX", false},  // '?' past the name's end
        {"\xe9*", "\xe9t\xe9", true},       {"\xc9*", "\xe9t\xe9", false},       // only a-z fold
    };
    for (const auto& c : cases)
        EXPECT_EQ(match_pattern(c.pattern, c.name) == 0, c.matches) << c.pattern << " ~ " << c.name;
}

TEST(NamePatterns, Selection) {
    struct Case {
        std::vector<const char*> patterns;
        const char* stored_name;
        bool selected;
    } cases[] = {
        {{}, "\\APP/DOC\\README.TXT", true},
        {{"*.TXT"}, "\\APP/DOC\\README.TXT", true},
        {{"readme.txt"}, "\\APP/DOC\\README.TXT", true},
        {{"DOC\\READ*"}, "\\APP/DOC\\README.TXT", true},
        {{"DOC\\READ*"}, "\\APP/README.TXT", false},
        {{"DOC?README.TXT"}, "\\APP/DOC\\README.TXT", false},
        {{"*\\README.TXT"}, "\\APP/DOC\\SUB\\README.TXT", true},
        {{"*\\README.TXT"}, "\\APP/README.TXT", false},
        {{"APP*"}, "\\APP/DOC\\README.TXT", false},
        {{"*.EXE", "*.TXT"}, "\\APP/DOC\\README.TXT", true},
        {{"*.EXE"}, "\\APP/DOC\\README.TXT", false},
        {{"README.TXT"}, "README.TXT", true},
        {{"C.TXT"}, "\\A/B/C.TXT", true},
        {{"*"}, "\\APP/", true},   // an empty relative path
        {{"**"}, "\\APP/", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_selected(c.stored_name, c.patterns) == 0, c.selected) << c.stored_name;
}

}  // namespace
