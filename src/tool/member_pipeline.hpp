// Members of a native run handled several at a time, with the messages,
// files and standard output of one thread handling them one by one.
//
// The run's thread walks the selected members (the walk gives every
// member's stream without decoding it) and prepares each in archive order:
// whatever depends on what the members before it left (the directories
// made, the file created, an existing file's fate) is decided there. The
// member's work, its decode, goes to a pool of threads, each with a work
// area of its own. Then, again in archive order, the run's thread takes
// each member's turn: it waits for the work, reports, and keeps what the
// member made. A member that ends the run (the archive cannot be read on,
// standard output fails) ends it where one thread would have: what the
// members after it did is undone, their messages never printed, and the
// walk's break or the patterns' matches past it never reported.
//
// Small members go to the pool in batches of consecutive ones, so that a
// thread is woken once a batch rather than once a member; each member's
// turn still comes as soon as its own work is done.
//
// With one job no thread is started: each member is prepared, worked and
// finished in turn.
#pragma once

#include <atomic>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <vector>

#include "posix/worker_pool.hpp"
#include "reader/archive_reader.hpp"
#include "tool/native_run.hpp"

// One selected member on its way.
class MemberTask {
public:
    explicit MemberTask(const ArchiveMember& member) : member_(member) {}
    virtual ~MemberTask() = default;
    MemberTask(const MemberTask&) = delete;
    MemberTask& operator=(const MemberTask&) = delete;

    const ArchiveMember& member() const { return member_; }

    // Whether work() is to run.
    virtual bool has_work() const { return true; }
    // On a pool thread; `worker` (0 to the pool's size - 1) picks its work
    // area. With a single job, on the run's thread.
    virtual void work(std::size_t worker) = 0;
    // On the run's thread, once the member is the oldest in flight and
    // before its work is waited for.
    virtual void take_turn() {}
    // On the run's thread, in archive order, after the work: reports and
    // keeps; false ends the run here.
    virtual bool finish() = 0;

private:
    ArchiveMember member_;
};

class MemberPipeline {
public:
    // `jobs` threads; at most `window` members in flight at once.
    MemberPipeline(NativeRun& run, unsigned jobs, std::size_t window);
    // Stops what is in flight and waits for it.
    ~MemberPipeline();
    MemberPipeline(const MemberPipeline&) = delete;
    MemberPipeline& operator=(const MemberPipeline&) = delete;

    // Threads that do the work: 1 with a single job (the run's own).
    std::size_t workers() const { return pool_ ? pool_->size() : 1; }
    // Set once the run is to end before the members in flight: their work
    // stops at its next step, and what it made is undone.
    const std::atomic<bool>& stopping() const { return stopping_; }

    using Prepare = std::function<std::unique_ptr<MemberTask>(const ArchiveMember&)>;
    // Every selected member through `prepare`, its work and its turn; then
    // the walk's break, if the run got there.
    void run(const Prepare& prepare);

    // For `prepare`: takes the turns of the members in flight, oldest first,
    // while `blocks` holds for one of them; false when the run ended
    // meanwhile.
    bool settle(const std::function<bool(const MemberTask&)>& blocks);

private:
    struct Flight {
        std::unique_ptr<MemberTask> task;
        std::future<void> work;         // ready once its work is done; not valid without work
        MemberSelection::Marks marks;   // after the walk reached it
    };

    void launch(std::unique_ptr<MemberTask> task);
    // The members gathered so far go to the pool as one job.
    void send_batch();
    // The oldest member's turn; false when it ended the run.
    bool finish_oldest();
    void stop_flights();

    NativeRun& run_;
    std::size_t window_;
    std::size_t batch_members_;  // at most in one batch
    std::optional<WorkerPool> pool_;
    std::deque<Flight> flights_;  // references to its elements stay valid as it grows and shrinks at its ends
    std::vector<MemberTask*> batch_;  // gathered, not yet sent
    std::vector<std::promise<void>> batch_done_;  // theirs, each kept when its work is done
    std::uint64_t batch_bytes_ = 0;  // of compressed stream in batch_
    std::atomic<bool> stopping_{false};
    bool ended_ = false;  // a member ended the run
};
