// Subcommands of the voderi tool. Each takes the words after its own name
// and returns the process's exit status.
#pragma once

// The whole tool: `voderi COMMAND WORDS...`.
int run_tool(int argc, char** argv);

int explode_command(int argc, char** argv);
int implode_command(int argc, char** argv);
int pack_command(int argc, char** argv, const char* program_path);

// The native front end: archives read as Linux users expect, names in UTF-8,
// every problem reported on standard error. They return their status and
// leave nothing open, so that they can also run in-process.
int list_command(int argc, char** argv);
int extract_command(int argc, char** argv);
int test_command(int argc, char** argv);
int scan_command(int argc, char** argv);
