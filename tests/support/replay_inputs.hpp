// The inputs that replay tests feed a fuzz target.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The vectors and the inputs kept in fuzz/regressions, up to `largest`
// bytes each, in name order: the decoder targets' inputs.
std::vector<std::string> replay_inputs(std::size_t largest);

// The inputs kept in fuzz/regressions/TARGET for one of the targets that
// take archives or trees, in name order.
std::vector<std::string> regression_inputs(const std::string& target);

// The folder of the test vectors.
std::string vectors_folder();
