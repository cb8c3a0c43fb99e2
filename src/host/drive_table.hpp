// Drive letters on Linux. VODERI_DRIVES maps letters to directories, as
// "C=/srv/c;A=/media/floppy"; unset or empty, it is "C=/". A drive path is
// resolved inside its drive's directory: '\' and '/' both separate, runs of
// separators count as one, and "." and ".." fold lexically without ever
// climbing above the drive's root.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

struct DriveTable {
    static constexpr int kDrives = 26;
    // POSIX directory of each drive (index 0 is A:); empty when unmapped.
    std::array<std::string, kDrives> roots;
    // Each drive's current directory below its root, as "SUB/DIR"; empty at the root.
    std::array<std::string, kDrives> current;
    int current_drive = 0;  // 1 for A:, 0 while no drive is mapped
};

// Letters in either case; entries without '=' or a directory are skipped.
DriveTable parse_drive_table(std::string_view text);

bool drive_is_mapped(const DriveTable& table, int drive);

// Makes the mapped drive whose root holds `cwd` current (the longest root
// wins), with its current directory below that root; otherwise the lowest
// mapped drive at its root.
void place_working_directory(DriveTable& table, std::string_view cwd);

struct ResolvedPath {
    std::uint16_t error = 0;  // 0, 15 for an unmapped drive, 206 for a path too long
    int drive = 0;
    std::string below_root;   // "SUB/FILE", empty for the root itself
    std::string posix;        // the whole POSIX path
};

ResolvedPath resolve_dos_path(const DriveTable& table, std::string_view path);

// A POSIX path in drive form ("C:\home\user\setup"), through the drive whose
// root holds it (the longest root wins); empty when no drive does.
std::string to_drive_form(const DriveTable& table, std::string_view posix_path);

// Lexically normal form of an absolute POSIX path: no "." or "..", no
// doubled or closing '/' (except the root "/").
std::string normal_posix_path(std::string_view path);
