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
// thread is woken, and the run's thread waits, once a batch rather than
// once a member; each member still commits as soon as its own work is done.
// A large member ends its batch, and its turn comes while it is worked, so
// that its progress can be shown.
//
// With one job no thread is started: each member is prepared, worked,
// committed and finished in turn.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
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
    // The pipeline's, under its lock.
    MemberTask* next_ = nullptr;        // the member after it
    MemberTask* wait_until_ = this;     // whose work the run's thread waits for when this one's is not done
    bool done_ = false;                 // its work is done
    std::exception_ptr failure_;        // what its work threw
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
        MemberSelection::Marks marks;  // after the walk reached it
    };

    void launch(std::unique_ptr<MemberTask> task);
    // The members gathered so far go to the pool as one job.
    void send_batch();
    // On a worker: the batch's members' work, each done in turn.
    void work_batch(const std::vector<MemberTask*>& tasks, std::size_t worker);
    // The oldest member's turn; false when it ended the run.
    bool finish_oldest();
    void stop_flights();
    // `task`'s work is done (or threw `failure`): it and the members after
    // it commit, in order, as far as their work is done.
    void work_done(MemberTask* task, std::exception_ptr failure = nullptr);
    void commit_ready();  // under mutex_

    NativeRun& run_;
    std::size_t window_;
    std::size_t batch_members_;  // at most in one batch
    std::optional<WorkerPool> pool_;
    std::deque<Flight> flights_;
    std::vector<MemberTask*> batch_;  // gathered, not yet sent
    std::uint64_t batch_bytes_ = 0;   // of compressed stream in batch_
    std::vector<std::future<void>> jobs_;  // the batches sent, until done
    std::atomic<bool> stopping_{false};
    bool ended_ = false;  // a member ended the run
    // What the workers and the run's thread share.
    std::mutex mutex_;
    std::condition_variable turn_;          // the member waited for is done
    MemberTask* waited_for_ = nullptr;      // by the run's thread
    MemberTask* commit_next_ = nullptr;  // the oldest member not committed
    MemberTask* commit_last_ = nullptr;  // the newest member not committed
    bool commits_ended_ = false;
};
