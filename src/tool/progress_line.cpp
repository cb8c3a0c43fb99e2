/*
 * Writes a status line that is rewritten in place, and the percent progress built on top of it.
 * StatusLine::put is the only writer, and it writes nothing when the line is not shown.
 * ProgressLine::start first ends the previous member's line, and PercentSteps allows a rewrite
 * only when the percent changes. TurnProgress records a member's progress under its mutex while it
 * is not its turn, so show() can put the latest state on the line at once.
 */
#include "tool/progress_line.hpp"

#include <algorithm>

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
    percent_.restart();
    advance(0);
}

void ProgressLine::advance(std::uint64_t done) {
    if (!active_) return;
    const std::string percent = percent_.next(done, total_);
    if (!percent.empty()) line_.show(std::string("voderi: ") + verb_ + " " + name_ + percent);
}

std::string PercentSteps::next(std::uint64_t done, std::uint64_t total) {
    // A total of zero counts as 100. `done` is capped at `total`, so 3 MiB done of 2 MiB shows
    // 100, not 150.
    const int percent = total == 0 ? 100 : static_cast<int>(std::min(done, total) * 100 / total);
    if (percent == last_) return "";
    last_ = percent;
    char shown[16];
    std::snprintf(shown, sizeof shown, " %3d%%", percent);
    return shown;
}

void ProgressLine::finish() {
    if (!active_) return;
    active_ = false;
    line_.clear();
}

void TurnProgress::started(std::uint64_t total) {
    const std::lock_guard lock(mutex_);
    started_ = true;
    total_ = total;
    if (shown_) line_.start(label_, total);
}

void TurnProgress::advanced(std::uint64_t done) {
    const std::lock_guard lock(mutex_);
    done_ = done;
    if (shown_) line_.advance(done);
}

void TurnProgress::finished() {
    const std::lock_guard lock(mutex_);
    finished_ = true;
    if (shown_) line_.finish();
}

void TurnProgress::show() {
    const std::lock_guard lock(mutex_);
    shown_ = true;
    if (!started_ || finished_) return;
    line_.start(label_, total_);
    line_.advance(done_);
}
