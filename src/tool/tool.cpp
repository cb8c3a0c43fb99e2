// voderi: makes self-extracting files, lists, extracts and tests them, and
// runs the codec on raw streams.
#include <cstdio>
#include <cstring>

#include "format/text_escape.hpp"
#include "tool/commands.hpp"
#include "tool/exit_status.hpp"
#include "voderi/version.h"

namespace {

// Goes to standard error with the usage status when no command or an unknown one is given, and to
// standard output when help is asked for.
constexpr const char* kUsage =
    "usage: voderi COMMAND [options]\n"
    "\n"
    "commands:\n"
    "  pack -o OUTPUT [options] INPUT...  build a self-extracting file\n"
    "  list [options] ARCHIVE [PATTERN...]\n"
    "                                     list its members\n"
    "  extract [options] ARCHIVE [PATTERN...]\n"
    "                                     extract members into a directory,\n"
    "                                     or to standard output\n"
    "  test [options] ARCHIVE [PATTERN...]\n"
    "                                     check every member's stream\n"
    "  scan [options] FILE...             find the archives inside files\n"
    "  implode [options] < IN > OUT       compress a raw stream\n"
    "  explode < IN > OUT                 decompress a raw stream\n"
    "\n"
    "  voderi COMMAND --help              options of one command\n"
    "  voderi [COMMAND] --version         the version\n";

}  // namespace

// Dispatches on argv[1] alone; each command gets only the words after it, argc - 2 of them from
// argv + 2, so its own parsing never sees the program path or the command word.
int run_tool(int argc, char** argv) {
    if (argc < 2) {
        std::fputs(kUsage, stderr);
        return kStatusUsage;
    }
    const char* command = argv[1];
    // Checked before any command, so plain 'voderi --help' prints this general usage, while
    // 'voderi COMMAND --help' is left to that command's own parsing.
    if (std::strcmp(command, "--help") == 0 || std::strcmp(command, "-h") == 0) {
        std::fputs(kUsage, stdout);
        return kStatusDone;
    }
    if (std::strcmp(command, "--version") == 0) {
        std::puts("voderi " VODERI_VERSION_STRING);
        return kStatusDone;
    }
    if (std::strcmp(command, "explode") == 0) return explode_command(argc - 2, argv + 2);
    if (std::strcmp(command, "implode") == 0) return implode_command(argc - 2, argv + 2);
    // pack alone also receives argv[0], the path this program was started by.
    if (std::strcmp(command, "pack") == 0) return pack_command(argc - 2, argv + 2, argv[0]);
    if (std::strcmp(command, "list") == 0) return list_command(argc - 2, argv + 2);
    if (std::strcmp(command, "extract") == 0) return extract_command(argc - 2, argv + 2);
    if (std::strcmp(command, "test") == 0) return test_command(argc - 2, argv + 2);
    if (std::strcmp(command, "scan") == 0) return scan_command(argc - 2, argv + 2);
    // The unknown word is passed through printable_text before it is echoed, and the full usage
    // follows it.
    std::fprintf(stderr, "voderi: unknown command '%s'\n\n%s", printable_text(command).c_str(), kUsage);
    return kStatusUsage;
}
