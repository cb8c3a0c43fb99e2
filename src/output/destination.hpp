// The destination directory and the directories along an output path.
#pragma once

#include <string>

// Rewrites `path` into drive-letter absolute form, from the current drive and
// that drive's current directory where the path leaves them out.
void make_absolute(std::string& path);

// Makes `argument` absolute, gives it its closing backslash, stores it in
// `destination` (kDestinationSize bytes) and creates it; a destination that
// cannot be used ends the program with message 7.
void resolve_destination(const char* argument, char* destination);

// Creates every directory along `path` up to its last backslash, ignoring
// every failure: one that matters shows when the file cannot be created.
void make_path_dirs(const char* path);

// Drive letter, ':', '\' and the drive's current directory (drive 0 is the
// current drive); false when the host cannot tell.
bool current_directory_text(std::uint16_t drive, std::string& text);
