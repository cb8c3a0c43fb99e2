// Threads for work that splits into independent jobs (members compressed or
// decoded side by side). A fixed set of threads takes the jobs in the order
// they are given; each job is told which thread runs it, so that its caller
// can keep one work area per thread (an encoder, a decoder) and reuse it
// from job to job. Whoever needs the jobs' results in order keeps their
// futures in that order.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

// The processors this process may run on (its affinity, as nproc counts
// them), at least 1.
unsigned online_cores();

// One work area a worker (an encoder, a decoder), made by the worker on its
// first job, so that each thread touches only its own.
template <typename Area>
class WorkAreas {
public:
    explicit WorkAreas(std::size_t workers) : areas_(workers) {}
    Area& operator[](std::size_t worker) {
        std::unique_ptr<Area>& area = areas_.at(worker);
        if (!area) area = std::make_unique<Area>();
        return *area;
    }

private:
    std::vector<std::unique_ptr<Area>> areas_;
};

class WorkerPool {
public:
    using Job = std::function<void(std::size_t worker)>;  // worker: 0 to size() - 1

    // Starts `threads` threads (at least one); throws std::system_error when
    // the system has none to give.
    explicit WorkerPool(std::size_t threads);
    // Drops the jobs not begun and waits for those running.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    std::size_t size() const { return threads_.size(); }

    // The future is ready once the job has run, holding what it threw; a
    // job dropped before it began leaves it broken (std::future_error).
    std::future<void> submit(Job job);
    // Drops the jobs not begun; those running go on.
    void drop_queued();

private:
    void serve(std::size_t worker);
    void stop();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::packaged_task<void(std::size_t)>> queue_;
    bool closing_ = false;
    std::vector<std::thread> threads_;
};
