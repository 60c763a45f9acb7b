// The picture panels: the layout over time, the wrap-around copies, and what
// ends up on screen.
#include "effects/picture_panels.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/gl.h"
#include "platform/texture.h"
#include "support/asset_fixtures.h"
#include "support/frame.h"
#include "support/gl_state.h"
#include "support/headless_gl.h"

namespace {

// ---------------------------------------------------------------------------
// Layout

struct LayoutCase {
    std::uint32_t time;
    std::array<double, 9> x;  // top row, middle row, bottom row, left to right
};

TEST(PanelLayout, LeftEdgesOverTime) {
    const LayoutCase cases[] = {
        {0, {-1, -0.33, 0.33, -1, -0.33, 0.33, -1, -0.33, 0.33}},
        {2000, {-1, -0.33, 0.33, -1, -0.33, 0.33, -1, -0.33, 0.33}},
        // The first top panel has wrapped from -2, the second sticks out at the
        // left; the third middle panel has wrapped from 1.33.
        {1000, {0, -1.33, -0.67, 0, 0.67, -0.67, 0, -1.33, -0.67}},
        {500, {-1.5, -0.83, -0.17, -0.5, 0.17, 0.83, -1.5, -0.83, -0.17}},
        {1500, {-0.5, 0.17, -1.17, 0.5, -0.83, -0.17, -0.5, 0.17, -1.17}},
    };
    for (const LayoutCase& c : cases) {
        const PanelLayout layout = ComputePanelLayout(c.time);
        for (int i = 0; i < 9; ++i) {
            EXPECT_NEAR(layout.x[i], c.x[i], 2e-7) << "time " << c.time << " panel " << i;
        }
    }
}

TEST(PanelLayout, RepeatsEveryTwoSeconds) {
    for (std::uint32_t time : {0u, 1u, 333u, 999u, 1000u, 1337u, 1999u, 4294900000u}) {
        const PanelLayout a = ComputePanelLayout(time);
        const PanelLayout b = ComputePanelLayout(time + 2000);
        const PanelLayout c = ComputePanelLayout(time + 14000);
        EXPECT_EQ(std::memcmp(a.x, b.x, sizeof a.x), 0) << time;
        EXPECT_EQ(std::memcmp(a.x, c.x, sizeof a.x), 0) << time;
    }
}

TEST(PanelLayout, WrapsOnlyOnceWhollyOffScreen) {
    // Left-moving panels wrap only below -1.66; until then they stick out at the left.
    for (std::uint32_t time = 0; time < 2000; ++time) {
        const PanelLayout layout = ComputePanelLayout(time);
        for (int i = 0; i < 9; ++i) {
            const bool middle = i >= 3 && i < 6;
            if (middle) {
                EXPECT_TRUE(layout.x[i] >= -1.0 - 1e-6 && layout.x[i] <= 1.0) << time << " " << i;
            } else {
                EXPECT_TRUE(layout.x[i] >= -1.66 && layout.x[i] < 0.34 + 1e-6) << time << " " << i;
            }
        }
    }
    // At 1330 ms the second middle panel's edge is exactly 1: not yet moved back.
    EXPECT_EQ(ComputePanelLayout(1330).x[4], 1.0f);
    EXPECT_LT(ComputePanelLayout(1331).x[4], -0.99f);
}

// ---------------------------------------------------------------------------
// Drawing

using testsupport::SolidTexture;

// What the main loop does before every frame.
using testsupport::StartFrame;

// Nine pictures whose red tells their number apart: 20, 40, … 180.
struct NineTextures {
    GLWrapper::Texture t[9];
};

std::unique_ptr<NineTextures> MakeNineTextures() {
    auto solid = [](int i) { return SolidTexture(static_cast<std::uint8_t>(20 * i), 100, 200); };
    return std::make_unique<NineTextures>(NineTextures{
        {solid(1), solid(2), solid(3), solid(4), solid(5), solid(6), solid(7), solid(8), solid(9)}});
}

class PicturePanelsTest : public testsupport::HeadlessGLTest {
protected:
    void SetUp() override {
        HeadlessGLTest::SetUp();
        nine = MakeNineTextures();
    }
    void DrawGrid(std::uint32_t time) {
        GLWrapper::Texture* t = nine->t;
        DrawPanelGrid(time, t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8]);
    }
    // The texture number (1 … 9) shown at a point in device coordinates, 0 for none.
    static int TextureAt(double x, double y) {
        const testsupport::Rgba pixel =
            testsupport::PixelAt(static_cast<int>((x + 1) * 400), static_cast<int>((y + 1) * 300));
        if (pixel.b == 0) {
            return 0;
        }
        return (pixel.r + 10) / 20;
    }

    std::unique_ptr<NineTextures> nine;
};

struct ScreenCase {
    std::uint32_t time;
    // Texture numbers at x = -0.9, -0.5, 0.1, 0.6, 0.9 in the top, middle and bottom rows.
    std::array<std::array<int, 5>, 3> rows;
};

TEST_F(PicturePanelsTest, WhatTheScreenShowsOverTime) {
    const ScreenCase cases[] = {
        {0, {{{1, 1, 2, 3, 3}, {4, 4, 5, 6, 6}, {9, 9, 8, 7, 7}}}},
        {2000, {{{1, 1, 2, 3, 3}, {4, 4, 5, 6, 6}, {9, 9, 8, 7, 7}}}},
        // Top: 2 at -1.33 sticks out and shows at 0.67 … 1; 3 at -0.67; 1 at 0.
        // Middle: 5 at 0.67 reaches past the right edge and shows at -1 … -0.66.
        {1000, {{{2, 3, 1, 1, 2}, {5, 6, 4, 4, 5}, {8, 7, 9, 9, 8}}}},
        // Middle panel 5 exactly at 1: its copy fills -1 … -0.33. Top panel 2 at
        // the float just below -1.66 has wrapped to 0.34.
        {1330, {{{3, 3, 1, 2, 2}, {5, 5, 6, 4, 4}, {7, 7, 9, 8, 8}}}},
    };
    const double rowY[3] = {0.66, 0.0, -0.66};
    const double columnX[5] = {-0.9, -0.5, 0.1, 0.6, 0.9};
    for (const ScreenCase& c : cases) {
        StartFrame();
        DrawGrid(c.time);
        for (int row = 0; row < 3; ++row) {
            for (int column = 0; column < 5; ++column) {
                EXPECT_EQ(TextureAt(columnX[column], rowY[row]), c.rows[row][column])
                    << "time " << c.time << " row " << row << " x " << columnX[column];
            }
        }
    }
}

TEST_F(PicturePanelsTest, LeavesIdentityMatricesAndTexturingOff) {
    StartFrame();
    glMatrixMode(GL_PROJECTION);
    glScalef(2.0f, 2.0f, 2.0f);
    glMatrixMode(GL_MODELVIEW);
    glTranslatef(1.0f, 0.0f, 0.0f);
    glMatrixMode(GL_PROJECTION);
    DrawGrid(0);
    EXPECT_EQ(testsupport::GetInteger(GL_MATRIX_MODE), GL_MODELVIEW);
    EXPECT_EQ(testsupport::MatrixF(GL_MODELVIEW_MATRIX), testsupport::kIdentity);
    EXPECT_EQ(testsupport::MatrixF(GL_PROJECTION_MATRIX), testsupport::kIdentity);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(TextureAt(-0.6, 0.66), 1);  // the panels came out in device coordinates
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

struct PanelCase {
    float x;
    double panelProbe;  // a point the panel itself covers
    double copyProbe;   // a point only the wrap-around copy covers, or 0 for none
    double emptyProbe;  // a point in the row that stays black
};

TEST_F(PicturePanelsTest, PanelCopiesShowWhatLeftTheScreen) {
    const PanelCase cases[] = {
        {-1.2f, -0.8, 0.9, 0.3},  // sticks out at the left: copy from 0.8 to 1.46
        {0.5f, 0.8, -0.9, -0.5},  // reaches the right: copy from -1.5 to -0.83
        {-0.2f, 0.1, 0.0, -0.9},  // wholly inside: no copy
        {0.33f, 0.6, 0.0, -0.9},  // the float 0.33 is beyond 0.33: its copy lies just off the left edge
    };
    for (const PanelCase& c : cases) {
        StartFrame();
        DrawPanel(nine->t[2], c.x, 0.33f);
        EXPECT_EQ(TextureAt(c.panelProbe, 0.0), 3) << c.x;
        if (c.copyProbe != 0.0) {
            EXPECT_EQ(TextureAt(c.copyProbe, 0.0), 3) << c.x;
        }
        EXPECT_EQ(TextureAt(c.emptyProbe, 0.0), 0) << c.x;
        EXPECT_EQ(TextureAt(c.panelProbe, 0.5), 0) << "above the panel " << c.x;
        EXPECT_EQ(TextureAt(c.panelProbe, -0.5), 0) << "below the panel " << c.x;
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    }
}

TEST_F(PicturePanelsTest, PicturesStandUpright) {
    // A picture whose first row (t = 0) is red and second row blue.
    const std::uint8_t pixels[16] = {255, 0, 0, 255, 255, 0, 0, 255, 0, 0, 255, 255, 0, 0, 255, 255};
    GLWrapper::Texture texture = testsupport::PixelTexture(2, 2, pixels);
    StartFrame();
    DrawPanel(texture, -0.33f, 0.33f);
    const testsupport::Rgba top = testsupport::PixelAt(400, 300 + 80);
    const testsupport::Rgba bottom = testsupport::PixelAt(400, 300 - 80);
    EXPECT_EQ(top.r, 255);
    EXPECT_EQ(top.b, 0);
    EXPECT_EQ(bottom.r, 0);
    EXPECT_EQ(bottom.b, 255);
}

}  // namespace
