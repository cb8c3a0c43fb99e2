// Threads change nothing a user sees: voderi pack writes the same bytes for
// any -j, and voderi extract and test leave the files and print the
// messages and statuses of one thread, for archives whose members depend on
// each other (one name twice, a file where a later member wants a
// directory) and damaged ones, and after a signal no member's file is left
// part-written.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <random>
#include <thread>

#include "e2e/native_fixture.hpp"
#include "e2e/packed_file.hpp"
#include "e2e/running_program.hpp"
#include "support/extractor_run.hpp"

namespace fs = std::filesystem;

namespace {

constexpr unsigned kThreadCounts[] = {2, 3, 8};  // against one
constexpr std::uint32_t kHeldInMemory = 1 << 20;  // bytes of a stream held in memory before its turn

Bytes random_bytes(std::size_t size, unsigned seed) {
    std::mt19937 generator(seed);
    Bytes bytes(size);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(generator());
    return bytes;
}

std::string jobs_word(unsigned jobs) { return "-j" + std::to_string(jobs); }

struct ParallelPack : ::testing::Test {
    TempDir dir;

    // voderi pack -jN -o OUT WORDS..., its output's bytes; the run must be clean.
    Bytes pack(unsigned jobs, const std::vector<std::string>& words, const Environment& env = {}) {
        const std::string out = dir / ("OUT" + std::to_string(jobs) + ".EXE");
        std::vector<std::string> argv{built("voderi"), "pack", jobs_word(jobs), "-o", out};
        argv.insert(argv.end(), words.begin(), words.end());
        const RunResult run = run_program(argv, env, dir.path());
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        return read_file(out);
    }

    void expect_same_for_any_threads(const std::vector<std::string>& words, const Environment& env = {}) {
        const Bytes one = pack(1, words);
        for (const unsigned jobs : kThreadCounts) EXPECT_TRUE(pack(jobs, words, env) == one) << jobs << " threads";
    }
};

TEST_F(ParallelPack, TheCorpusGivesTheSameBytesForAnyNumberOfThreads) {
    expect_same_for_any_threads({std::string(VODERI_TEST_DATA) + "/corpus"});
    expect_same_for_any_threads({"--best", "--dict", "1024", std::string(VODERI_TEST_DATA) + "/corpus"});
}

// Streams either side of what is held in memory, behind a large first
// member whose turn lasts while they are made; many members more than are
// in flight at once; and a scratch directory that cannot be used, where a
// stream that outgrows memory is made again in its turn.
TEST_F(ParallelPack, StreamsHeldInMemoryOrInScratchFilesGiveTheSameBytes) {
    const std::size_t around_limit = kHeldInMemory * 8 / 9;  // random bytes take 9 bits each
    make_file(dir / "in/0-first.bin", random_bytes(3 * kHeldInMemory, 1), utc(2024, 1, 1, 0, 0, 0));
    make_file(dir / "in/1-below.bin", random_bytes(around_limit - 8192, 2), utc(2024, 1, 1, 0, 0, 0));
    make_file(dir / "in/2-above.bin", random_bytes(around_limit + 8192, 3), utc(2024, 1, 1, 0, 0, 0));
    make_file(dir / "in/3-many-blocks.bin", random_bytes(5 * kHeldInMemory, 4), utc(2024, 1, 1, 0, 0, 0));
    for (int i = 0; i < 120; ++i)
        make_file(dir / ("in/small/" + std::to_string(i) + ".txt"), to_bytes(std::string(i * 37 % 500, 'a' + i % 26)),
                  utc(2024, 1, 1, 0, 0, 0));
    const std::vector<std::string> words{"--fast", "in"};
    const Bytes one = pack(1, words);
    const PackedFile packed = parse_packed(one);
    ASSERT_EQ(packed.members.size(), 124u);
    EXPECT_LE(packed.members[1].compressed_size, kHeldInMemory);
    EXPECT_GT(packed.members[2].compressed_size, kHeldInMemory);
    for (const unsigned jobs : kThreadCounts) {
        EXPECT_TRUE(pack(jobs, words) == one) << jobs << " threads";
        EXPECT_TRUE(pack(jobs, words, {{"TMPDIR", dir / "missing"}}) == one) << jobs << " threads, no scratch files";
    }
}

// Members from four pieces of the library's on are imploded whole, in
// pieces: members either side of that size and one well past it, between
// small ones, made on a worker or in their turn on every thread by the
// number of threads, give the same file for any -j, at the default level
// and at the fast level with automatic literals (where the pieces' stream
// of E-above is not one stream's, so that a member routed by the number of
// threads would show), there with no scratch files, so that a stream made
// on a worker while the large second member has its turn is made again in
// its own; and they come back whole.
TEST_F(ParallelPack, MembersImplodedInPiecesGiveTheSameBytesAndComeBack) {
    constexpr std::size_t kPiece = 1 << 20;
    constexpr std::size_t kInPiecesFrom = 4 * kPiece;  // bytes of a member
    Bytes text_then_binaries;
    for (const char* name : {"text-bash.1", "src-stl_algo.h", "text-gpl3.txt", "elf-ls", "elf-libc.so.6"}) {
        const Bytes part = read_file(std::string(VODERI_TEST_DATA) + "/corpus/" + name);
        text_then_binaries.insert(text_then_binaries.end(), part.begin(), part.end());
    }
    struct Input {
        const char* name;
        std::size_t size;
    };
    const Input inputs[] = {
        {"A-small.TXT", 3000},         {"B-below.BIN", kInPiecesFrom - 1},
        {"C-small.TXT", 1},            {"D-least.BIN", kInPiecesFrom},
        {"E-above.BIN", kInPiecesFrom + 1}, {"F-small.TXT", 70000},
        {"A1-pieces.BIN", 7 * kPiece + 700}, {"H-small.TXT", 10},  // second in the file
    };
    std::size_t from = 0, total = 0;
    for (const Input& input : inputs) {
        Bytes bytes(input.size);
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = text_then_binaries[(from + i) % text_then_binaries.size()];
        from += 777777;
        total += input.size;
        make_file(dir / (std::string("in/") + input.name), bytes, utc(2024, 1, 1, 0, 0, 0));
    }
    const std::pair<std::vector<std::string>, Environment> runs[] = {
        {{"in"}, {}}, {{"--fast", "--literals", "auto", "in"}, {{"TMPDIR", dir / "missing"}}}};
    for (const auto& [words, env] : runs) {
        SCOPED_TRACE(words.front());
        expect_same_for_any_threads(words, env);
        const std::string archive = dir / "OUT1.EXE";
        const RunResult tested = run_program({built("voderi"), "test", archive}, {}, dir.path());
        EXPECT_EQ(tested.status, 0) << tested.err;
        EXPECT_EQ(tested.out, "8 members tested, " + std::to_string(total) + " bytes expanded, none damaged\n");
        fs::remove_all(dir / "back");
        const RunResult extracted = run_program({built("voderi"), "extract", "-q", "-d", "back", archive}, {}, dir.path());
        EXPECT_EQ(extracted.status, 0) << extracted.err;
        for (const Input& input : inputs)
            EXPECT_TRUE(read_file(dir / (std::string("back/") + input.name)) ==
                        read_file(dir / (std::string("in/") + input.name)))
                << input.name;
    }
}

TEST_F(ParallelPack, WarningsAndVerboseLinesComeInTheOrderOfOneThread) {
    for (int i = 0; i < 40; ++i)
        make_file(dir / ("in/F" + std::to_string(i) + ".TXT"), random_bytes(1000 + i * 3000, i), utc(2024, 1, 1, 0, 0, 0));
    fs::create_symlink("F1.TXT", dir / "in/LINK");
    auto run = [&](unsigned jobs) {
        return run_program({built("voderi"), "pack", "-v", jobs_word(jobs), "-o", "OUT.EXE", "in"}, {}, dir.path());
    };
    const RunResult one = run(1);
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_NE(one.err.find("voderi pack: warning: skipping 'in/LINK'"), std::string::npos) << one.err;
    EXPECT_NE(one.err.find("voderi pack: packed in/F9.TXT\n"), std::string::npos) << one.err;
    const Bytes bytes = read_file(dir / "OUT.EXE");
    for (const unsigned jobs : kThreadCounts) {
        const RunResult several = run(jobs);
        EXPECT_EQ(several.err, one.err) << jobs << " threads";
        EXPECT_EQ(several.status, 0);
        EXPECT_TRUE(read_file(dir / "OUT.EXE") == bytes) << jobs << " threads";
    }
}

// Everything below a directory: each path with what it is, its bytes and
// its last-write time, temporary files included.
std::map<std::string, std::string> tree_state(const std::string& top) {
    std::map<std::string, std::string> state;
    if (!fs::exists(top)) return state;
    for (const auto& entry : fs::recursive_directory_iterator(top)) {
        const std::string path = fs::relative(entry.path(), top).string();
        if (entry.is_symlink())
            state[path] = "link to " + fs::read_symlink(entry.path()).string();
        else if (entry.is_directory())
            state[path] = "directory";
        else
            state[path] = read_text(entry.path().string()) + " @" + std::to_string(mtime_of(entry.path().string()));
    }
    return state;
}

struct Outcome {
    RunResult run;
    std::map<std::string, std::string> left;
};

void expect_same(const Outcome& several, const Outcome& one, unsigned jobs) {
    EXPECT_EQ(several.run.out, one.run.out) << jobs << " threads";
    EXPECT_EQ(several.run.err, one.run.err) << jobs << " threads";
    EXPECT_EQ(several.run.status, one.run.status) << jobs << " threads";
    EXPECT_EQ(several.left, one.left) << jobs << " threads";
}

struct Parallel : NativeFixture {
    // voderi COMMAND -jN WORDS... SETUP.EXE in a fresh OUT, made by `prepare`.
    Outcome run(unsigned jobs, const std::string& command, const std::vector<std::string>& words,
                const std::function<void(const std::string&)>& prepare, const Environment& env = {}) {
        const std::string out = dir / "OUT";
        fs::remove_all(out);
        fs::create_directory(out);
        prepare(out);
        std::vector<std::string> argv{command, jobs_word(jobs)};
        const bool to_stdout = std::find(words.begin(), words.end(), "-p") != words.end() ||
                               std::find(words.begin(), words.end(), "--stdout") != words.end();
        if (command == "extract" && !to_stdout) argv.insert(argv.end(), {"-d", "OUT"});
        argv.insert(argv.end(), words.begin(), words.end());
        argv.push_back("SETUP.EXE");
        Outcome outcome{voderi(argv, env), tree_state(out)};
        for (const auto& [path, what] : outcome.left) EXPECT_EQ(path.find(".voderi-"), std::string::npos) << path;
        return outcome;
    }
};

constexpr std::uint16_t kOlder = fat_date(2001, 1, 1);
constexpr std::uint16_t kNewer = fat_date(2011, 1, 1);

// Members that meet what the ones before them left: the same name twice
// under each policy for existing files, a file where a later member's
// directory would go and the other way round, names that differ in case
// only; with other members between, so that they are in flight together.
TEST_F(Parallel, MembersThatDependOnEachOtherMeetWhatOneThreadLeaves) {
    auto with_fillers = [](std::vector<FixtureMember> members) {
        std::vector<FixtureMember> all;
        for (std::size_t i = 0; i < members.size(); ++i) {
            all.push_back(members[i]);
            for (int k = 0; k < 3; ++k)
                all.push_back(member("\\APP/FILL" + std::to_string(i) + "_" + std::to_string(k) + ".TXT",
                                     literal_stream("filler " + std::to_string(k))));
        }
        return all;
    };
    const std::vector<FixtureMember> twice = with_fillers(
        {stamped("\\APP/SAME.TXT", literal_stream("older"), kOlder, 0), member("\\APP/OTHER.TXT", literal_stream("o")),
         stamped("\\APP/SAME.TXT", literal_stream("newer"), kNewer, 0),
         stamped("\\APP/SAME.TXT", literal_stream("oldest"), fat_date(1990, 1, 1), 0)});
    const std::vector<FixtureMember> file_then_directory =
        with_fillers({member("\\APP/X", literal_stream("a file")), member("\\APP/X\\Y", literal_stream("below"))});
    const std::vector<FixtureMember> directory_then_file =
        with_fillers({member("\\APP/X\\Y", literal_stream("below")), member("\\APP/X", literal_stream("a file"))});
    const std::vector<FixtureMember> cases_apart =
        with_fillers({member("\\APP/case.txt", literal_stream("lower")), member("\\APP/CASE.TXT", literal_stream("upper"))});
    auto existing_same = [](const std::string& out) {
        write_file(out + "/SAME.TXT", to_bytes("there before"));
        fs::last_write_time(out + "/SAME.TXT", std::chrono::file_clock::from_sys(utc(2005, 1, 1, 0, 0, 0)));
    };
    auto nothing = [](const std::string&) {};
    struct Case {
        const char* name;
        std::vector<FixtureMember> members;
        std::vector<std::string> words;
        std::function<void(const std::string&)> prepare;
    };
    const Case cases[] = {
        {"one name three times", twice, {}, nothing},
        {"one name three times, one there before", twice, {}, existing_same},
        {"one name three times, --keep-existing", twice, {"-n"}, existing_same},
        {"one name three times, --update", twice, {"-u"}, existing_same},
        {"one name three times, --overwrite", twice, {"--overwrite"}, existing_same},
        {"one name three times, --junk-paths", twice, {"--junk-paths"}, nothing},
        {"a file, then a directory of its name", file_then_directory, {}, nothing},
        {"a directory, then a file of its name", directory_then_file, {"--overwrite"}, nothing},
        {"names apart in case only", cases_apart, {}, nothing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FixtureArchive archive;
        archive.members = c.members;
        write(archive);
        const Outcome one = run(1, "extract", c.words, c.prepare);
        for (const unsigned jobs : kThreadCounts) expect_same(run(jobs, "extract", c.words, c.prepare), one, jobs);
    }
}

// A tree of 40 packed text files with a changed byte in member 10 (its
// checksum differs) and a bad dictionary byte in member 25: damaged
// members in the middle, the ones before and after handled as one thread
// handles them, by extract to files and to standard output and by test;
// then the same archive cut short, and with its trailer counting more.
TEST_F(Parallel, DamagedMembersAmongSoundOnesAreHandledAsByOneThread) {
    for (int i = 0; i < 40; ++i)
        make_file(dir / ("in/F" + std::to_string(100 + i) + ".TXT"),
                  to_bytes(std::string(200 + i * 150, static_cast<char>('a' + i % 26)) + "\n" + std::to_string(i)),
                  utc(2024, 1, 1, 0, 0, 0));
    ASSERT_EQ(voderi({"pack", "-o", "SETUP.EXE", "--literals", "binary", "in"}).status, 0);
    Bytes bytes = read_file(archive_file);
    const PackedFile packed = parse_packed(bytes);
    bytes[packed.members[10].stream_offset + 5] ^= 0x01;  // a plain literal: decodes, to another byte
    bytes[packed.members[25].stream_offset + 1] = 7;      // the dictionary byte
    const std::size_t member_30_end = packed.members[30].stream_offset + packed.members[30].compressed_size;
    struct Variant {
        const char* name;
        Bytes archive;
    };
    Bytes short_walk = bytes;
    short_walk[short_walk.size() - 44 + 6] += 3;  // the trailer's member count
    const Variant variants[] = {
        {"damaged members", bytes},
        {"the trailer counts three members more", short_walk},
        {"cut after member 31", Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(member_30_end))},
    };
    const std::vector<std::pair<std::string, std::vector<std::string>>> commands = {
        {"extract", {}}, {"extract", {"-v"}}, {"extract", {"--stdout"}}, {"test", {"-v"}}, {"test", {"F12*", "X*"}}};
    auto nothing = [](const std::string&) {};
    for (const Variant& variant : variants) {
        write_file(archive_file, variant.archive);
        for (const auto& [command, words] : commands) {
            SCOPED_TRACE(std::string(variant.name) + ": " + command + " " + testing::PrintToString(words));
            const Outcome one = run(1, command, words, nothing);
            EXPECT_NE(one.run.status, 0);
            for (const unsigned jobs : kThreadCounts) expect_same(run(jobs, command, words, nothing), one, jobs);
        }
    }
}

// Members larger than what is held in memory, to standard output behind a
// larger one: in scratch files, or, where none can be made, decoded again
// in their turn.
TEST_F(Parallel, StandardOutputKeepsTheOrderOfOneThread) {
    make_file(dir / "in/A.BIN", random_bytes(3 * kHeldInMemory, 5), utc(2024, 1, 1, 0, 0, 0));
    for (int i = 0; i < 6; ++i)
        make_file(dir / ("in/B" + std::to_string(i) + ".TXT"), Bytes(2 * kHeldInMemory + i, static_cast<std::uint8_t>('0' + i)),
                  utc(2024, 1, 1, 0, 0, 0));
    ASSERT_EQ(voderi({"pack", "--fast", "-o", "SETUP.EXE", "in"}).status, 0);
    auto nothing = [](const std::string&) {};
    const Outcome one = run(1, "extract", {"-p"}, nothing);
    ASSERT_EQ(one.run.status, 0) << one.run.err;
    EXPECT_EQ(one.run.out.size(), 15 * kHeldInMemory + 15);
    for (const unsigned jobs : kThreadCounts) {
        expect_same(run(jobs, "extract", {"-p"}, nothing), one, jobs);
        expect_same(run(jobs, "extract", {"-p"}, nothing, {{"TMPDIR", dir / "missing"}}), one, jobs);
    }
}

// Several large members in flight when SIGTERM comes: none of their files
// stays, whole or in part, under its name or a temporary one, and every
// file that stays is complete.
TEST_F(Parallel, ASignalLeavesNoMemberInFlight) {
    constexpr std::size_t kLarge = 24 << 20;
    std::mt19937 generator(3);
    Bytes letters(kLarge);
    for (auto& b : letters) b = static_cast<std::uint8_t>('a' + generator() % 20);
    write_file(dir / "in/A.TXT", to_bytes("small and first\n"));
    for (const char* name : {"in/B.TXT", "in/C.TXT", "in/D.TXT"}) write_file(dir / name, letters);
    ASSERT_EQ(voderi({"pack", "--fast", "-o", "SETUP.EXE", "in"}).status, 0);
    const std::string out = dir / "out";
    auto temporary_files = [&] {
        int holding = 0;
        std::error_code gone;
        for (const auto& entry : fs::directory_iterator(out, gone))
            if (entry.path().filename().string().rfind(".voderi-", 0) == 0 && entry.file_size(gone) >= (1 << 20) && !gone)
                ++holding;
        return holding;
    };
    bool cut = false;
    for (int attempt = 0; attempt < 5 && !cut; ++attempt) {
        fs::remove_all(out);
        fs::create_directory(out);
        RunningProgram run({built("voderi"), "extract", "-j", "4", "-d", "out", "SETUP.EXE"}, dir / "err", dir.path());
        for (int tries = 0; tries < 20000 && temporary_files() < 2; ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        cut = temporary_files() >= 2;
        if (cut) kill(run.pid(), SIGTERM);
        const int status = run.wait();
        if (!cut) continue;
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status << ": " << read_text(dir / "err");
        for (const auto& entry : fs::directory_iterator(out)) {
            const std::string name = entry.path().filename().string();
            EXPECT_EQ(name.rfind(".voderi-", 0), std::string::npos) << name;
            EXPECT_TRUE(read_file(entry.path().string()) == read_file(dir / ("in/" + name))) << name;
        }
    }
    ASSERT_TRUE(cut) << "every run ended before two members were in flight";
}

}  // namespace
