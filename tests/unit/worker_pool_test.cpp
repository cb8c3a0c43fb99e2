// posix's WorkerPool: every job runs once, on a worker that tells its index,
// its exception reaching its future, and a dropped job never runs.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

#include "posix/worker_pool.hpp"

namespace {

TEST(WorkerPool, EveryJobRunsOnceOnAWorkerOfItsOwnIndex) {
    WorkerPool pool(3);
    ASSERT_EQ(pool.size(), 3u);
    std::vector<std::atomic<int>> runs(200);
    std::vector<std::size_t> worker_of(runs.size(), 99);
    std::vector<std::future<void>> done;
    for (std::size_t i = 0; i < runs.size(); ++i)
        done.push_back(pool.submit([&, i](std::size_t worker) {
            ++runs[i];
            worker_of[i] = worker;
        }));
    for (auto& future : done) future.get();
    for (std::size_t i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(runs[i], 1) << i;
        EXPECT_LT(worker_of[i], 3u) << i;
    }
    EXPECT_GE(online_cores(), 1u);
}

TEST(WorkerPool, AJobsExceptionReachesItsFutureAndDroppedJobsNeverRun) {
    WorkerPool pool(1);
    std::future<void> thrown = pool.submit([](std::size_t) { throw std::runtime_error("out of memory"); });
    EXPECT_THROW(thrown.get(), std::runtime_error);

    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> began{false};
    std::future<void> blocking = pool.submit([&](std::size_t) {
        began = true;
        released.wait();
    });
    std::atomic<int> dropped_runs{0};
    std::future<void> dropped = pool.submit([&](std::size_t) { ++dropped_runs; });
    while (!began) std::this_thread::yield();
    pool.drop_queued();
    release.set_value();
    blocking.get();
    EXPECT_THROW(dropped.get(), std::future_error);
    EXPECT_EQ(dropped_runs, 0);
}

}  // namespace
