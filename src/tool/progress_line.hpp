// How far a large member has come, as one line on standard error that is
// rewritten in place: "voderi: extracting DOC/BIG.DAT  42%". Shown only
// to someone watching (standard error a terminal), only for a member of
// more than 1 MiB of compressed stream, and cleared when the member ends,
// so that messages after it start on a clean line.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "reader/member_stream.hpp"

inline constexpr std::uint64_t kProgressThreshold = std::uint64_t{1} << 20;  // compressed bytes

class ProgressLine {
public:
    // `verb` is "extracting" or "testing"; nothing is ever written when
    // `shown` is false.
    ProgressLine(std::FILE* out, bool shown, const char* verb) : out_(out), shown_(shown), verb_(verb) {}

    void start(std::string_view name, std::uint64_t total);
    // `done` of the member's `total` compressed bytes have been read.
    void advance(std::uint64_t done);
    void finish();

private:
    std::FILE* out_;
    bool shown_;
    const char* verb_;
    bool active_ = false;  // a line for this member is on the screen
    std::string name_;
    std::uint64_t total_ = 0;
    int percent_ = -1;  // last shown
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
