// The viewer's scene clock and the music, moved together: wherever the clock
// is put, running or standing, the track is put at the same moment.
#pragma once

#include <cstdint>
#include <functional>

class Transport {
public:
    using Tick = std::function<std::uint32_t()>;  // milliseconds, wrapping

    explicit Transport(Tick tick);

    // The first start: the clock runs from `clock` and the music starts at the
    // same moment of the track (with the show's message when it cannot play).
    void Start(std::uint32_t clock);
    // The clock runs from `clock`; the music plays from the same moment.
    void Play(std::uint32_t clock);
    // The clock stands at `clock`; the music is paused at the same moment.
    void Hold(std::uint32_t clock);

    // The scene clock: where it was put, plus the ticks since while running.
    std::uint32_t Clock() const;
    bool Running() const { return running_; }

private:
    Tick tick_;
    bool running_ = false;
    std::uint32_t baseClock_ = 0;
    std::uint32_t baseTick_ = 0;
};
