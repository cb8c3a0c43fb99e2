// Replays one of the codec's fuzz targets over its seeds and the inputs
// kept in fuzz/regressions, so that its checks run with every test run.
// Built once per target (each defines the fuzzer's entry point), with the
// target's name in VODERI_FUZZ_TARGET.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>

#include "../../fuzz/codec_fuzz_seeds.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

TEST(CodecFuzzReplay, SeedsAndRegressionsPassTheChecks) {
    const std::filesystem::path data(VODERI_TEST_DATA);
    int replayed = 0;
    for (const codec_fuzz::Seed& seed : codec_fuzz::seeds_for(VODERI_FUZZ_TARGET, data)) {
        LLVMFuzzerTestOneInput(seed.data(), seed.size());  // aborts on a failed check
        ++replayed;
    }
    EXPECT_GT(replayed, 50);
    for (const codec_fuzz::Seed& kept : codec_fuzz::files_up_to(data / ".." / ".." / "fuzz" / "regressions", 1 << 20))
        LLVMFuzzerTestOneInput(kept.data(), kept.size());
}
