// Replays the extraction fuzz target over its seeds (every seed archive
// under every command line) and the inputs kept in fuzz/regressions/extract.
// (Its own executable: each fuzz target defines the same entry point.)
#include <gtest/gtest.h>

#include "support/fuzz_seeds.hpp"
#include "support/replay_inputs.hpp"

#include "../../fuzz/extract_fuzz.cpp"

namespace {

TEST(ExtractFuzzReplay, SeedsAndRegressionsPassTheFuzzChecks) {
    std::vector<NamedInput> inputs = extract_fuzz_seeds(vectors_folder());
    for (const std::string& path : regression_inputs("extract")) inputs.emplace_back(path, read_file(path));
    for (const auto& [name, input] : inputs) {
        SCOPED_TRACE(name);
        LLVMFuzzerTestOneInput(input.data(), input.size());  // aborts on a failed check
    }
    EXPECT_GE(inputs.size(), 75u);
}

}  // namespace
