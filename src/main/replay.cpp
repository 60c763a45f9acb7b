/*
 * Replays frames without drawing. next_ marks the first frame not yet advanced or drawn, and end_
 * marks the target. Call FromStart or FromFrame, then SetTarget, then Step, Run or RunToEnd.
 */
#include "main/replay.h"

#include <algorithm>

void Replay::FromStart() { FromFrame(0); }

void Replay::FromFrame(std::int64_t frame) {
    next_ = std::max<std::int64_t>(frame, 0);
    end_ = next_;
    target_ = frames_.ClockOf(next_);
    advanced_ = 0;
}

void Replay::SetTarget(std::uint32_t target) {
    SetTargetFrame(frames_.FirstFrameAtOrAfter(target));
    // Target then reports the clock that was asked for, not the found frame's own clock.
    target_ = target;
}

void Replay::SetTargetFrame(std::int64_t frame) {
    target_ = frames_.ClockOf(frame);
    // A target behind next_ leaves end_ at next_, so Done is true at once and nothing is replayed
    // backwards.
    end_ = std::max(next_, frame);
}

bool Replay::Step(DemoResources& resources) {
    if (Done()) {
        return false;
    }
    AdvanceFrame(frames_.ClockOf(next_), resources);
    ++next_;
    ++advanced_;
    return true;
}

bool Replay::Run(DemoResources& resources, std::chrono::steady_clock::duration budget) {
    const auto start = std::chrono::steady_clock::now();
    while (Step(resources)) {
        if (std::chrono::steady_clock::now() - start >= budget) {
            break;
        }
    }
    return Done();
}

void Replay::RunToEnd(DemoResources& resources) {
    while (Step(resources)) {
    }
}

FrameOutcome Replay::DrawRunFrame(std::int64_t frame, DemoResources& resources) {
    SetTargetFrame(frame);
    RunToEnd(resources);
    const std::uint32_t clock = frames_.ClockOf(frame);
    // Marks the drawn frame as done so it is not advanced again; an earlier frame leaves next_ as
    // it was.
    if (frame >= next_) {
        next_ = frame + 1;
        end_ = next_;
    }
    return DrawFrame(clock, resources);
}
