#include "tool/member_pipeline.hpp"

#include <algorithm>
#include <chrono>

namespace {

// A batch is sent once it holds this much compressed stream: enough that
// waking a thread for it costs little beside decoding it.
constexpr std::uint64_t kBatchBytes = 256 * 1024;

}  // namespace

MemberPipeline::MemberPipeline(NativeRun& run, unsigned jobs, std::size_t window)
    : run_(run), window_(jobs > 1 && window > 1 ? window : 1), batch_members_(1) {
    if (jobs <= 1) return;
    pool_.emplace(jobs);
    // Batches small enough that every thread has some while the window is full.
    batch_members_ = std::max<std::size_t>(1, window_ / (2 * std::size_t{jobs}));
}

MemberPipeline::~MemberPipeline() { stop_flights(); }

void MemberPipeline::stop_flights() {
    stopping_ = true;
    batch_.clear();
    if (pool_) pool_->drop_queued();
    for (std::future<void>& job : jobs_) job.wait();  // one dropped before it ran is broken, and ready
    jobs_.clear();
    {
        const std::lock_guard lock(mutex_);
        commits_ended_ = true;
        commit_next_ = commit_last_ = nullptr;
    }
    // Newest first, as one thread would never have made them.
    while (!flights_.empty()) flights_.pop_back();
}

void MemberPipeline::run(const Prepare& prepare) {
    ArchiveMember member;
    Problem problem;
    std::optional<std::pair<ArchiveMember, Problem>> walk_break;
    while (!ended_) {
        const WalkStep step = run_.walk_selected(member, problem);
        if (step == WalkStep::end) break;
        if (step == WalkStep::broken) {
            walk_break.emplace(member, problem);
            break;
        }
        MemberSelection::Marks marks = run_.selection_marks();
        std::unique_ptr<MemberTask> task = prepare(member);
        if (ended_) break;  // in settle: this member is not reached
        launch(std::move(task));
        flights_.back().marks = std::move(marks);
        while (!ended_ && flights_.size() >= window_) finish_oldest();
    }
    while (!ended_ && !flights_.empty()) finish_oldest();
    if (ended_) {
        stop_flights();
        return;
    }
    if (walk_break) run_.report_walk_break(walk_break->first, walk_break->second);
}

void MemberPipeline::launch(std::unique_ptr<MemberTask> task) {
    MemberTask& launched = *task;
    flights_.push_back(Flight{std::move(task), {}});
    {
        const std::lock_guard lock(mutex_);
        if (commit_last_)
            commit_last_->next_ = &launched;
        else
            commit_next_ = &launched;
        commit_last_ = &launched;
    }
    if (!pool_) {
        launched.take_turn();
        if (launched.has_work()) launched.work(0);
        work_done(&launched);
        return;
    }
    if (!launched.has_work()) {
        work_done(&launched);
        return;
    }
    batch_.push_back(&launched);
    batch_bytes_ += launched.member().stream_size();
    if (batch_bytes_ >= kBatchBytes || batch_.size() >= batch_members_) send_batch();
}

void MemberPipeline::send_batch() {
    if (batch_.empty()) return;
    // The run's thread waits for the batch's small members at once; a large
    // one that ends it, alone.
    MemberTask* const last = batch_.back();
    MemberTask* const last_small =
        batch_.size() > 1 && last->member().stream_size() >= kBatchBytes ? batch_[batch_.size() - 2] : last;
    {
        const std::lock_guard lock(mutex_);
        for (MemberTask* task : batch_) task->wait_until_ = task == last ? last : last_small;
    }
    std::erase_if(jobs_, [](const std::future<void>& job) {
        return job.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    });
    jobs_.push_back(pool_->submit(
        [this, tasks = std::move(batch_)](std::size_t worker) { work_batch(tasks, worker); }));
    batch_.clear();
    batch_bytes_ = 0;
}

void MemberPipeline::work_batch(const std::vector<MemberTask*>& tasks, std::size_t worker) {
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        try {
            tasks[i]->work(worker);
        } catch (...) {
            // The run ends at the first of them; those after it never run.
            for (std::size_t rest = i; rest < tasks.size(); ++rest) work_done(tasks[rest], std::current_exception());
            return;
        }
        work_done(tasks[i]);
    }
}

void MemberPipeline::work_done(MemberTask* task, std::exception_ptr failure) {
    const std::lock_guard lock(mutex_);
    task->done_ = true;
    task->failure_ = std::move(failure);
    if (!task->failure_) commit_ready();
    if (waited_for_ == task) turn_.notify_one();
}

void MemberPipeline::commit_ready() {
    while (!commits_ended_ && commit_next_ && commit_next_->done_ && !commit_next_->failure_) {
        MemberTask* const task = commit_next_;
        commits_ended_ = !task->commit();
        commit_next_ = task->next_;
        if (!commit_next_) commit_last_ = nullptr;
    }
}

bool MemberPipeline::finish_oldest() {
    MemberTask& oldest = *flights_.front().task;
    if (!batch_.empty() && batch_.front() == &oldest) send_batch();  // its work is still gathered
    if (pool_) oldest.take_turn();
    std::exception_ptr failure;
    {
        std::unique_lock lock(mutex_);
        if (!oldest.done_) {
            // The one waited for is done last of those in its batch up to it.
            MemberTask* const until = oldest.wait_until_;
            waited_for_ = until;
            turn_.wait(lock, [until] { return until->done_; });
            waited_for_ = nullptr;
        }
        failure = oldest.failure_;
    }
    if (failure) std::rethrow_exception(failure);  // what the work threw goes on from here
    if (!oldest.finish()) {
        ended_ = true;
        // One thread would have walked no further.
        run_.restore_selection_marks(std::move(flights_.front().marks));
    }
    flights_.pop_front();
    return !ended_;
}

bool MemberPipeline::settle(const std::function<bool(const MemberTask&)>& blocks) {
    auto blocking = [&] {
        for (const Flight& flight : flights_)
            if (blocks(*flight.task)) return true;
        return false;
    };
    while (!ended_ && blocking()) finish_oldest();
    return !ended_;
}
