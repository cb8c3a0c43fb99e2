// Writes the seed inputs of one fuzz target into a directory, each input a
// file:
//
//   write_fuzz_seeds extract|reader|pack-extract DIR VECTORS_DIR
//
// VECTORS_DIR holds the test vectors (see tests/support/fuzz_seeds.hpp).
#include <cstdio>
#include <string>

#include "support/fuzz_seeds.hpp"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: write_fuzz_seeds extract|reader|pack-extract DIR VECTORS_DIR\n");
        return 2;
    }
    const std::string target = argv[1], dir = argv[2], vectors = argv[3];
    std::vector<NamedInput> seeds;
    if (target == "extract")
        seeds = extract_fuzz_seeds(vectors);
    else if (target == "reader")
        seeds = reader_fuzz_seeds(vectors);
    else if (target == "pack-extract")
        seeds = pack_extract_fuzz_seeds();
    else
        return 2;
    for (const auto& [name, input] : seeds) write_file(dir + "/" + name, input);
    return 0;
}
