/*
 * Turns the words after `voderi pack` into PackOptions and holds the text that --help prints.
 * CommandWords gives the words in order: plain words become inputs, and each option is matched by
 * name. An option not matched here is offered to the shared verbosity, codec and jobs readers, and
 * is refused only if none of them takes it. The --base and --label words are kept as typed until
 * the loop ends, because their stored form needs the code page that --charset may name further
 * along the line. Every refusal is a UsageError.
 */
#include "tool/pack_options.hpp"

#include <cctype>

#include "format/ascii_case.hpp"
#include "format/container.hpp"
#include "packer/stored_name.hpp"
#include "tool/charset_option.hpp"
#include "tool/codec_flags.hpp"
#include "tool/command_words.hpp"
#include "tool/jobs_option.hpp"
#include "tool/usage_error.hpp"

// Printed as it stands by --help. The options it lists are the names the loop in
// parse_pack_options matches, so an option added there needs its line here as well.
const char* const kPackHelp =
    "usage: voderi pack -o OUTPUT [options] INPUT...\n"
    "\n"
    "Builds one self-extracting file: the extractor program, then every INPUT\n"
    "as imploded members. A directory is taken with everything below it, in\n"
    "byte-wise name order; symbolic links inside it (unless --follow-links),\n"
    "devices, pipes and sockets are skipped with a warning. Each member is\n"
    "stored as BASE/PATH, PATH being the file's path below its INPUT: BASE is\n"
    "a backslash and the input directory's own name (\\tree for ~/tree), or\n"
    "nothing for a file given alone, so that the archive does not tell where\n"
    "its files came from. Stored names take no control characters, no\n"
    "backslash and none of \" * : < > ? |; names and the label go from UTF-8\n"
    "to the code page of --charset. Every name that cannot be stored is told,\n"
    "and nothing is written unless --skip-unstorable. Stamps are the local\n"
    "modification times, in two-second steps, within 1980-2107.\n"
    "\n"
    "options:\n"
    "  -o, --output FILE  the self-extracting file to write\n"
    "  --stub FILE        the extractor program to put in front (default: the\n"
    "                     voderi-sfx installed with this voderi)\n"
    "  --base '\\PATH'     store every member below \\PATH instead\n"
    "  --absolute-base    store each input's members below its absolute path\n"
    "                     with backslashes (for a file, the directory holding\n"
    "                     it), so that the extractor's /P puts them back there\n"
    "  --follow-links     pack what a symbolic link inside a directory points at\n"
    "  --skip-unstorable  leave out, with a warning each, the names that cannot\n"
    "                     be stored, and pack the rest\n"
    "  --preset BITS      options the extractor takes as given: 0x and hex\n"
    "                     digits, or letters Q (quiet), D (relative directories),\n"
    "                     P (absolute directories), V (volume label),\n"
    "                     I (list only); --preset QD is --preset 0x06\n"
    "  --label TEXT       volume label, at most 24 characters\n"
    "  --charset CP       code page of names and label: cp437 (default), cp850\n"
    "                     or any other name iconv knows; raw stores the bytes\n"
    "                     of the file names as they are\n"
    "  --literals MODE    auto (default): each member in the literal mode that\n"
    "                     gives it the smaller stream; binary (or plain): 8-bit\n"
    "                     literals; ascii (or coded): literals coded for text\n"
    "  --ascii            the same as --literals ascii\n"
    "  --dict N           dictionary of 1024, 2048 or 4096 bytes (default 4096)\n"
    "  --fast, --best     less or more effort to compress\n"
    "  -j, --jobs N       threads that compress members side by side, and a member\n"
    "                     of 4 to 256 MiB in pieces (default: one a processor; 0\n"
    "                     is the default); the file is the same for any N\n"
    "  -q, --quiet        nothing on standard error but problems\n"
    "  -v, --verbose      name each file on standard error once it is packed\n"
    "  -h, --help, --version\n"
    "\n"
    "exit status: 0 done; 1 an input, the stub or the output could not be\n"
    "used (nothing is left behind); 2 the command line is wrong.\n";

namespace {

// `digits` are what follows "0x"; `word` is the whole option word and is used only in messages.
// Each digit shifts four bits in: "1F" gives 1, then 1 << 4 | 15 = 31.
std::uint32_t parse_hex(std::string_view digits, std::string_view word) {
    // "0x" alone is refused here. A limit of eight digits keeps every value within 32 bits, so no
    // digit is shifted out.
    if (digits.empty() || digits.size() > 8)
        throw UsageError("--preset '" + std::string(word) + "' needs one to eight hex digits after 0x");
    std::uint32_t value = 0;
    for (const char c : digits) {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            throw UsageError("--preset '" + std::string(word) + "' is not a hex number");
        // Letters count in either case: 'B' becomes 'b' and gives 'b' - 'a' + 10 = 11.
        const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                                                                       : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
        value = value << 4 | static_cast<std::uint32_t>(digit);
    }
    return value;
}

// Maps one preset letter, in either case, to its option bits; parse_preset ORs these together, so
// a repeated letter changes nothing.
std::uint32_t option_letter_bits(char letter, std::string_view word) {
    switch (ascii_upper(letter)) {
        case 'Q': return OPT_QUIET;
        case 'D': return OPT_RELDIRS;
        // So --preset P alone gives the same bits as --preset PD.
        case 'P': return OPT_RELDIRS | OPT_ABSDIRS;  // /P always comes with /D
        case 'V': return OPT_VOLUME;
        case 'I': return OPT_INFO;
    }
    // Reached for any letter without a case, digits included.
    throw UsageError("--preset '" + std::string(word) + "': the letters are Q, D, P, V and I");
}

// The label as stored: in the code page, within the extractor's limit.
std::string checked_label(std::string_view word, const CodePage& code_page) {
    // The length is checked on the converted bytes, so the limit counts stored bytes, not the
    // bytes of the UTF-8 word.
    std::string label;
    if (!code_page.to_stored(word, label))
        throw UsageError("--label '" + std::string(word) + "' holds a character that " + code_page.name() +
                         " has no place for");
    // A label that converts cleanly but is too long is still refused; it is never cut short.
    if (label.size() > kMaxLabelLength)
        throw UsageError("--label takes at most " + std::to_string(kMaxLabelLength) + " characters; '" +
                         std::string(word) + "' has " + std::to_string(label.size()));
    return label;
}

}  // namespace

// The checks run in order: the leading backslash on the word as typed, then conversion, then each
// stored byte. The parse loop calls this with the default raw code page, and after the loop calls
// it again with the real one.
std::string base_path_from_option(std::string_view word, const CodePage& code_page) {
    if (word.empty() || word.front() != '\\')
        throw UsageError("--base must begin with a backslash, as in '\\APP'");
    std::string base;
    if (!code_page.to_stored(word, base))
        throw UsageError("--base '" + std::string(word) + "' holds a character that " + code_page.name() +
                         " has no place for");
    // Each byte is checked alone: '/' gets its own message, and every other byte except the
    // backslash separator must pass component_problem as a one-byte component.
    for (const char c : base) {
        if (c == '/') throw UsageError("--base cannot hold '/': the extractor splits stored names there");
        if (c != '\\' && !component_problem(std::string_view(&c, 1)).empty())
            throw UsageError("--base holds " + describe_byte(static_cast<unsigned char>(c)) + "; " +
                             kStoredNameRule);
    }
    while (!base.empty() && base.back() == '\\') base.pop_back();
    // Trailing backslashes were removed above, so "\APP\" returns "\APP" and "\" returns "", the
    // root.
    return base;
}

// A leading "0x" or "0X" selects hex; any other word is read as letters. So "0" or "07" fails on
// the letter '0', and "qd" gives OPT_QUIET | OPT_RELDIRS.
std::uint32_t parse_preset(std::string_view word) {
    if (word.size() >= 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X'))
        return parse_hex(word.substr(2), word);
    // Checked after the hex test, since an empty word cannot start with "0x".
    if (word.empty()) throw UsageError("--preset needs hex bits or option letters");
    std::uint32_t bits = 0;
    for (const char letter : word) bits |= option_letter_bits(letter, word);
    return bits;
}

// --help and --version return before the checks that follow the loop, so they need no -o or INPUT,
// and words after them are never read.
PackOptions parse_pack_options(const std::vector<std::string>& words) {
    PackOptions options;
    std::optional<std::string> base_word, label_word;  // stored once the code page is known
    bool verbosity_given = false;
    // The codec flags change these defaults one by one, rather than building the options from
    // nothing.
    options.implode = default_codec_options();
    CommandWords reader(words);
    while (!reader.done()) {
        const CommandWords::Word word = reader.next();
        if (!word.is_option) {
            options.inputs.push_back(word.text);
            continue;
        }
        const std::string& name = word.name;
        if (name == "--help" || name == "-h") {
            CommandWords::no_value(word);
            options.help = true;
            return options;
        } else if (name == "--version") {
            CommandWords::no_value(word);
            options.version = true;
            return options;
        } else if (name == "-o" || name == "--output") {
            options.output = reader.value(word);
            // An empty value such as -o '' is refused here instead of failing later as a file
            // name.
            if (options.output.empty()) throw UsageError(name + " needs a file name");
        } else if (name == "--stub") {
            options.stub = reader.value(word);
        } else if (name == "--base") {
            base_word = reader.value(word);
            // The result is thrown away. A second --base replaces the first, and only the last one
            // is converted after the loop.
            base_path_from_option(*base_word);  // in the order given, before the code page is known
        } else if (name == "--absolute-base" || name == "--follow-links" || name == "--skip-unstorable") {
            CommandWords::no_value(word);
            (name == "--absolute-base" ? options.absolute_base
             : name == "--follow-links" ? options.follow_links
                                        : options.skip_unstorable) = true;
        } else if (name == "--preset") {
            // A later --preset replaces an earlier one; the two are not combined.
            options.preset_options = parse_preset(reader.value(word));
        } else if (name == "--label") {
            label_word = reader.value(word);
        } else if (name == "--charset") {
            // Only the name is kept here; it is opened after the loop, so its place on the line
            // relative to --base and --label does not matter.
            options.charset = reader.value(word);
        } else if (!take_verbosity(word, options.verbosity, verbosity_given) &&
                   !take_codec_flag(reader, word, options.implode) && !take_jobs_option(reader, word, options.jobs)) {
            // Reached only when the verbosity, codec and jobs readers all return false, that is,
            // none of them took the word.
            throw UsageError("unknown option '" + word.text + "'");
        }
    }
    // Missing output is reported before missing inputs, and both before the --base conflict.
    if (options.output.empty()) throw UsageError("the output is missing: give -o OUTPUT");
    if (options.inputs.empty()) throw UsageError("no INPUT given");
    if (base_word && options.absolute_base) throw UsageError("--base and --absolute-base exclude each other");
    CodePage code_page;
    // An unknown code page ends the parse here, before any name is converted.
    open_charset(code_page, options.charset);
    // Now converted in the chosen code page, so a character it cannot hold is refused even though
    // the raw check passed.
    if (base_word) options.base = base_path_from_option(*base_word, code_page);
    if (label_word) options.label = checked_label(*label_word, code_page);
    return options;
}
