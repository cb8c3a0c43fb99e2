#include "support/extractor_run.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

ScratchDrives::ScratchDrives() {
    std::filesystem::create_directories(c());
    std::filesystem::create_directories(a());
}

std::string ScratchDrives::c(const std::string& below) const { return root_ / ("c/" + below); }
std::string ScratchDrives::a(const std::string& below) const { return root_ / ("a/" + below); }

std::string ScratchDrives::drive_table() const { return "C=" + c() + ";A=" + a(); }

void ScratchDrives::write_archive(FixtureArchive archive, const std::string& name) const {
    archive.image = read_file(built("voderi-sfx"));
    write_file(c(name), build_archive(archive));
    std::filesystem::permissions(c(name), std::filesystem::perms::owner_exec, std::filesystem::perm_options::add);
}

RunResult ScratchDrives::run(const std::vector<std::string>& argv, const std::string& cwd) const {
    return run_program(argv, {{"VODERI_DRIVES", drive_table()}}, cwd.empty() ? c() : cwd);
}

RunResult ScratchDrives::unvoderi(const std::vector<std::string>& words, const std::string& cwd) const {
    std::vector<std::string> argv{built("unvoderi"), "C:\\SETUP.EXE"};
    argv.insert(argv.end(), words.begin(), words.end());
    return run(argv, cwd);
}

RunResult ScratchDrives::self_extract(const std::vector<std::string>& words, const std::string& name) const {
    std::vector<std::string> argv{c(name)};
    argv.insert(argv.end(), words.begin(), words.end());
    return run(argv);
}

std::string after_banner(const RunResult& result) {
    EXPECT_EQ(result.out.substr(0, kBanner.size()), kBanner);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.signal, 0);
    return result.out.size() >= kBanner.size() ? result.out.substr(kBanner.size()) : result.out;
}

long long mtime_of(const std::string& path) {
    struct stat info {};
    stat(path.c_str(), &info);
    return info.st_mtim.tv_sec;
}

long long atime_of(const std::string& path) {
    struct stat info {};
    stat(path.c_str(), &info);
    return info.st_atim.tv_sec;
}
