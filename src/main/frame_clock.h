// How a run at a fixed frame rate counts its frames: frame k of a run at F
// frames a second shows the scene clock round(k * 1000 / F) ms, halves up.
// The player's seeks (at 60 fps), the capture tool and the page's tests all
// count this way, so frame k of one is frame k of the others.
#pragma once

#include <cstdint>

// Frames first .. end - 1 of a run.
struct FrameRange {
    std::int64_t first = 0;
    std::int64_t end = 0;

    std::int64_t Count() const { return end - first; }
    bool operator==(const FrameRange&) const = default;

    // Part `part` (1 .. parts) of the range split into `parts` contiguous
    // pieces in order, whose counts differ by one at most (the earlier parts
    // take the extra frames). The parts together are the range, each frame
    // in exactly one; a part may be empty when there are more parts than
    // frames. `part` outside 1 .. parts gives an empty range at `end`.
    FrameRange Part(int part, int parts) const;
};

// A motion-blurred run draws each of its frames as the mean of `count`
// sub-frames spread over the first `shutter` of the frame's time: sub-frame i
// of frame k at F frames a second shows round(k * 1000 / F + i * S * 1000 /
// (F * count)) ms. With a shutter of one they are the frames of a run at
// count * F frames a second.
struct SubFrames {
    int count = 1;  // 1 and up; 1 is a plain run
    // How long the shutter is open, in millionths of a frame's time: above
    // 0, at most 1000000 (counted so that a clock is rounded only once).
    std::int64_t shutterMillionths = 1000000;
};

class FrameClock {
public:
    // `fps` from 1 up; above 1000 two frames would share a millisecond.
    // With sub-frames the clock counts those (ClockOf), not the frames.
    explicit FrameClock(int fps, SubFrames subFrames = {});

    int Fps() const { return fps_; }
    const SubFrames& Sub() const { return sub_; }

    // The scene clock of frame `frame` (from 0); with sub-frames, of sub-frame
    // `frame`, which is sub-frame frame % count of frame frame / count.
    std::uint32_t ClockOf(std::int64_t frame) const;

    // The first frame (or sub-frame) whose clock is `clock` or later.
    std::int64_t FirstFrameAtOrAfter(std::uint32_t clock) const;

    // The frames (or sub-frames) whose clocks lie in [from, to); empty (at the
    // first one not before `from`) when none does.
    FrameRange FramesBetween(std::uint32_t from, std::uint32_t to) const;

    // The sub-frames of the frames `frames`.
    FrameRange SubFramesOf(FrameRange frames) const {
        return {frames.first * sub_.count, frames.end * sub_.count};
    }

private:
    int fps_;
    SubFrames sub_;
};
