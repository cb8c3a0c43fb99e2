// A scratch drive C: for running the extractors: the drive table maps C to a
// fresh directory, and the archive is written there.
#pragma once

#include <string>
#include <vector>

#include "support/archive_fixture.hpp"
#include "support/run_program.hpp"

// The four lines every run prints first.
inline const std::string kBanner =
    "VODERI 2.0.9605\n"
    "Self-extracting archive of imploded files.\n"
    "Free software of the VODERI project; no warranty.\n\n";

class ScratchDrives {
public:
    ScratchDrives();
    // POSIX path of a path below drive C's root ("TARGET/X.TXT").
    std::string c(const std::string& below = "") const;
    std::string a(const std::string& below = "") const;
    std::string drive_table() const;

    // Writes the archive as C:\SETUP.EXE behind the extractor stub, so that it
    // runs as a self-extracting file too.
    void write_archive(FixtureArchive archive, const std::string& name = "SETUP.EXE") const;

    // unvoderi C:\SETUP.EXE WORDS..., in C:'s root unless `cwd` says otherwise.
    RunResult unvoderi(const std::vector<std::string>& words, const std::string& cwd = "") const;
    // C:\SETUP.EXE WORDS..., the self-extracting file itself.
    RunResult self_extract(const std::vector<std::string>& words, const std::string& name = "SETUP.EXE") const;
    RunResult run(const std::vector<std::string>& argv, const std::string& cwd = "") const;

private:
    TempDir root_;
};

// What a run printed after the banner; fails the test when the banner is missing.
std::string after_banner(const RunResult& result);

// Last-write and last-access times of a file, in seconds since the epoch.
long long mtime_of(const std::string& path);
long long atime_of(const std::string& path);
