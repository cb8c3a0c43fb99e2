#include "posix/worker_pool.hpp"

#include <sched.h>
#include <unistd.h>

unsigned online_cores() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0)
        return static_cast<unsigned>(CPU_COUNT(&allowed));
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<unsigned>(online) : 1;
}

WorkerPool::WorkerPool(std::size_t threads) {
    const std::size_t count = threads == 0 ? 1 : threads;
    threads_.reserve(count);
    try {
        for (std::size_t i = 0; i < count; ++i) threads_.emplace_back(&WorkerPool::serve, this, i);
    } catch (...) {
        stop();  // the threads started so far
        throw;
    }
}

WorkerPool::~WorkerPool() { stop(); }

void WorkerPool::stop() {
    {
        const std::lock_guard lock(mutex_);
        closing_ = true;
        queue_.clear();
    }
    wake_.notify_all();
    for (std::thread& thread : threads_)
        if (thread.joinable()) thread.join();
}

std::future<void> WorkerPool::submit(Job job) {
    std::packaged_task<void(std::size_t)> task(std::move(job));
    std::future<void> done = task.get_future();
    {
        const std::lock_guard lock(mutex_);
        queue_.push_back(std::move(task));
    }
    wake_.notify_one();
    return done;
}

void WorkerPool::drop_queued() {
    const std::lock_guard lock(mutex_);
    queue_.clear();
}

void WorkerPool::serve(std::size_t worker) {
    for (;;) {
        std::packaged_task<void(std::size_t)> task;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return closing_ || !queue_.empty(); });
            if (closing_) return;
            task = std::move(queue_.front());
            queue_.pop_front();
        }
        task(worker);
    }
}
