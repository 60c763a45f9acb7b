// Bringing the show's state to a clock without drawing: every frame a run at
// 60 frames a second would draw before that clock goes through AdvanceFrame,
// as the capture tool's --from does, so the frame then drawn is the one such
// a run (and the capture tool at 60 fps) draws there.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

struct DemoResources;

// The frame rate whose frames a replay goes through; a step is one of them.
inline constexpr int kReplayFps = 60;

// The clock of frame k at kReplayFps: round(k * 1000 / 60), halves up.
std::uint32_t ReplayFrameClock(std::int64_t frame);

// The first frame whose clock is `clock` or later.
std::int64_t FirstReplayFrameAtOrAfter(std::uint32_t clock);

// Advances frames one by one, from a starting frame to the last frame before a
// target clock, in as many slices as the caller likes.
class Replay {
public:
    // From frame 0: the state must be the one loading left.
    void FromStart();
    // From the first frame after `clock`, whose frame has been drawn.
    void After(std::uint32_t clock);

    // The frames to go through end before `target`.
    void SetTarget(std::uint32_t target);
    std::uint32_t Target() const { return target_; }

    // True when a target of `target` could be reached from here: no frame at
    // or after it has been advanced.
    bool CanReach(std::uint32_t target) const;

    bool Done() const { return next_ >= end_; }

    // Advances frames until done or until `budget` has been spent (at least
    // one frame when any is left); true when done.
    bool Run(DemoResources& resources, std::chrono::steady_clock::duration budget);
    // Every frame left, at once.
    void RunToEnd(DemoResources& resources);

    std::int64_t NextFrame() const { return next_; }
    std::int64_t FramesAdvanced() const { return advanced_; }

private:
    void Step(DemoResources& resources);

    std::int64_t next_ = 0;  // the first frame not yet advanced
    std::int64_t end_ = 0;   // the first frame at or after the target
    std::uint32_t target_ = 0;
    std::int64_t advanced_ = 0;             // frames advanced since FromStart or After
    std::optional<std::uint32_t> reached_;  // the clock of the latest frame in the state
};
