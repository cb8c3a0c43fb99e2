#include "packer/parallel_members.hpp"

#include <atomic>
#include <cstring>
#include <deque>
#include <future>
#include <memory>
#include <mutex>

#include "format/text_escape.hpp"
#include "packer/pack_error.hpp"
#include "posix/held_stream.hpp"
#include "posix/worker_pool.hpp"

namespace {

// The progress of a stream made on a worker, shown only from its turn on,
// when the member is the one the progress line names.
class ProgressFromTurn final : public InputProgress {
public:
    void read(std::uint64_t done) override {
        const std::lock_guard lock(mutex_);
        done_ = done;
        if (shown_) shown_->read(done);
    }
    void show(InputProgress& progress) {
        const std::lock_guard lock(mutex_);
        shown_ = &progress;
        progress.read(done_);
    }

private:
    std::mutex mutex_;
    InputProgress* shown_ = nullptr;
    std::uint64_t done_ = 0;
};

// A held stream that takes nothing more once the pack is to end.
class UntilStopped final : public ByteTarget {
public:
    UntilStopped(ByteTarget& target, const std::atomic<bool>& stop) : target_(target), stop_(stop) {}
    bool put(std::span<const std::uint8_t> bytes) override {
        return !stop_.load(std::memory_order_relaxed) && target_.put(bytes);
    }

private:
    ByteTarget& target_;
    const std::atomic<bool>& stop_;
};

// The file's output in a member's turn: no more than the room the
// extractor can reach, as the writer's own streams have it.
class RoomInOutput final : public ByteTarget {
public:
    RoomInOutput(ByteTarget& output, std::uint64_t room) : output_(output), room_(room) {}
    bool put(std::span<const std::uint8_t> bytes) override {
        put_ += bytes.size();
        too_large_ = put_ > room_;
        if (too_large_) return false;
        failed_ = !output_.put(bytes);
        return !failed_;
    }
    bool too_large() const { return too_large_; }
    bool failed() const { return failed_; }

private:
    ByteTarget& output_;
    std::uint64_t room_;
    std::uint64_t put_ = 0;
    bool too_large_ = false;
    bool failed_ = false;
};

// One member's stream on its way.
struct MemberJob {
    explicit MemberJob(const MemberSource& source) : member(source), held(kHeldInMemory, scratch_directory()) {}
    const MemberSource& member;
    HeldStream held;
    ProgressFromTurn progress;
    CompressedStream stream;  // once the work is done
};

class ParallelMembers {
public:
    ParallelMembers(ArchiveWriter& writer, const std::vector<MemberSource>& members, const PackSettings& settings,
                    unsigned jobs, PackProgress* progress)
        : writer_(writer),
          members_(members),
          settings_(settings),
          progress_(progress),
          jobs_(jobs),
          share_(total_size(members) / jobs),
          window_(kStreamsPerThread * jobs),
          encoders_(jobs),
          pool_(jobs) {}

    // What is in flight stops and is waited for before the jobs go.
    ~ParallelMembers() {
        stop_ = true;
        pool_.drop_queued();
        for (Flight& flight : flights_)
            if (flight.work.valid()) flight.work.wait();
    }
    ParallelMembers(const ParallelMembers&) = delete;
    ParallelMembers& operator=(const ParallelMembers&) = delete;

    void write_all() {
        std::size_t next = 0;
        for (std::size_t i = 0; i < members_.size(); ++i) {
            while (next < members_.size() && flights_.size() < window_) launch(members_[next++]);
            write_in_turn(i);
            flights_.pop_front();
        }
    }

private:
    struct Flight {
        std::unique_ptr<MemberJob> job;
        std::future<void> work;
    };

    static std::uint64_t total_size(const std::vector<MemberSource>& members) {
        std::uint64_t total = 0;
        for (const MemberSource& member : members) total += member.size;
        return total;
    }

    // Each member's stream is made by one worker's encoder, one imploded in
    // pieces on that worker alone; but a member in pieces larger than its
    // share of the work (the members' bytes over the threads), or than
    // kPiecesOnAWorker, is made in its turn on every thread, while the
    // workers go on with the members after it. Which thread makes a stream
    // changes none of its bytes.
    void launch(const MemberSource& member) {
        auto job = std::make_unique<MemberJob>(member);
        const bool in_pieces = imploded_in_pieces(member.size);
        if (in_pieces && (member.size > share_ || member.size > kPiecesOnAWorker)) {
            flights_.push_back(Flight{std::move(job), {}});
            return;
        }
        MemberJob& launched = *job;
        std::future<void> work = pool_.submit([this, &launched, in_pieces](std::size_t worker) {
            UntilStopped target(launched.held, stop_);
            launched.stream =
                in_pieces ? compress_file_in_pieces(launched.member.path, settings_.implode, 1, encoders_[worker],
                                                    target, kFarthestTrailer, &launched.progress)
                          : compress_file(launched.member.path, settings_.implode, encoders_[worker], target,
                                          kFarthestTrailer, &launched.progress);
        });
        flights_.push_back(Flight{std::move(job), std::move(work)});
    }

    void write_in_turn(std::size_t index) {
        Flight& flight = flights_.front();
        MemberJob& job = *flight.job;
        const MemberSource& member = job.member;
        if (progress_) progress_->packing(index, members_.size(), member);
        writer_.begin_member(member.stored_name, member.stamp, member.path);
        RoomInOutput output(writer_.output(), writer_.room());
        if (!flight.work.valid()) {
            CompressedStream stream = compress_file_in_pieces(member.path, settings_.implode, jobs_, writer_.encoder(),
                                                              output, writer_.room(), progress_);
            end_in_turn(member, stream, output);
            return;
        }
        if (progress_) job.progress.show(*progress_);
        const HeldStream::Turn turn = job.held.take_turn(output);
        flight.work.get();  // what the work threw goes on from here
        CompressedStream stream = job.stream;
        switch (turn) {
            case HeldStream::Turn::taken:
            case HeldStream::Turn::refused: break;
            case HeldStream::Turn::not_held:
                // Nothing of it went out: made again, straight into the file.
                stream = imploded_in_pieces(member.size)
                             ? compress_file_in_pieces(member.path, settings_.implode, jobs_, writer_.encoder(),
                                                       output, writer_.room(), progress_)
                             : compress_file(member.path, settings_.implode, writer_.encoder(), output,
                                             writer_.room(), progress_);
                break;
            case HeldStream::Turn::replay_failed:
                throw PackRefusal("cannot read back the stream of '" + printable_text(member.path.string()) +
                                  "' held in " + printable_text(scratch_directory()) + ": " +
                                  std::strerror(job.held.error()));
        }
        end_in_turn(member, stream, output);
    }

    void end_in_turn(const MemberSource& member, CompressedStream& stream, const RoomInOutput& output) {
        // The output's limits, seen through the held stream, as the writer
        // sees them in its own streams.
        stream.too_large = stream.too_large || output.too_large();
        stream.target_failed = output.failed();
        writer_.end_member(stream);
        if (progress_) progress_->packed(member);
    }

    ArchiveWriter& writer_;
    const std::vector<MemberSource>& members_;
    const PackSettings& settings_;
    PackProgress* progress_;
    unsigned jobs_;
    std::uint64_t share_;  // bytes of the members over the threads
    std::size_t window_;
    WorkAreas<voderi::Encoder> encoders_;  // one a thread, kept from member to member
    std::atomic<bool> stop_{false};
    std::deque<Flight> flights_;
    WorkerPool pool_;  // last: its threads end before what they use goes
};

}  // namespace

void write_members_in_parallel(ArchiveWriter& writer, const std::vector<MemberSource>& members,
                               const PackSettings& settings, unsigned jobs, PackProgress* progress) {
    ParallelMembers(writer, members, settings, jobs, progress).write_all();
}
