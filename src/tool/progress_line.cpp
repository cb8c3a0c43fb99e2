#include "tool/progress_line.hpp"

void StatusLine::put(std::string_view text, const char* end) {
    if (!shown_) return;
    // \x1b[K clears what a longer line left to the right.
    std::fprintf(out_, "\r%.*s\x1b[K%s", static_cast<int>(text.size()), text.data(), end);
    std::fflush(out_);
}

void StatusLine::show(std::string_view text) { put(text, ""); }

void StatusLine::clear() { put("", ""); }

void StatusLine::close(std::string_view text) { put(text, "\n"); }

void ProgressLine::start(std::string_view name, std::uint64_t total) {
    finish();
    if (!line_.shown() || total <= kProgressThreshold) return;
    active_ = true;
    name_ = name;
    total_ = total;
    percent_ = -1;
    advance(0);
}

void ProgressLine::advance(std::uint64_t done) {
    if (!active_) return;
    const int percent = static_cast<int>(done * 100 / total_);
    if (percent == percent_) return;
    percent_ = percent;
    char shown[16];
    std::snprintf(shown, sizeof shown, " %3d%%", percent);
    line_.show(std::string("voderi: ") + verb_ + " " + name_ + shown);
}

void ProgressLine::finish() {
    if (!active_) return;
    active_ = false;
    line_.clear();
}
