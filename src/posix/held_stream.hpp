// A stream made on one thread for an output that takes whole streams one
// after another in a fixed order (the members of an archive being written,
// or going to standard output): until its turn comes the stream is held, in
// memory up to a limit and beyond it in an unnamed scratch file, so that
// nothing is left behind however the program ends; once its turn has come,
// what is held goes out and the rest is written straight through by its
// maker. So the output gets exactly the bytes, in exactly the order, that
// one thread making the streams one by one would give it, and a stream
// whose turn comes while it is made costs no copy past that point.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "posix/byte_target.hpp"
#include "posix/unique_fd.hpp"

// Where scratch files go: $TMPDIR, or /tmp.
const char* scratch_directory();

class HeldStream final : public ByteTarget {
public:
    // At most `memory_limit` bytes in memory; past that the whole stream
    // goes to a scratch file in `directory`.
    HeldStream(std::size_t memory_limit, std::string directory);
    HeldStream(const HeldStream&) = delete;
    HeldStream& operator=(const HeldStream&) = delete;

    // The maker's side: the stream's next bytes. false when they cannot be
    // held (error() says why), or once its turn has come, when the target
    // refuses them.
    bool put(std::span<const std::uint8_t> bytes) override;

    enum class Turn {
        taken,          // what was held is out, and the maker writes on to the target
        not_held,       // the hold failed before the turn: nothing went to the target
        replay_failed,  // the scratch file could not be read back (error())
        refused,        // the target refused what was held
    };
    // The taker's side, once, from another thread than the maker's.
    Turn take_turn(ByteTarget& target);

    int error() const;  // errno of the scratch file that failed

private:
    bool hold(std::span<const std::uint8_t> bytes);
    Turn replay(ByteTarget& target);

    mutable std::mutex mutex_;
    std::size_t memory_limit_;
    std::string directory_;
    std::vector<std::uint8_t> memory_;
    UniqueFd scratch_;  // once the stream outgrew memory_
    std::uint64_t scratch_size_ = 0;
    bool hold_failed_ = false;
    int error_ = 0;
    ByteTarget* target_ = nullptr;  // from its turn on
    bool refused_ = false;          // the target refused what was held
};
