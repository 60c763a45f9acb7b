/*
 * Keeps one module-wide state behind free functions: a linear congruential random sequence and the
 * step time. Overloads taking a StarFieldState change that copy instead. InitStars fills a star
 * array from the sequence. Each frame, AdvanceStarTime turns elapsed milliseconds into a depth
 * step, and MoveStar pushes every star forward, re-placing it from the sequence once it passes z =
 * 0. DrawStars draws and then moves, while StepStars only moves, so both take random numbers in
 * the same order.
 */
#include "effects/star_field.h"

#include <cmath>

#include "effects/star_field_testing.h"
#include "platform/gl.h"

namespace {

// The module's state: the random sequence and the step time, shared by both
// star arrays.
struct StarFieldModule {
    StarFieldState state;
};

StarFieldModule& Module() {
    static StarFieldModule module;
    return module;
}

constexpr std::uint32_t kStepMilliseconds = 10;
constexpr double kStepDepth = 0.0065;

// A place in -1 … 0.999 in steps of 0.001.
float RandomPlace(StarFieldState& field) {
    // NextRandom gives 0 … 32767, so % 2000 gives 0 … 1999; for example 1500 becomes 0.5.
    return static_cast<float>((NextRandom(field) % 2000) / 1000.0 - 1.0);
}

}  // namespace

std::int32_t NextRandom(StarFieldState& field) {
    std::uint32_t& state = field.randomState;
    // The step works modulo 2^32 through unsigned wraparound, and bits 16 … 30 are returned.
    // Changing the constants changes every star field.
    state = state * 214013u + 2531011u;
    return static_cast<std::int32_t>((state >> 16) & 0x7FFFu);
}

std::int32_t NextRandom() { return NextRandom(Module().state); }

std::uint32_t GetRandomState() { return Module().state.randomState; }

void SetRandomState(std::uint32_t state) { Module().state.randomState = state; }

std::uint32_t LastStepTime() { return Module().state.lastStepTime; }

void SetLastStepTime(std::uint32_t time) { Module().state.lastStepTime = time; }

StarFieldState SaveStarFieldState() { return Module().state; }

void RestoreStarFieldState(const StarFieldState& state) { Module().state = state; }

void InitStars(Star* stars) {
    if (stars == nullptr) {
        return;
    }
    for (int i = 0; i < kStarCount; ++i) {
        Star& star = stars[i];
        star.x = RandomPlace(Module().state);
        star.y = RandomPlace(Module().state);
        // Depths fall in -4 … -0.001 and colours in 0.7 … 0.799 per channel. Each star takes six
        // numbers, in this order.
        star.z = static_cast<float>((NextRandom() % 4000) / 1000.0 - 4.0);
        star.r = static_cast<float>((NextRandom() % 100) / 1000.0 + 0.7);
        star.g = static_cast<float>((NextRandom() % 100) / 1000.0 + 0.7);
        star.b = static_cast<float>((NextRandom() % 100) / 1000.0 + 0.7);
    }
}

float AdvanceStarTime(std::uint32_t now, StarFieldState& field) {
    std::uint32_t& lastStepTime = field.lastStepTime;
    float step = 0.0f;
    if (now < lastStepTime) {
        // The clock went back: the unsigned difference would be ~2^32 ms.
        lastStepTime = now;
        return step;
    }
    // Only whole steps are taken, and the remainder stays behind in lastStepTime. For example,
    // last 0 and now 25 gives two steps to 20, step 0.013, with 5 ms carried over. A difference of
    // exactly 10 takes no step yet.
    while (now - lastStepTime > kStepMilliseconds) {
        lastStepTime += kStepMilliseconds;
        step = static_cast<float>(step + kStepDepth);
    }
    return step;
}

float AdvanceStarTime(std::uint32_t now) { return AdvanceStarTime(now, Module().state); }

void MoveStar(Star& star, float step, StarFieldState& field) {
    star.z = star.z + step;
    // A star past the viewer restarts at the far end, -4, at a fresh place; its overshoot is
    // dropped.
    if (star.z > 0.0f) {
        star.x = RandomPlace(field);
        star.y = RandomPlace(field);
        star.z = -4.0f;
    }
}

void MoveStar(Star& star, float step) { MoveStar(star, step, Module().state); }

void StepStars(std::uint32_t now, Star* stars, StarFieldState& field) {
    const float step = AdvanceStarTime(now, field);
    // Time is advanced even without stars, so the step time ends as DrawStars would leave it.
    if (stars == nullptr) {
        return;
    }
    for (int i = 0; i < kStarCount; ++i) {
        MoveStar(stars[i], step, field);
    }
}

void StepStars(std::uint32_t now, Star* stars) { StepStars(now, stars, Module().state); }

void DrawStars(std::uint32_t now, Star* stars, GLWrapper::Texture& texture, std::uint32_t rollTime) {
    // The projection rides on the modelview matrix, which the frame left at identity.
    glPushMatrix();
    // With far at 2.0, stars deeper than -2 stay unseen until they come closer.
    gluPerspective(90.0, static_cast<double>(4.0f / 3.0f), 0.01, 2.0);
    const double roll = rollTime / 1000.0;
    gluLookAt(0.0, 0.0, 0.0, 0.0, 0.0, -2.0, std::sin(roll), std::cos(roll), roll);

    const float step = AdvanceStarTime(now);

    texture.Bind();
    glBegin(GL_QUADS);
    for (int i = 0; stars != nullptr && i < kStarCount; ++i) {
        Star& star = stars[i];
        // Brightness rises linearly from 0 at z = -3 to 1 at z = 0.
        const float brightness = static_cast<float>(star.z / 3.0 + 1.0);
        glColor3f(star.r * brightness, star.g * brightness, star.b * brightness);
        // Top-left corner at the star, counter-clockwise on screen.
        const float right = static_cast<float>(star.x + 0.01);
        const float bottom = static_cast<float>(star.y - 0.01);
        glTexCoord2f(0.0f, 0.0f);
        glVertex3f(star.x, star.y, star.z);
        glTexCoord2f(0.0f, 1.0f);
        glVertex3f(star.x, bottom, star.z);
        glTexCoord2f(1.0f, 1.0f);
        glVertex3f(right, bottom, star.z);
        glTexCoord2f(1.0f, 0.0f);
        glVertex3f(right, star.y, star.z);

        // Drawn where it was; the move shows in the next frame.
        MoveStar(star, step);
    }
    glEnd();
    texture.Unbind();
    glPopMatrix();
}
