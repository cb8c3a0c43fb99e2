// Damaged archives from end to end: every truncation of a small valid
// archive, and every one-byte change of its trailer, archive header and
// member headers, run through unvoderi in each placement. Whatever the bytes,
// a run ends with a status of the program's own (0 to 11), by no signal,
// with nothing on standard error, and it writes nothing outside the
// destination (the drive's label file aside).
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "support/extractor_run.hpp"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kImageSize = 16;  // bytes standing for the program image
constexpr std::size_t kTrailerSize = 44;
constexpr std::size_t kArchiveHeaderSize = 8;
constexpr std::size_t kMemberHeaderSize = 16;

FixtureArchive small_archive() {
    FixtureArchive archive;
    archive.image = Bytes(kImageSize, 0xCC);
    archive.members.push_back(member("\\APP/README.TXT", literal_stream("Read me.\n")));
    archive.members.push_back(member("\\APP/DOC\\NOTES.TXT", literal_stream("notes")));
    archive.members.push_back(member("\\APP/BIN\\X.DAT", literal_stream("xy")));
    archive.label = "DISK1";
    return archive;
}

// Offsets of the bytes whose every change is tried: the trailer, the
// archive header and each member header.
std::vector<std::size_t> header_offsets(const FixtureArchive& archive, std::size_t file_size) {
    std::vector<std::size_t> offsets;
    auto add = [&](std::size_t start, std::size_t length) {
        for (std::size_t i = 0; i < length; ++i) offsets.push_back(start + i);
    };
    add(kImageSize, kArchiveHeaderSize);
    std::size_t at = kImageSize + kArchiveHeaderSize;
    for (const auto& m : archive.members) {
        add(at, kMemberHeaderSize);
        at += kMemberHeaderSize + m.name.size() + 1 + m.data.size();
    }
    add(file_size - kTrailerSize, kTrailerSize);
    return offsets;
}

struct Placement {
    std::vector<std::string> words;
    bool confined;  // /P places from the drive's root by design
};

const Placement kPlacements[] = {
    {{"/I"}, true},
    {{"C:\\OUT"}, true},
    {{"C:\\OUT", "/D"}, true},
    {{"C:\\OUT", "/P"}, false},
};

struct DamagedRun {
    std::string what;  // how the archive was damaged
    Bytes file;
    const Placement* placement;
};

// Every file and directory below `top`, with the bytes of each file.
std::map<std::string, std::string> snapshot(const std::string& top) {
    std::map<std::string, std::string> tree;
    for (const auto& entry : fs::recursive_directory_iterator(top)) {
        const std::string path = entry.path().string();
        tree[path] = entry.is_regular_file() ? read_text(path) : std::string("<dir>");
    }
    return tree;
}

// Empty when the run behaved; else what went wrong.
std::string check_run(const DamagedRun& run) {
    ScratchDrives drives;
    write_file(drives.c("SETUP.EXE"), run.file);
    const auto before = snapshot(drives.c());
    std::vector<std::string> argv{built("unvoderi"), "C:\\SETUP.EXE"};
    argv.insert(argv.end(), run.placement->words.begin(), run.placement->words.end());
    // In the sanitizer build the leak check at exit would triple the time of
    // each run; any other report still shows on standard error.
    const RunResult result =
        run_program(argv, {{"VODERI_DRIVES", drives.drive_table()}, {"ASAN_OPTIONS", "detect_leaks=0"}}, drives.c());
    std::string problems;
    if (result.signal != 0) problems += " signal " + std::to_string(result.signal) + ";";
    if (result.status < 0 || result.status > 11) problems += " status " + std::to_string(result.status) + ";";
    if (!result.err.empty()) problems += " stderr \"" + result.err + "\";";
    if (result.out.substr(0, kBanner.size()) != kBanner) problems += " no banner;";
    if (run.placement->confined) {
        const std::string destination = drives.c("OUT"), label = drives.c(".volume-label");
        const auto after = snapshot(drives.c());
        for (const auto& [path, content] : after) {
            const bool inside = path == destination || path.rfind(destination + "/", 0) == 0 || path == label;
            auto old = before.find(path);
            if (!inside && (old == before.end() || old->second != content)) problems += " wrote " + path + ";";
        }
        for (const auto& [path, content] : before)
            if (!after.count(path)) problems += " removed " + path + ";";
    }
    if (problems.empty()) return {};
    std::string words;
    for (const auto& word : run.placement->words) words += " " + word;
    return run.what + "," + words + ":" + problems;
}

std::vector<DamagedRun> damaged_runs() {
    const FixtureArchive archive = small_archive();
    const Bytes good = build_archive(archive);
    std::vector<DamagedRun> runs;
    for (const auto& placement : kPlacements) {
        for (std::size_t length = 0; length <= good.size(); ++length)
            runs.push_back({"cut to " + std::to_string(length) + " bytes", Bytes(good.begin(), good.begin() + length),
                            &placement});
        for (std::size_t offset : header_offsets(archive, good.size())) {
            for (std::uint8_t change : {0xFF, 0x01, 0x80}) {
                Bytes bad = good;
                bad[offset] ^= change;
                runs.push_back({"byte " + std::to_string(offset) + " ^ " + std::to_string(change), bad, &placement});
            }
        }
    }
    return runs;
}

TEST(Sweep, EveryDamageEndsWithTheProgramsOwnStatus) {
    const std::vector<DamagedRun> runs = damaged_runs();
    std::vector<std::string> failures;
    std::mutex lock;
    std::size_t next = 0;
    auto worker = [&] {
        for (;;) {
            std::size_t index;
            {
                std::lock_guard<std::mutex> guard(lock);
                if (next == runs.size()) return;
                index = next++;
            }
            std::string problem = check_run(runs[index]);
            if (!problem.empty()) {
                std::lock_guard<std::mutex> guard(lock);
                failures.push_back(problem);
            }
        }
    };
    std::thread first(worker), second(worker);
    first.join();
    second.join();
    EXPECT_EQ(failures.size(), 0u) << runs.size() << " runs; first failure: " << failures.front();
}

// The sweep's baseline: the undamaged archive extracts in every placement.
TEST(Sweep, TheUndamagedArchiveExtracts) {
    const Bytes good = build_archive(small_archive());
    for (const auto& placement : kPlacements) {
        ScratchDrives drives;
        write_file(drives.c("SETUP.EXE"), good);
        const RunResult result = drives.unvoderi(placement.words);
        EXPECT_EQ(result.status, 0) << placement.words.back() << "\n" << result.out;
    }
}

}  // namespace
