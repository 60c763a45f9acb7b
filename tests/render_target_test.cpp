// Render targets on a real GL context: texture sizes, captures drawn back,
// the blur's spread and brightness, and the GL state each operation leaves.
#include "render/render_target.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/gl.h"
#include "support/gl_state.h"
#include "support/headless_gl.h"

namespace {

using testsupport::GetInteger;
using testsupport::HeadlessGLTest;
using testsupport::ReadTextureLevel;
using testsupport::TexParameter;
using testsupport::Viewport;
// Adds nothing to HeadlessGLTest, so these tests run on the base class's context; the checks below
// expect a default screen size of 800 × 600.
class RenderTargetTest : public HeadlessGLTest {};

// Pins the rounding rule: a side becomes the smallest power of two at or above it, at least 2, and
// sides above 2^30 come back unchanged.
TEST(RenderTargetTextureSide, PowersOfTwoFromTwoUpToTwoToTheThirty) {
    EXPECT_EQ(RenderTargetTextureSide(1), 2);
    EXPECT_EQ(RenderTargetTextureSide(0), 2);
    EXPECT_EQ(RenderTargetTextureSide(-7), 2);
    for (int k = 1; k <= 30; ++k) {
        const std::int32_t power = std::int32_t{1} << k;
        EXPECT_EQ(RenderTargetTextureSide(power), power) << "2^" << k;
        // For k = 1, power - 1 is 1, which still rounds to the minimum side 2 rather than to
        // itself.
        EXPECT_EQ(RenderTargetTextureSide(power - 1), k == 1 ? 2 : power) << "2^" << k << " - 1";
        // 2^30 + 1 would need 2^31, which does not fit in int32_t, so that case is checked
        // separately below.
        if (k < 30) {
            EXPECT_EQ(RenderTargetTextureSide(power + 1), power * 2) << "2^" << k << " + 1";
        }
    }
    // Beyond 2^30 the side is kept as it is.
    EXPECT_EQ(RenderTargetTextureSide((1 << 30) + 1), (1 << 30) + 1);
    // INT32_MAX must come back unchanged rather than overflowing to zero or a negative side.
    EXPECT_EQ(RenderTargetTextureSide(INT32_MAX), INT32_MAX);
}

// ---------------------------------------------------------------------------
// Helpers

using Image = testsupport::RgbaImage;  // rows bottom-up

// Reads from the origin, so row 0 of the result is the frame's bottom row, the same order as
// Image.
Image ReadFrame(int width, int height) {
    return Image{width, height, testsupport::ReadPixels(0, 0, width, height)};
}

// Puts an RGBA picture into the frame buffer's lower-left corner, pixel for pixel.
void DrawPicture(const Image& picture) {
    // Identity matrices and a viewport the size of the picture make raster position (-1, -1) the
    // lower-left pixel, so glDrawPixels lands pixel for pixel.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glViewport(0, 0, picture.width, picture.height);
    // Depth testing and blending are off so every pixel is written exactly as given.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glRasterPos2f(-1.0f, -1.0f);
    // Rows are tightly packed RGBA, so the unpack alignment is set to 1 and no row padding is
    // assumed.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glDrawPixels(picture.width, picture.height, GL_RGBA, GL_UNSIGNED_BYTE, picture.rgba.data());
    // Leaves depth testing on once the picture is drawn.
    glEnable(GL_DEPTH_TEST);
}

// A fixed seed gives the same picture on every run; alpha bytes are random too, so alpha is
// compared only when the frame buffer keeps it.
Image RandomPicture(int width, int height, unsigned seed) {
    Image image{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4)};
    std::mt19937 generator(seed);
    for (auto& byte : image.rgba) {
        byte = static_cast<std::uint8_t>(generator() & 0xFF);
    }
    return image;
}

// Four flat quadrants of different colours, 800 × 600.
Image QuadrantPicture() {
    // Red tells left (200) from right (20) and green bottom (180) from top (40), since y counts
    // rows from the bottom; blue is a constant 60.
    Image picture{800, 600, std::vector<std::uint8_t>(800 * 600 * 4)};
    for (int y = 0; y < 600; ++y) {
        for (int x = 0; x < 800; ++x) {
            std::uint8_t* p =
                &picture.rgba[(static_cast<std::size_t>(y) * 800 + static_cast<std::size_t>(x)) * 4];
            p[0] = x < 400 ? 200 : 20;
            p[1] = y < 300 ? 180 : 40;
            p[2] = 60;
            p[3] = 255;
        }
    }
    return picture;
}

// Black everywhere and one white pixel at (x, y).
void DrawSinglePixel(int x, int y) {
    // The first clear runs unscissored so the whole buffer is black, then a 1 × 1 scissored clear
    // writes the white pixel; the clear colour is left white.
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(x, y, 1, 1);
    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
}

// Builds the expected viewport in the x, y, width, height order glGetIntegerv(GL_VIEWPORT) uses.
std::array<GLint, 4> Box(GLint x, GLint y, GLint w, GLint h) { return {x, y, w, h}; }

// How many of the 3^p tap combinations land at each offset after p repetitions
// with taps at -i, 0, +i pixels in repetition i (radius 1, spread 1).
std::vector<int> TapCounts(int passes) {
    // The largest offset after p repetitions is 1 + 2 + … + p; for p = 2 that is 3, giving counts
    // 1, 1, 2, 1, 2, 1, 1 over -3 … 3, nine in all.
    const int reach = passes * (passes + 1) / 2;
    std::vector<int> counts(static_cast<std::size_t>(2 * reach + 1), 0);
    counts[static_cast<std::size_t>(reach)] = 1;
    for (int i = 1; i <= passes; ++i) {
        std::vector<int> next(counts.size(), 0);
        for (int offset = -reach; offset <= reach; ++offset) {
            const int count = counts[static_cast<std::size_t>(offset + reach)];
            for (int tap : {-i, 0, i}) {
                // Skipping zero counts also keeps the index in range: an offset at the edge of the
                // array only gets a non-zero count after the last repetition.
                if (count != 0) {
                    next[static_cast<std::size_t>(offset + tap + reach)] += count;
                }
            }
        }
        counts = next;
    }
    return counts;
}

// ---------------------------------------------------------------------------
// Sizes

struct SizeCase {
    // The capture size asked for.
    int width, height;
    // The power-of-two texture sides expected for that capture size.
    int textureWidth, textureHeight;
    // The fraction of each texture side the capture covers: 800 / 1024 = 0.78125 and 600 / 1024 =
    // 0.5859375.
    float maxU, maxV;
};

class RenderTargetSizeTest : public HeadlessGLTest, public ::testing::WithParamInterface<SizeCase> {};

// Besides the sizes, this checks that a target constructed with only its capture size gets an 800
// × 600 screen size.
TEST_P(RenderTargetSizeTest, TextureSidesAndCapturedCorner) {
    const SizeCase& c = GetParam();
    RenderTarget target(c.width, c.height);
    EXPECT_EQ(target.captureWidth, c.width);
    EXPECT_EQ(target.captureHeight, c.height);
    EXPECT_EQ(target.textureWidth, c.textureWidth);
    EXPECT_EQ(target.textureHeight, c.textureHeight);
    EXPECT_EQ(target.maxU, c.maxU);
    EXPECT_EQ(target.maxV, c.maxV);
    EXPECT_EQ(target.screenWidth, 800);
    EXPECT_EQ(target.screenHeight, 600);

    // The texture is defined once, zero-filled, linear, repeating, and stays bound.
    EXPECT_EQ(static_cast<GLuint>(GetInteger(GL_TEXTURE_BINDING_2D)), target.textureId);
    EXPECT_NE(target.textureId, 0u);
    EXPECT_EQ(TexParameter(GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    EXPECT_EQ(TexParameter(GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    EXPECT_EQ(TexParameter(GL_TEXTURE_WRAP_S), GL_REPEAT);
    EXPECT_EQ(TexParameter(GL_TEXTURE_WRAP_T), GL_REPEAT);
    GLint value = 0;
    // A zero width at level 1 shows that only level 0 was defined.
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH, &value);
    EXPECT_EQ(value, 0) << "no mip-map levels";

    // All bytes must be zero: the texture starts black and transparent.
    const Image texture = ReadTextureLevel(target.textureId);
    EXPECT_EQ(texture.width, c.textureWidth);
    EXPECT_EQ(texture.height, c.textureHeight);
    std::size_t nonZero = 0;
    for (std::uint8_t byte : texture.rgba) {
        nonZero += byte != 0;
    }
    EXPECT_EQ(nonZero, 0u);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The 640 × 480 case shows the sides round independently (1024 × 512, maxV 480 / 512 = 0.9375); 1
// × 1 shows the minimum side 2; 129 × 3 becomes 256 × 4.
INSTANTIATE_TEST_SUITE_P(Sizes, RenderTargetSizeTest,
                         ::testing::Values(SizeCase{800, 600, 1024, 1024, 0.78125f, 0.5859375f},
                                           SizeCase{128, 128, 128, 128, 1.0f, 1.0f},
                                           SizeCase{1024, 768, 1024, 1024, 1.0f, 0.75f},
                                           SizeCase{1, 1, 2, 2, 0.5f, 0.5f},
                                           SizeCase{640, 480, 1024, 512, 0.625f, 0.9375f},
                                           SizeCase{129, 3, 256, 4, 129.0f / 256.0f, 0.75f}));

// The width one past the driver's limit rounds up to twice that limit, taking GL_MAX_TEXTURE_SIZE
// to be a power of two.
TEST_F(RenderTargetTest, RenderTargetBeyondTheGLLimitIsNotUploadedAndDoesNotCrash) {
    const GLint maxSide = GetInteger(GL_MAX_TEXTURE_SIZE);
    RenderTarget target(maxSide + 1, 4);
    EXPECT_EQ(target.textureWidth, maxSide * 2);
    GLint width = -1;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    // A level-0 width of 0 means no texture storage was made.
    EXPECT_EQ(width, 0);
    // Drains every queued GL error so none is left for later checks.
    while (glGetError() != GL_NO_ERROR) {
    }
}

// ---------------------------------------------------------------------------
// Capture and drawing back

TEST_F(RenderTargetTest, CaptureThenDrawGivesThePictureBackExactly) {
    RenderTarget target(800, 600);
    const Image picture = RandomPicture(800, 600, 7);
    DrawPicture(picture);
    // SetViewport is expected to give the capture size as the viewport before Capture copies from
    // the frame.
    target.SetViewport();
    EXPECT_EQ(Viewport(), Box(0, 0, 800, 600));
    target.Capture();

    // The capture lies in the texture's lower-left corner, texel for pixel
    // (alpha too when the frame buffer keeps it: that is the driver's choice).
    const int channels = testsupport::GetInteger(GL_ALPHA_BITS) > 0 ? 4 : 3;
    const Image texture = ReadTextureLevel(target.textureId);
    int textureMismatches = 0;
    for (int y = 0; y < 600; ++y) {
        for (int x = 0; x < 800; ++x) {
            for (int c = 0; c < channels; ++c) {
                textureMismatches += texture.At(x, y)[c] != picture.At(x, y)[c];
            }
        }
    }
    EXPECT_EQ(textureMismatches, 0);

    // A black frame, a white current colour and blending off mean Draw's output is the texture
    // itself, unmodulated and unmixed.
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glDisable(GL_BLEND);
    target.Draw();
    const Image frame = ReadFrame(800, 600);
    int frameMismatches = 0;
    // Compares each pixel's first `channels` bytes; one count per pixel that differs.
    for (std::size_t i = 0; i < frame.rgba.size(); i += 4) {
        frameMismatches +=
            std::memcmp(&frame.rgba[i], &picture.rgba[i], static_cast<std::size_t>(channels)) != 0;
    }
    EXPECT_EQ(frameMismatches, 0);
}

// DrawRect's four arguments are used here as a move and a growth in screen pixels: x, y, then
// width and height.
TEST_F(RenderTargetTest, DrawRectMovesAndGrowsByScreenPixels) {
    RenderTarget target(800, 600);
    const Image picture = RandomPicture(800, 600, 11);
    DrawPicture(picture);
    target.SetViewport();
    target.Capture();
    glDisable(GL_BLEND);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);

    // Ten pixels right: the image moves by exactly ten pixels, the same width.
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    target.DrawRect(10.0f, 0.0f, 0.0f, 0.0f);
    Image frame = ReadFrame(800, 600);
    int mismatches = 0;
    // Every seventh row and third column samples the frame to keep the test quick while still
    // covering it.
    for (int y = 0; y < 600; y += 7) {
        for (int x = 10; x < 800; x += 3) {
            mismatches += std::memcmp(frame.At(x, y), picture.At(x - 10, y), 3) != 0;
        }
        // The ten columns the image moved away from must stay black.
        for (int x = 0; x < 10; ++x) {
            mismatches += frame.At(x, y)[0] != 0 || frame.At(x, y)[1] != 0 || frame.At(x, y)[2] != 0;
        }
    }
    EXPECT_EQ(mismatches, 0);

    // Grown by minus half the screen: the quad is half as wide and high, so the
    // lower-left 400 × 300 pixels show the whole capture at half size.
    const Image quadrants = QuadrantPicture();
    DrawPicture(quadrants);
    target.SetViewport();
    target.Capture();
    glClear(GL_COLOR_BUFFER_BIT);
    // Growing by -400 × -300 halves the 800 × 600 quad, so frame pixel (100, 75) shows picture
    // pixel (200, 150).
    target.DrawRect(0.0f, 0.0f, -400.0f, -300.0f);
    struct Probe {
        int frameX, frameY, pictureX, pictureY;
    };
    for (const Probe& probe : {Probe{100, 75, 200, 150}, Probe{300, 75, 600, 150}, Probe{100, 225, 200, 450},
                               Probe{300, 225, 600, 450}, Probe{600, 450, 0, 0}}) {
        const testsupport::Rgba pixel = testsupport::PixelAt(probe.frameX, probe.frameY);
        const std::uint8_t* expected = quadrants.At(probe.pictureX, probe.pictureY);
        if (probe.frameX >= 400) {
            // Outside the shrunken quad nothing is drawn.
            EXPECT_EQ(pixel.r, 0);
            continue;
        }
        EXPECT_EQ(pixel.r, expected[0]) << probe.frameX << "," << probe.frameY;
        EXPECT_EQ(pixel.g, expected[1]) << probe.frameX << "," << probe.frameY;
    }
}

TEST_F(RenderTargetTest, DrawAdditiveAddsTheCaptureWithItsColour) {
    // A capture of a flat colour, 80, 160, 200 in bytes, makes the added amount easy to predict.
    RenderTarget target(800, 600);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(80.0f / 255.0f, 160.0f / 255.0f, 200.0f / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    target.SetViewport();
    target.Capture();

    glClearColor(100.0f / 255.0f, 40.0f / 255.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // This current colour differs from DrawAdditive's arguments; the expected sums follow the
    // arguments, e.g. red 80 × 1 × 0.5 = 40, not the current colour.
    glColor4f(0.2f, 0.3f, 0.4f, 0.9f);
    target.DrawAdditive(1.0f, 1.0f, 0.5f, 0.5f);
    const testsupport::Rgba pixel = testsupport::PixelAt(400, 300);
    EXPECT_NEAR(pixel.r, 100 + 40, 1);  // 80 × 1 × 0.5 added
    EXPECT_NEAR(pixel.g, 40 + 80, 1);   // 160 × 1 × 0.5
    EXPECT_NEAR(pixel.b, 0 + 50, 1);    // 200 × 0.5 × 0.5
}

// The 800 × 600 quadrant picture is shrunk into a 128 × 128 texture, so texel (20, 20) samples the
// bottom-left quadrant and (100, 100) the top-right.
TEST_F(RenderTargetTest, CopyIntoShrinksTheCaptureIntoTheOtherTarget) {
    RenderTarget scene(800, 600);
    RenderTarget glow(128, 128);
    DrawPicture(QuadrantPicture());
    scene.SetViewport();
    scene.Capture();

    // With green tinted by 0.5 the expected green is 180 × 0.5 = 90 below and 40 × 0.5 = 20 above;
    // red and blue pass at full strength.
    glColor4f(1.0f, 0.5f, 1.0f, 1.0f);  // the current colour tints the copy
    glEnable(GL_BLEND);
    scene.CopyInto(glow);
    // CopyInto is expected to end with the screen-size viewport and blending disabled even though
    // blending was on before.
    EXPECT_EQ(Viewport(), Box(0, 0, 800, 600));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));

    const Image small = ReadTextureLevel(glow.textureId);
    ASSERT_EQ(small.width, 128);
    struct Probe {
        int x, y, r, g;
    };
    for (const Probe& probe :
         {Probe{20, 20, 200, 90}, Probe{100, 20, 20, 90}, Probe{20, 100, 200, 20}, Probe{100, 100, 20, 20}}) {
        const std::uint8_t* texel = small.At(probe.x, probe.y);
        EXPECT_NEAR(texel[0], probe.r, 1) << probe.x << "," << probe.y;
        EXPECT_NEAR(texel[1], probe.g, 1) << probe.x << "," << probe.y;
        EXPECT_NEAR(texel[2], 60, 1);
    }
}

// ---------------------------------------------------------------------------
// Blur

class RenderTargetBlurTest : public HeadlessGLTest {
protected:
    // A 128 × 128 target holding one white pixel at (64, 64).
    void CaptureSinglePixel(RenderTarget& target) {
        // A single white pixel in the middle of a 128 × 128 capture keeps every tap well inside
        // the texture.
        DrawSinglePixel(64, 64);
        target.SetViewport();
        target.Capture();
    }
};

TEST_F(RenderTargetBlurTest, HorizontalRepetitionsSpreadByTheirNumber) {
    // Repetition i puts its three taps at -i, 0, +i pixels, each with a third of the light.
    for (int passes = 1; passes <= 3; ++passes) {
        RenderTarget target(128, 128);
        CaptureSinglePixel(target);
        // Arguments as the tests use them: repetitions, radius, spread, brightness, then a
        // direction, here (1, 0) for horizontal.
        target.BlurPass(passes, 1, 1.0f, 1.0f, 1.0f, 0.0f);

        const std::vector<int> counts = TapCounts(passes);
        // The counts array holds 2 × reach + 1 entries, so half its size rounded down is reach.
        const int reach = static_cast<int>(counts.size() / 2);
        // Each repetition splits the light into thirds, so after p repetitions the weights are
        // counts out of 3^p.
        int scale = 1;
        for (int i = 0; i < passes; ++i) {
            scale *= 3;
        }
        const Image texture = ReadTextureLevel(target.textureId);
        for (int y = 0; y < 128; ++y) {
            for (int x = 0; x < 128; ++x) {
                const int red = texture.At(x, y)[0];
                const int offset = x - 64;
                if (y != 64 || offset < -reach || offset > reach) {
                    EXPECT_EQ(red, 0) << "passes " << passes << " at " << x << "," << y;
                    continue;
                }
                // For two repetitions at offset -1 the count is 2 of 9, so red is expected near
                // 255 × 2 / 9 ≈ 56.7; the tolerance grows by one per repetition for 8-bit
                // rounding.
                const double expected = 255.0 * counts[static_cast<std::size_t>(offset + reach)] / scale;
                EXPECT_NEAR(red, expected, passes) << "passes " << passes << " offset " << offset;
                EXPECT_EQ(texture.At(x, y)[1], red);
                EXPECT_EQ(texture.At(x, y)[2], red);
            }
        }
        // Brightness 1: the light is spread, not gained or lost (up to 8-bit rounding).
        EXPECT_NEAR(testsupport::ChannelSum(texture.rgba, 0), 255, 3 * passes) << "passes " << passes;
    }
}

TEST_F(RenderTargetBlurTest, GlowBlurSpreadsOnePixelOverThirteenSquare) {
    RenderTarget target(128, 128);
    CaptureSinglePixel(target);
    // Three repetitions, radius 1, spread 1, brightness 1, blurred both horizontally and
    // vertically.
    target.Blur(3, 1, 1.0f, 1.0f);

    // Taps at ±1, ±2, ±3 horizontally, then the same vertically: the light of one
    // pixel spreads over 13 × 13 pixels with weights h(x) h(y).
    const std::vector<int> counts = TapCounts(3);  // 27 combinations over -6 … 6
    const Image texture = ReadTextureLevel(target.textureId);
    for (int y = 0; y < 128; ++y) {
        for (int x = 0; x < 128; ++x) {
            const int red = texture.At(x, y)[0];
            const int dx = x - 64;
            const int dy = y - 64;
            if (std::abs(dx) > 6 || std::abs(dy) > 6) {
                EXPECT_EQ(red, 0) << x << "," << y;
                continue;
            }
            // The centre weight is 3 × 3 of 729: three tap combinations reach offset 0 in each
            // direction, so red there is about 255 × 9 / 729 ≈ 3.1.
            const double expected = 255.0 * counts[static_cast<std::size_t>(dx + 6)] *
                                    counts[static_cast<std::size_t>(dy + 6)] / (27.0 * 27.0);
            EXPECT_NEAR(red, expected, 1.5) << dx << "," << dy;
        }
    }
    // A 10% tolerance allows for the rounding loss described below.
    EXPECT_NEAR(static_cast<double>(testsupport::ChannelSum(texture.rgba, 0)), 255.0, 255.0 * 0.1);
    // Six repetitions of 8-bit rounding lose a little light at the faint rim,
    // but the light still reaches six pixels out on every side.
    int rimLeft = 0, rimRight = 0, rimBottom = 0, rimTop = 0;
    // Columns 58 and 70 and rows 58 and 70 are exactly six pixels from the centre at 64.
    for (int i = 58; i <= 70; ++i) {
        rimLeft = std::max<int>(rimLeft, texture.At(58, i)[0]);
        rimRight = std::max<int>(rimRight, texture.At(70, i)[0]);
        rimBottom = std::max<int>(rimBottom, texture.At(i, 58)[0]);
        rimTop = std::max<int>(rimTop, texture.At(i, 70)[0]);
    }
    EXPECT_GT(rimLeft, 0);
    EXPECT_GT(rimRight, 0);
    EXPECT_GT(rimBottom, 0);
    EXPECT_GT(rimTop, 0);
}

TEST_F(RenderTargetBlurTest, BrightnessScalesEachRepetition) {
    // Radius 0: one unshifted tap with alpha = brightness per repetition.
    RenderTarget target(128, 128);
    CaptureSinglePixel(target);
    // Two repetitions with radius 0 keep the light in place and scale it by 0.5 each time: 255 ×
    // 0.25 ≈ 64.
    target.BlurPass(2, 0, 1.0f, 0.5f, 1.0f, 0.0f);
    const Image texture = ReadTextureLevel(target.textureId);
    EXPECT_NEAR(texture.At(64, 64)[0], 64, 1);  // 255 × 0.5 × 0.5
    EXPECT_EQ(texture.At(65, 64)[0], 0);

    RenderTarget brighter(128, 128);
    CaptureSinglePixel(brighter);
    // A brightness of 1.5 in each of the two directions multiplies the total by 1.5 × 1.5 = 2.25,
    // so the expected sum is about 574.
    brighter.Blur(1, 1, 1.0f, 1.5f);  // every repetition gains half: 2.25 in all
    const Image gained = ReadTextureLevel(brighter.textureId);
    EXPECT_NEAR(static_cast<double>(testsupport::ChannelSum(gained.rgba, 0)), 255.0 * 2.25,
                255.0 * 2.25 * 0.05);
}

TEST_F(RenderTargetBlurTest, VerticalTapsUseTheCaptureWidthAsDivisor) {
    // An 800 × 600 target: spread 4 is 4 × 600 / 800 = 3 pixels vertically.
    RenderTarget target(800, 600);
    DrawSinglePixel(400, 300);
    target.SetViewport();
    target.Capture();
    // Direction (0, 1) blurs vertically; spread 4 on an 800-wide capture becomes taps 3 rows
    // apart.
    target.BlurPass(1, 1, 4.0f, 1.0f, 0.0f, 1.0f);
    const Image texture = ReadTextureLevel(target.textureId);
    for (int y = 290; y <= 310; ++y) {
        // Taps at -3, 0 and +3 rows each carry a third of 255, i.e. 85.
        const int expected = (y == 297 || y == 300 || y == 303) ? 85 : 0;
        EXPECT_NEAR(texture.At(400, y)[0], expected, 1) << "row " << y;
    }
    EXPECT_EQ(texture.At(401, 300)[0], 0);
}

TEST_F(RenderTargetBlurTest, NoRepetitionsLeavesTextureAndFrameAlone) {
    RenderTarget target(128, 128);
    CaptureSinglePixel(target);
    const Image before = ReadTextureLevel(target.textureId);
    glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    const Image frameBefore = ReadFrame(800, 600);
    // With zero repetitions neither the texture nor the frame, cleared here to a known colour, may
    // change.
    target.BlurPass(0, 1, 1.0f, 1.0f, 1.0f, 0.0f);
    EXPECT_EQ(ReadTextureLevel(target.textureId).rgba, before.rgba);
    EXPECT_EQ(ReadFrame(800, 600).rgba, frameBefore.rgba);
}

TEST_F(RenderTargetBlurTest, BlurClearsTheWholeColourBuffer) {
    RenderTarget target(128, 128);
    CaptureSinglePixel(target);
    // Filling the frame with white first means any black found afterwards can only come from the
    // blur's own clear.
    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    target.Blur(1, 1, 1.0f, 1.0f);
    // Outside the target's corner nothing is drawn, but the clear reached it.
    EXPECT_EQ(testsupport::PixelAt(700, 500).r, 0);
    EXPECT_EQ(testsupport::PixelAt(200, 50).g, 0);
}

// ---------------------------------------------------------------------------
// GL state after each operation

struct GLStateSnapshot {
    // The state each operation may change, read back after it runs.
    std::array<GLint, 4> viewport{};
    bool depthTest = false;
    bool blend = false;
    bool texture2D = false;
    GLint matrixMode = 0;
    GLint blendSrc = 0;
    GLint blendDst = 0;
    std::array<GLfloat, 4> colour{};
    std::array<GLfloat, 4> clearColour{};
    std::array<GLfloat, 16> modelview{};
    // The matrices are compared whole, and the stack depths too, so any unbalanced push or pop is
    // caught.
    std::array<GLfloat, 16> projection{};
    GLint modelviewDepth = 0;
    GLint projectionDepth = 0;
};

// Reads everything from GL itself rather than tracking calls, so state changed anywhere in an
// operation is seen.
GLStateSnapshot TakeSnapshot() {
    GLStateSnapshot s;
    s.viewport = Viewport();
    s.depthTest = glIsEnabled(GL_DEPTH_TEST);
    s.blend = glIsEnabled(GL_BLEND);
    s.texture2D = glIsEnabled(GL_TEXTURE_2D);
    s.matrixMode = GetInteger(GL_MATRIX_MODE);
    s.blendSrc = GetInteger(GL_BLEND_SRC);
    s.blendDst = GetInteger(GL_BLEND_DST);
    s.colour = testsupport::CurrentColour();
    glGetFloatv(GL_COLOR_CLEAR_VALUE, s.clearColour.data());
    s.modelview = testsupport::MatrixF(GL_MODELVIEW_MATRIX);
    s.projection = testsupport::MatrixF(GL_PROJECTION_MATRIX);
    s.modelviewDepth = GetInteger(GL_MODELVIEW_STACK_DEPTH);
    s.projectionDepth = GetInteger(GL_PROJECTION_STACK_DEPTH);
    return s;
}

// A caller's state that every operation could disturb.
void SetCallerState() {
    // Every value differs from GL's defaults and from what the operations set, so any change they
    // make shows.
    glViewport(3, 4, 50, 60);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ZERO);
    glEnable(GL_TEXTURE_2D);
    glColor4f(0.5f, 0.25f, 1.0f, 0.75f);
    glClearColor(0.1f, 0.2f, 0.3f, 0.4f);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(1.0f, 2.0f, 3.0f);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Leaving projection current lets the check tell "matrix mode kept" from "reset to modelview".
    glScalef(2.0f, 3.0f, 4.0f);  // the projection matrix is left current
}

// Capture means the capture size, 800 × 600 here; Screen means the targets' screen size, 1024 ×
// 768 here.
enum class ViewportAfter { Unchanged, Capture, Screen };

struct StateCase {
    std::string name;
    std::function<void(RenderTarget& target, RenderTarget& other)> operation;
    ViewportAfter viewport;
    // When false, the matrix mode and texturing are expected to be as the caller left them.
    bool restoresMatrices;  // modelview current, depth test on, texturing off
    // When true, blending is expected off with the function GL_SRC_ALPHA, GL_ONE; when false,
    // blending is not checked.
    bool blendOffWithAdditiveFunction;
    // When true, the current colour is expected to be opaque white; otherwise unchanged.
    bool whiteColour;
    // When true, the clear colour is expected to be opaque black; otherwise unchanged.
    bool blackClearColour;
};

void CheckState(const StateCase& c, const GLStateSnapshot& before, const GLStateSnapshot& after) {
    SCOPED_TRACE(c.name);
    switch (c.viewport) {
        case ViewportAfter::Unchanged:
            EXPECT_EQ(after.viewport, before.viewport);
            break;
        case ViewportAfter::Capture:
            EXPECT_EQ(after.viewport, Box(0, 0, 800, 600));
            break;
        case ViewportAfter::Screen:
            EXPECT_EQ(after.viewport, Box(0, 0, 1024, 768));  // the targets' screen size
            break;
    }
    // Every operation must leave both matrices and their stack depths exactly as the caller had
    // them.
    EXPECT_EQ(after.modelview, before.modelview);
    EXPECT_EQ(after.projection, before.projection);
    EXPECT_EQ(after.modelviewDepth, before.modelviewDepth);
    EXPECT_EQ(after.projectionDepth, before.projectionDepth);
    // Depth testing is expected on after every operation; the caller had it on too.
    EXPECT_TRUE(after.depthTest);
    if (c.restoresMatrices) {
        EXPECT_EQ(after.matrixMode, GL_MODELVIEW);
        EXPECT_FALSE(after.texture2D);
    } else {
        EXPECT_EQ(after.matrixMode, before.matrixMode);
        EXPECT_EQ(after.texture2D, before.texture2D);
    }
    if (c.blendOffWithAdditiveFunction) {
        EXPECT_FALSE(after.blend);
        EXPECT_EQ(after.blendSrc, GL_SRC_ALPHA);
        EXPECT_EQ(after.blendDst, GL_ONE);
    }
    if (c.whiteColour) {
        EXPECT_EQ(after.colour, (std::array<GLfloat, 4>{1.0f, 1.0f, 1.0f, 1.0f}));
    } else {
        EXPECT_EQ(after.colour, before.colour);
    }
    if (c.blackClearColour) {
        EXPECT_EQ(after.clearColour, (std::array<GLfloat, 4>{0.0f, 0.0f, 0.0f, 1.0f}));
    } else {
        EXPECT_EQ(after.clearColour, before.clearColour);
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The cases share one pair of targets; each starts again from SetCallerState, so no case sees
// state left by the one before.
TEST_F(RenderTargetTest, EachOperationLeavesTheStateItPromises) {
    const std::vector<StateCase> cases = {
        {"SetViewport", [](RenderTarget& t, RenderTarget&) { t.SetViewport(); }, ViewportAfter::Capture,
         false, false, false, false},
        {"Capture", [](RenderTarget& t, RenderTarget&) { t.Capture(); }, ViewportAfter::Screen, false, false,
         false, false},
        {"DrawRect", [](RenderTarget& t, RenderTarget&) { t.DrawRect(5.0f, 6.0f, 7.0f, 8.0f); },
         ViewportAfter::Unchanged, true, false, false, false},
        {"Draw", [](RenderTarget& t, RenderTarget&) { t.Draw(); }, ViewportAfter::Unchanged, true, false,
         false, false},
        {"DrawAdditive", [](RenderTarget& t, RenderTarget&) { t.DrawAdditive(0.1f, 0.2f, 0.3f, 0.4f); },
         ViewportAfter::Unchanged, true, true, true, false},
        {"CopyInto", [](RenderTarget& t, RenderTarget& o) { t.CopyInto(o); }, ViewportAfter::Screen, true,
         false, false, false},
        {"BlurPass", [](RenderTarget& t, RenderTarget&) { t.BlurPass(2, 1, 1.0f, 1.0f, 1.0f, 0.0f); },
         ViewportAfter::Screen, true, true, true, true},
        {"BlurPass with no repetitions",
         [](RenderTarget& t, RenderTarget&) { t.BlurPass(0, 1, 1.0f, 1.0f, 0.0f, 1.0f); },
         ViewportAfter::Unchanged, true, true, true, false},
        {"Blur", [](RenderTarget& t, RenderTarget&) { t.Blur(3, 1, 1.0f, 1.0f); }, ViewportAfter::Screen,
         true, true, true, true},
    };
    // Screen size 1024 × 768 so that "the screen" differs from every other viewport.
    RenderTarget target(800, 600, 1024, 768);
    RenderTarget other(128, 128, 1024, 768);
    for (const StateCase& c : cases) {
        SetCallerState();
        const GLStateSnapshot before = TakeSnapshot();
        c.operation(target, other);
        CheckState(c, before, TakeSnapshot());
    }
    // CopyInto leaves blending off but the function as it was.
    SetCallerState();
    target.CopyInto(other);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
}

// ---------------------------------------------------------------------------
// The screen size follows the window

class RenderTargetLargeWindowTest : public HeadlessGLTest {
protected:
    // Both overrides enlarge the fixture's window to 1024 × 768 for the tests below.
    int WindowWidth() const override { return 1024; }
    int WindowHeight() const override { return 768; }
};

TEST_F(RenderTargetLargeWindowTest, CapturesRestoreTheWholeWindow) {
    // A screen size equal to the window makes capture, copy and blur restore the whole window as
    // the viewport.
    RenderTarget scene(1024, 768, 1024, 768);
    RenderTarget glow(128, 128, 1024, 768);
    EXPECT_EQ(scene.maxU, 1.0f);
    // 768 / 1024 = 0.75 of the texture's height is used.
    EXPECT_EQ(scene.maxV, 0.75f);

    const Image picture = RandomPicture(1024, 768, 3);
    DrawPicture(picture);
    scene.SetViewport();
    scene.Capture();
    EXPECT_EQ(Viewport(), Box(0, 0, 1024, 768));
    scene.CopyInto(glow);
    EXPECT_EQ(Viewport(), Box(0, 0, 1024, 768));
    glow.Blur(3, 1, 1.0f, 1.0f);
    EXPECT_EQ(Viewport(), Box(0, 0, 1024, 768));

    // The sharp capture drawn back fills the whole window, pixel for pixel
    // (in colour: whether the frame buffer keeps alpha is the driver's choice).
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    scene.Draw();
    const Image back = ReadFrame(1024, 768);
    int differing = 0;
    for (std::size_t i = 0; i < back.rgba.size(); i += 4) {
        differing += std::memcmp(&back.rgba[i], &picture.rgba[i], 3) != 0;
    }
    EXPECT_EQ(differing, 0);

    // Pixel offsets are pixels of this window: ten right is ten pixels.
    glClear(GL_COLOR_BUFFER_BIT);
    // A 10-pixel move shows the pixel offsets are scaled to this target's 1024-wide screen.
    scene.DrawRect(10.0f, 0.0f, 0.0f, 0.0f);
    const Image frame = ReadFrame(1024, 768);
    int mismatches = 0;
    for (int y = 0; y < 768; y += 11) {
        for (int x = 10; x < 1024; x += 13) {
            mismatches += std::memcmp(frame.At(x, y), picture.At(x - 10, y), 3) != 0;
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST_F(RenderTargetLargeWindowTest, DefaultScreenSizeIsEightHundredBySixHundred) {
    // Without a screen size the target assumes 800 × 600 even on this larger window, so Capture
    // restores only that part of it as the viewport.
    RenderTarget target(1024, 768);
    EXPECT_EQ(target.screenWidth, 800);
    EXPECT_EQ(target.screenHeight, 600);
    target.Capture();
    EXPECT_EQ(Viewport(), Box(0, 0, 800, 600));
}

}  // namespace
