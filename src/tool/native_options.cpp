#include "tool/native_options.hpp"

#include <cerrno>
#include <cstdlib>

#include "tool/command_words.hpp"
#include "tool/usage_error.hpp"

namespace {

constexpr const char* kListHelp =
    "usage: voderi list [--json] [--charset CP] ARCHIVE\n"
    "       voderi list [--json] [--charset CP] --offset N FILE\n"
    "\n"
    "Lists the members of ARCHIVE (- reads standard input), a self-extracting\n"
    "file or a bare archive with the trailer at its end or, after bytes added\n"
    "to it, up to 64 KiB before: one row each with its number, compressed\n"
    "size, stored date and time (- when there is none), literal mode and\n"
    "dictionary size (from its stream's first two bytes) and its path below\n"
    "the base path, ? where a field holds no valid value; then one line with\n"
    "the member count, the label and the preset options.\n"
    "\n"
    "options:\n"
    "  --json        one JSON object instead: {\"members\": [...], \"label\": ...,\n"
    "                \"preset_options\": N, \"member_count\": N,\n"
    "                \"checksums\": true|false}\n"
    "  --offset N    the archive whose header lies at byte N of the FILE, as\n"
    "                voderi scan reports it; what follows its trailer is\n"
    "                ignored\n"
    "  --charset CP  code page of the stored names and the label: cp437\n"
    "                (default), cp850 or any other name iconv knows; raw\n"
    "                shows the bytes as stored\n"
    "  -h, --help\n"
    "\n"
    "exit status:\n"
    "  0  listed\n"
    "  2  the command line is wrong\n"
    "  3  ARCHIVE cannot be read or is not an archive (the members before a\n"
    "     broken one are listed)\n"
    "  4  standard output cannot be written\n";

constexpr const char* kExtractHelp =
    "usage: voderi extract [-d DIR] [--junk-paths] [--overwrite] [--charset CP]\n"
    "                      [--offset N] ARCHIVE [PATTERN...]\n"
    "\n"
    "Extracts the members of ARCHIVE (- reads standard input) into DIR, each\n"
    "at its path below the base path (the tree the extractor's /D gives),\n"
    "stamped with its stored date and time in local time. PATTERNs select\n"
    "members as the extractor does: '*' and '?', the ASCII letters in either\n"
    "case; a pattern with a backslash is matched against the member's path\n"
    "(DOC\\*.TXT), one without against its file name.\n"
    "\n"
    "Safe by default: a member whose path holds '..' or would pass through a\n"
    "symbolic link below DIR is refused, and nothing is written for it; an\n"
    "existing file is left as it is. A damaged member (one whose bytes do not\n"
    "match its checksum included) is reported and its file removed. The\n"
    "other members go on. A member takes its name only once it is complete;\n"
    "SIGINT, SIGTERM and SIGHUP remove the one in flight.\n"
    "\n"
    "options:\n"
    "  -d DIR        where to extract (default: the working directory), made\n"
    "                with its parents when missing\n"
    "  --junk-paths  every member directly in DIR, under its file name alone\n"
    "  --overwrite   replace existing files, each once its member is complete\n"
    "  --offset N    the archive whose header lies at byte N of the FILE, as\n"
    "                voderi scan reports it; what follows its trailer is\n"
    "                ignored\n"
    "  --charset CP  code page of the stored names: cp437 (default), cp850 or\n"
    "                any other name iconv knows; raw writes the bytes as stored\n"
    "  -h, --help\n"
    "\n"
    "exit status:\n"
    "  0  every selected member extracted\n"
    "  1  a member was refused, damaged or left as it was, or a PATTERN\n"
    "     matches no member\n"
    "  2  the command line is wrong\n"
    "  3  ARCHIVE cannot be read or is not an archive (the members before a\n"
    "     broken one are extracted)\n"
    "  4  DIR cannot be made or opened\n";

constexpr const char* kTestHelp =
    "usage: voderi test [--charset CP] ARCHIVE\n"
    "       voderi test [--charset CP] --offset N FILE\n"
    "\n"
    "Decodes every member of ARCHIVE (- reads standard input) without writing\n"
    "anything, checks its bytes against its CRC-32 where the archive carries\n"
    "checksums (voderi pack writes them), names each damaged one on standard\n"
    "error with what is wrong, and ends with one line: how many members were\n"
    "tested, the bytes the sound ones expand to, and how many are damaged.\n"
    "Without checksums, changed bytes that still decode cannot be seen, and\n"
    "the line says so.\n"
    "\n"
    "options:\n"
    "  --charset CP  code page of the stored names in messages: cp437\n"
    "                (default), cp850 or any other name iconv knows; raw\n"
    "  --offset N    the archive whose header lies at byte N of the FILE, as\n"
    "                voderi scan reports it; what follows its trailer is\n"
    "                ignored\n"
    "  -h, --help\n"
    "\n"
    "exit status:\n"
    "  0  every member is sound\n"
    "  1  a member is damaged\n"
    "  2  the command line is wrong\n"
    "  3  ARCHIVE cannot be read or is not an archive (the members before a\n"
    "     broken one are tested)\n"
    "  4  standard output cannot be written\n";

// --offset's value: decimal digits, or hex ones after 0x.
std::uint64_t byte_offset(const std::string& text) {
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = hex ? text.substr(2) : text;
    if (digits.empty() || digits.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") != std::string::npos)
        throw UsageError("--offset takes a number of bytes, in decimal or as 0x and hex digits: '" + text + "'");
    errno = 0;
    const unsigned long long value = std::strtoull(digits.c_str(), nullptr, hex ? 16 : 10);
    if (errno == ERANGE) throw UsageError("--offset '" + text + "' is too large");
    return value;
}

// An option that only one command takes, or false.
bool take_command_option(NativeCommand command, CommandWords& reader, const CommandWords::Word& word,
                         NativeOptions& options) {
    const std::string& name = word.name;
    if (command == NativeCommand::list && name == "--json") {
        CommandWords::no_value(word);
        options.json = true;
    } else if (command == NativeCommand::extract && name == "-d") {
        options.directory = reader.value(word);
        if (options.directory.empty()) throw UsageError("-d needs a directory");
    } else if (command == NativeCommand::extract && name == "--junk-paths") {
        CommandWords::no_value(word);
        options.junk_paths = true;
    } else if (command == NativeCommand::extract && name == "--overwrite") {
        CommandWords::no_value(word);
        options.overwrite = true;
    } else {
        return false;
    }
    return true;
}

}  // namespace

const char* native_command_name(NativeCommand command) {
    switch (command) {
        case NativeCommand::list: return "list";
        case NativeCommand::extract: return "extract";
        case NativeCommand::test: return "test";
    }
    return "";
}

const char* native_help(NativeCommand command) {
    switch (command) {
        case NativeCommand::list: return kListHelp;
        case NativeCommand::extract: return kExtractHelp;
        case NativeCommand::test: return kTestHelp;
    }
    return "";
}

NativeOptions parse_native_options(NativeCommand command, const std::vector<std::string>& words) {
    NativeOptions options;
    bool have_archive = false;
    CommandWords reader(words);
    while (!reader.done()) {
        const CommandWords::Word word = reader.next();
        if (!word.is_option) {
            if (!have_archive) {
                options.archive = word.text;
                have_archive = true;
            } else if (command == NativeCommand::extract) {
                options.patterns.push_back(word.text);
            } else {
                throw UsageError("unexpected argument '" + word.text + "': give one ARCHIVE");
            }
            continue;
        }
        if (word.name == "--help" || word.name == "-h") {
            CommandWords::no_value(word);
            options.help = true;
            return options;
        }
        if (word.name == "--charset") {
            options.charset = reader.value(word);
        } else if (word.name == "--offset") {
            options.offset = byte_offset(reader.value(word));
        } else if (!take_command_option(command, reader, word, options)) {
            throw UsageError("unknown option '" + word.text + "'");
        }
    }
    if (!have_archive) throw UsageError("the ARCHIVE is missing");
    if (options.archive.empty()) throw UsageError("the ARCHIVE cannot be an empty name");
    return options;
}
