#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "format/member_path.hpp"
#include "reader/member_names.hpp"

namespace {

// The refusal as messages word it; empty when the member can be written.
std::string refusal_text(const MemberPath& path, const CodePage& code_page) {
    const std::optional<Problem> problem = path_problem(path, code_page);
    return problem ? problem->text : "";
}

TEST(MemberPath, PartsAndRefusals) {
    struct Case {
        std::string relative;
        bool junk_paths;
        std::vector<std::string> directories;
        std::string file_name;
        std::string shown;
        std::string refusal;
    };
    const std::string climbs = "refused: its path climbs out with '..'";
    const std::string no_file = "refused: its name ends without a file name";
    const Case cases[] = {
        {"DOC\\README.TXT", false, {"DOC"}, "README.TXT", "DOC/README.TXT", ""},
        {"DOC\\README.TXT", true, {}, "README.TXT", "README.TXT", ""},
        {"README.TXT", false, {}, "README.TXT", "README.TXT", ""},
        // Runs of backslashes, a leading one and "." fold away, as the extractor's host folds them.
        {"\\APP\\\\.\\DOC\\X", false, {"APP", "DOC"}, "X", "APP/DOC/X", ""},
        {"..\\..\\EVIL.TXT", false, {"..", ".."}, "EVIL.TXT", "../../EVIL.TXT", climbs},
        {"DOC\\..", false, {"DOC"}, "..", "DOC/..", climbs},
        {"..\\EVIL.TXT", true, {}, "EVIL.TXT", "EVIL.TXT", ""},  // flat: only the file name is used
        {"..", true, {}, "..", "..", climbs},
        {"DOC\\", false, {"DOC"}, "", "DOC/", no_file},
        {"DOC\\.", false, {"DOC"}, ".", "DOC/.", no_file},
        {"", false, {}, "", "", no_file},
        {"CAF\x90\\\x82T\x82.TXT", false, {"CAF\xC3\x89"}, "\xC3\xA9T\xC3\xA9.TXT", "CAF\xC3\x89/\xC3\xA9T\xC3\xA9.TXT", ""},
    };
    CodePage cp437;
    ASSERT_EQ(cp437.open("cp437"), CodePage::Opened::ok);
    for (const auto& c : cases) {
        const MemberPath path = member_path(c.relative, cp437, c.junk_paths);
        EXPECT_EQ(path.directories, c.directories) << c.relative;
        EXPECT_EQ(path.file_name, c.file_name) << c.relative;
        EXPECT_EQ(path.shown, c.shown) << c.relative;
        EXPECT_EQ(refusal_text(path, cp437), c.refusal) << c.relative;
    }
}

TEST(MemberPath, NamesTheCodePageCannotConvertAreRefused) {
    CodePage cp1252;
    ASSERT_EQ(cp1252.open("cp1252"), CodePage::Opened::ok);
    const MemberPath path = member_path("A\x81.TXT", cp1252, false);
    EXPECT_EQ(path.shown, "A\xEF\xBF\xBD.TXT");
    EXPECT_EQ(refusal_text(path, cp1252), "refused: its name holds bytes that cp1252 does not define");
}

}  // namespace
