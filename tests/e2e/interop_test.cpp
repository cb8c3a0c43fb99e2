// Our streams read by an independent decoder: the explode command of the
// npm package node-pkware (version 5). Its encoder is not used. The package
// is installed once into the build directory when npm can reach its
// registry; without it the test is skipped and says why.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "support/run_program.hpp"

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary);
    file << bytes;
}

extern "C" char** environ;

// npm and node run with the test's own environment (its search path, home
// and certificate settings).
Environment user_environment() {
    Environment env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::size_t equals = text.find('=');
        if (equals != std::string::npos) env.push_back({text.substr(0, equals), text.substr(equals + 1)});
    }
    return env;
}

// Path of node-pkware's explode, installing the package first if needed;
// empty with `why` set when it cannot be had.
std::string pkware_explode(std::string& why) {
    const fs::path prefix = fs::path(VODERI_BUILD_DIR) / "interop" / "node-pkware";
    const fs::path program = prefix / "node_modules" / ".bin" / "explode";
    if (fs::exists(program)) return program.string();
    const RunResult npm = run_program({"/bin/sh", "-c", "command -v npm && command -v node"}, user_environment());
    if (npm.status != 0) {
        why = "npm or node is not installed";
        return "";
    }
    fs::create_directories(prefix);
    const RunResult install = run_program(
        {"/bin/sh", "-c", "timeout 180 npm install --no-audit --no-fund --update-notifier=false --prefix \"$0\" node-pkware@5", prefix.string()},
        user_environment());
    if (install.status != 0 || !fs::exists(program)) {
        why = "npm install node-pkware@5 failed (is the npm registry reachable?): " + install.err.substr(0, 300);
        return "";
    }
    return program.string();
}

}  // namespace

TEST(Interop, NodePkwareDecodesOurStreams) {
    std::string why;
    const std::string explode = pkware_explode(why);
    if (explode.empty()) GTEST_SKIP() << "node-pkware interop test skipped: " << why;

    std::random_device seed;
    const fs::path work = fs::temp_directory_path() / ("voderi-interop-" + std::to_string(seed()));
    fs::create_directories(work);
    const std::string corpus = std::string(VODERI_TEST_DATA) + "/corpus/";

    struct Config {
        std::vector<std::string> options;
    };
    std::vector<Config> configs;
    for (const char* mode : {"", "--ascii"})
        for (const char* dictionary : {"1024", "2048", "4096"}) {
            Config config{{"--dict", dictionary}};
            if (*mode) config.options.push_back(mode);
            configs.push_back(config);
        }
    configs.push_back({{"--fast"}});
    configs.push_back({{"--best"}});
    configs.push_back({{"--best", "--ascii", "--dict", "1024"}});

    // Every configuration on two real files; the edge cases in two.
    struct Input {
        const char* name;
        std::size_t configs;
    };
    for (const Input& file : {Input{"text-gpl3.txt", configs.size()}, Input{"elf-ls", configs.size()},
                              Input{"pattern-abc-20001.txt", 2}, Input{"zeros-1MiB.bin", 2}, Input{"one-byte.bin", 2},
                              Input{"empty.bin", 2}}) {
        const char* name = file.name;
        const std::string input = read_file(corpus + name);
        for (std::size_t c = 0; c < file.configs; ++c) {
            // The edge cases go through binary and ASCII mode, dictionary 1024.
            const Config& config = file.configs == configs.size() ? configs[c] : configs[c * 3];
            std::vector<std::string> argv = {built("voderi"), "implode"};
            argv.insert(argv.end(), config.options.begin(), config.options.end());
            SCOPED_TRACE(std::string(name) + " " + testing::PrintToString(config.options));
            const RunResult ours = run_program(argv, {}, "", input);
            ASSERT_EQ(ours.status, 0);
            const fs::path stream = work / "stream.pk";
            const fs::path output = work / "output";
            fs::remove(output);
            write_file(stream, ours.out);
            const RunResult theirs =
                run_program({explode, stream.string(), "--output=" + output.string()}, user_environment(), work.string());
            EXPECT_EQ(theirs.status, 0) << theirs.err;
            EXPECT_TRUE(read_file(output) == input) << "node-pkware decoded other bytes";
        }
    }
    fs::remove_all(work);
}
