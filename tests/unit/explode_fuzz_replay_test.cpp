// Replays the explode fuzz target over the small vectors and the inputs
// kept in fuzz/regressions, so that its checks run with every test run.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/archive_fixture.hpp"

#include "../../fuzz/explode_fuzz.cpp"

TEST(ExplodeFuzzReplay, VectorsAndRegressionsPassTheFuzzChecks) {
    const std::filesystem::path sources[] = {
        std::filesystem::path(VODERI_TEST_DATA) / "vectors",
        std::filesystem::path(VODERI_TEST_DATA) / ".." / ".." / "fuzz" / "regressions",
    };
    int replayed = 0;
    for (const auto& folder : sources) {
        if (!std::filesystem::is_directory(folder)) continue;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            if (!entry.is_regular_file() || entry.file_size() > 64 * 1024) continue;
            const auto extension = entry.path().extension();
            if (extension == ".tsv" || extension == ".md" || entry.path().filename() == "README") continue;
            SCOPED_TRACE(entry.path().string());
            const Bytes input = read_file(entry.path().string());
            LLVMFuzzerTestOneInput(input.data(), input.size());  // aborts on a failed check
            ++replayed;
        }
    }
    EXPECT_GT(replayed, 50);
}
