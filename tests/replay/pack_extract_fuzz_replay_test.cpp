// Replays the pack-then-extract fuzz target over its seeds and the inputs
// kept in fuzz/regressions/pack-extract. (Its own executable: each fuzz
// target defines the same entry point.)
#include <gtest/gtest.h>

#include "support/fuzz_seeds.hpp"
#include "support/replay_inputs.hpp"

#include "../../fuzz/pack_extract_fuzz.cpp"

namespace {

TEST(PackExtractFuzzReplay, SeedsAndRegressionsComeBackWhole) {
    std::vector<NamedInput> inputs = pack_extract_fuzz_seeds();
    for (const std::string& path : regression_inputs("pack-extract")) inputs.emplace_back(path, read_file(path));
    for (const auto& [name, input] : inputs) {
        SCOPED_TRACE(name);
        LLVMFuzzerTestOneInput(input.data(), input.size());  // aborts where a file does not come back
    }
    EXPECT_GE(inputs.size(), 7u);
}

}  // namespace
