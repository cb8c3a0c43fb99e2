/*
 * Lists the input files that replay tests feed to fuzz targets, taken from the vectors folder and
 * from the fuzz regressions folder beside the test data. replayable drops anything that isn't a
 * regular file, along with notes (.tsv, .md, README). Each list is sorted by full path, so the
 * order of the runs does not depend on the order directory iteration returns.
 */
#include "support/replay_inputs.hpp"

#include <algorithm>
#include <filesystem>

namespace {

// Two levels up from the test data folder, then fuzz/regressions.
const std::filesystem::path regressions = std::filesystem::path(VODERI_TEST_DATA) / ".." / ".." / "fuzz" / "regressions";

bool replayable(const std::filesystem::directory_entry& entry) {
    const auto extension = entry.path().extension();
    // Subfolders are not regular files, so replay_inputs leaves out the per-target folders that
    // regression_inputs reads.
    return entry.is_regular_file() && extension != ".tsv" && extension != ".md" && entry.path().filename() != "README";
}

}  // namespace

std::vector<std::string> replay_inputs(std::size_t largest) {
    const std::filesystem::path folders[] = {vectors_folder(), regressions};
    std::vector<std::string> inputs;
    for (const auto& folder : folders) {
        // A folder that does not exist adds nothing; directory_iterator would throw on it.
        if (!std::filesystem::is_directory(folder)) continue;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (replayable(entry) && entry.file_size() <= largest) inputs.push_back(entry.path().string());
    }
    // Sorted across both folders together, as full path strings.
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

std::vector<std::string> regression_inputs(const std::string& target) {
    std::vector<std::string> inputs;
    const std::filesystem::path folder = regressions / target;
    if (std::filesystem::is_directory(folder))
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (replayable(entry)) inputs.push_back(entry.path().string());
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

std::string vectors_folder() { return std::string(VODERI_TEST_DATA) + "/vectors"; }
