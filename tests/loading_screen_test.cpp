// Loading screen: the progress record, the bar's geometry and fill per call,
// the caption or over-count message, the status line and the state left.
#include "effects/loading_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "assets/glf_font.h"
#include "platform/gl.h"
#include "platform/show_files.h"
#include "platform/texture.h"
#include "support/asset_fixtures.h"
#include "support/gl_feedback.h"
#include "support/gl_state.h"
#include "support/headless_gl.h"

namespace {

using testsupport::GetInteger;
using testsupport::IsIdentity;
using testsupport::PixelAt;
using testsupport::Rgba;

TEST(CreateLoadingProgress, StoresTheBarAndCopiesTheTexts) {
    std::string caption = "Loading Morvendel 8";
    std::string status = "Textures...";
    const auto p =
        CreateLoadingProgress(-0.838f, -0.85f, 0.44f, -0.9f, 0.003f, 29, caption.c_str(), status.c_str());
    caption[0] = 'X';
    status[0] = 'X';
    EXPECT_EQ(p->left, -0.838f);
    EXPECT_EQ(p->top, -0.85f);
    EXPECT_EQ(p->right, 0.44f);
    EXPECT_EQ(p->bottom, -0.9f);
    EXPECT_EQ(p->border, 0.003f);
    EXPECT_EQ(p->expectedSteps, 29);
    EXPECT_EQ(p->step, 0);
    EXPECT_EQ(p->barWidth, 0.838f + 0.44f);
    EXPECT_NEAR(p->barWidth, 1.278f, 1e-6f);
    EXPECT_EQ(p->caption, "Loading Morvendel 8");
    EXPECT_EQ(p->status, "Textures...");
}

TEST(CreateLoadingProgress, BarWidthIsTheSumOfTheAbsoluteEdges) {
    EXPECT_NEAR(CreateLoadingProgress(0.2f, 0.1f, 0.5f, 0.0f, 0.01f, 3, "c", "s")->barWidth, 0.7f, 1e-6f);
    EXPECT_NEAR(CreateLoadingProgress(-0.5f, 0.1f, -0.2f, 0.0f, 0.01f, 3, "c", "s")->barWidth, 0.7f, 1e-6f);
}

TEST(CreateLoadingProgress, NullTextsGiveNoLineAndStatusCanBeReplaced) {
    const auto p = CreateLoadingProgress(-0.5f, 0.1f, 0.5f, 0.0f, 0.01f, 3, "c", nullptr);
    EXPECT_FALSE(p->status.has_value());
    std::string text = "Models...";
    p->ReplaceStatus(text.c_str());
    text[0] = 'X';
    EXPECT_EQ(p->status, "Models...");
    p->ReplaceStatus(nullptr);
    EXPECT_FALSE(p->status.has_value());
    EXPECT_FALSE(CreateLoadingProgress(0, 0, 0, 0, 0, 1, nullptr, "s")->caption.has_value());
}

TEST(OverCountMessage, HasTheSingleByteAe) {
    const std::string message = OverCountMessage(30);
    EXPECT_EQ(message,
              "Entries skulle v\xE6"
              "rt minst 30");
    EXPECT_EQ(message.size(), 28u);
    EXPECT_EQ(OverCountMessage(-7),
              "Entries skulle v\xE6"
              "rt minst -7");
}

// ---- In a GL context: a 1024 x 768 window, so the text space is the pixel grid ----

std::vector<std::uint8_t> GlfFixture() {
    // Codes 32 to 126, each a solid 1 x 1 glyph over a white, opaque 4 x 4
    // image, from texel centre to texel centre so that no sample reaches the
    // clamped border: every glyph is a white square.
    testsupport::Glf glf;
    glf.textureSlot = 0;
    glf.glyphSlot = 0;
    glf.glyphs.assign(95, GlfGlyph{1.0f, 1.0f, 0.125f, 0.125f, 0.875f, 0.875f});
    return glf.Bytes();
}

bool IsWhite(Rgba p) { return p.r > 240 && p.g > 240 && p.b > 240; }
bool IsBackground(Rgba p) { return p.r < 10 && p.g < 10 && std::abs(p.b - 160) < 10; }

// Where the white run that starts at x = from ends on row y (one past its last pixel).
int WhiteRunEnd(int from, int y) {
    const auto row = testsupport::ReadPixels(0, y, 1024, 1);
    int x = from;
    while (x < 1024 && row[static_cast<std::size_t>(x) * 4] > 240 &&
           row[static_cast<std::size_t>(x) * 4 + 2] > 240) {
        ++x;
    }
    return x;
}

class LoadingScreen : public testsupport::HeadlessGLTest {
protected:
    int WindowWidth() const override { return 1024; }
    int WindowHeight() const override { return 768; }
    void SetUp() override {
        HeadlessGLTest::SetUp();
        testsupport::WriteFile(kFontFile, GlfFixture());
        std::vector<std::uint8_t> blue;
        for (int i = 0; i < 16; ++i) {
            blue.insert(blue.end(), {0, 0, 160, 255});
        }
        std::filesystem::create_directory("data");
        ASSERT_TRUE(testsupport::WritePng("data/loadingscreen.png", 4, 4, blue));
        background = std::make_unique<GLWrapper::Texture>("data/loadingscreen.png");
        ASSERT_EQ(background->width, 4);
        glViewport(0, 0, 1024, 768);
        glColor4f(1, 1, 1, 1);  // the colour during loading
    }
    std::unique_ptr<LoadingProgress> Progress(const char* status = "Textures") {
        return CreateLoadingProgress(-0.838f, -0.85f, 0.44f, -0.9f, 0.003f, 29, "Loading Morvendel 8",
                                     status);
    }
    // Working directory first, so the window and texture are made inside it
    // and it is left only after they are gone.
    testsupport::TempDir dir{true};
    std::unique_ptr<GLWrapper::Texture> background;
};

// Feedback capture of the bar: the window box of each quad it draws.
using testsupport::Box;

std::vector<Box> FeedbackBoxes(LoadingProgress& progress) {
    return testsupport::QuadBoxes(testsupport::FeedbackPolygons([&progress] { DrawProgressBar(progress); }));
}

TEST_F(LoadingScreen, BarOutlineAndFillGeometry) {
    auto p = Progress();
    p->step = 2;  // the third call: two steps of fill
    const auto boxes = FeedbackBoxes(*p);
    EXPECT_EQ(p->step, 3);
    ASSERT_EQ(boxes.size(), 5u);
    // Window x = (ndc + 1) * 512, y = (ndc + 1) * 384.
    auto wx = [](float ndc) { return (ndc + 1.0f) * 512.0f; };
    auto wy = [](float ndc) { return (ndc + 1.0f) * 384.0f; };
    const float fill = p->barWidth / 29.0f * 2.0f;
    const Box expected[] = {
        {wx(p->left), wy(p->top - p->border), wx(p->right), wy(p->top)},        // top, inside
        {wx(p->left), wy(p->bottom - p->border), wx(p->right), wy(p->bottom)},  // bottom, outside
        {wx(p->left), wy(p->bottom), wx(p->left + p->border), wy(p->top)},      // left, inside
        {wx(p->right), wy(p->bottom), wx(p->right + p->border), wy(p->top)},    // right, outside
        {wx(p->left), wy(p->bottom), wx(p->left + fill), wy(p->top)},           // fill
    };
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_NEAR(boxes[i].x0, expected[i].x0, 1e-3) << "quad " << i;
        EXPECT_NEAR(boxes[i].y0, expected[i].y0, 1e-3) << "quad " << i;
        EXPECT_NEAR(boxes[i].x1, expected[i].x1, 1e-3) << "quad " << i;
        EXPECT_NEAR(boxes[i].y1, expected[i].y1, 1e-3) << "quad " << i;
    }
    EXPECT_EQ(GetInteger(GL_MATRIX_MODE), GL_MODELVIEW);
}

TEST_F(LoadingScreen, NoExpectedStepsGivesAFullBarNotADivisionByZero) {
    auto p = CreateLoadingProgress(-0.5f, 0.1f, 0.5f, -0.1f, 0.01f, 0, "c", nullptr);
    const auto boxes = FeedbackBoxes(*p);
    ASSERT_EQ(boxes.size(), 5u);
    EXPECT_NEAR(boxes[4].x1, (-0.5f + 1.0f + 1.0f) * 512.0f, 1e-3);
}

TEST_F(LoadingScreen, EachCallFillsOneStepMoreAndCountsPastTheExpected) {
    auto progress = Progress();
    // Bar rows 38.4 .. 57.6, left edge at x 82.94; caption row 67.5 .. 94.5,
    // status row 13.5 .. 40.5; glyphs 27 wide from x 81.
    const float left = (1.0f - 0.838f) * 512.0f;
    const float rightEdge = (1.0f + 0.44f) * 512.0f;
    const float rightOutlineEnd = (1.0f + 0.443f) * 512.0f;
    const int captionEnd = 81 + 19 * 27;  // "Loading Morvendel 8"
    const int messageEnd = 81 + 27 * 27;  // the message without its ae
    const int statusEnd = 81 + 8 * 27;    // "Textures"
    for (int call = 1; call <= 31; ++call) {
        const auto frames = window->presentedFrames;
        const std::int32_t result = ShowLoadingScreen(*window, *progress, *background);
        EXPECT_EQ(window->presentedFrames, frames + 1);
        EXPECT_EQ(progress->step, call);
        EXPECT_EQ(result, call <= 29 ? 0 : -1) << "call " << call;

        float runEnd = left + progress->barWidth / 29.0f * static_cast<float>(call - 1) * 512.0f;
        if (runEnd > rightEdge - 1.0f && runEnd < rightOutlineEnd) {
            runEnd = rightOutlineEnd;  // the fill meets the right outline
        }
        EXPECT_NEAR(WhiteRunEnd(86, 48), std::max(86.0f, runEnd), 1.5) << "call " << call;
        EXPECT_NEAR(WhiteRunEnd(81, 80), call <= 29 ? captionEnd : messageEnd, 1) << "call " << call;
        EXPECT_NEAR(WhiteRunEnd(81, 27), statusEnd, 1) << "call " << call;
        EXPECT_TRUE(IsBackground(PixelAt(900, 700))) << "call " << call;
        EXPECT_TRUE(IsBackground(PixelAt(900, 48))) << "call " << call;  // right of the bar
    }
}

TEST_F(LoadingScreen, NoStatusLineWithoutStatusAndTheStateAfterwards) {
    auto progress = Progress(nullptr);
    glMatrixMode(GL_PROJECTION);
    glOrtho(-3, 3, -3, 3, -3, 3);
    glDisable(GL_DEPTH_TEST);
    EXPECT_EQ(ShowLoadingScreen(*window, *progress, *background), 0);
    EXPECT_TRUE(IsBackground(PixelAt(150, 27)));
    EXPECT_TRUE(IsWhite(PixelAt(150, 80)));

    EXPECT_EQ(GetInteger(GL_MATRIX_MODE), GL_MODELVIEW);
    EXPECT_TRUE(IsIdentity(GL_PROJECTION_MATRIX));
    EXPECT_TRUE(IsIdentity(GL_MODELVIEW_MATRIX));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(LoadingScreen, WithoutTheFontOnlyTheBarAndBackgroundAreDrawn) {
    std::filesystem::remove(kFontFile);
    auto progress = Progress();
    EXPECT_EQ(ShowLoadingScreen(*window, *progress, *background), 0);
    EXPECT_TRUE(IsBackground(PixelAt(150, 80)));
    EXPECT_TRUE(IsWhite(PixelAt(83, 48)));  // the left edge of the outline
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
}

// ---- With the forged font and picture, as the show draws it at 800 x 600 ----

class ForgedLoadingScreen : public testsupport::HeadlessGLTest {
protected:
    void SetUp() override {
        show = MORVENDEL_SHOW_DIR;
        if (!std::filesystem::exists(show / kFontFile) ||
            !std::filesystem::exists(show / kLoadingScreenPicture)) {
            GTEST_SKIP() << "the forged data is not in " << show;
        }
        HeadlessGLTest::SetUp();
    }
    // One screen, drawn with the working directory in `folder` (where the
    // font is looked for); the frame's pixels.
    std::vector<std::uint8_t> Screen(const std::filesystem::path& folder) {
        const auto previous = std::filesystem::current_path();
        std::filesystem::current_path(folder);
        GLWrapper::Texture background((show / kLoadingScreenPicture).c_str());
        auto progress = CreateLoadingProgress(-0.838f, -0.85f, 0.44f, -0.9f, 0.003f, 29,
                                              "Loading Morvendel 8", "Models...");
        glColor4f(1, 1, 1, 1);
        glDisable(GL_TEXTURE_2D);
        for (int call = 1; call <= 17; ++call) {
            ShowLoadingScreen(*window, *progress, background);
        }
        std::filesystem::current_path(previous);
        return testsupport::ReadPixels(0, 0, 800, 600);
    }
    std::filesystem::path show;
};

TEST_F(ForgedLoadingScreen, TheFontIsReadableAndWritesBothLinesOverThePicture) {
    GlfFont font;
    std::vector<std::uint8_t> texels;
    ASSERT_TRUE(ReadGlfFont(font, (show / kFontFile).c_str(), texels));
    EXPECT_LE(font.firstChar, ' ');
    EXPECT_GE(font.lastChar, 'z');

    testsupport::TempDir empty;
    const auto withoutText = Screen(empty.Path());
    const auto withText = Screen(show);
    // Only the two text lines may differ: the 1024 x 768 text space scaled
    // to 800 x 600 puts the pens at x 63 and rows 73.8 and 31.6, with the
    // glyph cells reaching down from there almost to the bottom edge.
    int changedInLines = 0;
    int changedElsewhere = 0;
    for (int y = 0; y < 600; ++y) {
        for (int x = 0; x < 800; ++x) {
            const std::size_t i = (static_cast<std::size_t>(y) * 800 + static_cast<std::size_t>(x)) * 4;
            const bool same = std::abs(withText[i] - withoutText[i]) < 4 &&
                              std::abs(withText[i + 1] - withoutText[i + 1]) < 4 &&
                              std::abs(withText[i + 2] - withoutText[i + 2]) < 4;
            const bool inLines = y <= 80 && x >= 55;
            if (!same) {
                ++(inLines ? changedInLines : changedElsewhere);
            }
        }
    }
    EXPECT_GT(changedInLines, 1000);
    EXPECT_EQ(changedElsewhere, 0);

    if (const char* folder = std::getenv("MORVENDEL_SCREENSHOT_DIR")) {
        std::vector<std::uint8_t> topDown(withText.size());
        for (int y = 0; y < 600; ++y) {
            std::copy_n(withText.begin() + y * 800 * 4, 800 * 4, topDown.begin() + (599 - y) * 800 * 4);
        }
        for (std::size_t i = 3; i < topDown.size(); i += 4) {
            topDown[i] = 255;
        }
        EXPECT_TRUE(testsupport::WritePng((std::filesystem::path(folder) / "loading_screen.png").string(),
                                          800, 600, topDown));
    }
}

}  // namespace
