// Screen quads: a picture on a rectangle in normalised device coordinates.
#include "effects/screen_quads.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "platform/gl.h"
#include "platform/texture.h"
#include "support/gl_state.h"
#include "support/headless_gl.h"

namespace {

using testsupport::DepthAt;
using testsupport::GetInteger;
using testsupport::IsIdentity;
using testsupport::PixelAt;
using testsupport::Rgba;

// A 4 x 4 picture of four 2 x 2 quadrants: red top left, green top right,
// blue bottom left, white bottom right.
std::vector<std::uint8_t> Quadrants() {
    // Rows go top first, four bytes per pixel, with alpha always 255; for the bottom-right pixel
    // (x 3, y 3) top and left are both false, so r, g and b all come out 255, white.
    std::vector<std::uint8_t> rgba;
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            const bool top = y < 2;
            const bool left = x < 2;
            const std::uint8_t r = (top && left) || (!top && !left) ? 255 : 0;
            const std::uint8_t g = (top && !left) || (!top && !left) ? 255 : 0;
            const std::uint8_t b = (!top) ? 255 : 0;
            rgba.insert(rgba.end(), {r, g, b, 255});
        }
    }
    return rgba;
}

// Allows 8 steps out of 255 per channel, to absorb filtering and rounding; alpha is not compared.
bool Near(Rgba pixel, int r, int g, int b) {
    return std::abs(pixel.r - r) <= 8 && std::abs(pixel.g - g) <= 8 && std::abs(pixel.b - b) <= 8;
}

class ScreenQuads : public testsupport::HeadlessGLTest {
protected:
    // The picture goes through a PNG file so that it is loaded as the show loads one. The colour
    // is reset to white because the quad's texels are multiplied by the current colour, as the
    // magenta test shows.
    void SetUp() override {
        HeadlessGLTest::SetUp();
        ASSERT_TRUE(testsupport::WritePng((dir / "quadrants.png").string(), 4, 4, Quadrants()));
        picture = std::make_unique<GLWrapper::Texture>((dir / "quadrants.png").c_str());
        ASSERT_EQ(picture->width, 4);
        glViewport(0, 0, W, H);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glColor4f(1, 1, 1, 1);
    }
    static constexpr int W = 800;
    static constexpr int H = 600;
    testsupport::TempDir dir;
    std::unique_ptr<GLWrapper::Texture> picture;
};

TEST_F(ScreenQuads, FullScreenPictureIsUprightAtDepthOneHundredth) {
    // Sampled at the centres of the corner texels.
    DrawScreenQuad(-1, 1, 1, -1, *picture);
    // Each texel covers 200 x 150 pixels of the 800 x 600 screen, so W / 8 = 100 and H / 8 = 75
    // are centres of corner texels; red is expected near the top (H * 7 / 8), which is what
    // upright means here.
    EXPECT_TRUE(Near(PixelAt(W / 8, H * 7 / 8), 255, 0, 0));
    EXPECT_TRUE(Near(PixelAt(W * 7 / 8, H * 7 / 8), 0, 255, 0));
    EXPECT_TRUE(Near(PixelAt(W / 8, H / 8), 0, 0, 255));
    EXPECT_TRUE(Near(PixelAt(W * 7 / 8, H / 8), 255, 255, 255));
    for (auto [x, y] : {std::pair{0, 0}, std::pair{W - 1, H - 1}, std::pair{W / 2, H / 2}}) {
        // Window depth is (z + 1) / 2 for the default depth range, so 0.505 means the quad lies at
        // z = 0.01 in normalised coordinates, at the corners and the middle alike.
        EXPECT_NEAR(DepthAt(x, y), (0.01f + 1.0f) / 2, 1e-4) << x << "," << y;
    }
}

TEST_F(ScreenQuads, ClockwiseRectangleIsCulled) {
    ASSERT_TRUE(glIsEnabled(GL_CULL_FACE));
    // Top and bottom are swapped, which reverses the winding, so face culling drops the whole quad
    // and the three samples keep the black clear colour.
    DrawScreenQuad(-1, -1, 1, 1, *picture);
    for (auto [x, y] : {std::pair{W / 8, H / 8}, std::pair{W / 2, H / 2}, std::pair{W * 7 / 8, H * 7 / 8}}) {
        EXPECT_TRUE(Near(PixelAt(x, y), 0, 0, 0)) << x << "," << y;
    }
}

TEST_F(ScreenQuads, TextureRectangleCropsThePicture) {
    // The top-left quadrant alone, stretched over the right half of the
    // screen; sampled at texel centres, away from the clamped border.
    picture->SetWrapClamp();
    DrawTexturedQuad(0, 1, 0.5, 1, -1, *picture, 0.0, 0.0, 0.5, 0.5);
    // Two texels across 400 pixels and two down 600 make each one 200 x 300: x 500 and 700 and y
    // 150 and 450 are texel centres; y 300 lies between two rows, both red.
    for (auto [x, y] :
         {std::pair{W * 5 / 8, H * 3 / 4}, std::pair{W * 5 / 8, H / 4}, std::pair{W * 7 / 8, H / 2}}) {
        EXPECT_TRUE(Near(PixelAt(x, y), 255, 0, 0)) << x << "," << y;
    }
    EXPECT_TRUE(Near(PixelAt(W / 4, H / 2), 0, 0, 0));  // the left half stays empty
    // The third argument of DrawTexturedQuad is the depth: z = 0.5 gives (0.5 + 1) / 2 = 0.75.
    EXPECT_NEAR(DepthAt(W * 3 / 4, H / 2), (0.5f + 1.0f) / 2, 1e-4);
}

TEST_F(ScreenQuads, LiesBehindGeometryAtDepthZeroAndTakesTheCurrentColour) {
    glBegin(GL_QUADS);  // an untextured grey square in the middle, at depth 0
    glColor3f(0.5f, 0.5f, 0.5f);
    glVertex3f(-0.25f, 0.25f, 0);
    glVertex3f(-0.25f, -0.25f, 0);
    glVertex3f(0.25f, -0.25f, 0);
    glVertex3f(0.25f, 0.25f, 0);
    glEnd();
    glColor3f(1, 0, 1);
    // The grey square lies at window depth 0.5 and the quad at 0.505, so in the middle the quad
    // fails the depth test and the grey, 0.5 x 255, about 128, stays.
    DrawScreenQuad(-1, 1, 1, -1, *picture);
    EXPECT_TRUE(Near(PixelAt(W / 2, H / 2), 128, 128, 128));
    EXPECT_TRUE(Near(PixelAt(W * 7 / 8, H / 8), 255, 0, 255));  // white texels tinted magenta
}

TEST_F(ScreenQuads, LeavesIdentityMatricesModelviewCurrentAndTexturingOff) {
    // Both draw calls must restore the same state; each round first spoils it again, leaving
    // projection as the current matrix mode and texturing on.
    for (bool full : {true, false}) {
        glMatrixMode(GL_MODELVIEW);
        glTranslatef(0.1f, 0.2f, 0.3f);
        glMatrixMode(GL_PROJECTION);
        glOrtho(-2, 2, -2, 2, -5, 5);
        glEnable(GL_TEXTURE_2D);
        if (full) {
            DrawScreenQuad(-1, 1, 1, -1, *picture);
        } else {
            DrawTexturedQuad(-1, 1, 0, 1, -1, *picture, 0, 0, 1, 1);
        }
        EXPECT_EQ(GetInteger(GL_MATRIX_MODE), GL_MODELVIEW);
        EXPECT_TRUE(IsIdentity(GL_PROJECTION_MATRIX));
        EXPECT_TRUE(IsIdentity(GL_MODELVIEW_MATRIX));
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
        // Unbind leaves the binding.
        EXPECT_EQ(GetInteger(GL_TEXTURE_BINDING_2D), static_cast<GLint>(picture->textureId));
    }
    // Checked once after both rounds, so an error from either draw shows here.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
