// The show's state at every whole second of a run at a fixed rate, and more
// often where frames are costly to replay, made ahead of time from the state
// loading left: the snapshot at clock c is the state just before the run's
// first frame at or after c, so that reaching any clock of the run replays
// less than a second of it (a quarter of one in the blob's rows). They are
// made on a copy of the show's state (DetachedShowState) on a thread of their
// own, or, where the platform has no threads, in slices between the frames
// the show draws.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "main/frame_clock.h"
#include "main/main_loop.h"
#include "main/show_state.h"

struct DemoResources;

// Show time between two snapshots, in milliseconds: everywhere, and in the
// rows that draw the blob, whose frames are the only costly ones to replay
// (its mesh twisted vertex by vertex, about 0.4 ms a frame here; a frame of
// the stars takes microseconds, the rest nothing).
inline constexpr std::uint32_t kSnapshotInterval = 1000;
inline constexpr std::uint32_t kBlobSnapshotInterval = 250;

// The clocks the snapshots stand at, from 0 up, below kShowEnd.
std::vector<std::uint32_t> SnapshotClocks();

class ShowSnapshots {
public:
    enum class Maker {
        Thread,        // a thread of their own, started at once
        CallerSlices,  // MakeFor and WaitFor, on the caller's thread
    };

    // Snapshot 0 is `loaded`, the state loading left the show in, whose
    // resources (meshes, render target size) are read here and never again.
    ShowSnapshots(const ShowState& loaded, const DemoResources& resources, FrameClock frames, Maker maker);
    // Stops the thread (within one frame's advance).
    ~ShowSnapshots();
    ShowSnapshots(const ShowSnapshots&) = delete;
    ShowSnapshots& operator=(const ShowSnapshots&) = delete;

    // How many there are, at SnapshotClocks().
    int Count() const { return static_cast<int>(clocks_.size()); }
    // The snapshots made so far, from 0 up: 1 .. Count(). Once made, a
    // snapshot never changes.
    int Ready() const { return ready_.load(std::memory_order_acquire); }
    bool Complete() const { return Ready() == Count(); }
    // Snapshot `index` (below Ready()).
    const ShowState& At(int index) const { return snapshots_[static_cast<std::size_t>(index)]; }
    // The clock snapshot `index` stands at, and the run's frame it stands
    // before (any index 0 .. Count() - 1).
    std::uint32_t ClockAt(int index) const { return clocks_[static_cast<std::size_t>(index)]; }
    std::int64_t FrameOf(int index) const;
    // The last snapshot at or before `clock`, made or not.
    int IndexAtOrBefore(std::uint32_t clock) const;
    // The latest snapshot made whose frame is at or before `frame`.
    int Latest(std::int64_t frame) const;

    // Returns once snapshot `index` (clamped to the last) is made: waits for
    // the thread, or makes what is missing on this thread.
    void WaitFor(int index);
    // Without a thread of their own: makes snapshots for about `budget` (at
    // least one frame's advance when any is left). Nothing with a thread.
    void MakeFor(std::chrono::steady_clock::duration budget);

    // The memory the snapshots' arrays take, each shared array counted once.
    std::size_t Bytes() const;

private:
    // Advances the next frame, and saves the next snapshot when it is due.
    // On the maker's thread (or the caller's without one).
    void Step();
    void Run();

    FrameClock frames_;
    const std::vector<std::uint32_t> clocks_;
    std::vector<ShowState> snapshots_;  // sized once, filled in order
    std::atomic<int> ready_{1};
    // The maker's own: the copy advanced, and its next frame.
    std::unique_ptr<DetachedShowState> work_;
    std::int64_t nextFrame_ = 0;
    // Wakes a WaitFor when a snapshot is made.
    std::mutex mutex_;
    std::condition_variable made_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};
