// The loading sequence: its screens, statuses and failures, in a headless context.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "main/demo_resources.h"
#include "main/main_loop.h"
#include "main/settings.h"
#include "platform/bass.h"
#include "platform/bass_testing.h"
#include "platform/show_files.h"
#include "support/headless_gl.h"

namespace {

using testsupport::MessageRecorder;
using testsupport::TempDir;

// One entry per loading screen the observer sees: its number, the bar's step at that moment, and
// the status text, with an absent status stored as the empty string.
struct Screen {
    int number;
    int step;
    std::string status;
};

// Keeps every screen and finished stage in call order, so a test can compare the whole loading
// sequence after LoadResources returns.
class RecordingObserver : public LoadingObserver {
public:
    void ScreenShown(int screen, const LoadingProgress& progress) override {
        // value_or("") stores the text rather than the optional, so a screen with no status fails
        // against every ExpectedStatus text instead of being skipped.
        screens.push_back({screen, progress.step, progress.status.value_or("")});
    }
    void StageDone(const char* stage) override { stages.emplace_back(stage); }
    std::vector<Screen> screens;
    std::vector<std::string> stages;
};

// Maps a 1-based screen number to the status the loader should show at it: 1 to 15 give
// "Textures", 16 to 20 "Models...", 21 alone "Setting up shaders", 22 to 25 "Render targets", 26
// and 27 "Precalcing...", and 28 on "Music...". For example, screen 20 gives "Models..." and
// screen 22 gives "Render targets".
const char* ExpectedStatus(int screen) {
    if (screen <= 15) return "Textures";
    if (screen <= 20) return "Models...";
    if (screen == 21) return "Setting up shaders";
    if (screen <= 25) return "Render targets";
    if (screen <= 27) return "Precalcing...";
    return "Music...";
}

class LoadingTest : public testsupport::HeadlessGLTest {
protected:
    // Each test starts the music afresh, as one run of the show does.
    void TearDown() override {
        platform::ShutdownAudioForTesting();
        HeadlessGLTest::TearDown();
    }
    // The fixture's window is lent to the resources for the load and taken back afterwards, so
    // ExpectTheScreens reads presentedFrames from the same window and the base TearDown still owns
    // and closes it.
    void Load(DemoResources& resources, RecordingObserver& observer) {
        DemoSettings settings;
        SetDefaultSettings(settings);
        settings.fullScreen = false;
        resources.window = std::move(window);
        // The observer pointer is how each ShowLoadingScreen and each finished stage reach the
        // recorder; without it the lists stay empty.
        LoadResources(settings, resources, &observer);
        window = std::move(resources.window);
    }
    void ExpectTheScreens(const RecordingObserver& observer) {
        // An ASSERT, not an EXPECT, so the indexed loop below never reads past a short vector.
        ASSERT_EQ(observer.screens.size(), 29u);
        for (int k = 1; k <= 29; ++k) {
            const Screen& screen = observer.screens[static_cast<std::size_t>(k - 1)];
            EXPECT_EQ(screen.number, k);
            EXPECT_EQ(screen.step, k) << "the bar counts one step a screen";
            EXPECT_EQ(screen.status, ExpectedStatus(k)) << "screen " << k;
        }
        // 29 screens and the one Update before the music.
        EXPECT_EQ(window->presentedFrames, 30u);
        // The six stages must finish in exactly this order.
        EXPECT_EQ(observer.stages, (std::vector<std::string>{"pictures", "meshes", "shaders",
                                                             "render targets", "precalc", "music"}));
    }
};

TEST_F(LoadingTest, MissingFilesStillGiveTwentyNineScreens) {
    // Only the shader source: a missing one would end the process.
    TempDir folder(true);
    // Relative to the temporary working directory, so "data" exists but holds none of the show's
    // pictures, meshes or music.
    std::filesystem::create_directories("data");
    std::filesystem::copy_file(std::filesystem::path(MORVENDEL_SHOW_DIR) / kShaderFile, kShaderFile);
    MessageRecorder recorder;
    RecordingObserver observer;
    DemoResources resources;
    Load(resources, observer);
    ExpectTheScreens(observer);

    // Pictures fail silently; each mesh load says so; the music says twice.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {kSpikeballModel, "Error: .ebr file not found"}, {kSpikeballModel, "Error: .ebr file not found"},
        {kSlimyModel, "Error: .ebr file not found"},     {kSlimyModel, "Error: .ebr file not found"},
        {kRarkubeModel, "Error: .ebr file not found"},   {"BASS", "BASS error, file not found?"},
        {"BASS", "BASS error, can not play stream?"},
    };
    EXPECT_EQ(recorder.Messages(), expected);
    // A missing picture leaves a zero width but still a texture object, so later binds have a name
    // to use.
    EXPECT_EQ(resources.c64Texture1->width, 0);
    EXPECT_NE(resources.c64Texture1->textureId, 0u);
    EXPECT_EQ(resources.spikeballA->subMeshCount, 0);
    EXPECT_TRUE(resources.distanceRoots.empty()) << "no sub-mesh: the blob has no vertices to work on";
    // The stars are generated, not loaded, so each array is full even with every file missing.
    EXPECT_EQ(resources.starsA.size(), 4000u);
    EXPECT_EQ(resources.starsB.size(), 4000u);
    EXPECT_LT(ReadSceneClock(), 1000u) << "the clock starts at the end of loading";
    DestroyResources(resources);
}

TEST_F(LoadingTest, TheForgedDataLoadsWithoutAMessage) {
    const auto previous = std::filesystem::current_path();
    // The show's files are looked up relative to the working directory; it is restored before any
    // check below, so a failing check never leaves later tests in the show folder.
    std::filesystem::current_path(MORVENDEL_SHOW_DIR);
    MessageRecorder recorder;
    RecordingObserver observer;
    DemoResources resources;
    Load(resources, observer);
    std::filesystem::current_path(previous);
    ExpectTheScreens(observer);
    // The streamed text is evaluated only when the expectation fails, so element 0 is read only
    // when the list is not empty.
    EXPECT_TRUE(recorder.Messages().empty())
        << recorder.Messages()[0].first << ": " << recorder.Messages()[0].second;

    for (const auto* texture :
         {&resources.loadingTexture, &resources.blueTexture, &resources.c64Texture1, &resources.c64Texture5,
          &resources.creditsTexture, &resources.bottomTexture}) {
        EXPECT_GT((*texture)->width, 0);
        EXPECT_GT((*texture)->height, 0);
    }
    ASSERT_GT(resources.spikeballA->subMeshCount, 0);
    // One distance root per vertex of the spikeball's first sub-mesh, and one twist angle per
    // root.
    EXPECT_EQ(resources.distanceRoots.size(),
              static_cast<std::size_t>(resources.spikeballA->subMeshes[0]->vertexCount));
    EXPECT_EQ(resources.twistAngles.size(), resources.distanceRoots.size());
    EXPECT_EQ(resources.sceneTarget->captureWidth, 800);
    EXPECT_EQ(resources.glowTarget->captureWidth, 128);
    // The two star arrays get different stars: the random sequence moves on.
    EXPECT_NE(resources.starsA[0].x, resources.starsB[0].x);
    DestroyResources(resources);
}

}  // namespace
