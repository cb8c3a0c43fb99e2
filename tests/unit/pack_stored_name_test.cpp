#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "packer/pack_error.hpp"
#include "packer/stored_name.hpp"

namespace {

TEST(PackStoredName, ComponentsWithCharactersTheNameCannotCarryAreRefused) {
    struct Case {
        std::string component;
        bool storable;
    };
    const Case cases[] = {
        {"README.TXT", true},     {"with space", true},  {"caf\xC3\xA9", true},  {"\xFF", true},
        {"a\\b", false},          {"a:b", false},        {"a*b", false},         {"a?b", false},
        {"a<b", false},           {"a>b", false},        {"a|b", false},         {"a\"b", false},
        {"tab\there", false},     {"\x1F", false},       {"line\nend", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(component_problem(c.component).empty(), c.storable) << c.component;
    EXPECT_EQ(component_problem("a:b"), "the name holds ':'");
    EXPECT_EQ(component_problem("a\x01"), "the name holds byte 0x01");
}

TEST(PackStoredName, BasePathOfADirectory) {
    EXPECT_EQ(base_path_of_directory("/"), "");
    EXPECT_EQ(base_path_of_directory("/APP"), "\\APP");
    EXPECT_EQ(base_path_of_directory("/APP/HELP"), "\\APP\\HELP");
    EXPECT_EQ(base_path_of_directory("/APP/HELP/"), "\\APP\\HELP");
    EXPECT_THROW(base_path_of_directory("/APP/a:b/HELP"), PackRefusal);
    EXPECT_THROW(base_path_of_directory("/back\\slash"), PackRefusal);
}

TEST(PackStoredName, ComposedNames) {
    EXPECT_EQ(compose_stored_name("\\APP\\HELP", {"DOC", "README.TXT"}, "x"), "\\APP\\HELP/DOC\\README.TXT");
    EXPECT_EQ(compose_stored_name("", {"README.TXT"}, "x"), "/README.TXT");
    EXPECT_THROW(compose_stored_name("\\APP", {"a|b", "F"}, "x"), PackRefusal);
    EXPECT_THROW(compose_stored_name("\\APP", {"D", "a?"}, "x"), PackRefusal);
}

// Names on disk are UTF-8; the archive holds them in its code page.
TEST(PackStoredName, NamesGoToTheCodePage) {
    CodePage cp437;
    ASSERT_EQ(cp437.open("cp437"), CodePage::Opened::ok);
    EXPECT_EQ(stored_component("caf\xC3\xA9.txt", cp437, "x"), "caf\x82.txt");
    EXPECT_EQ(base_path_of_directory("/home/m\xC3\xBCller/tree", cp437), "\\home\\m\x81ller\\tree");
    EXPECT_THROW(stored_component("\xE2\x82\xAC.txt", cp437, "x"), PackRefusal);  // no euro sign in cp437
    EXPECT_THROW(base_path_of_directory("/\xE2\x82\xAC", cp437), PackRefusal);
    EXPECT_EQ(stored_component("caf\xC3\xA9.txt", CodePage::raw(), "x"), "caf\xC3\xA9.txt");
}

// The stored length, NUL included, must fit its 16-bit field.
TEST(PackStoredName, LengthLimit) {
    const std::string base = "\\" + std::string(65531, 'A');
    EXPECT_EQ(compose_stored_name(base, {"B"}, "x").size() + 1, kMaxStoredNameLength);
    EXPECT_THROW(compose_stored_name(base, {"BC"}, "x"), PackRefusal);
}

}  // namespace
