// Members of a native run handled several at a time, with the messages,
// files and standard output of one thread handling them one by one.
//
// The run's thread walks the selected members (the walk gives every
// member's stream without decoding it) and prepares each in archive order,
// where a member that depends on one still in flight (the same file) waits
// for it. The member's work (its decode, and for extract its file placed,
// written and stamped under a temporary name) goes to a pool of threads,
// each with a work area of its own. As soon as a member's work and those
// before it are done, it commits, in archive order, on whichever thread
// gets there (its file takes its name). Then, again in archive order, the
// run's thread takes each member's turn: it waits for it and reports. A
// member that ends the run (the archive cannot be read on, standard output
// fails) ends it where one thread would have: no member after it commits,
// what they did is undone, their messages are never printed, and the walk's
// break or the patterns' matches past it are never reported.
//
// Small members go to the pool in batches of consecutive ones, so that a
// thread is woken once a batch rather than once a member; each member
// commits, and its turn comes, as soon as its own work is done.
//
// With one job no thread is started: each member is prepared, worked,
// committed and finished in turn.
#pragma once

#include <atomic>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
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
    // In archive order, as soon as the member's work and the commits of
    // those before it are done, on whichever thread that is (a worker, or
    // the run's): what must happen in order but need not wait for the
    // member's messages, such as giving a file its name. false: no member
    // after it commits.
    virtual bool commit() { return true; }
    // On the run's thread, once the member is the oldest in flight and
    // before its work is waited for.
    virtual void take_turn() {}
    // On the run's thread, in archive order, after the work: reports and
    // keeps; false ends the run here.
    virtual bool finish() = 0;

private:
    friend class MemberPipeline;
    ArchiveMember member_;
    // The pipeline's, under its commit lock.
    MemberTask* next_ = nullptr;  // the member after it
    bool done_ = false;           // its work is done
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
    // `task`'s work is done: it and the members after it commit, in order,
    // as far as their work is done.
    void work_done(MemberTask* task);
    void commit_ready();  // under commit_mutex_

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
    std::mutex commit_mutex_;
    MemberTask* commit_next_ = nullptr;  // the oldest member not committed
    MemberTask* commit_last_ = nullptr;  // the newest member not committed
    bool commits_ended_ = false;
};
