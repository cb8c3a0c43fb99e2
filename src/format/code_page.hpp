// Stored names and labels are bytes in a DOS code page; names on Linux are
// UTF-8. The packer converts one way and the reader the other,
// both through the C library's iconv. "raw" is no conversion at all: the
// bytes stay as they are, as the packer stored them before it knew of code
// pages.
#pragma once

#include <iconv.h>

#include <string>
#include <string_view>

inline constexpr std::string_view kDefaultCodePage = "cp437";
inline constexpr std::string_view kRawCodePage = "raw";

class CodePage {
public:
    CodePage() = default;
    ~CodePage();
    CodePage(const CodePage&) = delete;
    CodePage& operator=(const CodePage&) = delete;
    CodePage(CodePage&& other) noexcept;
    CodePage& operator=(CodePage&& other) noexcept;

    // The conversion that keeps every byte, for callers that take a code
    // page but were given none.
    static const CodePage& raw();

    enum class Opened { ok, unknown, changes_ascii };
    // "raw", or any name iconv knows (cp437, cp850, IBM850, ...) in both
    // directions. Stored names are split at the ASCII '/' and '\' and
    // patterns fold the ASCII letters, so a code page must keep every ASCII
    // character as it is: changes_ascii for one that does not (UTF-16,
    // EBCDIC). Until a successful open the object converts nothing (raw).
    Opened open(std::string_view name);
    const std::string& name() const { return name_; }

    // The conversions keep no state from call to call, but share the
    // object's iconv descriptors: one thread at a time.
    //
    // Stored bytes to UTF-8. A byte the code page does not define becomes
    // U+FFFD, and the result is false; `out` always holds the whole text.
    bool to_utf8(std::string_view stored, std::string& out) const;
    // UTF-8 to stored bytes; false when `text` is not UTF-8 or holds a
    // character the code page has no place for.
    bool to_stored(std::string_view text, std::string& out) const;

private:
    void close();

    std::string name_ = std::string(kRawCodePage);
    iconv_t to_utf8_ = nullptr;  // nullptr: no conversion (raw)
    iconv_t to_stored_ = nullptr;
};
