// voderi pack as a user runs it: real trees in a temporary directory, the
// produced file read back field by field.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "e2e/packed_file.hpp"
#include "support/reference_crc32.hpp"
#include "support/run_program.hpp"

namespace fs = std::filesystem;

namespace {

Bytes pattern(std::size_t size, std::uint8_t seed) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 7);
    return bytes;
}

// tree/ holds DOC/A.TXT, DOC/B.BIN, EMPTY/, README.TXT and b.txt, made in
// an order unlike the byte-wise one; the stub is a 300-byte runnable file.
struct PackFixture : ::testing::Test {
    TempDir dir;
    std::string tree = dir / "tree";
    std::string stub = dir / "stub.bin";
    std::string out = dir / "out/SETUP.EXE";
    std::string base = backslashed(dir / "tree");

    // EMPTY/ holds nothing, and no test expects a member for it, so an empty directory adds no
    // member to the archive.
    void SetUp() override {
        make_file(tree + "/b.txt", to_bytes("lower case sorts last\n"), utc(2025, 4, 15, 12, 0, 0));
        make_file(tree + "/README.TXT", to_bytes("Read me\r\n"), utc(2025, 4, 15, 12, 0, 0));
        make_file(tree + "/DOC/B.BIN", pattern(1024, 3), utc(1999, 12, 31, 23, 59, 58));
        make_file(tree + "/DOC/A.TXT", to_bytes("alpha\r\n"), utc(2020, 6, 15, 10, 20, 31));
        fs::create_directories(tree + "/EMPTY");
        // out/ must exist before packing, because the refusal list shows that a missing output
        // directory is refused rather than created.
        fs::create_directories(dir / "out");
        write_file(stub, pattern(300, 0x40));
        // 0755 makes the stub executable, and the first test expects the output to carry owner
        // execute. OutputRunsOnlyWhenTheStubDoes clears these bits to show that the output follows
        // the stub.
        fs::permissions(stub, fs::perms(0755));
    }

    // Puts the built voderi and the pack subcommand in front of the words. Callers pass dir.path()
    // as cwd when inputs are relative, such as tree/DOC.
    RunResult pack(std::vector<std::string> words, const std::string& cwd = "") {
        words.insert(words.begin(), {built("voderi"), "pack"});
        return run_program(words, {}, cwd);
    }

    // Parses whatever is at out now, so it is only useful after a pack in the same test has
    // succeeded.
    PackedFile packed() { return parse_packed(read_file(out)); }
};

TEST_F(PackFixture, WritesStubHeaderMembersAndTrailer) {
    // --absolute-base makes each stored name start with the tree's own absolute path, backslashed.
    const RunResult run = pack({"-o", out, "--stub", stub, "--absolute-base", tree});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");

    const Bytes file = read_file(out);
    const PackedFile p = parse_packed(file);
    // The stub's 300 bytes come first unchanged, so the archive starts at offset 300, and the
    // trailer records that offset.
    EXPECT_EQ(p.image, read_file(stub));
    EXPECT_EQ(p.archive_offset, 300u);
    EXPECT_EQ(p.header, (Bytes{'-', 'N', 'U', 'P', 'T', 0, 2, 0}));
    // The names are sorted byte-wise: uppercase 'D' and 'R' come before lowercase 'b', so b.txt is
    // last although it was made first. The base is joined to the rest with '/', while separators
    // below the base become '\'.
    EXPECT_EQ(member_names(p), (std::vector<std::string>{base + "/DOC\\A.TXT", base + "/DOC\\B.BIN",
                                                         base + "/README.TXT", base + "/b.txt"}));
    struct Stamp {
        std::uint16_t date, time;
    };
    // FAT date and time words, one pair per member in name order. For A.TXT, date 0x50CF is year
    // 40+1980=2020, month 6, day 15. Time 0x528F is 10:20 with 15 two-second units, that is 30 s,
    // so the file's 31 s drops to the even second below. B.BIN's 23:59:58 gives 0xBF7D, and the
    // two 2025-04-15 12:00:00 files give 0x5A8F and 0x6000.
    const Stamp stamps[] = {{0x50CF, 0x528F}, {0x279F, 0xBF7D}, {0x5A8F, 0x6000}, {0x5A8F, 0x6000}};
    const char* const contents[] = {"DOC/A.TXT", "DOC/B.BIN", "README.TXT", "b.txt"};
    std::vector<std::uint32_t> crcs;
    for (std::size_t i = 0; i < p.members.size(); ++i) {
        const PackedMember& m = p.members[i];
        EXPECT_EQ(m.reserved_word, 10) << m.name;
        // The CRCs are kept in member order because the trailer's check value below is computed
        // from the whole list.
        crcs.push_back(reference_crc32(read_file(tree + "/" + contents[i])));
        EXPECT_EQ(m.reserved_dword, crcs.back()) << "the CRC-32 of its bytes: " << m.name;
        // name_length counts the terminating NUL, so it is one more than the length of the name
        // that parse_packed returns.
        EXPECT_EQ(m.name_length, m.name.size() + 1) << m.name;
        EXPECT_EQ(m.date, stamps[i].date) << m.name;
        EXPECT_EQ(m.time, stamps[i].time) << m.name;
        // The first two stream bytes are read below, so the test stops here rather than indexing
        // past a shorter stream.
        ASSERT_GE(m.data.size(), 4u) << m.name;
        // Stream byte 0 is the literal mode under the default auto choice: 0 (plain) for B.BIN and
        // 1 (coded) for the text members.
        EXPECT_EQ(m.data[0], m.name.ends_with(".BIN") ? 0 : 1) << "literals coded for text, plain for binary: " << m.name;
        // Byte 1 is the dictionary size code. OptionsReachTrailerAndStreams shows that 1024 gives
        // 4 and 2048 gives 5, so each doubling adds one.
        EXPECT_EQ(m.data[1], 6) << "4096-byte dictionary by default: " << m.name;
    }
    // True only if the last member's data ends exactly where the 44-byte trailer begins, with no
    // gap and no overlap.
    EXPECT_TRUE(p.members_end_at_trailer);
    EXPECT_EQ(p.trailer_reserved_word, kReferenceChecksumTag);
    EXPECT_EQ(p.preset_options, 0u);
    EXPECT_EQ(p.member_count, 4u);
    // reference_check_value folds the member CRCs in the same order as the members appear.
    EXPECT_EQ(p.trailer_reserved_dword, reference_check_value(crcs));
    // No --label was given, so all 26 label bytes stay zero.
    EXPECT_EQ(p.label_field, Bytes(26, 0));
    EXPECT_NE(fs::status(out).permissions() & fs::perms::owner_exec, fs::perms::none);
    // Only SETUP.EXE remains, so no temporary file is left beside the output after a success.
    EXPECT_EQ(directory_listing(dir / "out"), std::vector<std::string>{"SETUP.EXE"});
}

TEST_F(PackFixture, OutputRunsOnlyWhenTheStubDoes) {
    // With the stub at 0644, no execute bit for any class may appear on the output.
    fs::permissions(stub, fs::perms(0644));
    ASSERT_EQ(pack({"-o", out, "--stub", stub, tree}).status, 0);
    EXPECT_EQ(fs::status(out).permissions() & fs::perms(0111), fs::perms::none);
}

TEST_F(PackFixture, OptionsReachTrailerAndStreams) {
    struct Case {
        std::vector<std::string> options;
        // The value expected in the trailer's preset_options field for this case.
        std::uint32_t preset;
        std::string label;
        int literal_mode;  // -1: chosen per member, coded for the text files and plain for B.BIN
        // The expected stream byte 1.
        std::uint8_t dictionary_bits;
    };
    // Preset letters are accepted in any case ("pvi"), and a number is stored as written ("0x22").
    // A 24-character label fills the field and leaves two zero bytes. --fast and --best change
    // neither stream byte checked here. "binary" acts like "plain" and "ascii" like "coded" for
    // byte 0, and --ascii alone forces coded literals.
    const Case cases[] = {
        {{"--preset", "QD"}, 0x06, "", -1, 6},
        {{"--preset=0x22", "--label", "VODERI DISK 1"}, 0x22, "VODERI DISK 1", -1, 6},
        {{"--preset", "pvi", "--label=ABCDEFGHIJKLMNOPQRSTUVWX"}, 0x6C, "ABCDEFGHIJKLMNOPQRSTUVWX", -1, 6},
        {{"--ascii", "--dict", "1024", "--fast"}, 0, "", 1, 4},
        {{"--dict=2048", "--best"}, 0, "", -1, 5},
        {{"--literals", "plain"}, 0, "", 0, 6},
        {{"--literals", "binary"}, 0, "", 0, 6},
        {{"--literals=ascii", "--best"}, 0, "", 1, 6},
        {{"--literals=coded", "--fast"}, 0, "", 1, 6},
        {{"--literals", "auto", "--best"}, 0, "", -1, 6},
    };
    for (const auto& c : cases) {
        // Options go between --stub and the input. Across the cases they use both the "--opt
        // value" and the "--opt=value" forms.
        std::vector<std::string> words = {"-o", out, "--stub", stub};
        words.insert(words.end(), c.options.begin(), c.options.end());
        words.push_back(tree);
        const RunResult run = pack(words);
        ASSERT_EQ(run.status, 0) << run.err;
        const PackedFile p = packed();
        // c.options[0] tags each failure with the case it came from.
        EXPECT_EQ(p.preset_options, c.preset) << c.options[0];
        // The expected field is the label's bytes followed by zeros up to 26.
        Bytes label(26, 0);
        std::copy(c.label.begin(), c.label.end(), label.begin());
        EXPECT_EQ(p.label_field, label) << c.options[0];
        for (const auto& m : p.members) {
            // -1 stands for the per-member default: 0 for B.BIN and 1 for the rest.
            const int expected = c.literal_mode >= 0 ? c.literal_mode : m.name.ends_with(".BIN") ? 0 : 1;
            EXPECT_EQ(m.data.at(0), expected) << c.options[0] << " " << m.name;
            EXPECT_EQ(m.data.at(1), c.dictionary_bits) << c.options[0];
        }
    }
}

TEST_F(PackFixture, StoredNamesFollowTheInputs) {
    // DOC's absolute path, backslashed: the base its members get when DOC itself is an input under
    // --absolute-base.
    const std::string doc = backslashed(dir / "tree/DOC");
    struct Case {
        std::vector<std::string> inputs;
        std::vector<std::string> names;
    };
    const std::string big_base = "\\" + std::string(300, 'N');
    // Each input is stored below its own base, so DOC and README.TXT together give two bases. A
    // trailing '/' or '/.' names the same directory and yields the same names, and giving it twice
    // packs its files twice. With --base the given text is the base for every input, and a file
    // listed alone and again inside DOC appears twice, in input order. A base of just "\" leaves
    // only the '/' before each name.
    const Case cases[] = {
        {{"--absolute-base", tree + "/README.TXT"}, {base + "/README.TXT"}},
        {{"--absolute-base", tree + "/DOC", tree + "/README.TXT"}, {doc + "/A.TXT", doc + "/B.BIN", base + "/README.TXT"}},
        {{"--absolute-base", tree + "/DOC/", tree + "/DOC/."}, {doc + "/A.TXT", doc + "/B.BIN", doc + "/A.TXT", doc + "/B.BIN"}},
        {{"--absolute-base", "tree/DOC"}, {doc + "/A.TXT", doc + "/B.BIN"}},
        {{"--base", "\\APP\\HELP", "tree/DOC/A.TXT", "tree/DOC"}, {"\\APP\\HELP/A.TXT", "\\APP\\HELP/A.TXT", "\\APP\\HELP/B.BIN"}},
        {{"--base", "\\", "tree/DOC"}, {"/A.TXT", "/B.BIN"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> words = {"-o", out, "--stub", stub};
        words.insert(words.end(), c.inputs.begin(), c.inputs.end());
        // Runs from dir so that relative inputs such as tree/DOC resolve.
        const RunResult run = pack(words, dir.path());
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(member_names(packed()), c.names) << c.inputs[0];
    }
}

// The extractor takes stored names of any length a member header can
// hold, so a long one needs no warning.
TEST_F(PackFixture, LongStoredNamesPackQuietly) {
    // 257 is more than one byte can count, so the name length needs its full 16 bits here.
    const std::string base = "\\" + std::string(249, 'N');  // + "/A.TXT" and NUL: 257 bytes
    const RunResult run = pack({"-o", out, "--stub", stub, "--base", base, tree + "/DOC/A.TXT"});
    ASSERT_EQ(run.status, 0) << run.err;
    // An empty stderr shows the long name drew no warning.
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(packed().members.at(0).name_length, 257);
}

TEST_F(PackFixture, LeavesAnEarlierOutputInsideTheTreeOut) {
    // The output lies inside the input tree, so the second run meets the first run's SELF.EXE
    // while walking the tree.
    const std::string inside = tree + "/SELF.EXE";
    ASSERT_EQ(pack({"-o", inside, "--stub", stub, tree}).status, 0);
    const RunResult again = pack({"-o", inside, "--stub", stub, tree});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.err, "voderi pack: warning: skipping '" + inside + "': the output itself\n");
    // Four members means the earlier SELF.EXE was skipped, not packed into the new one.
    EXPECT_EQ(parse_packed(read_file(inside)).members.size(), 4u);
}

TEST_F(PackFixture, SkipsWhatIsNotARegularFile) {
    // The link targets are relative and resolve inside the tree. Each warning below is listed in
    // sorted path order: LINK.TXT, LINKDIR, PIPE.
    fs::create_symlink("README.TXT", tree + "/LINK.TXT");
    fs::create_directory_symlink("DOC", tree + "/LINKDIR");
    ASSERT_EQ(mkfifo((tree + "/PIPE").c_str(), 0644), 0);
    const RunResult run = pack({"-o", out, "--stub", stub, tree});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "voderi pack: warning: skipping '" + tree + "/LINK.TXT': a symbolic link\n"
                       "voderi pack: warning: skipping '" + tree + "/LINKDIR': a symbolic link\n"
                       "voderi pack: warning: skipping '" + tree + "/PIPE': not a regular file\n");
    // Still the four regular files: a skipped entry is not an error, and the status stays 0.
    EXPECT_EQ(packed().members.size(), 4u);
}

TEST_F(PackFixture, ClampsStampsOutsideTheFatRange) {
    // 1975 is before the FAT epoch of 1980, and 2110 is after the last FAT year, 2107.
    make_file(dir / "old/OLD.TXT", to_bytes("old\n"), utc(1975, 5, 1, 8, 0, 0));
    make_file(dir / "old/NEW.TXT", to_bytes("new\n"), utc(2110, 1, 1, 0, 0, 1));
    const RunResult run = pack({"-o", out, "--stub", stub, dir / "old"});
    ASSERT_EQ(run.status, 0) << run.err;
    // The warnings follow sorted name order, NEW before OLD, not the order in which the files were
    // made.
    EXPECT_EQ(run.err, "voderi pack: warning: '" + dir / "old/NEW.TXT" +
                           "' was modified after 2107; stored as 2107-12-31 23:59:58\n"
                           "voderi pack: warning: '" + dir / "old/OLD.TXT" +
                           "' was modified before 1980; stored as 1980-01-01 00:00:00\n");
    const PackedFile p = packed();
    ASSERT_EQ(p.members.size(), 2u);
    // NEW.TXT is clamped to the largest stamp. 0xFF9F is year 127+1980=2107, month 12, day 31, and
    // 0xBF7D is 23:59:58.
    EXPECT_EQ(p.members[0].date, 0xFF9F);
    EXPECT_EQ(p.members[0].time, 0xBF7D);
    // OLD.TXT is clamped to the smallest stamp. 0x0021 is year 0 (1980), month 1, day 1, and time
    // 0 is midnight.
    EXPECT_EQ(p.members[1].date, 0x0021);
    EXPECT_EQ(p.members[1].time, 0x0000);
}

TEST_F(PackFixture, SameInputsGiveTheSameBytes) {
    // Both runs use the same inputs, including README.TXT given a second time after the tree.
    ASSERT_EQ(pack({"-o", out, "--stub", stub, tree, tree + "/README.TXT"}).status, 0);
    const Bytes first = read_file(out);
    // A second tree with the same contents, made in another order.
    fs::rename(tree, dir / "moved");
    make_file(tree + "/DOC/A.TXT", to_bytes("alpha\r\n"), utc(2020, 6, 15, 10, 20, 31));
    fs::create_directories(tree + "/EMPTY");
    make_file(tree + "/README.TXT", to_bytes("Read me\r\n"), utc(2025, 4, 15, 12, 0, 0));
    make_file(tree + "/DOC/B.BIN", pattern(1024, 3), utc(1999, 12, 31, 23, 59, 58));
    make_file(tree + "/b.txt", to_bytes("lower case sorts last\n"), utc(2025, 4, 15, 12, 0, 0));
    ASSERT_EQ(pack({"-o", out, "--stub", stub, tree, tree + "/README.TXT"}).status, 0);
    // Byte-for-byte equality shows the output does not depend on the order in which the files were
    // created.
    EXPECT_EQ(read_file(out), first);
}

// The rule text that unstorable-name messages end with; EveryUnstorableNameIsTold matches it in
// full.
const std::string kRule = "stored names take no control characters, no backslash and none of \" * : < > ? |";

// One refused command line, with the status and message it must produce.
struct Refusal {
    const char* name;
    // Takes the fixture so that a case can add files to the fresh tree before its words are built.
    std::function<std::vector<std::string>(PackFixture&)> words;  // after "pack"
    // The expected exit status: 1 for inputs or files that cannot be used, 2 for bad command-line
    // use.
    int status;
    // Searched for with find, so it need only be a piece of stderr.
    std::string message;  // a part of stderr
};

TEST_F(PackFixture, RefusalsLeaveNoOutputBehind) {
    const std::vector<Refusal> refusals = {
        {"missing input", [](PackFixture& f) { return std::vector<std::string>{"-o", f.out, "--stub", f.stub, f.dir / "none"}; },
         1, "cannot read '" + dir / "none" + "': No such file or directory"},
        {"missing stub", [](PackFixture& f) { return std::vector<std::string>{"-o", f.out, "--stub", f.dir / "nostub", f.tree}; },
         1, "the stub '" + dir / "nostub" + "' does not exist"},
        {"stub is a directory", [](PackFixture& f) { return std::vector<std::string>{"-o", f.out, "--stub", f.tree, f.tree}; },
         1, "is not a regular file"},
        {"member of 4 GiB",
         [](PackFixture& f) {
             // An empty file grown to exactly 2^32 bytes, one more than a 32-bit size field can
             // hold.
             write_file(f.tree + "/HUGE.BIN", {});
             fs::resize_file(f.tree + "/HUGE.BIN", std::uint64_t{1} << 32);  // sparse: no disk used
             return std::vector<std::string>{"-o", f.out, "--stub", f.stub, f.tree};
         },
         1, "members of 4 GiB or more"},
        {"backslash in a file name",
         [](PackFixture& f) {
             // A backslash is an ordinary character in a POSIX name, while stored names use it
             // between directories.
             write_file(f.tree + "/DOC/A\\B.TXT", {});
             return std::vector<std::string>{"-o", f.out, "--stub", f.stub, f.tree};
         },
         1, "the name holds '\\'; stored names take no control characters"},
        {"colon in a file name",
         [](PackFixture& f) {
             write_file(f.tree + "/C:D.TXT", {});
             return std::vector<std::string>{"-o", f.out, "--stub", f.stub, f.tree};
         },
         1, "cannot store '" + tree + "/C:D.TXT': the name holds ':'"},
        {"control character in a directory name",
         [](PackFixture& f) {
             // The tab sits in a directory's name, so the refusal covers directories as well as
             // files.
             write_file(f.tree + "/T\tAB/X.TXT", {});
             return std::vector<std::string>{"-o", f.out, "--stub", f.stub, f.tree};
         },
         1, "the name holds byte 0x09"},
        {"question mark in the base path",
         [](PackFixture& f) {
             // The '?' is in the input directory itself, so it is part of the base rather than of
             // a name below it, and the message is worded for that case.
             write_file(f.dir / "why?/X.TXT", {});
             return std::vector<std::string>{"-o", f.out, "--stub", f.stub, f.dir / "why?"};
         },
         1, "cannot store names below '" + dir / "why?" + "'"},
        {"name longer than the stored form carries",
         [](PackFixture& f) {
             // 1 + 65533 + "/b.txt" (6) + NUL makes 65541 bytes, just past the 65535 that a 16-bit
             // name length holds.
             return std::vector<std::string>{"-o", f.out, "--stub", f.stub, "--base", "\\" + std::string(65533, 'A'),
                                             f.tree + "/b.txt"};
         },
         1, "its stored name would be 65541 bytes, more than 65535"},
        {"output directory missing",
         [](PackFixture& f) { return std::vector<std::string>{"-o", f.dir / "out/none/X.EXE", "--stub", f.stub, f.tree}; },
         1, "cannot create '" + dir / "out/none/X.EXE.partial-"},
        {"label of 25 characters",
         [](PackFixture& f) { return std::vector<std::string>{"-o", f.out, "--stub", f.stub, "--label", std::string(25, 'L'), f.tree}; },
         2, "voderi pack: --label takes at most 24 characters; '" + std::string(25, 'L') + "' has 25\nTry 'voderi pack --help'.\n"},
        {"no output named", [](PackFixture& f) { return std::vector<std::string>{"--stub", f.stub, f.tree}; },
         2, "the output is missing"},
        {"bad preset", [](PackFixture& f) { return std::vector<std::string>{"-o", f.out, "--preset", "QX", f.tree}; },
         2, "the letters are Q, D, P, V and I"},
        {"base without a backslash", [](PackFixture& f) { return std::vector<std::string>{"-o", f.out, "--base", "APP", f.tree}; },
         2, "--base must begin with a backslash"},
    };
    for (const auto& refusal : refusals) {
        // Each case starts from the plain tree.
        fs::remove_all(tree);
        // out/ is emptied too, so the check below sees only what this case left.
        fs::remove_all(dir / "out");
        // SetUp rebuilds the tree and recreates out/; gtest already ran it once before this body.
        SetUp();
        const RunResult run = pack(refusal.words(*this));
        EXPECT_EQ(run.status, refusal.status) << refusal.name << ": " << run.err;
        EXPECT_NE(run.err.find(refusal.message), std::string::npos) << refusal.name << ": " << run.err;
        EXPECT_EQ(run.out, "") << refusal.name;
        // An empty out/ means neither an output nor a partial file survived the refusal.
        EXPECT_TRUE(directory_listing(dir / "out").empty()) << refusal.name;
    }
}

TEST_F(PackFixture, RefusalKeepsAnEarlierOutput) {
    // A file already stands at the output path before the failing pack.
    write_file(out, to_bytes("earlier"));
    // '|' cannot be stored, so this pack is refused with status 1.
    write_file(tree + "/BAD|NAME", {});
    EXPECT_EQ(pack({"-o", out, "--stub", stub, tree}).status, 1);
    EXPECT_EQ(read_file(out), to_bytes("earlier"));
    // No partial file is left beside the kept output.
    EXPECT_EQ(directory_listing(dir / "out"), std::vector<std::string>{"SETUP.EXE"});
}

TEST_F(PackFixture, UnreadableInputsAreRefused) {
    // Root ignores the permission bits, so these refusals would not happen.
    if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
    // Each permission is restored before the next step, so only one input is unreadable at a time
    // and the tree stays removable afterwards.
    fs::permissions(tree + "/DOC/A.TXT", fs::perms::none);
    RunResult run = pack({"-o", out, "--stub", stub, tree});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("cannot read '" + tree + "/DOC/A.TXT'"), std::string::npos) << run.err;
    fs::permissions(tree + "/DOC/A.TXT", fs::perms(0644));
    // A directory without read or search permission is refused under its own path.
    fs::permissions(tree + "/DOC", fs::perms::none);
    run = pack({"-o", out, "--stub", stub, tree});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("cannot read '" + tree + "/DOC'"), std::string::npos) << run.err;
    fs::permissions(tree + "/DOC", fs::perms(0755));
    // Neither refused run left anything in out/.
    EXPECT_TRUE(directory_listing(dir / "out").empty());
}

// By default the archive tells nothing of where its files came from: a
// directory is stored below its own name, a file alone below the root.
TEST_F(PackFixture, DefaultBaseIsTheDirectorysOwnName) {
    struct Case {
        std::vector<std::string> words;  // after -o OUTPUT --stub STUB
        std::string cwd;
        std::vector<std::string> names;
    };
    // A directory is stored below '\' plus its last name, even when given as "." or with a
    // trailing '/'. A file given alone goes right under the root, as "/README.TXT". With
    // --absolute-base, a relative input is first made absolute from the cwd, so DOC gets the
    // tree's path followed by "\DOC".
    const Case cases[] = {
        {{tree}, "", {"\\tree/DOC\\A.TXT", "\\tree/DOC\\B.BIN", "\\tree/README.TXT", "\\tree/b.txt"}},
        {{"tree/DOC/", "tree/README.TXT"}, dir.path(), {"\\DOC/A.TXT", "\\DOC/B.BIN", "/README.TXT"}},
        {{"."}, tree + "/DOC", {"\\DOC/A.TXT", "\\DOC/B.BIN"}},
        {{"--absolute-base", "DOC"}, tree, {backslashed(tree) + "\\DOC/A.TXT", backslashed(tree) + "\\DOC/B.BIN"}},
        {{"--absolute-base", "README.TXT"}, tree, {backslashed(tree) + "/README.TXT"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> words = {"-o", out, "--stub", stub};
        words.insert(words.end(), c.words.begin(), c.words.end());
        const RunResult run = pack(words, c.cwd);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(member_names(packed()), c.names) << testing::PrintToString(c.words);
    }
    // Giving both base options is a usage error with status 2.
    const RunResult both = pack({"-o", out, "--base", "\\APP", "--absolute-base", tree});
    EXPECT_EQ(both.err, "voderi pack: --base and --absolute-base exclude each other\nTry 'voderi pack --help'.\n");
    EXPECT_EQ(both.status, 2);
}

// Each name that cannot be stored is told, each on its line, and nothing is
// written; --skip-unstorable packs the rest, with a warning for each.
TEST_F(PackFixture, EveryUnstorableNameIsTold) {
    write_file(tree + "/A:B.TXT", to_bytes("colon"));
    write_file(tree + "/DOC/C|D.TXT", to_bytes("bar"));
    // UTF-8 bytes for a character that cp437 lacks; the message shows cp437 is the code page in
    // use.
    write_file(tree + "/\xE2\x82\xAC.TXT", to_bytes("euro"));  // no euro sign in cp437
    // The '?' is in a directory, so only that directory is reported, not X.TXT below it.
    write_file(tree + "/Q?/X.TXT", to_bytes("below a name that cannot be stored"));
    RunResult run = pack({"-o", out, "--stub", stub, tree});
    // All unstorable names are reported in one run, in sorted path order, rather than stopping at
    // the first. The cp437 message has its own wording and points to --charset instead of the
    // rule.
    EXPECT_EQ(run.err,
              "voderi pack: cannot store '" + tree + "/A:B.TXT': the name holds ':'; " + kRule + "\n"
              "voderi pack: cannot store '" + tree + "/DOC/C|D.TXT': the name holds '|'; " + kRule + "\n"
              "voderi pack: cannot store '" + tree + "/Q?': the name holds '?'; " + kRule + "\n"
              "voderi pack: cannot store '" + tree + "/\xE2\x82\xAC.TXT': cp437 has no place for a character of "
              "'\xE2\x82\xAC.TXT'; choose another code page with --charset\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(directory_listing(dir / "out").empty());

    // With --skip-unstorable each refusal becomes a warning without the rule text, and the exit
    // status is 0.
    run = pack({"-o", out, "--stub", stub, "--skip-unstorable", tree});
    EXPECT_EQ(run.err,
              "voderi pack: warning: skipping '" + tree + "/A:B.TXT': the name holds ':'\n"
              "voderi pack: warning: skipping '" + tree + "/DOC/C|D.TXT': the name holds '|'\n"
              "voderi pack: warning: skipping '" + tree + "/Q?': the name holds '?'\n"
              "voderi pack: warning: skipping '" + tree + "/\xE2\x82\xAC.TXT': cp437 has no place for a character of "
              "'\xE2\x82\xAC.TXT'\n");
    EXPECT_EQ(run.status, 0);
    // Only the four storable files remain, under the default base \tree.
    EXPECT_EQ(member_names(packed()), (std::vector<std::string>{"\\tree/DOC\\A.TXT", "\\tree/DOC\\B.BIN",
                                                                "\\tree/README.TXT", "\\tree/b.txt"}));
    // -q silences these warnings as well.
    EXPECT_EQ(pack({"-o", out, "--stub", stub, "-q", "--skip-unstorable", tree}).err, "");
}

// --follow-links takes what a link points at, under the link's name; a
// link back into the tree above it, or to nothing, is skipped with a warning.
TEST_F(PackFixture, FollowLinks) {
    fs::create_symlink("README.TXT", tree + "/LINK.TXT");
    fs::create_directory_symlink("DOC", tree + "/LINKDIR");
    // UP points at DOC's parent, the tree itself, which would form a loop.
    fs::create_directory_symlink("..", tree + "/DOC/UP");
    // The target does not exist.
    fs::create_symlink("NOWHERE", tree + "/DANGLING");
    const RunResult run = pack({"-o", out, "--stub", stub, "--follow-links", tree});
    ASSERT_EQ(run.status, 0) << run.err;
    // LINKDIR reaches DOC a second time, so its UP is found again and skipped under the link's
    // path.
    EXPECT_EQ(run.err,
              "voderi pack: warning: skipping '" + tree + "/DANGLING': a symbolic link that cannot be followed: "
              "No such file or directory\n"
              "voderi pack: warning: skipping '" + tree + "/DOC/UP': a symbolic link that leads back into a "
              "directory above it\n"
              "voderi pack: warning: skipping '" + tree + "/LINKDIR/UP': a symbolic link that leads back into a "
              "directory above it\n");
    const PackedFile p = packed();
    // Followed members keep the link's name. LINKDIR's files sort between LINK.TXT and README.TXT,
    // so DOC's files appear under both names.
    EXPECT_EQ(member_names(p),
              (std::vector<std::string>{"\\tree/DOC\\A.TXT", "\\tree/DOC\\B.BIN", "\\tree/LINK.TXT",
                                        "\\tree/LINKDIR\\A.TXT", "\\tree/LINKDIR\\B.BIN", "\\tree/README.TXT",
                                        "\\tree/b.txt"}));
    EXPECT_EQ(p.members[2].data, p.members[5].data);  // LINK.TXT holds README.TXT's bytes
}

TEST_F(PackFixture, VerboseNamesEachFileQuietOnlyProblems) {
    fs::create_symlink("README.TXT", tree + "/LINK.TXT");
    // Each input is echoed as given: the DOC path stays absolute and tree/b.txt stays relative.
    // LINK.TXT is not inside DOC, so it draws no warning here.
    RunResult run = pack({"-o", out, "--stub", stub, "-v", tree + "/DOC", "tree/b.txt"}, dir.path());
    EXPECT_EQ(run.err, "voderi pack: packed " + tree + "/DOC/A.TXT\nvoderi pack: packed " + tree +
                           "/DOC/B.BIN\nvoderi pack: packed tree/b.txt\n");
    EXPECT_EQ(run.status, 0);
    // The tree still holds LINK.TXT, and --quiet suppresses its skip warning.
    run = pack({"-o", out, "--stub", stub, "--quiet", tree});
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    run = pack({"-o", out, "--stub", stub, "-q", "-v", tree});
    EXPECT_EQ(run.err, "voderi pack: -q and -v exclude each other\nTry 'voderi pack --help'.\n");
}

// On a terminal, a member of more than 1 MiB shows how far it has come.
TEST_F(PackFixture, ProgressWithinALargeMemberOnATerminal) {
    // 3 << 20 is 3 MiB, over the 1 MiB threshold, while b.txt stays far below it.
    make_file(tree + "/BIG.BIN", pattern(3 << 20, 9), utc(2025, 4, 15, 12, 0, 0));
    // script runs the command on a pseudo-terminal and passes what it printed to run.out. Its
    // typescript goes to /dev/null, -q drops script's own messages, and -e returns the command's
    // exit status.
    const RunResult run = run_program({"/usr/bin/script", "-qec", built("voderi") + " pack -o " + out + " --stub " + stub +
                                                             " tree/BIG.BIN tree/b.txt", "/dev/null"},
                                      {}, dir.path());
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    // Each update starts with '\r' and ends with ESC [K, which clears the rest of the line, so a
    // single terminal line is rewritten.
    EXPECT_NE(run.out.find("\rvoderi pack: 1/2 tree/BIG.BIN   0%\x1b[K"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\rvoderi pack: 1/2 tree/BIG.BIN 100%\x1b[K"), std::string::npos) << run.out;
    // The summary overwrites the last progress line in the same way.
    EXPECT_NE(run.out.find("\rvoderi pack: 2/2 tree/b.txt\x1b[K\rvoderi pack: 2 members in " + out), std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find("tree/b.txt "), std::string::npos) << "no percent for a small member: " << run.out;
}

// Without --stub the extractor beside the running voderi goes in front,
// wherever voderi was started from.
TEST_F(PackFixture, FindsTheStubBesideItself) {
    // Without --stub, voderi-sfx from the build directory goes in front.
    ASSERT_EQ(pack({"-o", out, tree}).status, 0);
    EXPECT_EQ(packed().image, read_file(built("voderi-sfx")));

    const std::string bin = dir / "prefix/bin";
    fs::create_directories(bin);
    // A copy rather than a link, so this voderi's own directory is prefix/bin.
    fs::copy_file(built("voderi"), bin + "/voderi");
    write_file(bin + "/voderi-sfx", to_bytes("installed stub"));
    fs::create_directories(dir / "elsewhere");
    // Started through a link in another directory, voderi still finds the stub beside the file the
    // link points to.
    fs::create_symlink(bin + "/voderi", dir / "elsewhere/voderi");
    const RunResult run = run_program({dir / "elsewhere/voderi", "pack", "-o", out, tree});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(packed().image, to_bytes("installed stub"));

    // Where a package keeps it: lib/voderi beside bin.
    fs::remove(bin + "/voderi-sfx");
    fs::create_directories(dir / "prefix/lib/voderi");
    write_file(dir / "prefix/lib/voderi/voderi-sfx", to_bytes("packaged stub"));
    // With bin/voderi-sfx gone, the stub is taken from lib/voderi under the same prefix.
    ASSERT_EQ(run_program({dir / "elsewhere/voderi", "pack", "-o", out, tree}).status, 0);
    EXPECT_EQ(packed().image, to_bytes("packaged stub"));

    fs::remove(dir / "prefix/lib/voderi/voderi-sfx");
    // With neither stub present, the message names the place beside the program, and the status is
    // 1.
    const RunResult missing = run_program({bin + "/voderi", "pack", "-o", out, tree});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "voderi pack: the stub '" + bin + "/voderi-sfx' does not exist (name one with --stub FILE)\n");
}

TEST(Pack, HelpAndVersion) {
    const RunResult help = run_program({built("voderi"), "pack", "--help"});
    EXPECT_EQ(help.status, 0);
    // rfind with position 0 only matches at the start, so the usage line must begin the help text.
    EXPECT_EQ(help.out.rfind("usage: voderi pack -o OUTPUT [options] INPUT...\n", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("exit status: 0 done; 1 "), std::string::npos);
    EXPECT_EQ(help.err, "");
    const RunResult version = run_program({built("voderi"), "pack", "--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "voderi pack 2.0.9605\n");
    // With no arguments at all, the missing output is a usage error with status 2.
    const RunResult bare = run_program({built("voderi"), "pack"});
    EXPECT_EQ(bare.status, 2);
    EXPECT_EQ(bare.err, "voderi pack: the output is missing: give -o OUTPUT\nTry 'voderi pack --help'.\n");
}

}  // namespace

namespace {

// Searches the PATH entries in order for a regular file called name and returns the first match.
// An unset or empty PATH gives "". An empty entry yields the bare name, checked against the
// current directory.
std::string program_on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string rest = path ? path : "";
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const fs::path candidate = fs::path(rest.substr(0, colon)) / name;
        if (fs::is_regular_file(candidate)) return candidate.string();
        // When no colon remains, rest is emptied and the loop ends after the last entry.
        rest = colon == std::string::npos ? "" : rest.substr(colon + 1);
    }
    return "";
}

// An installed voderi packs with the voderi-sfx installed beside it.
TEST(PackInstall, InstalledVoderiFindsItsStub) {
    const std::string cmake = program_on_path("cmake");
    if (cmake.empty()) GTEST_SKIP() << "no cmake on PATH";
    TempDir dir;
    // Installs the configured build into a fresh prefix, so this needs a finished build.
    const RunResult install = run_program({cmake, "--install", VODERI_BUILD_DIR, "--prefix", dir / "prefix"});
    ASSERT_EQ(install.status, 0) << install.out << install.err;
    // The three programs are installed together in bin, with voderi-sfx directly beside voderi.
    EXPECT_EQ(directory_listing(dir / "prefix/bin"), (std::vector<std::string>{"unvoderi", "voderi", "voderi-sfx"}));
    make_file(dir / "tree/A.TXT", to_bytes("a\n"), utc(2025, 4, 15, 12, 0, 0));
    const RunResult run = run_program({dir / "prefix/bin/voderi", "pack", "-o", dir / "A.EXE", dir / "tree"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(parse_packed(read_file(dir / "A.EXE")).image, read_file(dir / "prefix/bin/voderi-sfx"));
}

}  // namespace
