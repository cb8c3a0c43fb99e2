/*
 * Holds a stream in memory, spills it to an unnamed scratch file past the limit, and on take_turn
 * replays what was held into the target and then lets the maker write straight through. put and
 * take_turn share every field under mutex_, and target_ tells put which mode it is in.
 */
#include "posix/held_stream.hpp"

#include <cstdlib>

#include "posix/file_io.hpp"
#include "posix/safe_tree.hpp"

namespace {

constexpr std::size_t kReplayBlock = 256 * 1024;  // bytes read back from a scratch file at once

}  // namespace

const char* scratch_directory() {
    const char* folder = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    return folder == nullptr || *folder == '\0' ? "/tmp" : folder;
}

HeldStream::HeldStream(std::size_t memory_limit, std::string directory)
    : memory_limit_(memory_limit), directory_(std::move(directory)) {}

bool HeldStream::put(std::span<const std::uint8_t> bytes) {
    ByteTarget* target = nullptr;
    {
        const std::lock_guard lock(mutex_);
        // After a failed hold or a refused replay, every later put fails, which stops the maker.
        if (hold_failed_ || refused_) return false;
        if (target_ == nullptr) return hold(bytes);
        // The target is copied under the lock and then called without holding it.
        target = target_;
    }
    // From its turn on only the maker writes: the taker waits for it to end.
    return target->put(bytes);
}

bool HeldStream::hold(std::span<const std::uint8_t> bytes) {
    // With a 1 MiB limit, 900 KiB held and a 200 KiB put, the whole 900 KiB goes to the scratch
    // file and the 200 KiB follows; once a scratch file exists, memory is never used again.
    if (!scratch_.valid() && memory_.size() + bytes.size() <= memory_limit_) {
        memory_.insert(memory_.end(), bytes.begin(), bytes.end());
        return true;
    }
    if (!scratch_.valid()) {
        scratch_ = create_unnamed_file(directory_.c_str(), error_);
        if (!scratch_.valid() || (error_ = write_all(scratch_.get(), memory_).error) != 0) {
            hold_failed_ = true;
            return false;
        }
        scratch_size_ = memory_.size();
        // Swapping with an empty vector frees the capacity, which clear would keep.
        std::vector<std::uint8_t>().swap(memory_);
    }
    error_ = write_all(scratch_.get(), bytes).error;
    hold_failed_ = error_ != 0;
    scratch_size_ += bytes.size();
    return !hold_failed_;
}

HeldStream::Turn HeldStream::take_turn(ByteTarget& target) {
    const std::lock_guard lock(mutex_);
    if (hold_failed_) return Turn::not_held;
    const Turn turn = replay(target);
    // replay_failed also sets refused_, so the maker's next put fails.
    refused_ = turn != Turn::taken;
    target_ = &target;
    // Held bytes are dropped whatever the replay's outcome.
    scratch_.reset();
    std::vector<std::uint8_t>().swap(memory_);
    return turn;
}

HeldStream::Turn HeldStream::replay(ByteTarget& target) {
    if (!scratch_.valid()) return target.put(memory_) ? Turn::taken : Turn::refused;
    std::vector<std::uint8_t> block(kReplayBlock);
    for (std::uint64_t at = 0; at < scratch_size_;) {
        // A 600 KiB scratch file is read back as 256, 256 and 88 KiB.
        const std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), scratch_size_ - at));
        const IoResult read = pread_all(scratch_.get(), at, std::span(block).first(size));
        // A short read means the file ended before what was written, and is reported as EIO.
        if (read.error != 0 || read.done < size) {
            error_ = read.error != 0 ? read.error : EIO;
            return Turn::replay_failed;
        }
        if (!target.put(std::span(block).first(size))) return Turn::refused;
        at += size;
    }
    return Turn::taken;
}

int HeldStream::error() const {
    const std::lock_guard lock(mutex_);
    return error_;
}
