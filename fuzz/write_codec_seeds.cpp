// Writes the seeds of a codec fuzz target into a folder:
//   write_codec_seeds TARGET FOLDER TESTS_DATA
#include <cstdio>
#include <fstream>
#include <string>

#include "codec_fuzz_seeds.hpp"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: write_codec_seeds TARGET FOLDER TESTS_DATA\n", stderr);
        return 2;
    }
    std::filesystem::create_directories(argv[2]);
    int written = 0;
    for (const codec_fuzz::Seed& seed : codec_fuzz::seeds_for(argv[1], argv[3])) {
        std::ofstream file(std::filesystem::path(argv[2]) / ("seed-" + std::to_string(written++)), std::ios::binary);
        file.write(reinterpret_cast<const char*>(seed.data()), static_cast<std::streamsize>(seed.size()));
    }
    std::printf("%s: %d seeds\n", argv[1], written);
    return written > 0 ? 0 : 1;
}
