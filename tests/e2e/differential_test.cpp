// The extractor and the voderi tool read the same archives alike: /I and
// voderi list name the same members in the same order, and unvoderi and
// voderi extract write the same bytes for every member both write. Over the
// fuzz seeds' archives and a few more from the fixture writer, all sound in
// their structure (a damaged stream or a refused name included).
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "support/extractor_run.hpp"
#include "support/fuzz_seeds.hpp"
#include "support/replay_inputs.hpp"

namespace fs = std::filesystem;

namespace {

struct Listed {
    std::vector<std::string> names;  // stored names, in order
    std::uint32_t count = 0;         // as the walk or the trailer says
};

// "File:      1 NAME" lines of /I, each ordinal one more than the last.
Listed listed_by_the_extractor(const RunResult& run) {
    Listed listed;
    std::istringstream lines(after_banner(run));
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("File: ", 0) != 0) continue;
        EXPECT_EQ(std::stoul(line.substr(6, 6)), listed.names.size() + 1) << line;
        listed.names.push_back(line.substr(13));
    }
    listed.count = static_cast<std::uint32_t>(listed.names.size());
    return listed;
}

// voderi list --json, its stored names turned back into their cp437 bytes.
Listed listed_by_voderi(const RunResult& run) {
    const RunResult parsed =
        run_program({VODERI_PYTHON, "-c",
                     "import json, sys\n"
                     "d = json.load(sys.stdin)\n"
                     "for m in d['members']: print(m['index'], m['stored_name'].encode('cp437').hex())\n"
                     "print(d['member_count'])\n"},
                    {}, "", run.out);
    EXPECT_EQ(parsed.status, 0) << parsed.err;
    Listed listed;
    std::istringstream lines(parsed.out);
    std::size_t index = 0;
    std::string hex;
    while (lines >> index >> hex) {
        EXPECT_EQ(index, listed.names.size() + 1);
        std::string name;
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2) name += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
        listed.names.push_back(name);
    }
    std::istringstream last(parsed.out.substr(parsed.out.find_last_of('\n', parsed.out.size() - 2) + 1));
    last >> listed.count;
    return listed;
}

// Every regular file below `root`, by its path from there.
std::map<std::string, std::string> files_below(const std::string& root) {
    std::map<std::string, std::string> files;
    if (!fs::is_directory(root)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file()) files[fs::relative(entry.path(), root).string()] = read_text(entry.path());
    return files;
}

std::vector<NamedInput> archives() {
    std::vector<NamedInput> all = reader_fuzz_seeds(vectors_folder());
    FixtureArchive many;
    for (int i = 0; i < 20; ++i)
        many.members.push_back(member("\\SRC/D" + std::to_string(i % 3) + "\\F" + std::to_string(i) + ".TXT",
                                      literal_stream("member " + std::to_string(i) + "\n")));
    many.label = "MANY";
    all.emplace_back("many", build_archive(many));
    FixtureArchive odd_names;
    odd_names.members = {
        member("\\A B/WITH SPACE.TXT", literal_stream("spaces")),
        member("\\X/\x82T\x82\\\x9C.TXT", literal_stream("cp437 bytes")),
        member("\\X/SAME.TXT", literal_stream("first")),
        member("\\X/SAME.TXT", literal_stream("second, replacing the first")),
        member("\\X/DOC\\\\\\DEEP\\.\\FILE.TXT", literal_stream("folded parts")),
        member("\\X/CODED.TXT", read_file(vectors_folder() + "/text-gpl3.txt.ascii.4096.pk")),
    };
    all.emplace_back("odd-names", build_archive(odd_names));
    return all;
}

TEST(Differential, ListingsAgree) {
    for (const auto& [name, bytes] : archives()) {
        SCOPED_TRACE(name);
        ScratchDrives drives;
        write_file(drives.c("SETUP.EXE"), bytes);
        const Listed by_extractor = listed_by_the_extractor(drives.unvoderi({"/I"}));
        const RunResult list = run_program({built("voderi"), "list", "--json", "SETUP.EXE"}, {}, drives.c());
        EXPECT_EQ(list.status, 0) << list.err;
        const Listed by_voderi = listed_by_voderi(list);
        EXPECT_EQ(by_extractor.names, by_voderi.names);
        EXPECT_EQ(by_extractor.count, by_voderi.count);
        EXPECT_FALSE(by_voderi.names.empty() && name != "empty");
    }
}

// unvoderi stops at the first member it cannot write (a damaged stream, a
// name that climbs out), where voderi extract reports it and goes on: every
// file unvoderi finished is one voderi extract wrote, with the same bytes.
TEST(Differential, ExtractionsWriteTheSameBytes) {
    for (const auto& [name, bytes] : archives()) {
        SCOPED_TRACE(name);
        ScratchDrives drives;
        write_file(drives.c("SETUP.EXE"), bytes);
        // -P: a preset /P would place members at the drive's root.
        const RunResult extractor = drives.unvoderi({"C:\\BY-EXTRACTOR", "/D", "-P", "/Q"});
        const RunResult tool = run_program(
            {built("voderi"), "extract", "--charset", "raw", "--overwrite", "-d", "BY-VODERI", "SETUP.EXE"}, {},
            drives.c());
        std::map<std::string, std::string> by_extractor = files_below(drives.c("BY-EXTRACTOR"));
        const std::map<std::string, std::string> by_voderi = files_below(drives.c("BY-VODERI"));
        if (extractor.status != 0) {
            // The member it stopped at may be left part written.
            const std::string out = extractor.out;
            EXPECT_NE(out.find("KWJ00"), std::string::npos) << out;
        } else {
            EXPECT_EQ(by_extractor.size(), by_voderi.size());
        }
        std::size_t compared = 0;
        for (const auto& [path, content] : by_extractor) {
            const auto found = by_voderi.find(path);
            if (found == by_voderi.end()) {
                EXPECT_NE(extractor.status, 0) << path << " only from unvoderi";
                continue;
            }
            EXPECT_EQ(found->second, content) << path;
            ++compared;
        }
        EXPECT_TRUE(compared > 0 || name == "empty") << tool.err;
    }
}

}  // namespace
