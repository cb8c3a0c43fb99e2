// The seeds of the codec's fuzz targets, made from the tests' data: the
// small vectors (streams, and for the encoder simply bytes) and corpus files,
// each behind a few choices of options and splits in the targets' layout
// (codec_fuzz_input.hpp). `make fuzz` writes them out (write_codec_seeds);
// the replay tests run them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace codec_fuzz {

using Seed = std::vector<std::uint8_t>;

inline std::vector<Seed> files_up_to(const std::filesystem::path& folder, std::uintmax_t largest) {
    std::vector<std::filesystem::path> paths;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const auto extension = entry.path().extension();
        if (entry.is_regular_file() && entry.file_size() <= largest && extension != ".tsv" && extension != ".md" &&
            entry.path().filename() != "SHA256SUMS")
            paths.push_back(entry.path());
    }
    std::sort(paths.begin(), paths.end());
    std::vector<Seed> files;
    for (const auto& path : paths) {
        std::ifstream file(path, std::ios::binary);
        files.emplace_back(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    return files;
}

// `target` is the fuzz target's name, `data` the tests' data folder.
inline std::vector<Seed> seeds_for(std::string_view target, const std::filesystem::path& data) {
    // No splits; one byte at a time both ways; odd sizes; large pieces into
    // little room and the other way round.
    static const Seed kSplits[] = {{0}, {1, 0x00, 0x00}, {3, 0x06, 0x81, 0x20, 0x02, 0xC0, 0x10}, {2, 0xFF, 0x03, 0x00, 0xFF}};
    // Fast, binary, 1024; normal, ASCII, 2048; normal and best, automatic, 4096.
    static const std::uint8_t kOptions[] = {0, 13, 17, 26};
    std::vector<Seed> datas = files_up_to(data / "vectors", 8192);
    if (target != "explode_push_fuzz") {
        const std::vector<Seed> corpus = files_up_to(data / "corpus", 40960);
        datas.insert(datas.end(), corpus.begin(), corpus.end());
    }
    std::vector<Seed> seeds;
    for (std::size_t n = 0; n < datas.size(); ++n) {
        const Seed& bytes = datas[n];
        Seed seed;
        if (target != "explode_push_fuzz") seed.push_back(kOptions[n % std::size(kOptions)]);
        if (target != "implode_roundtrip_fuzz") {
            const Seed& splits = kSplits[n % std::size(kSplits)];
            seed.insert(seed.end(), splits.begin(), splits.end());
        }
        seed.insert(seed.end(), bytes.begin(), bytes.end());
        seeds.push_back(std::move(seed));
    }
    return seeds;
}

}  // namespace codec_fuzz
