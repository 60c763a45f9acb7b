// Real frames of the show with the forged data, in show order, probed by pixel.
// Set MORVENDEL_SCREENSHOTS=<folder> to keep every probed frame as a PNG.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>

#include "main/demo_resources.h"
#include "main/main_loop.h"
#include "main/settings.h"
#include "platform/bass.h"
#include "platform/gl.h"
#include "support/headless_gl.h"

namespace {

using testsupport::ReadPixels;

class NoMusic : public LoadingObserver {
public:
    bool PlayMusic() override { return false; }
};

class ShowFramesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        resources = new DemoResources;
        resources->window = testsupport::MakeHeadlessWindow(800, 600);
        const auto previous = std::filesystem::current_path();
        std::filesystem::current_path(MORVENDEL_SHOW_DIR);
        DemoSettings settings;
        SetDefaultSettings(settings);
        settings.fullScreen = false;
        NoMusic observer;
        LoadResources(settings, *resources, &observer);
        std::filesystem::current_path(previous);
        // Frames in show order, as one run draws them: blending left by the
        // loading screen's text reaches row 4, the first glow frame ends it.
        for (std::uint32_t clock :
             {1000u,  2000u,  6000u,  9500u,  10000u, 13000u, 18000u, 21000u, 25000u, 25150u, 25700u,
              39000u, 47000u, 54000u, 61000u, 72000u, 85000u, 86000u, 86200u, 87000u, 87150u, 90000u}) {
            DrawFrame(clock, *resources);
            frames[clock] = ReadPixels(0, 0, 800, 600);
            if (const char* folder = std::getenv("MORVENDEL_SCREENSHOTS")) {
                testsupport::SaveScreenshot(std::string(folder) + "/frame-" + std::to_string(clock) + ".png",
                                            800, 600);
            }
        }
    }
    static void TearDownTestSuite() {
        DestroyResources(*resources);
        delete resources;
        frames.clear();
    }

    // Mean brightness of a band of rows [y0, y1) (bottom-up) of a frame.
    static double Mean(std::uint32_t clock, int y0, int y1) {
        const auto& p = frames.at(clock);
        double sum = 0;
        for (int y = y0; y < y1; ++y) {
            for (int x = 0; x < 800; ++x) {
                const std::size_t i = (static_cast<std::size_t>(y) * 800 + static_cast<std::size_t>(x)) * 4;
                sum += p[i] + p[i + 1] + p[i + 2];
            }
        }
        return sum / (3.0 * 800 * (y1 - y0));
    }
    // Largest channel difference between two frames over rows [y0, y1).
    static int MaxDifference(std::uint32_t a, std::uint32_t b, int y0, int y1) {
        const auto& p = frames.at(a);
        const auto& q = frames.at(b);
        int worst = 0;
        for (std::size_t i = static_cast<std::size_t>(y0) * 800 * 4;
             i < static_cast<std::size_t>(y1) * 800 * 4; ++i) {
            if (i % 4 != 3) {
                worst = std::max(worst, std::abs(p[i] - q[i]));
            }
        }
        return worst;
    }

    static DemoResources* resources;
    static std::map<std::uint32_t, std::vector<std::uint8_t>> frames;
};

DemoResources* ShowFramesTest::resources = nullptr;
std::map<std::uint32_t, std::vector<std::uint8_t>> ShowFramesTest::frames;

// Bands are an eighth of the height: rows 0-74 and 525-599 at 800 x 600.
constexpr int kBand = 75;

TEST_F(ShowFramesTest, LetterboxBandsOnlyWhereTheRowsSay) {
    // The same picture, c64_3, with the bands at 25000 and without at 87000:
    // the middle is the same, the bands are not.
    EXPECT_LE(MaxDifference(25000, 87000, kBand + 2, 600 - kBand - 2), 1);
    EXPECT_GT(MaxDifference(25000, 87000, 0, kBand - 2), 40);
    EXPECT_GT(MaxDifference(25000, 87000, 600 - kBand + 2, 600), 40);
    // Boxed rows share the very same bands whatever is drawn between them.
    for (std::uint32_t clock : {9500u, 13000u, 18000u, 21000u, 25150u, 25700u, 72000u, 86200u, 87150u}) {
        EXPECT_LE(MaxDifference(clock, 25000, 0, kBand - 2), 1) << clock;
        EXPECT_LE(MaxDifference(clock, 25000, 600 - kBand + 2, 600), 1) << clock;
    }
}

TEST_F(ShowFramesTest, RowFourPicturesShowAtHalfStrengthOverBlack) {
    // c64_2 at alpha 0.5 with blending still on from loading (10000), and the
    // same picture opaque once the glow has switched blending off (86000).
    const double half = Mean(10000, kBand + 2, 600 - kBand - 2);
    const double full = Mean(86000, kBand + 2, 600 - kBand - 2);
    ASSERT_GT(full, 20.0);
    EXPECT_NEAR(half / full, 0.5, 0.03);
}

TEST_F(ShowFramesTest, EveryRowDrawsSomething) {
    // Star frames are mostly black sky: a lower bar for them.
    for (const auto& [clock, pixels] : frames) {
        const bool stars = (clock >= 46000 && clock < 54000) || (clock >= 60000 && clock < 70000);
        EXPECT_GT(Mean(clock, 0, 600), stars ? 0.3 : 10.0) << "frame " << clock << " is black";
    }
}

TEST_F(ShowFramesTest, TheFadeIsOneFlatColour) {
    EXPECT_LE(MaxDifference(1000, 1000, 0, 600), 0);
    const auto& p = frames.at(1000);
    EXPECT_NEAR(p[0], 61, 1);
    EXPECT_NEAR(p[(300 * 800 + 400) * 4 + 2], 108, 1);
}

}  // namespace
