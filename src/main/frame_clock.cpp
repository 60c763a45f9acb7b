#include "main/frame_clock.h"

#include <algorithm>

FrameRange FrameRange::Part(int part, int parts) const {
    if (parts < 1 || part < 1 || part > parts || Count() <= 0) {
        return {end, end};
    }
    const std::int64_t base = Count() / parts;
    const std::int64_t extra = Count() % parts;
    // Parts 1 .. extra take base + 1 frames, the rest base.
    auto startOf = [&](std::int64_t k) {
        return first + (k - 1) * base + std::min<std::int64_t>(k - 1, extra);
    };
    return {startOf(part), startOf(part + 1)};
}

FrameClock::FrameClock(int fps) : fps_(std::max(fps, 1)) {}

std::uint32_t FrameClock::ClockOf(std::int64_t frame) const {
    return static_cast<std::uint32_t>((frame * 2000 + fps_) / (2 * std::int64_t{fps_}));
}

std::int64_t FrameClock::FirstFrameAtOrAfter(std::uint32_t clock) const {
    // From an estimate just below it.
    std::int64_t frame = std::max<std::int64_t>(0, std::int64_t{clock} * fps_ / 1000 - 1);
    while (ClockOf(frame) < clock) {
        ++frame;
    }
    return frame;
}

FrameRange FrameClock::FramesBetween(std::uint32_t from, std::uint32_t to) const {
    FrameRange range;
    range.first = FirstFrameAtOrAfter(from);
    range.end = std::max(range.first, FirstFrameAtOrAfter(to));
    return range;
}
