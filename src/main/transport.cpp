/*
 * Keeps the scene clock as a base clock plus the ticks since it was set, and puts the music at
 * that same moment whenever the clock starts, plays or holds.
 */
#include "main/transport.h"

#include <utility>

#include "platform/music.h"

Transport::Transport(Tick tick) : tick_(std::move(tick)) {}

void Transport::Start(std::uint32_t clock) {
    StartMusicAt(clock);
    baseClock_ = clock;
    baseTick_ = tick_();
    running_ = true;
}

void Transport::Play(std::uint32_t clock) {
    ResumeMusicAt(clock);
    baseClock_ = clock;
    baseTick_ = tick_();
    running_ = true;
}

void Transport::Hold(std::uint32_t clock) {
    if (running_) {
        PauseMusic();
    }
    // Also when standing already: a step moves the music with the picture.
    MoveMusicTo(clock);
    baseClock_ = clock;
    running_ = false;
}

// Unsigned subtraction keeps the elapsed ticks right across the counter's wrap: a base tick of
// 4294967290 and a tick of 4 give 10.
std::uint32_t Transport::Clock() const { return running_ ? baseClock_ + (tick_() - baseTick_) : baseClock_; }
