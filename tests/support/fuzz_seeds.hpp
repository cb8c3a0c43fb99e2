// The seed inputs of the fuzz targets that take archives or trees, made
// from the fixture writer: the fuzz seed writer puts them in files for the
// fuzzer, and the replay tests feed them to the targets directly.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "support/archive_fixture.hpp"

using NamedInput = std::pair<std::string, Bytes>;

// Small valid archives, and a few odd ones, as the reader fuzz target takes
// them. `vectors` is the folder of the test vectors, two of whose small
// streams (coded literals, long matches) join the fixture writer's.
std::vector<NamedInput> reader_fuzz_seeds(const std::string& vectors);

// The same archives behind each byte that picks one of extract_fuzz's
// command lines.
std::vector<NamedInput> extract_fuzz_seeds(const std::string& vectors);

// Trees for pack_extract_fuzz: every option byte's parts, names in and out
// of the code page, a name the stored form refuses, nested directories.
std::vector<NamedInput> pack_extract_fuzz_seeds();
