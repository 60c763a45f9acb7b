// The star field: 4000 small textured squares flying towards the viewer,
// brightening as they come, and starting again far away once past.
#pragma once

#include <cstdint>

#include "platform/texture.h"

struct Star {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;  // the viewer sits at 0 and looks along -z
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
};

constexpr int kStarCount = 4000;  // stars in one star array

// What the star field keeps between frames besides the stars themselves: the
// random sequence's place and the step time. Seeking saves it once loading is
// done and puts it back to replay the show from its start.
struct StarFieldState {
    std::uint32_t randomState = 1;
    std::uint32_t lastStepTime = 0;
};
StarFieldState SaveStarFieldState();
void RestoreStarFieldState(const StarFieldState& state);

// The show's one random sequence, 0 … 32767, never seeded: the same field on
// every run.
std::int32_t NextRandom();

// The functions below that take a StarFieldState change that one instead of
// the module's: a copy of the show's state can be advanced away from the
// show's own (on another thread) with exactly the same arithmetic.
std::int32_t NextRandom(StarFieldState& field);

// Fills kStarCount stars from the random sequence.
void InitStars(Star* stars);

// Accounts for the time since the last step (the time up to which star
// movement has been accounted, shared by every star array; 0 at program start) in whole 10 ms steps and
// returns the depth every star moves by. A time before lastStepTime (a new star scene whose clock starts
// again) is taken as the new last step time without a step.
float AdvanceStarTime(std::uint32_t now);
float AdvanceStarTime(std::uint32_t now, StarFieldState& field);

// Moves one star towards the viewer by step; a star that passes the viewer
// starts again at the far end at a new random place.
void MoveStar(Star& star, float step);
void MoveStar(Star& star, float step, StarFieldState& field);

// One frame's movement without drawing: leaves the stars, the step time and the
// random sequence exactly as DrawStars with the same arguments would.
void StepStars(std::uint32_t now, Star* stars);
void StepStars(std::uint32_t now, Star* stars, StarFieldState& field);

// One frame: the stars drawn where they are, then moved. rollTime rolls the
// view (the show passes 0).
void DrawStars(std::uint32_t now, Star* stars, GLWrapper::Texture& texture, std::uint32_t rollTime);
