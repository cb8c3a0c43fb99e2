#include "tool/member_pipeline.hpp"

MemberPipeline::MemberPipeline(NativeRun& run, unsigned jobs, std::size_t window)
    : run_(run), window_(jobs > 1 && window > 1 ? window : 1) {
    if (jobs > 1) pool_.emplace(jobs);
}

MemberPipeline::~MemberPipeline() { stop_flights(); }

void MemberPipeline::stop_flights() {
    stopping_ = true;
    if (pool_) pool_->drop_queued();
    for (Flight& flight : flights_)
        if (flight.work.valid()) flight.work.wait();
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
    if (!pool_) {
        flights_.push_back(std::move(flight));
        launched.take_turn();
        if (launched.has_work()) launched.work(0);
        return;
    }
    if (launched.has_work()) flight.work = pool_->submit([&launched](std::size_t worker) { launched.work(worker); });
    flights_.push_back(std::move(flight));
}

bool MemberPipeline::finish_oldest() {
    Flight& oldest = flights_.front();
    if (pool_) oldest.task->take_turn();
    if (oldest.work.valid()) oldest.work.get();  // what the work threw goes on from here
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
