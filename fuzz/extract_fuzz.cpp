// Fuzz target for the whole extraction path: trailer, header, walk, names,
// placement, decoding, files written and the label; in a second mode, the
// same inputs through the native front end's extract, test and list.
//
// The first input byte picks the command line; the rest is the archive file,
// written as C:\SETUP.EXE into a scratch drive. Each run of the extractor
// ends through the host's exit, whose hook throws here so that the next input
// can follow. After a run the status must be one of the program's (0 to 11),
// no handle may stay open, and the only new entries are below the scratch
// drive.
//
// The native commands run in-process through the tool's dispatcher, in the
// scratch drive's directory, into OUT, where links to outside the
// destination are planted first. Their status must be one of theirs (0 to
// 4), no descriptor may stay open, and the only new entries are below OUT.
//
// What the programs print, on standard output and standard error, goes to
// /dev/null while they run, so that it neither drowns the fuzzer's lines
// nor a replay test's.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <span>
#include <string>
#include <system_error>
#include <vector>

// Built with AddressSanitizer (always so for the fuzzer, and for the
// sanitizers' test run).
#if defined(__SANITIZE_ADDRESS__)
#define VODERI_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VODERI_SANITIZED 1
#endif
#endif
#if VODERI_SANITIZED
#include <sanitizer/common_interface_defs.h>
#endif

#include "driver/program.hpp"
#include "fuzz_support.hpp"
#include "host/dos_services.hpp"
#include "posix/file_io.hpp"
#include "run/run_state.hpp"
#include "tool/commands.hpp"

namespace fs = std::filesystem;

namespace {

#if VODERI_SANITIZED
void set_report_fd(int fd) { __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<std::intptr_t>(fd))); }
#else
void set_report_fd(int) {}
#endif

struct ProgramEnded {
    std::uint16_t status;
};

[[noreturn]] void throw_on_exit(std::uint16_t status) { throw ProgramEnded{status}; }

struct Words {
    bool self_extracting;  // started as the self-extracting file, not through unvoderi
    std::vector<const char*> words;
};

// unvoderi names the archive first; the self-extracting form has its start
// path, which also lets the trailer's preset /P through.
const Words kCommandLines[] = {
    {false, {"C:\\SETUP.EXE", "/I"}},
    {false, {"C:\\SETUP.EXE", "C:\\OUT"}},
    {false, {"C:\\SETUP.EXE", "C:\\OUT", "/D"}},
    {false, {"C:\\SETUP.EXE", "C:\\OUT", "/P"}},
    {false, {"C:\\SETUP.EXE", "C:\\OUT", "/D", "*.TXT", "?"}},
    {false, {"C:\\SETUP.EXE", "C:\\OUT", "/V", "/Q"}},
    {true, {"C:\\OUT"}},
    {true, {"/I", "A*"}},
};
constexpr std::size_t kCommandLineCount = sizeof kCommandLines / sizeof kCommandLines[0];

// The native commands, after the extractor's command lines; each entry is
// one or two runs in a row over the same OUT.
const std::vector<std::vector<const char*>> kNativeRuns[] = {
    {{"extract", "-d", "OUT", "SETUP.EXE"}},
    {{"extract", "-d", "OUT", "--junk-paths", "SETUP.EXE"}},
    {{"extract", "-d", "OUT", "SETUP.EXE"}, {"extract", "-d", "OUT", "--overwrite", "SETUP.EXE", "*.TXT", "DOC\\*"}},
    {{"extract", "-d", "OUT", "--charset", "raw", "SETUP.EXE", "?*"}},
    {{"test", "SETUP.EXE"}},
    {{"list", "--json", "SETUP.EXE"}},
    {{"list", "--charset", "cp850", "SETUP.EXE"}},
};
constexpr std::size_t kNativeRunCount = sizeof kNativeRuns / sizeof kNativeRuns[0];

struct Scratch {
    fs::path top;    // holds the drive and nothing else
    fs::path drive;  // drive C
    fs::path archive;
    fs::path fuzzer_cwd;  // the fuzzer's corpus paths may be relative to it
};

Scratch make_scratch() {
    Scratch scratch;
    scratch.top = scratch_directory("extract-fuzz");
    scratch.drive = scratch.top / "c";
    scratch.archive = scratch.drive / "SETUP.EXE";
    scratch.fuzzer_cwd = fs::current_path();
    fs::create_directory(scratch.drive);
    const std::string table = "C=" + scratch.drive.string();
    setenv("VODERI_DRIVES", table.c_str(), 1);
    host_set_exit_hook(throw_on_exit);
    return scratch;
}

Scratch& scratch() {
    static Scratch instance = make_scratch();
    return instance;
}

void write_archive(const fs::path& path, const std::uint8_t* data, std::size_t size) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || write_all(fd, std::span(data, size)).error != 0) std::abort();
    close(fd);
}

// Standard output and standard error on /dev/null while it lives; the
// sanitizers still report on the standard error the fuzzer has.
class Silenced {
public:
    Silenced() {
        std::fflush(stdout);
        std::fflush(stderr);
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null < 0 || saved_out_ < 0 || saved_err_ < 0) std::abort();
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        close(null);
        set_report_fd(saved_err_);
    }
    ~Silenced() {
        std::fflush(stdout);
        std::fflush(stderr);
        set_report_fd(STDERR_FILENO);
        dup2(saved_out_, STDOUT_FILENO);
        dup2(saved_err_, STDERR_FILENO);
        close(saved_out_);
        close(saved_err_);
    }
    Silenced(const Silenced&) = delete;
    Silenced& operator=(const Silenced&) = delete;

private:
    int saved_out_ = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
    int saved_err_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
};

std::size_t open_descriptors() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

// Removes `name` in the working directory with everything below it, one
// directory at a time from inside it: the native commands can make trees
// deeper than a path can name. Links are removed, never followed.
bool remove_tree(const std::string& name) {
    if (unlink(name.c_str()) == 0) return true;
    if (errno != EISDIR) return false;
    const int fd = open(name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    DIR* dir = fdopendir(fd);
    if (!dir) {
        close(fd);
        return false;
    }
    std::vector<std::string> entries;
    while (const dirent* entry = readdir(dir))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            entries.emplace_back(entry->d_name);
    bool removed = fchdir(dirfd(dir)) == 0;
    closedir(dir);
    if (!removed) return false;
    for (const auto& entry : entries) removed = remove_tree(entry) && removed;
    return chdir("..") == 0 && removed && rmdir(name.c_str()) == 0;
}

// Removes what the run left and fails on anything placed beside the drive.
void clean_up(const Scratch& s) {
    for (const auto& entry : fs::directory_iterator(s.top))
        if (entry.path() != s.drive) std::abort();  // written outside the drive
    if (chdir(s.drive.c_str()) != 0) std::abort();
    for (const auto& entry : fs::directory_iterator(s.drive)) {
        if (entry.path() == s.archive) continue;
        // What stays would change how the next input runs.
        if (!remove_tree(entry.path().filename())) std::abort();
    }
    if (chdir(s.fuzzer_cwd.c_str()) != 0) std::abort();
}

// Links from inside OUT to outside it, where the seeds' members would go:
// a directory on a member's path and a file's own name.
void plant_links(const Scratch& s) {
    const fs::path out = s.drive / "OUT";
    fs::create_directory(out);
    fs::create_directory_symlink(s.drive, out / "DOC");
    fs::create_symlink(s.drive / "README.TXT", out / "README.TXT");
}

// Fails on anything the native commands placed outside OUT, links planted
// there followed included.
void check_native_output(const Scratch& s) {
    for (const auto& entry : fs::directory_iterator(s.drive))
        if (entry.path() != s.archive && entry.path() != s.drive / "OUT") std::abort();
    if (!fs::is_symlink(s.drive / "OUT" / "DOC")) std::abort();  // a planted link replaced by a directory
}

void run_native_commands(const Scratch& s, const std::vector<std::vector<const char*>>& runs) {
    plant_links(s);
    const std::size_t descriptors_before = open_descriptors();
    for (const auto& words : runs) {
        std::vector<char*> argv{const_cast<char*>("voderi")};
        for (const char* word : words) argv.push_back(const_cast<char*>(word));
        argv.push_back(nullptr);
        int status;
        {
            const Silenced quiet;
            status = run_tool(static_cast<int>(argv.size() - 1), argv.data());
        }
        if (status < 0 || status > 4) std::abort();
        if (open_descriptors() != descriptors_before) std::abort();  // one leaked
    }
    check_native_output(s);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    Scratch& s = scratch();
    const std::size_t pick = data[0] % (kCommandLineCount + kNativeRunCount);
    write_archive(s.archive, data + 1, size - 1);
    if (chdir(s.drive.c_str()) != 0) std::abort();
    if (pick >= kCommandLineCount) {
        run_native_commands(s, kNativeRuns[pick - kCommandLineCount]);
        clean_up(s);
        return 0;
    }
    const Words& line = kCommandLines[pick];

    std::vector<char*> argv{const_cast<char*>("unvoderi")};
    for (const char* word : line.words) argv.push_back(const_cast<char*>(word));
    argv.push_back(nullptr);

    reset_run_state();
    host_reset();
    const std::size_t descriptors_before = open_descriptors();
    std::uint16_t status = 0xFFFF;
    try {
        const Silenced quiet;
        run_program(static_cast<int>(argv.size() - 1), argv.data(), line.self_extracting ? "C:\\SETUP.EXE" : nullptr);
    } catch (const ProgramEnded& ended) {
        status = ended.status;
    }
    if (status > 11) std::abort();
    // A report from inside the decoder's callbacks leaves the output open;
    // the host closes every handle it holds.
    host_reset();
    if (chdir(s.fuzzer_cwd.c_str()) != 0) std::abort();
    if (open_descriptors() != descriptors_before) std::abort();  // one leaked
    clean_up(s);
    return 0;
}
