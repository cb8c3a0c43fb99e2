// What the fuzz targets that need them share: a scratch directory for the
// whole run, and the default code page opened once.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "format/code_page.hpp"

// A fresh directory under /tmp named after `purpose`, removed with
// everything in it when the fuzzer ends (through exit). One per process.
inline std::filesystem::path scratch_directory(const std::string& purpose) {
    std::string pattern = "/tmp/voderi-" + purpose + "-XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    static std::filesystem::path made;
    made = pattern;
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(made, ignored);
    });
    return made;
}

inline const CodePage& cp437() {
    static const CodePage code_page = [] {
        CodePage opened;
        if (opened.open("cp437") != CodePage::Opened::ok) std::abort();
        return opened;
    }();
    return code_page;
}
