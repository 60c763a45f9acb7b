// The main loop and the scene clock.
#pragma once

#include <cstdint>

struct DemoResources;

constexpr std::uint32_t kFadeEnd = 2000;           // the opening fade's length in ms
constexpr std::uint32_t kShowEnd = 105000;         // the show's end in ms
constexpr std::uint32_t kClockLimit = 820130816u;  // 0x30e23400, the loop's own bound

// Reads the tick into the clock's zero.
void StartSceneClock();

// Milliseconds since StartSceneClock, modulo 2^32 so a wrapping tick is harmless.
std::uint32_t ReadSceneClock();

enum class FrameOutcome { Drawn, ShowOver };

// One frame's drawing at the given clock: matrices reset, buffers cleared,
// white, then the opening fade or the schedule. ShowOver (nothing drawn) from
// the show's end on. Shared by the show and the capture tool.
FrameOutcome DrawFrame(std::uint32_t sceneClock, DemoResources& resources);

// What DrawFrame at this clock would leave for later frames, without drawing
// (the fade and the end leave nothing). Seeking runs it over the frames it skips.
void AdvanceFrame(std::uint32_t sceneClock, DemoResources& resources);

// The opening fade's clear colour at a clock below kFadeEnd.
struct FadeColour {
    float red, green, blue, alpha;
};
FadeColour OpeningFadeColour(std::uint32_t sceneClock);

// Frames until Escape (or a closed window, or the clock limit); ends the
// process with status 0 at the show's end.
void RunMainLoop(DemoResources& resources);
