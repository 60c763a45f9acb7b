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

namespace {
constexpr std::int64_t kMillionths = 1000000;
}  // namespace

FrameClock::FrameClock(int fps, SubFrames subFrames)
    : fps_(std::max(fps, 1)),
      sub_{std::max(subFrames.count, 1),
           std::clamp<std::int64_t>(subFrames.shutterMillionths, 1, kMillionths)} {}

std::uint32_t FrameClock::ClockOf(std::int64_t frame) const {
    if (sub_.count == 1) {
        return static_cast<std::uint32_t>((frame * 2000 + fps_) / (2 * std::int64_t{fps_}));
    }
    // k * 1000 / F + i * S * 1000 / (F * n) over one denominator, F * n * 10^6,
    // rounded once, halves up.
    const std::int64_t n = sub_.count;
    const std::int64_t k = frame / n;
    const std::int64_t i = frame % n;
    const std::int64_t numerator = 1000 * (k * n * kMillionths + i * sub_.shutterMillionths);
    const std::int64_t denominator = std::int64_t{fps_} * n * kMillionths;
    return static_cast<std::uint32_t>((2 * numerator + denominator) / (2 * denominator));
}

std::int64_t FrameClock::FirstFrameAtOrAfter(std::uint32_t clock) const {
    // From an estimate just below it: the first sub-frame of a frame whose
    // clock is not after it.
    std::int64_t frame = std::max<std::int64_t>(0, std::int64_t{clock} * fps_ / 1000 - 1) * sub_.count;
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
