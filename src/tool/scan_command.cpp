// voderi scan: every archive inside each FILE, where it lies, as a table or
// one JSON object (the search itself is the reader's, reader/archive_scan.hpp).
//
//         Offset      Length  Members  Checksums  Label
//          34451      907959       14  yes        MY DISK
//   1 archive in SETUP.EXE
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "format/code_page.hpp"
#include "format/text_escape.hpp"
#include "reader/archive_scan.hpp"
#include "reader/byte_source.hpp"
#include "reader/counted.hpp"
#include "tool/charset_option.hpp"
#include "tool/command_words.hpp"
#include "tool/commands.hpp"
#include "tool/exit_status.hpp"
#include "tool/tool_problems.hpp"
#include "tool/usage_error.hpp"

namespace {

// Printed by --help before any code page is opened.
constexpr const char* kScanHelp =
    "usage: voderi scan [--json] [--charset CP] FILE...\n"
    "\n"
    "Finds every archive inside each FILE (- reads standard input): a\n"
    "self-extracting file, a bare archive, or archives lying in a larger file\n"
    "such as a disk image. An archive is found by its header and taken only\n"
    "when its members walk to a valid trailer. One row each: the offset of\n"
    "its header (which list, extract and test take with --offset), its length\n"
    "up to the end of its trailer, its member count, whether it carries\n"
    "checksums, and its label; then how many archives the FILE holds.\n"
    "\n"
    "options:\n"
    "  --json        one JSON object instead: {\"files\": [{\"file\": ...,\n"
    "                \"archives\": [{\"offset\": N, \"length\": N,\n"
    "                \"member_count\": N, \"checksums\": true|false,\n"
    "                \"label\": ...}, ...]}, ...]}\n"
    "  --charset CP  code page of the labels: cp437 (default), cp850 or any\n"
    "                other name iconv knows; raw shows the bytes as stored\n"
    "  -h, --help\n"
    "\n"
    "exit status:\n"
    "  0  an archive was found in every FILE\n"
    "  1  a FILE holds no archive\n"
    "  2  the command line is wrong\n"
    "  3  a FILE cannot be read\n"
    "  4  standard output cannot be written\n";

// Files are kept in the order given, which is the order of the output.
struct ScanOptions {
    bool help = false;
    bool json = false;
    std::string charset = std::string(kDefaultCodePage);
    std::vector<std::string> files;
};

// --help returns at once, so no FILE is needed and later words, unknown ones included, are never
// read.
ScanOptions parse_scan_options(const std::vector<std::string>& words) {
    ScanOptions options;
    CommandWords reader(words);
    while (!reader.done()) {
        const CommandWords::Word word = reader.next();
        if (!word.is_option) {
            // An empty name is refused as a usage error instead of reaching open.
            if (word.text.empty()) throw UsageError("a FILE cannot be an empty name");
            options.files.push_back(word.text);
        } else if (word.name == "--help" || word.name == "-h") {
            CommandWords::no_value(word);
            options.help = true;
            return options;
        } else if (word.name == "--json") {
            CommandWords::no_value(word);
            options.json = true;
        } else if (word.name == "--charset") {
            options.charset = reader.value(word);
        } else {
            throw UsageError("unknown option '" + word.text + "'");
        }
    }
    // Checked only after the loop, so options may come before or after the files.
    if (options.files.empty()) throw UsageError("the FILE is missing");
    return options;
}

// One FILE's archives, as the rows say them.
struct ScannedFile {
    std::string file;
    std::vector<FoundArchive> archives;
};

// The trailer's label converted to UTF-8; an empty result shows as '-' in the table and as "" in
// JSON.
std::string label_of(const FoundArchive& found, const CodePage& code_page) {
    std::string label;
    code_page.to_utf8(trailer_label(found.trailer), label);
    return label;
}

// `first` is false for every file after the first printed one, and those get a blank line before
// their table. The header row is printed even for a file with no archive, followed directly by "no
// archive in FILE".
void print_table(const ScannedFile& scanned, const CodePage& code_page, bool first) {
    if (!first) std::fputs("\n", stdout);
    std::printf("%12s  %10s  %7s  %-9s  %s\n", "Offset", "Length", "Members", "Checksums", "Label");
    for (const FoundArchive& found : scanned.archives) {
        const std::string label = label_of(found, code_page);
        // The casts match the length modifiers: %llu for offset and length, %lu for the member
        // count. Only a confirmed checksum mark prints "yes"; any other mark prints "no".
        std::printf("%12llu  %10llu  %7lu  %-9s  %s\n", static_cast<unsigned long long>(found.offset),
                    static_cast<unsigned long long>(found.length), static_cast<unsigned long>(found.trailer.member_count),
                    found.checksums == ChecksumMark::confirmed ? "yes" : "no",
                    label.empty() ? "-" : printable_text(label).c_str());
    }
    // counted gives the count with its noun, as in "1 archive".
    const std::string count = scanned.archives.empty() ? "no archive" : counted(scanned.archives.size(), "archive");
    std::printf("%s in %s\n", count.c_str(), printable_text(scanned.file).c_str());
}

// One file's object, indented four spaces, with no trailing comma or newline; scan writes the
// separators between objects. The label goes through append_json_string, not printable_text.
std::string json_file(const ScannedFile& scanned, const CodePage& code_page) {
    std::string out = "    {\"file\": ";
    append_json_string(out, scanned.file);
    out += ", \"archives\": [";
    for (std::size_t i = 0; i < scanned.archives.size(); ++i) {
        const FoundArchive& found = scanned.archives[i];
        // The first archive starts a new line, and each later one is preceded by a comma.
        out += i ? ",\n      " : "\n      ";
        out += "{\"offset\": " + std::to_string(found.offset) + ", \"length\": " + std::to_string(found.length) +
               ", \"member_count\": " + std::to_string(found.trailer.member_count) + ", \"checksums\": " +
               (found.checksums == ChecksumMark::confirmed ? "true" : "false") + ", \"label\": ";
        append_json_string(out, label_of(found, code_page));
        out += "}";
    }
    // An empty list closes on the same line, as "archives": []}.
    out += scanned.archives.empty() ? "]}" : "\n    ]}";
    return out;
}

// Each FILE is printed as soon as it is scanned, so a later file that fails does not hold back
// earlier output. The status keeps the highest value met: the problem's native_status for a file
// that cannot be read, kStatusNoArchiveFound for one without archives.
int scan(const ScanOptions& options, const CodePage& code_page) {
    int status = kStatusDone;
    bool any_printed = false;
    // The opening is written before any file, so the output stays one object even when files fail.
    // A file that fails is left out of it and reported only on standard error.
    if (options.json) std::fputs("{\n  \"files\": [", stdout);
    for (const std::string& file : options.files) {
        ScannedFile scanned{file, {}};
        FileSource source;
        Problem problem;
        // "-" takes standard input through spool; any other word is opened as a path.
        const bool opened = file == "-" ? source.spool(STDIN_FILENO, problem) : source.open(file, problem);
        // scan_archives hands over each archive it finds. On failure, `continue` skips printing,
        // so archives already found in that file are dropped along with it.
        if (!opened || !scan_archives(source, [&](const FoundArchive& found) { scanned.archives.push_back(found); },
                                      problem)) {
            std::fprintf(stderr, "voderi: %s: %s\n", file.c_str(), problem.text.c_str());
            status = std::max(status, native_status(problem.kind));
            continue;
        }
        // A file that reads cleanly but holds no archive is still printed, and it raises the
        // status.
        if (scanned.archives.empty()) status = std::max(status, kStatusNoArchiveFound);
        if (options.json)
            std::printf("%s\n%s", any_printed ? "," : "", json_file(scanned, code_page).c_str());
        else
            print_table(scanned, code_page, !any_printed);
        // Counts printed files only, so a failed first file does not cause a leading comma or
        // blank line.
        any_printed = true;
    }
    // With no file printed, the array closes as "[]" on the opening's line.
    if (options.json) std::fputs(any_printed ? "\n  ]\n}\n" : "]\n}\n", stdout);
    return status;
}

}  // namespace

// Usage problems end the run with kStatusUsage before anything reaches standard output. A
// standard-library failure during the scan gives kStatusArchiveUnreadable, and an output failure
// replaces either status.
int scan_command(int argc, char** argv) {
    ScanOptions options;
    CodePage code_page;
    try {
        options = parse_scan_options(std::vector<std::string>(argv, argv + argc));
        // Checked before the code page is opened, so --help works even alongside a --charset that
        // would fail.
        if (options.help) {
            std::fputs(kScanHelp, stdout);
            return kStatusDone;
        }
        open_charset(code_page, options.charset);
    } catch (const UsageError& error) {
        std::fprintf(stderr, "voderi scan: %s\nTry 'voderi scan --help'.\n", error.what());
        return kStatusUsage;
    }
    // Clears standard output's error flag so the ferror test below reflects only the writes made
    // by this run.
    std::clearerr(stdout);
    int status = kStatusDone;
    try {
        status = scan(options, code_page);
    } catch (const std::exception& failure) {
        // The standard library's own failures, for example memory.
        std::fprintf(stderr, "voderi scan: %s\n", failure.what());
        status = kStatusArchiveUnreadable;
    }
    // The flush brings out write errors that buffering still hides. A failure here replaces
    // whatever status the scan gave.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        // Saved before tool_problem and fprintf can change errno.
        const int error = errno;
        const Problem problem = tool_problem(ToolProblem::cannot_write_output);
        std::fprintf(stderr, "voderi: %s: %s\n", problem.text.c_str(), std::strerror(error));
        return native_status(problem.kind);
    }
    return status;
}
