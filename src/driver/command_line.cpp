#include "driver/command_line.hpp"

#include <cstdio>
#include <cstring>

#include "format/ascii_case.hpp"
#include "output/destination.hpp"
#include "run/fatal_report.hpp"
#include "run/run_state.hpp"

namespace {

constexpr std::uint16_t kUsageStatus = 1003;

const char* program_name = "unvoderi";  // for the usage text when there is no start path

bool is_option(const char* word) { return word[0] == '/' || word[0] == '-'; }

bool equals_folded(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (ascii_upper(*a) != ascii_upper(*b)) return false;
    return *a == *b;
}

}  // namespace

OptionEffect classify_option(const char* word) {
    struct WholeWord {
        const char* text;
        unsigned bits;
    };
    static constexpr WholeWord kUndo[] = {{"-Q", OPT_QUIET}, {"-D", OPT_RELDIRS},
                                          {"-P", OPT_RELDIRS | OPT_ABSDIRS}, {"-V", OPT_VOLUME}};
    static constexpr WholeWord kSet[] = {{"Q", OPT_QUIET}, {"D", OPT_RELDIRS},
                                         {"P", OPT_RELDIRS | OPT_ABSDIRS}, {"V", OPT_VOLUME}};
    for (const auto& undo : kUndo)
        if (equals_folded(word, undo.text)) return {OptionAction::undo, undo.bits};
    const char* letters = word + 1;
    if (std::strcmp(letters, "?") == 0 || ascii_upper(letters[0]) == 'H') return {OptionAction::usage, 0};
    for (const auto& set : kSet)
        if (equals_folded(letters, set.text)) return {OptionAction::set, set.bits};
    if (equals_folded(letters, "I")) return {OptionAction::set_info, OPT_INFO};
    return {};
}

void show_usage() {
    const char* name = program_name;
    if (StartPath) {
        const char* backslash = std::strrchr(StartPath, '\\');
        name = backslash ? backslash + 1 : StartPath;
    }
    std::printf("%s:", name);
    // Without a start path the first word names the archive: the usage says so.
    if (!StartPath) std::printf(" ARCHIVE");
    std::printf(" [d:]outpath [/Q] [/D] [/P] [/V] [/I] [-D] [-P] [-V] [-Q]\n\n");
    std::printf(" outpath - The destination for the files\n");
    std::printf(" /Q      - Quiet\n");
    std::printf(" /D      - Create relative directories\n");
    std::printf(" /P      - Create absolute directories\n");
    std::printf(" /V      - Create volume label\n");
    std::printf(" /I      - Show file information\n\n");
    std::printf(" Undo parms passed from VODERI:\n");
    std::printf(" -Q      - Quiet\n");
    std::printf(" -D      - Create relative directories\n");
    std::printf(" -P      - Create absolute directories\n");
    std::printf(" -V      - Create volume label");
    end_program(kUsageStatus);
}

void parse_command_line(int argc, char** argv) {
    if (argc > 0 && argv[0]) {
        const char* slash = std::strrchr(argv[0], '/');
        program_name = slash ? slash + 1 : argv[0];
    }
    if (argc < 2) show_usage();
    ArchivePath = StartPath;

    for (int i = 1; i < argc; ++i) {
        if (!is_option(argv[i])) continue;
        const OptionEffect effect = classify_option(argv[i]);
        switch (effect.action) {
            case OptionAction::undo: UndoWord |= effect.bits; break;
            case OptionAction::set: OptionWord |= effect.bits; break;
            case OptionAction::set_info:
                OptionWord |= effect.bits;
                std::strcpy(DestinationPath, ".\\");
                break;
            case OptionAction::usage: show_usage();
            case OptionAction::none: break;
        }
    }

    PatternList.clear();
    for (int i = 1; i < argc; ++i) {
        if (is_option(argv[i])) continue;
        // Without a start path the first word names the archive, listing or not.
        if (ArchivePath == nullptr)
            ArchivePath = argv[i];
        else if (DestinationPath[0] == '\0')
            resolve_destination(argv[i], DestinationPath);
        else
            PatternList.push_back(argv[i]);
    }
    if (ArchivePath == nullptr) show_usage();
    // Only the bits typed count here: the trailer is not read yet.
    if (DestinationPath[0] == '\0' && !(OptionWord & OPT_INFO)) show_usage();
}
