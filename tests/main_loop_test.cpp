#include "main/main_loop.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "main/demo_resources.h"
#include "platform/gl.h"
#include "platform/system.h"
#include "platform/system_testing.h"
#include "support/gl_state.h"
#include "support/headless_gl.h"

namespace {

using testsupport::PixelAt;

TEST(SceneClock, SurvivesTheTickWrapping) {
    // Put the tick 100 ms before its wrap, start the clock, then move the tick
    // 612 ms on: it has wrapped, and the clock still reads about 612.
    const std::uint32_t now = platform::GetTickCount();
    platform::SetTickOffsetForTesting(0xFFFFFF9Cu - now);
    StartSceneClock();
    platform::SetTickOffsetForTesting(0xFFFFFF9Cu - now + 612u);
    const std::uint32_t clock = ReadSceneClock();
    platform::SetTickOffsetForTesting(0);
    EXPECT_GE(clock, 612u);
    EXPECT_LT(clock, 612u + 1000u);
    EXPECT_LT(platform::GetTickCount(), 0x80000000u + now);  // offset cleared
}

TEST(OpeningFade, ColoursFollowTheClock) {
    struct Case {
        std::uint32_t clock;
        float red, green, blue;
    };
    const Case cases[] = {
        {0, 0.0f, 0.0f, 0.0f},
        {1000, 0.24f, 0.22f, 0.425f},
        {1999, static_cast<float>(static_cast<double>(static_cast<float>(1999.0 / 2000.0)) * 0.48),
         static_cast<float>(static_cast<double>(static_cast<float>(1999.0 / 2000.0)) * 0.44),
         static_cast<float>(static_cast<double>(static_cast<float>(1999.0 / 2000.0)) * 0.85)},
    };
    for (const Case& c : cases) {
        const FadeColour colour = OpeningFadeColour(c.clock);
        EXPECT_FLOAT_EQ(colour.red, c.red) << c.clock;
        EXPECT_FLOAT_EQ(colour.green, c.green) << c.clock;
        EXPECT_FLOAT_EQ(colour.blue, c.blue) << c.clock;
        EXPECT_EQ(colour.alpha, 0.0f);
    }
    EXPECT_LT(OpeningFadeColour(1999).blue, 0.85f);
}

class FrameTest : public testsupport::HeadlessGLTest {
protected:
    DemoResources resources;
};

TEST_F(FrameTest, FadeFramesClearToTheFadeColour) {
    struct Case {
        std::uint32_t clock;
        int r, g, b;
    };
    // 8-bit channels: 0.24 -> 61, 0.22 -> 56, 0.425 -> 108; just under the full colour at 1999.
    const Case cases[] = {{0, 0, 0, 0}, {1000, 61, 56, 108}, {1999, 122, 112, 217}};
    for (const Case& c : cases) {
        glColor3f(0.2f, 0.3f, 0.4f);
        ASSERT_EQ(DrawFrame(c.clock, resources), FrameOutcome::Drawn);
        for (auto [x, y] : {std::pair{0, 0}, std::pair{400, 300}, std::pair{799, 599}}) {
            const auto p = PixelAt(x, y);
            EXPECT_NEAR(p.r, c.r, 1) << c.clock;
            EXPECT_NEAR(p.g, c.g, 1) << c.clock;
            EXPECT_NEAR(p.b, c.b, 1) << c.clock;
        }
        // What a scene may rely on: identity matrices, modelview selected, white.
        EXPECT_EQ(testsupport::CurrentColour(), (std::array<GLfloat, 4>{1.0f, 1.0f, 1.0f, 1.0f})) << c.clock;
        EXPECT_EQ(testsupport::GetInteger(GL_MATRIX_MODE), GL_MODELVIEW) << c.clock;
        EXPECT_EQ(testsupport::MatrixF(GL_MODELVIEW_MATRIX), testsupport::kIdentity) << c.clock;
        EXPECT_EQ(testsupport::MatrixF(GL_PROJECTION_MATRIX), testsupport::kIdentity) << c.clock;
    }
}

TEST_F(FrameTest, TheShowEndsAt105000) {
    for (std::uint32_t clock : {105000u, 105001u, 4000000000u}) {
        EXPECT_EQ(DrawFrame(clock, resources), FrameOutcome::ShowOver) << clock;
    }
    // The fade's frames are drawn (the scenes need loaded resources: the show
    // frames are probed with the forged data elsewhere).
    EXPECT_EQ(DrawFrame(0, resources), FrameOutcome::Drawn);
    EXPECT_EQ(DrawFrame(1999, resources), FrameOutcome::Drawn);
}

}  // namespace
