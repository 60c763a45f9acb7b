// Bringing the show's state to a clock without drawing: every frame a run at
// a fixed rate draws before that clock goes through AdvanceFrame, so the frame
// then drawn is the one such a run draws there. The player's seeks replay a
// 60 fps run; the capture tool and the page's tests replay a run at their own
// rate.
#pragma once

#include <chrono>
#include <cstdint>

#include "main/frame_clock.h"
#include "main/main_loop.h"

struct DemoResources;

// The run whose frames the player's seeks go through: its frames, like the
// capture tool's at this rate, step one at a time while paused.
inline constexpr int kViewerFps = 60;

// Advances the frames of a run one by one, from a starting frame to the last
// frame before a target, in as many slices as the caller likes.
class Replay {
public:
    explicit Replay(FrameClock frames) : frames_(frames) {}

    const FrameClock& Frames() const { return frames_; }

    // From frame 0: the state must be the one loading left.
    void FromStart();
    // From frame `frame`: the state must be the run's just before it (a
    // snapshot's, show_snapshots.h).
    void FromFrame(std::int64_t frame);

    // The frames to go through end before the first frame at or after `target`.
    void SetTarget(std::uint32_t target);
    // The frames to go through end before `frame`.
    void SetTargetFrame(std::int64_t frame);
    std::uint32_t Target() const { return target_; }

    bool Done() const { return next_ >= end_; }
    // The frames left to advance before the target.
    std::int64_t FramesLeft() const { return end_ > next_ ? end_ - next_ : 0; }

    // Advances the next frame before the target; false (nothing done) when
    // none is left.
    bool Step(DemoResources& resources);
    // Advances frames until done or until `budget` has been spent (at least
    // one frame when any is left); true when done.
    bool Run(DemoResources& resources, std::chrono::steady_clock::duration budget);
    // Every frame left, at once.
    void RunToEnd(DemoResources& resources);

    // Frame `frame` of the run drawn, after advancing every frame before it
    // that has been neither advanced nor drawn; it then counts as drawn. A
    // frame before those is drawn as it stands.
    FrameOutcome DrawRunFrame(std::int64_t frame, DemoResources& resources);

    std::int64_t NextFrame() const { return next_; }
    std::int64_t FramesAdvanced() const { return advanced_; }

private:
    FrameClock frames_;
    std::int64_t next_ = 0;  // the first frame not yet advanced or drawn
    std::int64_t end_ = 0;   // the first frame at or after the target
    std::uint32_t target_ = 0;
    std::int64_t advanced_ = 0;  // frames advanced since FromStart or FromFrame
};
