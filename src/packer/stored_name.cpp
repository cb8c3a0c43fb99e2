/*
 * Turns path components into the archive's stored form and checks them. Each component is first
 * converted into the code page, and the result may not hold '/' or a NUL. It may also hold no byte
 * below 0x20 and none of the characters in kForbidden. Base paths put a backslash before each
 * component taken from a directory's path or from its own name. compose_stored_name checks the
 * components below the base and the joined length. Every refusal is thrown as UnstorableName,
 * which carries both the refusal with its hint and a shorter warning for skipping.
 */
#include "packer/stored_name.hpp"

#include <cstdio>

#include "format/stored_name.hpp"
#include "format/text_escape.hpp"
#include "packer/pack_error.hpp"

// The hint given to the user names the same characters as kForbidden, plus control characters.
const char* const kStoredNameRule =
    "stored names take no control characters, no backslash and none of \" * : < > ? |";

namespace {

// These are the characters component_problem refuses; bytes below 0x20 are caught by their own
// test.
constexpr std::string_view kForbidden = "\\\"*:<>?|";

// `what` (a path, shown safely) cannot be stored because of `why`; `hint`
// says what to do about it, for the refusal.
[[noreturn]] void unstorable(const std::string& what, const std::string& why, std::string_view hint,
                             const char* refused = "cannot store ") {
    // The refusal reads prefix, quoted path, reason and, only if there is a hint, "; " and the
    // hint; the warning never carries the hint.
    std::string refusal = refused;
    refusal += '\'';
    refusal += what + "': " + why;
    if (!hint.empty()) refusal += "; " + std::string(hint);
    throw UnstorableName(refusal, "skipping '" + what + "': " + why);
}

std::string shown(const std::filesystem::path& path) { return printable_text(path.string()); }

// One component of a base path, refused as the names below `directory`.
std::string base_component(std::string_view part, const std::filesystem::path& directory, const CodePage& code_page) {
    // The component is checked like any other, but the refusal says names below the directory
    // cannot be stored, since every member gets this base.
    std::string component = stored_component(part, code_page, directory);
    const std::string problem = component_problem(component);
    if (!problem.empty()) unstorable(shown(directory), problem, kStoredNameRule, "cannot store names below ");
    return component;
}

}  // namespace

// Control bytes are shown in hex, so 0x09 gives "byte 0x09"; other bytes are shown quoted, such as
// '?'.
std::string describe_byte(unsigned char byte) {
    if (byte < 0x20) {
        char text[16];
        std::snprintf(text, sizeof text, "byte 0x%02X", byte);
        return text;
    }
    return std::string("'") + static_cast<char>(byte) + "'";
}

std::string component_problem(std::string_view component) {
    for (const char c : component) {
        // The cast keeps bytes from 0x80 up from turning negative, so they pass the control test.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || kForbidden.find(c) != std::string_view::npos)
            return "the name holds " + describe_byte(byte);
    }
    // Only the first bad byte is reported; an empty string means no problem, and an empty
    // component passes.
    return "";
}

std::string stored_component(std::string_view name, const CodePage& code_page, const std::filesystem::path& source) {
    std::string stored;
    if (!code_page.to_stored(name, stored))
        unstorable(shown(source), code_page.name() + " has no place for a character of '" + printable_text(name) + "'",
                   "choose another code page with --charset");
    // The check comes after conversion, because a code page may map a character to '/' or NUL. The
    // view's length of 2 keeps the NUL, which a plain C string would drop.
    if (stored.find_first_of(std::string_view("/\0", 2)) != std::string::npos)
        unstorable(shown(source), code_page.name() + " turns '" + printable_text(name) + "' into a name with '/' or a NUL",
                   "");
    return stored;
}

std::string checked_component(std::string_view name, const CodePage& code_page, const std::filesystem::path& source) {
    std::string component = stored_component(name, code_page, source);
    const std::string problem = component_problem(component);
    if (!problem.empty()) unstorable(shown(source), problem, kStoredNameRule);
    return component;
}

std::string base_path_of_directory(const std::filesystem::path& directory, const CodePage& code_page) {
    std::string base;
    // relative_path drops the root, so "/srv/data" gives "\srv\data".
    for (const auto& part : directory.relative_path()) {
        if (part.empty()) continue;  // the empty last part of "dir/"
        base += '\\';
        base += base_component(part.string(), directory, code_page);
    }
    return base;
}

std::string base_path_of_own_name(const std::filesystem::path& directory, const CodePage& code_page) {
    std::filesystem::path name = directory.filename();
    // For "a/b/" the filename is empty, so the parent "a/b" supplies "b".
    if (name.empty()) name = directory.parent_path().filename();  // "dir/"
    // For a root such as "/" there is no own name, so no base is added.
    if (name.empty()) return "";
    std::string base(1, '\\');  // (built in steps: GCC 12 warns wrongly about "\\" + string)
    base += base_component(name.string(), directory, code_page);
    return base;
}

std::string compose_stored_name(std::string_view base, const std::vector<std::string>& below,
                                const std::filesystem::path& source) {
    // Only the components below the base are checked here; the base is taken as given.
    for (const auto& component : below) {
        const std::string problem = component_problem(component);
        if (!problem.empty()) unstorable(shown(source), problem, kStoredNameRule);
    }
    std::string name = join_stored_name(base, below);
    // The +1 counts the NUL that is stored after the name, so a name of exactly
    // kMaxStoredNameLength bytes is refused.
    if (name.size() + 1 > kMaxStoredNameLength)
        unstorable(shown(source),
                   "its stored name would be " + std::to_string(name.size() + 1) + " bytes, more than " +
                       std::to_string(kMaxStoredNameLength),
                   "");
    return name;
}
