// Replays the reader's fuzz target over its seeds, every prefix of each and
// every seed with one byte cut out of it (the trailer kept, so that every
// offset behind the cut points a byte too far), and the inputs kept in
// fuzz/regressions/reader. (Its own executable: each fuzz target defines the
// same entry point.)
#include <gtest/gtest.h>

#include "support/fuzz_seeds.hpp"
#include "support/replay_inputs.hpp"

#include "../../fuzz/reader_fuzz.cpp"

namespace {

void replay(const Bytes& input) { LLVMFuzzerTestOneInput(input.data(), input.size()); }  // aborts on a failed check

TEST(ReaderFuzzReplay, SeedsTheirPrefixesAndCutsAndRegressions) {
    int replayed = 0;
    for (const auto& [name, seed] : reader_fuzz_seeds(vectors_folder())) {
        SCOPED_TRACE(name);
        for (std::size_t size = 0; size <= seed.size(); ++size, ++replayed)
            replay(Bytes(seed.begin(), seed.begin() + static_cast<std::ptrdiff_t>(size)));
        for (std::size_t cut = 0; cut + 44 < seed.size(); ++cut, ++replayed) {
            Bytes shorter = seed;
            shorter.erase(shorter.begin() + static_cast<std::ptrdiff_t>(cut));
            replay(shorter);
        }
    }
    for (const std::string& path : regression_inputs("reader")) {
        SCOPED_TRACE(path);
        replay(read_file(path));
        ++replayed;
    }
    EXPECT_GT(replayed, 1000);
}

}  // namespace
