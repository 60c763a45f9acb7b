/*
 * Chooses the clocks the snapshots stand at and makes them by replaying the show, one frame per
 * Step, on a detached copy of its state. Step is the only writer. It advances work_ until the next
 * snapshot's frame is due, stores the saved state and publishes the new count through ready_,
 * which readers load with acquire ordering. Run drives Step on the maker thread; WaitFor and
 * MakeFor drive it on the caller's thread when there is none.
 */
#include "main/show_snapshots.h"

#include <algorithm>
#include <set>
#include <span>

#include "main/scene_schedule.h"

std::vector<std::uint32_t> SnapshotClocks() {
    std::vector<std::uint32_t> clocks;
    // Candidates come every 250 ms, and one is kept when it falls on a whole second or inside a
    // row that draws the blob. The fade row has no effects and RowOf gives 0 past the end, so both
    // keep only whole seconds. Clock 0 is always kept.
    for (std::uint32_t clock = 0; clock < kShowEnd; clock += kBlobSnapshotInterval) {
        const std::span<const TimetableRow> rows = ShowRows();
        const int row = RowOf(clock);
        bool blob = false;
        if (row >= 1 && static_cast<std::size_t>(row) <= rows.size()) {
            const std::span<const SceneEffect> effects = rows[static_cast<std::size_t>(row) - 1].Effects();
            blob = std::find(effects.begin(), effects.end(), SceneEffect::Blob) != effects.end();
        }
        if (clock % kSnapshotInterval == 0 || blob) {
            clocks.push_back(clock);
        }
    }
    return clocks;
}

ShowSnapshots::ShowSnapshots(const ShowState& loaded, const DemoResources& resources, FrameClock frames,
                             Maker maker)
    : frames_(frames),
      clocks_(SnapshotClocks()),
      snapshots_(clocks_.size()),
      work_(std::make_unique<DetachedShowState>(loaded, resources)) {
    // ready_ starts at 1, so Step never remakes this snapshot.
    snapshots_[0] = loaded;
    if (maker == Maker::Thread) {
        // Started last, after every member the thread reads has been set up.
        thread_ = std::thread([this] { Run(); });
    }
}

ShowSnapshots::~ShowSnapshots() {
    if (thread_.joinable()) {
        // Run checks the flag between Steps, and a Step advances at most one frame, so the join
        // waits at most that long.
        stop_.store(true, std::memory_order_relaxed);
        thread_.join();
    }
}

std::int64_t ShowSnapshots::FrameOf(int index) const { return frames_.FirstFrameAtOrAfter(ClockAt(index)); }

int ShowSnapshots::IndexAtOrBefore(std::uint32_t clock) const {
    // clocks_ starts at 0, so there is always one.
    return static_cast<int>(std::upper_bound(clocks_.begin(), clocks_.end(), clock) - clocks_.begin()) - 1;
}

int ShowSnapshots::Latest(std::int64_t frame) const {
    // A snapshot stands before the first frame at or after its clock, which
    // is at or before `frame` exactly when `frame`'s clock has reached it.
    return std::min(IndexAtOrBefore(frame <= 0 ? 0 : frames_.ClockOf(frame)), Ready() - 1);
}

void ShowSnapshots::Step() {
    // Only the maker moves ready_ on.
    const int index = ready_.load(std::memory_order_relaxed);
    if (index >= Count()) {
        return;
    }
    const std::int64_t due = FrameOf(index);
    // Advancing at most one frame per call keeps each Step short, so the stop flag, MakeFor's
    // budget and WaitFor are checked often. The snapshot stands before frame due, so frames 0 to
    // due - 1 have been advanced when it is saved.
    if (nextFrame_ < due) {
        work_->Advance(frames_.ClockOf(nextFrame_));
        ++nextFrame_;
    }
    if (nextFrame_ < due) {
        return;
    }
    snapshots_[static_cast<std::size_t>(index)] = work_->Save();
    {
        // Storing under the mutex means a WaitFor that has just checked Ready() under the lock is
        // already waiting when notify_all runs, so its wake-up is not lost.
        const std::lock_guard<std::mutex> lock(mutex_);
        ready_.store(index + 1, std::memory_order_release);
    }
    made_.notify_all();
    if (index + 1 == Count()) {
        work_.reset();  // its copy of the arrays and meshes is no longer needed
    }
}

void ShowSnapshots::Run() {
    while (!stop_.load(std::memory_order_relaxed) && !Complete()) {
        Step();
    }
}

void ShowSnapshots::WaitFor(int index) {
    index = std::clamp(index, 0, Count() - 1);
    if (thread_.joinable()) {
        std::unique_lock<std::mutex> lock(mutex_);
        made_.wait(lock, [&] { return Ready() > index; });
        return;
    }
    while (Ready() <= index) {
        Step();
    }
}

void ShowSnapshots::MakeFor(std::chrono::steady_clock::duration budget) {
    if (thread_.joinable()) {
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    while (!Complete()) {
        Step();
        // Checked after the Step, so at least one frame's advance is made whenever any snapshot is
        // left.
        if (std::chrono::steady_clock::now() - start >= budget) {
            break;
        }
    }
}

std::size_t ShowSnapshots::Bytes() const {
    std::set<const void*> counted;
    std::size_t bytes = 0;
    const int ready = Ready();
    for (int i = 0; i < ready; ++i) {
        const ShowState& state = At(i);
        // Each array once, whichever snapshots share it.
        ShowState unshared;
        // Snapshots whose arrays did not change share the same pointers. Each pointer is counted
        // the first time it is seen and left null afterwards, which adds nothing.
        if (counted.insert(state.starsA.get()).second) {
            unshared.starsA = state.starsA;
        }
        if (counted.insert(state.starsB.get()).second) {
            unshared.starsB = state.starsB;
        }
        if (counted.insert(state.blob.get()).second) {
            unshared.blob = state.blob;
        }
        bytes += ShowStateBytes(unshared);
    }
    return bytes;
}
