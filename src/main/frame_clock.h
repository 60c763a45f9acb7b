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

class FrameClock {
public:
    // `fps` from 1 up; above 1000 two frames would share a millisecond.
    explicit FrameClock(int fps);

    int Fps() const { return fps_; }

    // The scene clock of frame `frame` (from 0).
    std::uint32_t ClockOf(std::int64_t frame) const;

    // The first frame whose clock is `clock` or later.
    std::int64_t FirstFrameAtOrAfter(std::uint32_t clock) const;

    // The frames whose clocks lie in [from, to); empty (at the first frame
    // not before `from`) when none does.
    FrameRange FramesBetween(std::uint32_t from, std::uint32_t to) const;

private:
    int fps_;
};
