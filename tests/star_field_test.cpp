// The star field: its random sequence, the stars it starts with, how time
// moves them, and how they are drawn.
#include "effects/star_field.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "effects/star_field_testing.h"
#include "platform/gl.h"
#include "platform/texture.h"
#include "support/asset_fixtures.h"
#include "support/frame.h"
#include "support/gl_state.h"
#include "support/headless_gl.h"

namespace {

// Every test starts from the state the program starts with.
class StarFieldTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetRandomState(1);
        SetLastStepTime(0);
    }
    void TearDown() override {
        SetRandomState(1);
        SetLastStepTime(0);
    }
};

bool SameStars(const std::vector<Star>& a, const std::vector<Star>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(Star)) == 0;
}

// Stars all at one depth, spread over the field, with their own colours.
std::vector<Star> StarsAtDepth(float z) {
    std::vector<Star> stars(kStarCount);
    for (int i = 0; i < kStarCount; ++i) {
        stars[i] = Star{static_cast<float>(i % 200) / 100.0f - 1.0f,
                        static_cast<float>(i / 200) / 10.0f - 1.0f,
                        z,
                        0.7f,
                        0.75f,
                        0.8f};
    }
    return stars;
}

TEST_F(StarFieldTest, TheRandomSequenceStartsWith41And18467) {
    EXPECT_EQ(NextRandom(), 41);
    EXPECT_EQ(NextRandom(), 18467);
    EXPECT_EQ(NextRandom(), 6334);
    // state × 214013 + 2531011 modulo 2^32, bits 16 to 30.
    SetRandomState(0xFFFFFFFFu);
    const std::uint32_t next = 0xFFFFFFFFu * 214013u + 2531011u;
    EXPECT_EQ(NextRandom(), static_cast<std::int32_t>((next >> 16) & 0x7FFF));
    EXPECT_EQ(GetRandomState(), next);
    for (int i = 0; i < 100000; ++i) {
        const std::int32_t value = NextRandom();
        ASSERT_GE(value, 0);
        ASSERT_LE(value, 32767);
    }
}

TEST_F(StarFieldTest, InitStarsFillsFromTheSequence) {
    std::vector<Star> starsA(kStarCount);
    std::vector<Star> starsB(kStarCount);
    InitStars(starsA.data());
    // The first six draws are 41, 18467, 6334, 26500, 19169, 15724.
    const Star& first = starsA[0];
    EXPECT_EQ(first.x, static_cast<float>(41 / 1000.0 - 1.0));
    EXPECT_EQ(first.y, static_cast<float>(467 / 1000.0 - 1.0));
    EXPECT_EQ(first.z, static_cast<float>(2334 / 1000.0 - 4.0));
    EXPECT_EQ(first.r, static_cast<float>(0 / 1000.0 + 0.7));
    EXPECT_EQ(first.g, static_cast<float>(69 / 1000.0 + 0.7));
    EXPECT_EQ(first.b, static_cast<float>(24 / 1000.0 + 0.7));
    EXPECT_FLOAT_EQ(first.x, -0.959f);
    EXPECT_FLOAT_EQ(first.z, -1.666f);
    EXPECT_FLOAT_EQ(first.g, 0.769f);

    for (const Star& s : starsA) {
        EXPECT_TRUE(s.x >= -1.0f && s.x <= 0.999f && s.y >= -1.0f && s.y <= 0.999f);
        EXPECT_TRUE(s.z >= -4.0f && s.z <= -0.001f);
        EXPECT_TRUE(s.r >= 0.7f && s.r <= 0.799f && s.g >= 0.7f && s.g <= 0.799f && s.b >= 0.7f &&
                    s.b <= 0.799f);
    }

    // Six draws per star: the second array goes on where the first stopped.
    SetRandomState(1);
    for (int i = 0; i < 6 * kStarCount; ++i) {
        NextRandom();
    }
    const std::uint32_t afterFirst = GetRandomState();
    SetRandomState(1);
    InitStars(starsA.data());
    EXPECT_EQ(GetRandomState(), afterFirst);
    InitStars(starsB.data());
    EXPECT_FALSE(SameStars(starsA, starsB));
    SetRandomState(afterFirst);
    std::vector<Star> again(kStarCount);
    InitStars(again.data());
    EXPECT_TRUE(SameStars(again, starsB));
}

TEST_F(StarFieldTest, TimeIsAccountedInWholeTenMillisecondSteps) {
    struct Case {
        std::uint32_t difference;
        int steps;
        std::uint32_t left;
    };
    for (const Case& c : {Case{0, 0, 0}, Case{1, 0, 1}, Case{10, 0, 10}, Case{11, 1, 1}, Case{20, 1, 10},
                          Case{21, 2, 1}, Case{100, 9, 10}, Case{1005, 100, 5}}) {
        SCOPED_TRACE(c.difference);
        SetLastStepTime(5000);
        std::vector<Star> stars = StarsAtDepth(-3.0f);
        const std::uint32_t randomBefore = GetRandomState();
        StepStars(5000 + c.difference, stars.data());
        EXPECT_EQ(LastStepTime(), 5000 + c.difference - c.left);
        // Each step moves the stars 0.0065 nearer; nothing passes the viewer.
        EXPECT_NEAR(stars[0].z, -3.0 + 0.0065 * c.steps, 1e-5);
        EXPECT_EQ(stars[17].z, stars[0].z);
        EXPECT_EQ(GetRandomState(), randomBefore);
        // A second call with the same time does not move them again.
        const std::vector<Star> moved = stars;
        StepStars(5000 + c.difference, stars.data());
        EXPECT_TRUE(SameStars(stars, moved));
    }
    // 20 and 21 ms: one step of 0.0065, two of 0.013, both as floats.
    SetLastStepTime(0);
    EXPECT_EQ(AdvanceStarTime(20), 0.0065f);
    SetLastStepTime(0);
    EXPECT_EQ(AdvanceStarTime(21), 0.013f);
}

TEST_F(StarFieldTest, AnEarlierTimeStartsTheCountAgainWithoutAStep) {
    // The second star scene hands in times from 0 again.
    SetLastStepTime(7990);
    std::vector<Star> stars = StarsAtDepth(-2.0f);
    const std::vector<Star> before = stars;
    StepStars(3, stars.data());
    EXPECT_EQ(LastStepTime(), 3u);
    EXPECT_TRUE(SameStars(stars, before));

    StepStars(23, stars.data());  // 20 ms later: one step
    EXPECT_EQ(LastStepTime(), 13u);
    EXPECT_NEAR(stars[0].z, -2.0 + 0.0065, 1e-6);

    // Even from the largest time the count only goes back.
    SetLastStepTime(0xFFFFFFF0u);
    EXPECT_EQ(AdvanceStarTime(0), 0.0f);
    EXPECT_EQ(LastStepTime(), 0u);
}

TEST_F(StarFieldTest, StarsThatPassTheViewerStartAgainFarAway) {
    Star atZero{0.5f, 0.25f, -0.0065f, 0.71f, 0.72f, 0.73f};
    const float step = 0.0065f;
    const std::uint32_t randomBefore = GetRandomState();
    MoveStar(atZero, step);
    // Exactly 0 is not past the viewer: it stays, and no random number is drawn.
    EXPECT_EQ(atZero.z, 0.0f);
    EXPECT_EQ(atZero.x, 0.5f);
    EXPECT_EQ(GetRandomState(), randomBefore);

    MoveStar(atZero, step);
    EXPECT_EQ(atZero.z, -4.0f);
    // Two draws: 41 and 18467.
    EXPECT_EQ(atZero.x, static_cast<float>(41 / 1000.0 - 1.0));
    EXPECT_EQ(atZero.y, static_cast<float>(467 / 1000.0 - 1.0));
    EXPECT_EQ(atZero.r, 0.71f);
    EXPECT_EQ(atZero.g, 0.72f);
    EXPECT_EQ(atZero.b, 0.73f);
    EXPECT_EQ(NextRandom(), 6334);
}

// ---------------------------------------------------------------------------
// Drawing

GLWrapper::Texture WhiteTexture() { return testsupport::SolidTexture(255, 255, 255); }

// What the main loop does before every frame.
using testsupport::StartFrame;

class StarFieldDrawTest : public testsupport::HeadlessGLTest {
protected:
    void SetUp() override {
        HeadlessGLTest::SetUp();
        SetRandomState(1);
        SetLastStepTime(0);
    }
    void TearDown() override {
        SetRandomState(1);
        SetLastStepTime(0);
        HeadlessGLTest::TearDown();
    }
};

TEST_F(StarFieldDrawTest, DrawingGivesExactlyTheStateOfSteppingWithoutDrawing) {
    GLWrapper::Texture texture = WhiteTexture();
    std::vector<Star> drawn(kStarCount);
    InitStars(drawn.data());
    std::vector<Star> stepped = drawn;
    const std::uint32_t randomStart = GetRandomState();

    // A run through both star scenes: frames, a long frame that restarts
    // many stars, and the clock going back for the second scene.
    const std::uint32_t times[] = {0, 16, 33, 40, 41, 500, 501, 7000, 7016, 7999, 0, 17, 3000, 9999};
    std::vector<std::uint32_t> drawnSteps;
    for (std::uint32_t now : times) {
        StartFrame();
        DrawStars(now, drawn.data(), texture, 0);
        drawnSteps.push_back(LastStepTime());
    }
    const std::uint32_t drawnRandom = GetRandomState();
    EXPECT_NE(drawnRandom, randomStart) << "some stars must have restarted";

    SetRandomState(randomStart);
    SetLastStepTime(0);
    std::size_t frame = 0;
    for (std::uint32_t now : times) {
        StepStars(now, stepped.data());
        EXPECT_EQ(LastStepTime(), drawnSteps[frame++]) << now;
    }
    EXPECT_EQ(GetRandomState(), drawnRandom);
    EXPECT_TRUE(SameStars(stepped, drawn));
}

TEST_F(StarFieldDrawTest, AStarIsASquareBelowAndRightOfItsPositionLitByItsDepth) {
    GLWrapper::Texture texture = WhiteTexture();
    std::vector<Star> stars = StarsAtDepth(-5.0f);  // beyond the far plane: not drawn
    stars[1234] = Star{0.0f, 0.0f, -1.0f, 0.75f, 0.6f, 0.3f};

    StartFrame();
    SetLastStepTime(100);
    DrawStars(105, stars.data(), texture, 0);

    // At depth 1 the 0.01 square spans 3 pixels each way from the screen's
    // centre (fov 90, aspect 4/3 on 800 × 600); brightness -1/3 + 1 = 2/3.
    const testsupport::Rgba inside = testsupport::PixelAt(401, 298);
    EXPECT_NEAR(inside.r, 0.75 * 2 / 3 * 255, 1.5);
    EXPECT_NEAR(inside.g, 0.6 * 2 / 3 * 255, 1.5);
    EXPECT_NEAR(inside.b, 0.3 * 2 / 3 * 255, 1.5);
    EXPECT_EQ(testsupport::PixelAt(398, 298).r, 0);  // left of the position
    EXPECT_EQ(testsupport::PixelAt(401, 302).r, 0);  // above it
    EXPECT_EQ(testsupport::PixelAt(406, 298).r, 0);
    EXPECT_EQ(testsupport::PixelAt(100, 100).r, 0);

    // The projection rode on the modelview matrix, which is popped again.
    EXPECT_EQ(testsupport::MatrixF(GL_MODELVIEW_MATRIX), testsupport::kIdentity);
    EXPECT_EQ(testsupport::MatrixF(GL_PROJECTION_MATRIX), testsupport::kIdentity);
    EXPECT_EQ(testsupport::GetInteger(GL_MODELVIEW_STACK_DEPTH), 1);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(StarFieldDrawTest, StarsAreDrawnWhereTheyWereBeforeTheMove) {
    GLWrapper::Texture texture = WhiteTexture();
    std::vector<Star> stars = StarsAtDepth(-5.0f);
    stars[0] = Star{0.0f, 0.0f, -1.0f, 0.75f, 0.75f, 0.75f};

    StartFrame();
    SetLastStepTime(0);
    DrawStars(1000, stars.data(), texture, 0);  // 99 steps: z -1 → -0.3565 after drawing
    EXPECT_NEAR(stars[0].z, -1.0 + 99 * 0.0065, 1e-5);
    EXPECT_NEAR(testsupport::PixelAt(401, 298).r, 0.75 * 2 / 3 * 255, 1.5);

    // The next frame shows it nearer: a larger, brighter square.
    StartFrame();
    DrawStars(1000, stars.data(), texture, 0);
    EXPECT_GT(testsupport::PixelAt(401, 298).r, 0.75 * 0.8 * 255);
    EXPECT_GT(testsupport::PixelAt(405, 295).r, 0);
}

}  // namespace
