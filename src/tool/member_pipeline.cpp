#include "tool/member_pipeline.hpp"

#include <algorithm>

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
    batch_done_.clear();
    if (pool_) pool_->drop_queued();
    for (Flight& flight : flights_)
        if (flight.work.valid()) flight.work.wait();
    {
        const std::lock_guard lock(commit_mutex_);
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
    Flight flight{std::move(task), {}, {}};
    MemberTask& launched = *flight.task;
    {
        const std::lock_guard lock(commit_mutex_);
        if (commit_last_)
            commit_last_->next_ = &launched;
        else
            commit_next_ = &launched;
        commit_last_ = &launched;
    }
    if (!pool_) {
        flights_.push_back(std::move(flight));
        launched.take_turn();
        if (launched.has_work()) launched.work(0);
        work_done(&launched);
        return;
    }
    if (launched.has_work()) {
        batch_.push_back(&launched);
        flight.work = batch_done_.emplace_back().get_future();
        batch_bytes_ += launched.member().stream_size();
    } else {
        work_done(&launched);
    }
    flights_.push_back(std::move(flight));
    if (batch_bytes_ >= kBatchBytes || batch_.size() >= batch_members_) send_batch();
}

void MemberPipeline::send_batch() {
    if (batch_.empty()) return;
    // The job owns the promises: one dropped before it ran breaks them, so
    // that nobody waits for it.
    auto done = std::make_shared<std::vector<std::promise<void>>>(std::move(batch_done_));
    pool_->submit([this, tasks = std::move(batch_), done](std::size_t worker) {
        for (std::size_t i = 0; i < tasks.size(); ++i) {
            try {
                tasks[i]->work(worker);
                work_done(tasks[i]);
                (*done)[i].set_value();
            } catch (...) {
                for (std::size_t rest = i; rest < tasks.size(); ++rest) (*done)[rest].set_exception(std::current_exception());
                return;
            }
        }
    });
    batch_.clear();
    batch_done_.clear();
    batch_bytes_ = 0;
}

void MemberPipeline::work_done(MemberTask* task) {
    const std::lock_guard lock(commit_mutex_);
    task->done_ = true;
    commit_ready();
}

void MemberPipeline::commit_ready() {
    while (commit_next_ && commit_next_->done_ && !commits_ended_) {
        MemberTask* const task = commit_next_;
        commits_ended_ = !task->commit();
        commit_next_ = task->next_;
        if (!commit_next_) commit_last_ = nullptr;
    }
}

bool MemberPipeline::finish_oldest() {
    Flight& oldest = flights_.front();
    if (!batch_.empty() && batch_.front() == oldest.task.get()) send_batch();  // its work is still gathered
    if (pool_) oldest.task->take_turn();
    if (oldest.work.valid()) oldest.work.get();  // what the work threw goes on from here
    {
        const std::lock_guard lock(commit_mutex_);
        commit_ready();
    }
    if (!oldest.task->finish()) {
        ended_ = true;
        // One thread would have walked no further.
        run_.restore_selection_marks(std::move(oldest.marks));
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
