#include "format/code_page.hpp"

#include <cerrno>
#include <cstdint>
#include <utility>

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

enum class Converted { whole, stopped_at_bad_input };

// Runs `in` through `cd` into `out`, a buffer's worth at a time; on input
// the conversion cannot take, stops there and leaves `in` at it.
Converted convert(iconv_t cd, std::string_view& in, std::string& out) {
    char buffer[256];
    // iconv's input pointer is not const-qualified, but it only reads through it.
    char* from = const_cast<char*>(in.data());
    std::size_t from_left = in.size();
    Converted outcome = Converted::whole;
    for (;;) {
        char* to = buffer;
        std::size_t to_left = sizeof buffer;
        const bool done = from_left == 0;
        // With no input left, the call writes what a stateful encoding needs to end.
        const std::size_t result = done ? iconv(cd, nullptr, nullptr, &to, &to_left)
                                        : iconv(cd, &from, &from_left, &to, &to_left);
        out.append(buffer, sizeof buffer - to_left);
        if (result != static_cast<std::size_t>(-1)) {
            if (done) break;
            continue;
        }
        if (errno == E2BIG) continue;
        outcome = Converted::stopped_at_bad_input;  // EILSEQ, or EINVAL for a sequence cut short
        break;
    }
    in = std::string_view(from, from_left);
    return outcome;
}

void reset(iconv_t cd) { iconv(cd, nullptr, nullptr, nullptr, nullptr); }

// iconv_open's descriptor, or nullptr for its failure value, (iconv_t)-1.
iconv_t opened(const char* to, const char* from) {
    iconv_t cd = iconv_open(to, from);
    return reinterpret_cast<std::intptr_t>(cd) == -1 ? nullptr : cd;
}

}  // namespace

const CodePage& CodePage::raw() {
    static const CodePage unconverted;
    return unconverted;
}

CodePage::~CodePage() { close(); }

CodePage::CodePage(CodePage&& other) noexcept
    : name_(std::move(other.name_)),
      to_utf8_(std::exchange(other.to_utf8_, nullptr)),
      to_stored_(std::exchange(other.to_stored_, nullptr)) {}

CodePage& CodePage::operator=(CodePage&& other) noexcept {
    if (this != &other) {
        close();
        name_ = std::move(other.name_);
        to_utf8_ = std::exchange(other.to_utf8_, nullptr);
        to_stored_ = std::exchange(other.to_stored_, nullptr);
    }
    return *this;
}

void CodePage::close() {
    if (to_utf8_) iconv_close(to_utf8_);
    if (to_stored_) iconv_close(to_stored_);
    to_utf8_ = to_stored_ = nullptr;
    name_ = kRawCodePage;
}

CodePage::Opened CodePage::open(std::string_view name) {
    close();
    if (name == kRawCodePage) return Opened::ok;
    const std::string code_page(name);
    to_utf8_ = opened("UTF-8", code_page.c_str());
    to_stored_ = opened(code_page.c_str(), "UTF-8");
    if (!to_utf8_ || !to_stored_) {
        close();
        return Opened::unknown;
    }
    std::string ascii, stored, back;
    for (int c = 1; c <= 0x7F; ++c) ascii += static_cast<char>(c);
    if (!to_stored(ascii, stored) || stored != ascii || !to_utf8(stored, back) || back != ascii) {
        close();
        return Opened::changes_ascii;
    }
    name_ = code_page;
    return Opened::ok;
}

bool CodePage::to_utf8(std::string_view stored, std::string& out) const {
    out.clear();
    if (!to_utf8_) {
        out.assign(stored);
        return true;
    }
    bool whole = true;
    reset(to_utf8_);
    while (convert(to_utf8_, stored, out) == Converted::stopped_at_bad_input) {
        whole = false;
        out += kReplacement;
        stored.remove_prefix(1);
        reset(to_utf8_);
    }
    return whole;
}

bool CodePage::to_stored(std::string_view text, std::string& out) const {
    out.clear();
    if (!to_stored_) {
        out.assign(text);
        return true;
    }
    reset(to_stored_);
    return convert(to_stored_, text, out) == Converted::whole;
}
