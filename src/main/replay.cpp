#include "main/replay.h"

#include <algorithm>

void Replay::FromStart() {
    next_ = 0;
    end_ = 0;
    target_ = 0;
    advanced_ = 0;
    reached_.reset();
}

void Replay::After(std::uint32_t clock) {
    next_ = frames_.FirstFrameAtOrAfter(clock);
    if (frames_.ClockOf(next_) == clock) {
        ++next_;
    }
    end_ = next_;
    target_ = clock;
    advanced_ = 0;
    reached_ = clock;
}

void Replay::SetTarget(std::uint32_t target) {
    SetTargetFrame(frames_.FirstFrameAtOrAfter(target));
    target_ = target;
}

void Replay::SetTargetFrame(std::int64_t frame) {
    target_ = frames_.ClockOf(frame);
    end_ = std::max(next_, frame);
}

bool Replay::CanReach(std::uint32_t target) const { return !reached_ || *reached_ < target; }

bool Replay::Step(DemoResources& resources) {
    if (Done()) {
        return false;
    }
    reached_ = frames_.ClockOf(next_);
    AdvanceFrame(*reached_, resources);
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
    if (frame >= next_) {
        next_ = frame + 1;
        end_ = next_;
        reached_ = clock;
    }
    return DrawFrame(clock, resources);
}
