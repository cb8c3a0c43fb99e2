// posix's NewFile: a file is written under a temporary name beside its own
// and takes its name only when kept, never over something that took the name
// meanwhile unless it is to replace it; whatever way it ends, no temporary
// file stays.
#include <gtest/gtest.h>
#include <fcntl.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "posix/file_io.hpp"
#include "posix/safe_tree.hpp"
#include "support/archive_fixture.hpp"

namespace fs = std::filesystem;

namespace {

struct NewFileTest : ::testing::Test {
    TempDir dir;

    UniqueFd directory() const { return UniqueFd(open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); }

    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(dir.path())) found.push_back(entry.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    }

    // Creates NAME, writes "new" and checks that only a temporary file holds it.
    void create(NewFile& file, NewFile::Placing placing) {
        int error = 0;
        ASSERT_TRUE(file.create(directory(), "NAME", placing, ".tmp-", error)) << std::strerror(error);
        ASSERT_EQ(write_all(file.fd(), to_bytes("new")).error, 0);
        EXPECT_EQ(file.written_as().rfind(".tmp-", 0), 0u);
        EXPECT_TRUE(exists(dir / file.written_as()));
    }
};

TEST_F(NewFileTest, TakesAFreeNameWhenKept) {
    for (const auto placing : {NewFile::Placing::exclusive, NewFile::Placing::replacing}) {
        fs::remove_all(dir / "NAME");
        NewFile file;
        create(file, placing);
        EXPECT_FALSE(exists(dir / "NAME"));
        int error = 0;
        ASSERT_EQ(file.keep(error), NewFile::KeepFailure::none) << std::strerror(error);
        EXPECT_EQ(names(), std::vector<std::string>{"NAME"});
        EXPECT_EQ(read_text(dir / "NAME"), "new");
    }
}

TEST_F(NewFileTest, AnExclusiveNameTakenBeforeOrMeanwhileIsLeftAlone) {
    write_file(dir / "NAME", to_bytes("theirs"));
    NewFile refused;
    int error = 0;
    EXPECT_FALSE(refused.create(directory(), "NAME", NewFile::Placing::exclusive, ".tmp-", error));
    EXPECT_EQ(error, EEXIST);
    EXPECT_EQ(names(), std::vector<std::string>{"NAME"});

    fs::remove(dir / "NAME");
    NewFile file;
    create(file, NewFile::Placing::exclusive);
    fs::create_symlink("elsewhere", dir / "NAME");  // planted while the file is written
    EXPECT_EQ(file.keep(error), NewFile::KeepFailure::rename);
    EXPECT_EQ(error, EEXIST);
    EXPECT_EQ(names(), std::vector<std::string>{"NAME"});
    EXPECT_TRUE(fs::is_symlink(dir / "NAME"));
}

TEST_F(NewFileTest, ReplacesWhateverHoldsTheNameOnlyWhenKept) {
    write_file(dir / "target", to_bytes("keep me"));
    fs::create_symlink("target", dir / "NAME");
    {
        NewFile dropped;
        create(dropped, NewFile::Placing::replacing);
    }  // neither kept nor discarded
    EXPECT_EQ(names(), (std::vector<std::string>{"NAME", "target"}));
    NewFile file;
    create(file, NewFile::Placing::replacing);
    int error = 0;
    ASSERT_EQ(file.keep(error), NewFile::KeepFailure::none);
    EXPECT_FALSE(fs::is_symlink(dir / "NAME"));
    EXPECT_EQ(read_text(dir / "NAME"), "new");
    EXPECT_EQ(read_text(dir / "target"), "keep me");
    EXPECT_EQ(names(), (std::vector<std::string>{"NAME", "target"}));
}

}  // namespace
