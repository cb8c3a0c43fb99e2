// The command line, read in two passes: first every option word, then every
// other word, so that an option's place among them never matters.
#pragma once

// Fills the run state from the words, or ends the program with the usage
// text (status 1003) or with message 7 while creating the destination.
void parse_command_line(int argc, char** argv);

[[noreturn]] void show_usage();

// What one option word asks for.
enum class OptionAction { none, undo, set, set_info, usage };
struct OptionEffect {
    OptionAction action = OptionAction::none;
    unsigned bits = 0;
};
OptionEffect classify_option(const char* word);
