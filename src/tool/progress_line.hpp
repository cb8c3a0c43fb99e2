// How far the work has come, as one line on standard error that is
// rewritten in place, shown only to someone watching (standard error a
// terminal) and cleared or closed when the work ends, so that messages
// after it start on a clean line.
#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

#include "reader/member_stream.hpp"

// The line itself: nothing is ever written when `shown` is false.
class StatusLine {
public:
    StatusLine(std::FILE* out, bool shown) : out_(out), shown_(shown) {}
    bool shown() const { return shown_; }
    // `text` in place of what the line showed.
    void show(std::string_view text);
    // The line emptied, the cursor at its start.
    void clear();
    // `text` in place of what the line showed, and the line ended.
    void close(std::string_view text);

private:
    void put(std::string_view text, const char* end);

    std::FILE* out_;
    bool shown_;
};

inline constexpr std::uint64_t kProgressThreshold = std::uint64_t{1} << 20;  // bytes of a member

// How far `done` of `total` is, in whole percent, each percent once.
class PercentSteps {
public:
    // " 42%" when the percent differs from the last one given; empty otherwise.
    std::string next(std::uint64_t done, std::uint64_t total);
    void restart() { last_ = -1; }

private:
    int last_ = -1;
};

// A large member on its way: "voderi: extracting DOC/BIG.DAT  42%", only for
// a member of more than 1 MiB of compressed stream.
class ProgressLine {
public:
    // `verb` is "extracting" or "testing".
    ProgressLine(std::FILE* out, bool shown, const char* verb) : line_(out, shown), verb_(verb) {}
    bool shown() const { return line_.shown(); }

    void start(std::string_view name, std::uint64_t total);
    // `done` of the member's `total` compressed bytes have been read.
    void advance(std::uint64_t done);
    void finish();

private:
    StatusLine line_;
    const char* verb_;
    bool active_ = false;  // a line for this member is on the screen
    std::string name_;
    std::uint64_t total_ = 0;
    PercentSteps percent_;
};

// One member's stream on a progress line, under the member's label.
class MemberProgress final : public ReadProgress {
public:
    MemberProgress(ProgressLine& line, std::string label) : line_(line), label_(std::move(label)) {}
    void started(std::uint64_t total) override { line_.start(label_, total); }
    void advanced(std::uint64_t done) override { line_.advance(done); }
    void finished() override { line_.finish(); }

private:
    ProgressLine& line_;
    std::string label_;
};

// The same for a member decoded on another thread: the line shows it only
// from its turn on (it is then the oldest in flight, whose messages come
// next), so that members decoded side by side never share the line.
class TurnProgress final : public ReadProgress {
public:
    TurnProgress(ProgressLine& line, std::string label) : line_(line), label_(std::move(label)) {}
    void started(std::uint64_t total) override;
    void advanced(std::uint64_t done) override;
    void finished() override;
    // Its turn: the line shows how far it has come, and follows it on.
    void show();

private:
    std::mutex mutex_;
    ProgressLine& line_;
    std::string label_;
    bool shown_ = false;
    bool started_ = false;
    bool finished_ = false;
    std::uint64_t total_ = 0;
    std::uint64_t done_ = 0;
};
