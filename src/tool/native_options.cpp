/*
 * Parses the command-line words of list, extract and test into a NativeOptions value, and holds
 * the help text each command prints. parse_native_options reads the words with a CommandWords
 * reader. The first word that is not an option becomes the archive, and every later one becomes a
 * pattern. Each option is tried in this order: --help, -h and --version; then --offset; then the
 * options every command shares; then the options of one command only. An option none of these
 * takes is a usage error. Once all words are read, the parse requires an archive and rejects
 * options that exclude each other. native_command_name and native_help give each command its word
 * and its help text.
 */
#include "tool/native_options.hpp"

#include <cerrno>
#include <cstdlib>

#include "tool/command_words.hpp"
#include "tool/jobs_option.hpp"
#include "tool/usage_error.hpp"

namespace {

// Printed whole, to standard output, for list --help. The command-specific options it names match
// what take_command_option accepts for list: --json and --sizes, and no -j, since list never
// reaches take_jobs_option.
constexpr const char* kListHelp =
    "usage: voderi list [--json] [--charset CP] ARCHIVE\n"
    "                   [--sizes] [--exclude PATTERN]... [-q|-v] [PATTERN...]\n"
    "       voderi list [--json] [--charset CP] --offset N FILE\n"
    "\n"
    "Lists the members of ARCHIVE (- reads standard input), a self-extracting\n"
    "file or a bare archive with the trailer at its end or, after bytes added\n"
    "to it, up to 64 KiB before: one row each with its number, compressed\n"
    "size, stored date and time (- when there is none), literal mode and\n"
    "dictionary size (from its stream's first two bytes) and its path below\n"
    "the base path, ? where a field holds no valid value; then one line with\n"
    "the member count, the label and the preset options. PATTERNs select\n"
    "members as extract's do.\n"
    "\n"
    "options:\n"
    "  --json             one JSON object instead: {\"members\": [...], \"label\": ...,\n"
    "                     \"preset_options\": N, \"member_count\": N,\n"
    "                     \"checksums\": true|false}\n"
    "  --sizes            decode every member for its expanded size and ratio\n"
    "                     (\"size\" in the JSON, null without --sizes)\n"
    "  --exclude PATTERN  leave out the members PATTERN matches (repeatable)\n"
    "  --offset N         the archive whose header lies at byte N of the FILE, as\n"
    "                     voderi scan reports it; what follows its trailer is\n"
    "                     ignored\n"
    "  --charset CP       code page of the stored names and the label: cp437\n"
    "                     (default), cp850 or any other name iconv knows; raw\n"
    "                     shows the bytes as stored\n"
    "  -q, --quiet        nothing on standard error but problems\n"
    "  -v, --verbose      name each member on standard error once listed\n"
    "  -h, --help, --version\n"
    "\n"
    "exit status:\n"
    "  0  listed\n"
    "  1  a member is damaged (seen with --sizes), or a PATTERN matches no\n"
    "     member\n"
    "  2  the command line is wrong\n"
    "  3  ARCHIVE cannot be read or is not an archive (the members before a\n"
    "     broken one are listed)\n"
    "  4  standard output cannot be written\n";

// Help for extract. It names the options take_command_option accepts only for extract (-d,
// --junk-paths, --overwrite, -n, -u, -p), plus -j. The exclusions it describes are the ones
// check_combinations enforces as usage errors.
constexpr const char* kExtractHelp =
    "usage: voderi extract [-d DIR] [--junk-paths] [--overwrite] [--charset CP]\n"
    "                      [-n|-u] [-p] [--exclude PATTERN]... [-q|-v] [-j N]\n"
    "                      [--offset N] ARCHIVE [PATTERN...]\n"
    "\n"
    "Extracts the members of ARCHIVE (- reads standard input) into DIR, each\n"
    "at its path below the base path (the tree the extractor's /D gives),\n"
    "stamped with its stored date and time in local time. PATTERNs select members: '*' and '?', the\n"
    "ASCII letters in either case; a pattern with a '/' or '\\' is matched\n"
    "against the member's path (DOC/*.TXT), one without against its file\n"
    "name, so that every path voderi list shows selects its member.\n"
    "\n"
    "Safe by default: a member whose path holds '..' or would pass through a\n"
    "symbolic link below DIR is refused, and nothing is written for it; an\n"
    "existing file is left as it is and reported (the first ten by name,\n"
    "then one line for the rest). A damaged member (one whose bytes do not\n"
    "match its checksum included) is reported and its file removed. The\n"
    "other members go on. A member takes its name only once it is complete;\n"
    "SIGINT, SIGTERM and SIGHUP remove the one in flight.\n"
    "\n"
    "options:\n"
    "  -d DIR             where to extract (default: the working directory),\n"
    "                     made with its parents when missing\n"
    "  --junk-paths       every member directly in DIR, under its file name alone\n"
    "  --overwrite        replace existing files, each once its member is complete\n"
    "  -n, --keep-existing\n"
    "                     leave existing files as they are, without a problem:\n"
    "                     one line counts them\n"
    "  -u, --update       replace an existing file only when the member's stored\n"
    "                     date and time are newer than its last write\n"
    "  -p, --stdout       write the members' bytes to standard output, one after\n"
    "                     another, and no file\n"
    "  -j, --jobs N       threads that decode members side by side (default: one\n"
    "                     a processor; 0 is the default); files, messages and\n"
    "                     output stay those of one thread\n"
    "  --offset N         the archive whose header lies at byte N of the FILE, as\n"
    "                     voderi scan reports it; what follows its trailer is\n"
    "                     ignored\n"
    "  --exclude PATTERN  leave out the members PATTERN matches (repeatable)\n"
    "  --charset CP       code page of the stored names: cp437 (default), cp850\n"
    "                     or any other name iconv knows; raw writes the bytes\n"
    "                     as stored\n"
    "  -q, --quiet        nothing on standard error but problems\n"
    "  -v, --verbose      name each member on standard error once it is done\n"
    "  -h, --help, --version\n"
    "\n"
    "exit status:\n"
    "  0  every selected member extracted (or left as it was, with -n or -u)\n"
    "  1  a member was refused, damaged or left as it was, or a PATTERN\n"
    "     matches no member\n"
    "  2  the command line is wrong\n"
    "  3  ARCHIVE cannot be read or is not an archive (the members before a\n"
    "     broken one are extracted)\n"
    "  4  DIR cannot be made or opened, or standard output cannot be written\n";

// Help for test. Of the command-specific options, test takes only -j, because take_command_option
// falls through to take_jobs_option for every command except list.
constexpr const char* kTestHelp =
    "usage: voderi test [--charset CP] ARCHIVE\n"
    "                   [--exclude PATTERN]... [-q|-v] [-j N] [PATTERN...]\n"
    "       voderi test [--charset CP] --offset N FILE\n"
    "\n"
    "Decodes every member of ARCHIVE (- reads standard input) without writing\n"
    "anything, checks its bytes against its CRC-32 where the archive carries\n"
    "checksums (voderi pack writes them), names each damaged one on standard\n"
    "error with what is wrong, and ends with one line: how many members were\n"
    "tested, the bytes the sound ones expand to, and how many are damaged.\n"
    "Without checksums, changed bytes that still decode cannot be seen, and\n"
    "the line says so. PATTERNs select members as extract's do.\n"
    "\n"
    "options:\n"
    "  --exclude PATTERN  leave out the members PATTERN matches (repeatable)\n"
    "  -j, --jobs N       threads that decode members side by side (default: one\n"
    "                     a processor; 0 is the default); messages stay those of\n"
    "                     one thread\n"
    "  --offset N         the archive whose header lies at byte N of the FILE, as\n"
    "                     voderi scan reports it; what follows its trailer is\n"
    "                     ignored\n"
    "  --charset CP       code page of the stored names in messages: cp437\n"
    "                     (default), cp850 or any other name iconv knows; raw\n"
    "  -q, --quiet        nothing but problems, and no summary line\n"
    "  -v, --verbose      name each sound member with its size on standard\n"
    "                     error once tested\n"
    "  -h, --help, --version\n"
    "\n"
    "exit status:\n"
    "  0  every member is sound\n"
    "  1  a member is damaged, or a PATTERN matches no member\n"
    "  2  the command line is wrong\n"
    "  3  ARCHIVE cannot be read or is not an archive (the members before a\n"
    "     broken one are tested)\n"
    "  4  standard output cannot be written\n";

// --offset's value: decimal digits, or hex ones after 0x.
std::uint64_t byte_offset(const std::string& text) {
    // The 0x prefix counts only when something follows it. "0x1F" gives the digits "1F" in base
    // 16. "0x" alone is not treated as hex, so it fails the decimal check below on its 'x'.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = hex ? text.substr(2) : text;
    // The characters are checked before strtoull sees them, because strtoull would accept leading
    // spaces or a minus sign, or stop at trailing junk. An empty value, "-5" or "12k" therefore
    // becomes a usage error rather than a wrapped or truncated offset.
    if (digits.empty() || digits.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") != std::string::npos)
        throw UsageError("--offset takes a number of bytes, in decimal or as 0x and hex digits: '" + text + "'");
    // errno is cleared first because strtoull signals overflow only by setting ERANGE. A value
    // left over from an earlier call would otherwise be mistaken for overflow.
    errno = 0;
    const unsigned long long value = std::strtoull(digits.c_str(), nullptr, hex ? 16 : 10);
    if (errno == ERANGE) throw UsageError("--offset '" + text + "' is too large");
    return value;
}

// An option that only one command takes, or false.
bool take_command_option(NativeCommand command, CommandWords& reader, const CommandWords::Word& word,
                         NativeOptions& options) {
    const std::string& name = word.name;
    // Each branch accepts its option only for the command it belongs to. An extract-only option
    // given to list or test falls to the last test and, unless it is a jobs option, returns false,
    // so the caller reports it as unknown.
    const bool list = command == NativeCommand::list;
    const bool extract = command == NativeCommand::extract;
    // Each flag goes through CommandWords::no_value before it is set. The conditional assignment
    // picks json or sizes, so one branch serves both flags.
    if (list && (name == "--json" || name == "--sizes")) {
        CommandWords::no_value(word);
        (name == "--json" ? options.json : options.sizes) = true;
    } else if (extract && name == "-d") {
        options.directory = reader.value(word);
        // An empty -d value is refused here; without a -d at all, the default "." stays.
        if (options.directory.empty()) throw UsageError("-d needs a directory");
    } else if (extract && name == "--junk-paths") {
        CommandWords::no_value(word);
        options.junk_paths = true;
    } else if (extract && name == "--overwrite") {
        CommandWords::no_value(word);
        options.overwrite = true;
    } else if (extract && (name == "-n" || name == "--keep-existing")) {
        CommandWords::no_value(word);
        options.keep_existing = true;
    } else if (extract && (name == "-u" || name == "--update")) {
        CommandWords::no_value(word);
        options.update = true;
    } else if (extract && (name == "-p" || name == "--stdout")) {
        CommandWords::no_value(word);
        options.to_stdout = true;
    } else if (command == NativeCommand::list || !take_jobs_option(reader, word, options.jobs)) {
        return false;
    }
    return true;
}

// Options every command takes; false for any other.
bool take_common_option(CommandWords& reader, const CommandWords::Word& word, NativeOptions& options,
                        bool& verbosity_given) {
    const std::string& name = word.name;
    // --charset keeps the last value given. --exclude appends, which makes it repeatable and keeps
    // the exclusions in the order typed.
    if (name == "--charset") {
        options.charset = reader.value(word);
    } else if (name == "--exclude") {
        options.excludes.push_back(reader.value(word));
    } else if (!take_verbosity(word, options.verbosity, verbosity_given)) {
        return false;
    }
    return true;
}

// Choices that cannot be made together.
void check_combinations(const NativeOptions& options, bool directory_given) {
    // The bools add as 0 or 1, so a sum above 1 means two existing-file policies were chosen. For
    // example, --overwrite with -u gives 1 + 0 + 1 = 2 and fails.
    if (options.overwrite + options.keep_existing + options.update > 1)
        throw UsageError("--overwrite, --keep-existing and --update exclude each other");
    // The further restrictions apply only with --stdout; without it the checks end here.
    if (!options.to_stdout) return;
    // directory_given comes from the caller, because options.directory alone cannot tell "-d ."
    // apart from no -d.
    if (directory_given || options.junk_paths || options.overwrite || options.keep_existing || options.update)
        throw UsageError("--stdout writes no files: -d, --junk-paths, --overwrite, --keep-existing and --update "
                         "do not go with it");
}

}  // namespace

const char* native_command_name(NativeCommand command) {
    switch (command) {
        case NativeCommand::list: return "list";
        case NativeCommand::extract: return "extract";
        case NativeCommand::test: return "test";
    }
    // Reached only for a value outside the three enumerators; returning "" keeps the result a
    // valid C string.
    return "";
}

const char* native_help(NativeCommand command) {
    switch (command) {
        case NativeCommand::list: return kListHelp;
        case NativeCommand::extract: return kExtractHelp;
        case NativeCommand::test: return kTestHelp;
    }
    // As in native_command_name, a value outside the enumerators gets an empty text.
    return "";
}

NativeOptions parse_native_options(NativeCommand command, const std::vector<std::string>& words) {
    NativeOptions options;
    bool have_archive = false;
    bool verbosity_given = false;
    bool directory_given = false;
    CommandWords reader(words);
    while (!reader.done()) {
        const CommandWords::Word word = reader.next();
        if (!word.is_option) {
            if (!have_archive) {
                options.archive = word.text;
                have_archive = true;
            } else {
                options.patterns.push_back(word.text);
            }
            continue;
        }
        // --help, -h and --version return at once with what has been parsed so far. This skips the
        // archive and combination checks, so "voderi extract --help" works without an archive, and
        // the words after it are never read, not even unknown ones.
        if (word.name == "--help" || word.name == "-h" || word.name == "--version") {
            CommandWords::no_value(word);
            (word.name == "--version" ? options.version : options.help) = true;
            return options;
        }
        // Recorded from the option's name before dispatch, because check_combinations cannot infer
        // -d from options.directory: "-d ." leaves the default value in place.
        directory_given = directory_given || word.name == "-d";
        // --offset is handled here for every command, so neither dispatcher below needs to know
        // it; a second --offset replaces the first.
        if (word.name == "--offset") {
            options.offset = byte_offset(reader.value(word));
        } else if (!take_common_option(reader, word, options, verbosity_given) &&
                   !take_command_option(command, reader, word, options)) {
            throw UsageError("unknown option '" + word.text + "'");
        }
    }
    // These checks run only after every word has been read, so an unknown option anywhere in the
    // line is reported before a missing archive.
    if (!have_archive) throw UsageError("the ARCHIVE is missing");
    // An empty archive word is refused separately, since it still sets have_archive.
    if (options.archive.empty()) throw UsageError("the ARCHIVE cannot be an empty name");
    check_combinations(options, directory_given);
    return options;
}
