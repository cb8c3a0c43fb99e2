#include "packer/stored_name.hpp"

#include <cstdio>

#include "format/stored_name.hpp"
#include "packer/pack_error.hpp"

const char* const kStoredNameRule =
    "stored names take no control characters, no backslash and none of \" * : < > ? |";

namespace {

constexpr std::string_view kForbidden = "\\\"*:<>?|";

}  // namespace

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
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || kForbidden.find(c) != std::string_view::npos)
            return "the name holds " + describe_byte(byte);
    }
    return "";
}

std::string stored_component(std::string_view name, const CodePage& code_page, const std::filesystem::path& source) {
    std::string stored;
    if (!code_page.to_stored(name, stored))
        throw PackRefusal("cannot store '" + source.string() + "': " + code_page.name() +
                          " has no place for a character of '" + std::string(name) +
                          "'; choose another code page with --charset");
    if (stored.find_first_of(std::string_view("/\0", 2)) != std::string::npos)
        throw PackRefusal("cannot store '" + source.string() + "': " + code_page.name() + " turns '" +
                          std::string(name) + "' into a name with '/' or a NUL");
    return stored;
}

std::string base_path_of_directory(const std::filesystem::path& directory, const CodePage& code_page) {
    std::string base;
    for (const auto& part : directory.relative_path()) {
        if (part.empty()) continue;  // the empty last part of "dir/"
        const std::string component = stored_component(part.string(), code_page, directory);
        const std::string problem = component_problem(component);
        if (!problem.empty())
            throw PackRefusal("cannot store names below '" + directory.string() + "': " + problem +
                              "; " + kStoredNameRule);
        base += '\\';
        base += component;
    }
    return base;
}

std::string compose_stored_name(std::string_view base, const std::vector<std::string>& below,
                                const std::filesystem::path& source) {
    for (const auto& component : below) {
        const std::string problem = component_problem(component);
        if (!problem.empty())
            throw PackRefusal("cannot store '" + source.string() + "': " + problem + "; " +
                              kStoredNameRule);
    }
    std::string name = join_stored_name(base, below);
    if (name.size() + 1 > kMaxStoredNameLength)
        throw PackRefusal("cannot store '" + source.string() + "': its stored name would be " +
                          std::to_string(name.size() + 1) + " bytes, more than " +
                          std::to_string(kMaxStoredNameLength));
    return name;
}
