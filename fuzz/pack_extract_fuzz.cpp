// Fuzz target for the round trip: a small tree, packed through the packer
// library and extracted again through the reader, must come back whole.
//
// The input's first byte picks the codec's options and the code page; the
// rest describes up to four files, each as a byte of depth, per component a
// length byte and that many letters, two bytes of modification time and two
// of content length, then the content:
//
//   [options] ([depth] ([length] [letter]...)... [time: 2] [size: 2] [content]...)...
//
// Letters come from kLetters: ASCII, two letters outside it (in cp437 and,
// with raw names, as their UTF-8 bytes), and a few the stored names refuse,
// which the packer must turn down before it writes anything. The archive
// goes to a memory file, is read back through the reader's file source and
// extracted below a scratch directory with extract_member; every file must
// have its bytes and its time (in two-second steps, TZ=UTC), and nothing
// else may appear.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "format/code_page.hpp"
#include "fuzz_support.hpp"
#include "packer/input_tree.hpp"
#include "packer/pack_error.hpp"
#include "packer/self_extracting_file.hpp"
#include "posix/file_io.hpp"
#include "reader/archive_reader.hpp"
#include "reader/byte_source.hpp"
#include "reader/member_extract.hpp"
#include "reader/output_tree.hpp"
#include "voderi/codec.hpp"

namespace fs = std::filesystem;

namespace {

const char* const kLetters[] = {
    "A", "B", "C", "d", "e", "f", "0", "1", ".", "-", "_", " ", "~", "'", "(", "é", "ü",  // storable
    "\\", ":", "*", "?", "\t",                                                          // refused
};
constexpr std::size_t kLetterCount = sizeof kLetters / sizeof kLetters[0];
constexpr std::time_t kEarliest = 315532800;  // 1980-01-01, UTC
constexpr unsigned kDays = 46000;               // from there, well before the end of 2107

// The input, consumed from the front; zeros once it is used up.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), left_(size) {}
    std::uint8_t byte() { return left_ == 0 ? 0 : (--left_, *data_++); }
    unsigned word() { return byte() | unsigned{byte()} << 8; }
    std::string bytes(std::size_t wanted) {
        const std::size_t n = wanted < left_ ? wanted : left_;
        std::string taken(reinterpret_cast<const char*>(data_), n);
        data_ += n;
        left_ -= n;
        return taken;
    }
    bool done() const { return left_ == 0; }

private:
    const std::uint8_t* data_;
    std::size_t left_;
};

struct Scratch {
    fs::path top, tree, out, stub;
};

const Scratch& scratch() {
    static const Scratch made = [] {
        const fs::path top = scratch_directory("pack-extract-fuzz");
        Scratch s{top, top / "tree", top / "out", top / "stub"};
        const int fd = open(s.stub.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0755);
        const std::uint8_t image[16] = {0x4D, 0x5A};
        if (fd < 0 || write_all(fd, image).error != 0) std::abort();
        close(fd);
        setenv("TZ", "UTC0", 1);
        tzset();
        return s;
    }();
    return made;
}

voderi::ImplodeOptions codec_options(std::uint8_t bits) {
    static const voderi::Level levels[] = {voderi::Level::fast, voderi::Level::normal, voderi::Level::best,
                                           voderi::Level::normal};
    static const voderi::LiteralMode modes[] = {voderi::LiteralMode::automatic, voderi::LiteralMode::binary,
                                                voderi::LiteralMode::ascii, voderi::LiteralMode::automatic};
    static const unsigned dictionaries[] = {4096, 1024, 2048, 4096};
    voderi::ImplodeOptions options;
    options.level = levels[bits & 3];
    options.literal_mode = modes[bits >> 2 & 3];
    options.dictionary_size = dictionaries[bits >> 4 & 3];
    return options;
}

std::string component(Input& input) {
    std::string name;
    for (unsigned length = 1 + input.byte() % 8; length > 0; --length) name += kLetters[input.byte() % kLetterCount];
    return name == "." || name == ".." ? "_" : name;
}

struct TreeFile {
    std::string bytes;
    std::time_t modified;
};

// The files the input describes, made below `tree`; a path that clashes
// with one made before (a file where a directory goes) is left out.
void make_tree(Input& input, const fs::path& tree) {
    fs::create_directory(tree);
    for (unsigned files = 1 + input.byte() % 4; files > 0 && !input.done(); --files) {
        fs::path path = tree;
        for (unsigned depth = input.byte() % 3; depth > 0; --depth) path /= component(input);
        path /= component(input);
        const std::time_t modified = kEarliest + std::time_t{input.word() % kDays} * 86400 + input.word();
        const std::string bytes = input.bytes(input.word() % 2048);
        std::error_code error;
        fs::create_directories(path.parent_path(), error);
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd < 0) continue;
        if (write_all(fd, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())).error != 0)
            std::abort();
        const struct timespec times[2] = {{modified, 0}, {modified, 0}};
        futimens(fd, times);
        close(fd);
    }
}

// Every regular file below `root` by its path from there.
std::map<std::string, TreeFile> files_below(const fs::path& root) {
    std::map<std::string, TreeFile> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_directory()) continue;
        if (!entry.is_regular_file()) std::abort();  // nothing else is ever made
        struct stat info {};
        if (stat(entry.path().c_str(), &info) != 0) std::abort();
        const int fd = open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
        std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
        if (fd < 0 || read_all(fd, std::span(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size())).done !=
                          bytes.size())
            std::abort();
        close(fd);
        files[fs::relative(entry.path(), root).string()] = TreeFile{bytes, info.st_mtim.tv_sec};
    }
    return files;
}

// The packer's own steps, as voderi pack takes them, into `fd` in place of
// the file beside OUTPUT; false when it refuses the tree.
bool pack_tree(const fs::path& tree, const CodePage& code_page, const voderi::ImplodeOptions& options, int fd) {
    try {
        const MemberList list = collect_members({tree.string()}, CollectOptions{}, scratch().top / "none", code_page);
        if (!list.warnings.empty()) std::abort();
        write_self_extracting(fd, "the memory file", scratch().stub, list.members, PackSettings{0, "", options});
        return true;
    } catch (const PackRefusal&) {
        return false;
    }
}

void extract_all(int fd, const CodePage& code_page, std::size_t expected_members) {
    FileSource source;
    ArchiveReader archive;
    Problem problem;
    if (!source.adopt(UniqueFd(dup(fd)), problem) || !archive.open(source, problem)) std::abort();
    if (archive.trailer().member_count != expected_members) std::abort();
    UniqueFd destination;
    if (!open_destination(scratch().out.string(), destination, problem)) std::abort();
    voderi::Decoder decoder;
    ArchiveMember member;
    WalkStep step;
    std::size_t walked = 0;
    while ((step = archive.next_member(member, problem)) == WalkStep::member) {
        if (!extract_member(archive, member, destination.get(), code_page, ExtractOptions{}, decoder).problems.empty())
            std::abort();
        ++walked;
    }
    if (step != WalkStep::end || walked != expected_members) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const Scratch& s = scratch();
    Input input(data, size);
    const std::uint8_t options = input.byte();
    const CodePage& code_page = options & 0x40 ? CodePage::raw() : cp437();
    std::error_code ignored;
    fs::remove_all(s.tree, ignored);
    fs::remove_all(s.out, ignored);
    make_tree(input, s.tree);
    const std::map<std::string, TreeFile> packed = files_below(s.tree);

    const UniqueFd archive(memfd_create("voderi-pack-extract-fuzz", MFD_CLOEXEC));
    if (!archive.valid()) std::abort();
    if (!pack_tree(s.tree, code_page, codec_options(options), archive.get())) return 0;
    extract_all(archive.get(), code_page, packed.size());

    const std::map<std::string, TreeFile> extracted = files_below(s.out);
    if (extracted.size() != packed.size()) std::abort();
    for (const auto& [path, file] : packed) {
        const auto found = extracted.find(path);
        if (found == extracted.end() || found->second.bytes != file.bytes) std::abort();
        if (found->second.modified != file.modified - file.modified % 2) std::abort();
    }
    return 0;
}
