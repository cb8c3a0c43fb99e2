// Stored names: base path, '/', then the path below it, both written with
// backslashes. The extractor splits at the last '/', so the base path and
// the names below it must never hold one.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "format/code_page.hpp"

// The stored length counts the closing NUL and must fit a 16-bit field.
constexpr std::size_t kMaxStoredNameLength = 65535;

// What stored names cannot carry, for messages and --help.
extern const char* const kStoredNameRule;

// One byte as messages show it: 'c', or "byte 0x09" for a control character.
std::string describe_byte(unsigned char byte);

// Why one path component cannot go into a stored name: empty when it can.
// Control characters, the backslash, and " * : < > ? | (which the old host's
// file names refuse) are out; bytes from 0x80 up pass unchanged.
std::string component_problem(std::string_view component);

// One file or directory name in the archive's code page. Throws
// UnstorableName (a PackRefusal) naming `source` when the code page has no place for one of its
// characters, or would turn one into a '/' or a NUL.
std::string stored_component(std::string_view name, const CodePage& code_page, const std::filesystem::path& source);

// stored_component, also refused (UnstorableName) where the component
// cannot go into a stored name (see component_problem).
std::string checked_component(std::string_view name, const CodePage& code_page, const std::filesystem::path& source);

// The base path for an absolute, normalised directory: its components in
// the code page, joined with backslashes behind a leading one, "" for the
// root, so that members of the root are stored as "/NAME" and /P puts them
// at the drive's root. Throws PackRefusal naming `directory` when a
// component cannot be stored.
std::string base_path_of_directory(const std::filesystem::path& directory,
                                   const CodePage& code_page = CodePage::raw());

// The base path that stores a directory's members below its own name:
// '\' and the name in the code page; "" for the root. Throws as
// base_path_of_directory does.
std::string base_path_of_own_name(const std::filesystem::path& directory,
                                  const CodePage& code_page = CodePage::raw());

// base + '/' + the components joined with backslashes. Throws PackRefusal
// naming `source` when a component cannot be stored or the name is too long.
std::string compose_stored_name(std::string_view base, const std::vector<std::string>& below,
                                const std::filesystem::path& source);
