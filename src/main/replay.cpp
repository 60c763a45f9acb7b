#include "main/replay.h"

#include <algorithm>

#include "main/main_loop.h"

std::uint32_t ReplayFrameClock(std::int64_t frame) {
    return static_cast<std::uint32_t>((frame * 2000 + kReplayFps) / (2 * std::int64_t{kReplayFps}));
}

std::int64_t FirstReplayFrameAtOrAfter(std::uint32_t clock) {
    // From an estimate just below it.
    std::int64_t frame = std::max<std::int64_t>(0, std::int64_t{clock} * kReplayFps / 1000 - 1);
    while (ReplayFrameClock(frame) < clock) {
        ++frame;
    }
    return frame;
}

void Replay::FromStart() {
    next_ = 0;
    end_ = 0;
    target_ = 0;
    advanced_ = 0;
    reached_.reset();
}

void Replay::After(std::uint32_t clock) {
    next_ = FirstReplayFrameAtOrAfter(clock);
    if (ReplayFrameClock(next_) == clock) {
        ++next_;
    }
    end_ = next_;
    target_ = clock;
    advanced_ = 0;
    reached_ = clock;
}

void Replay::SetTarget(std::uint32_t target) {
    target_ = target;
    end_ = std::max(next_, FirstReplayFrameAtOrAfter(target));
}

bool Replay::CanReach(std::uint32_t target) const { return !reached_ || *reached_ < target; }

bool Replay::Run(DemoResources& resources, std::chrono::steady_clock::duration budget) {
    const auto start = std::chrono::steady_clock::now();
    while (next_ < end_) {
        Step(resources);
        if (std::chrono::steady_clock::now() - start >= budget) {
            break;
        }
    }
    return Done();
}

void Replay::RunToEnd(DemoResources& resources) {
    while (next_ < end_) {
        Step(resources);
    }
}

void Replay::Step(DemoResources& resources) {
    reached_ = ReplayFrameClock(next_);
    AdvanceFrame(*reached_, resources);
    ++next_;
    ++advanced_;
}
