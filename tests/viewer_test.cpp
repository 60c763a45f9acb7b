// The viewer in-process on the forged data, on a headless window and the
// dummy sound driver, with a tick the tests move by hand: its frames against
// the capture tool's (the real tool, run as a child process), the keys' clocks
// and music positions, the overlay and the held picture, and the loop.
#include "main/viewer.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "main/demo_resources.h"
#include "main/replay.h"
#include "main/run_keys.h"
#include "main/scene_schedule.h"
#include "main/settings.h"
#include "main/show_snapshots.h"
#include "platform/bass_testing.h"
#include "platform/gl.h"
#include "platform/gl_window.h"
#include "platform/music.h"
#include "platform/music_testing.h"
#include "platform/system.h"
#include "platform/window_backend.h"
#include "support/gl_state.h"
#include "support/headless_gl.h"
#include "support/process.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadPixels;

constexpr int kWidth = 160;
constexpr int kHeight = 120;

// RGB rows top-down, as the capture tool writes them.
using Rgb = std::vector<std::uint8_t>;

bool ReadRgbPng(const fs::path& path, Rgb& rgb) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        return false;
    }
    image.format = PNG_FORMAT_RGB;
    rgb.assign(PNG_IMAGE_SIZE(image), 0);
    const bool ok = image.width == kWidth && image.height == kHeight &&
                    png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

// The frame buffer's RGB, top-down like a picture file.
Rgb ScreenRgb() {
    const std::vector<std::uint8_t> rgba = ReadPixels(0, 0, kWidth, kHeight);
    Rgb rgb;
    for (int y = kHeight - 1; y >= 0; --y) {
        for (int x = 0; x < kWidth; ++x) {
            const std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * kWidth + x) * 4];
            rgb.insert(rgb.end(), p, p + 3);
        }
    }
    return rgb;
}

// Pixels that differ, over rows [top, bottom) counted from the top.
int DifferingPixels(const Rgb& a, const Rgb& b, int top = 0, int bottom = kHeight) {
    int differing = 0;
    for (int y = top; y < bottom; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const std::size_t i = (static_cast<std::size_t>(y) * kWidth + x) * 3;
            differing += a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2];
        }
    }
    return differing;
}

// The GL state a later frame can see, read in one go.
struct GLStateSeen {
    GLboolean blend, depthTest, cullFace, texture2D, textureGenS;
    GLint blendSource, blendDestination, matrixMode, boundTexture, textureEnvMode;
    std::array<GLint, 4> viewport;
    std::array<GLfloat, 4> colour;
    testsupport::FloatMatrix modelview, projection;
    bool operator==(const GLStateSeen&) const = default;
};

GLStateSeen ReadGLState() {
    GLStateSeen s{};
    s.blend = glIsEnabled(GL_BLEND);
    s.depthTest = glIsEnabled(GL_DEPTH_TEST);
    s.cullFace = glIsEnabled(GL_CULL_FACE);
    s.texture2D = glIsEnabled(GL_TEXTURE_2D);
    s.textureGenS = glIsEnabled(GL_TEXTURE_GEN_S);
    s.blendSource = testsupport::GetInteger(GL_BLEND_SRC);
    s.blendDestination = testsupport::GetInteger(GL_BLEND_DST);
    s.matrixMode = testsupport::GetInteger(GL_MATRIX_MODE);
    s.boundTexture = testsupport::GetInteger(GL_TEXTURE_BINDING_2D);
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &s.textureEnvMode);
    s.viewport = testsupport::Viewport();
    s.colour = testsupport::CurrentColour();
    s.modelview = testsupport::MatrixF(GL_MODELVIEW_MATRIX);
    s.projection = testsupport::MatrixF(GL_PROJECTION_MATRIX);
    return s;
}

template <typename T>
bool SameBytes(const std::vector<T>& a, const std::vector<T>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

// Where two saved states differ, bit for bit; empty when they do not.
std::string StateDifference(const ShowState& a, const ShowState& b) {
    std::ostringstream out;
    if (!a.starsA || !b.starsA || !SameBytes(*a.starsA, *b.starsA)) out << " stars A;";
    if (!a.starsB || !b.starsB || !SameBytes(*a.starsB, *b.starsB)) out << " stars B;";
    if (a.starField.randomState != b.starField.randomState) out << " random sequence;";
    if (a.starField.lastStepTime != b.starField.lastStepTime) out << " step time;";
    if ((a.blob == nullptr) != (b.blob == nullptr)) {
        out << " blob saved in one only;";
    } else if (a.blob != nullptr) {
        bool same = a.blob->positions.size() == b.blob->positions.size() &&
                    a.blob->normals.size() == b.blob->normals.size();
        for (std::size_t i = 0; same && i < a.blob->positions.size(); ++i) {
            same = SameBytes(a.blob->positions[i], b.blob->positions[i]) &&
                   SameBytes(a.blob->normals[i], b.blob->normals[i]);
        }
        if (!same) out << " blob;";
    }
    if (a.blending != b.blending || a.blendSource != b.blendSource ||
        a.blendDestination != b.blendDestination)
        out << " blending;";
    if (a.viewport != b.viewport) out << " viewport;";
    return out.str();
}

class ViewerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { SetUpShow({}); }

    // The show loaded for the viewer on a headless window of the frame's size
    // unless `window` asks for another.
    static void SetUpShow(const GLWindowOptions& window) {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        captures_ = new std::map<std::uint32_t, Rgb>;
        resources_ = new DemoResources;
        resources_->window =
            std::make_unique<GLWindow>(kWidth, kHeight, 32, false, "Morvendel 8 test", window);
        const fs::path previous = fs::current_path();
        fs::current_path(MORVENDEL_SHOW_DIR);
        DemoSettings settings;
        SetDefaultSettings(settings);
        settings.windowWidth = kWidth;
        settings.windowHeight = kHeight;
        settings.fullScreen = false;
        LoadResourcesForViewer(settings, *resources_);
        loaded_ = new ShowState(SaveShowState(*resources_));
        fs::current_path(previous);
    }

    static void TearDownTestSuite() {
        delete loaded_;
        loaded_ = nullptr;
        DestroyResources(*resources_);
        delete resources_;
        resources_ = nullptr;
        delete captures_;
        captures_ = nullptr;
        platform::ShutdownAudioForTesting();
        ResetMusicForTesting();
    }

    void SetUp() override {
        ASSERT_NE(resources_, nullptr);
        ASSERT_NE(MusicStream(), 0u) << "the music was not opened by the loading";
        // Every test starts from the state loading left.
        RestoreShowState(*loaded_, *resources_);
        previous_ = fs::current_path();
        fs::current_path(MORVENDEL_SHOW_DIR);  // the overlay reads the font from here
    }

    void TearDown() override {
        PauseMusic();
        fs::current_path(previous_);
    }

    std::unique_ptr<Viewer> MakeViewer(std::uint32_t start, bool controls, bool loop = false,
                                       bool snapshotThread = true) {
        ViewerOptions options;
        options.startMs = start;
        options.controls = controls;
        options.loop = loop;
        options.snapshotThread = snapshotThread;
        tick_ = 5000;
        auto viewer = std::make_unique<Viewer>(*resources_, options, [this] { return tick_; });
        viewer->Start();
        return viewer;
    }

    // Draws the viewer's next picture with the tick at `tick`, reads it, then
    // presents it (which takes one message).
    Rgb Next(Viewer& viewer, std::uint32_t tick) {
        tick_ = tick;
        EXPECT_EQ(viewer.DrawNext(), FrameOutcome::Drawn);
        Rgb rgb = ScreenRgb();
        viewer.Present();
        return rgb;
    }

    // A key through the window's message queue: the next Present takes it,
    // the DrawNext after handles it.
    void Press(Viewer& viewer, std::uintptr_t key) {
        platform::PostMessageToQueue(platform::WindowMessage{nullptr, platform::WM_KEYDOWN, key, 0});
        viewer.Present();
    }

    // Frames until a seek is over; the last one's picture.
    Rgb FinishSeek(Viewer& viewer) {
        Rgb rgb = Next(viewer, tick_);
        for (int i = 0; i < 10000 && viewer.Seeking(); ++i) {
            rgb = Next(viewer, tick_);
        }
        EXPECT_FALSE(viewer.Seeking());
        return rgb;
    }

    // The capture tool's frame at a clock on the 60 fps grid, run once for it.
    static const Rgb& Captured(std::uint32_t clock) {
        if (captures_->count(clock) == 0) {
            const testsupport::TempDir dir;
            testsupport::ProcessOptions tool;
            tool.arguments = {MORVENDEL_SHOW_DIR "/morvendel8-capture", "--width=" + std::to_string(kWidth),
                              "--height=" + std::to_string(kHeight),    "--fps=60",
                              "--from=" + std::to_string(clock),        "--to=" + std::to_string(clock + 1),
                              "--out=" + (dir / "frames").string()};
            tool.environment = {"LSAN_OPTIONS=suppressions=" MORVENDEL_SOURCE_DIR
                                "/tests/lsan.supp:print_suppressions=0"};
            tool.workingDirectory = MORVENDEL_SHOW_DIR;
            const testsupport::ProcessResult result = testsupport::RunProcess(tool);
            EXPECT_EQ(result.exitStatus, 0) << result.err;
            Rgb& frame = (*captures_)[clock];
            EXPECT_TRUE(ReadRgbPng(dir / "frames" / "000000.png", frame)) << "no capture at " << clock;
            frame.resize(static_cast<std::size_t>(kWidth) * kHeight * 3);
        }
        return captures_->at(clock);
    }

    static DemoResources* resources_;
    static ShowState* loaded_;
    static std::map<std::uint32_t, Rgb>* captures_;
    std::uint32_t tick_ = 5000;
    fs::path previous_;
};

DemoResources* ViewerTest::resources_ = nullptr;
ShowState* ViewerTest::loaded_ = nullptr;
std::map<std::uint32_t, Rgb>* ViewerTest::captures_ = nullptr;

// --start: the first frame is the capture tool's at that clock, pixel for
// pixel, in rows whose frames depend on what earlier frames left: the glow
// (blending), the stars (their places and random draws) and the blob (its
// mesh), and the last glow row with its letterbox; with the controls too,
// whose held picture and overlay are prepared before the first frame. The
// replay starts from the last snapshot before the start.
TEST_F(ViewerTest, StartsOnTheCaptureToolsFrame) {
    struct Case {
        std::uint32_t start;
        bool controls;
        std::int64_t replayed;  // frames from the last snapshot before
    };
    const Case cases[] = {{25200, false, 12}, {50000, false, 0}, {72000, true, 0}, {87300, true, 18}};
    for (const auto& [start, controls, replayed] : cases) {
        RestoreShowState(*loaded_, *resources_);
        auto viewer = MakeViewer(start, controls);
        const Rgb first = Next(*viewer, tick_ + 3);  // the first frame is the start clock's, however late
        EXPECT_EQ(viewer->ShownClock(), start);
        EXPECT_EQ(DifferingPixels(first, Captured(start)), 0) << "--start=" << start;
        EXPECT_EQ(viewer->ReplayedFrames(), replayed) << "--start=" << start;
    }
}

// The keys move the clock and the music together: paused, the music stands
// exactly at the clock's sample; stepping goes frame by frame of a 60 fps
// run; a seek replays from the last snapshot before its target (every whole
// second here), or from the state as it stands when that is the run's and
// nearer.
TEST_F(ViewerTest, KeysMoveTheClockAndTheMusicTogether) {
    using namespace platform;
    auto viewer = MakeViewer(30000, true);
    viewer->WaitForSnapshots();
    Next(*viewer, 5000);
    Next(*viewer, 5500);
    EXPECT_EQ(viewer->Clock(), 30500u);
    EXPECT_FALSE(viewer->Paused());

    struct Step {
        std::uintptr_t key;
        std::uint32_t clock;         // the clock after the key
        std::int64_t replayed = -1;  // frames the seek replayed, when it matters
    };
    const Step steps[] = {
        {VK_SPACE, 30500},          // paused at the frame on screen
        {VK_RIGHT, 31500, 30},      // ahead: from 31 s (the frame on screen was drawn playing)
        {VK_OEM_COMMA, 31483, 29},  // one frame back: from 31 s
        {VK_OEM_PERIOD, 31500, 0},  // one frame on: nothing in between
        {VK_OEM_PERIOD, 31517, 0},  //
        {VK_NEXT, 41517, 31},       // ten seconds on: from 41 s
        {VK_PRIOR, 31517, 31},      // and back: from 31 s
        {VK_LEFT, 30517, 31},       //
        {VK_HOME, 0, 0},            // back to the start: nothing to replay
        {VK_OEM_COMMA, 0},          // nothing before the first frame
        {VK_PRIOR, 0},              // nor before the start
    };
    for (const Step& step : steps) {
        Press(*viewer, step.key);
        FinishSeek(*viewer);
        if (step.replayed >= 0) {
            EXPECT_EQ(viewer->ReplayedFrames(), step.replayed) << step.key;
        }
        Next(*viewer, tick_ + 700);  // time passes; the paused clock does not
        EXPECT_TRUE(viewer->Paused()) << step.key;
        EXPECT_EQ(viewer->Clock(), step.clock) << step.key;
        EXPECT_EQ(viewer->ShownClock(), step.clock) << step.key;
        EXPECT_EQ(MusicPosition(), MusicBytesAt(step.clock)) << step.key;
    }

    // Resuming plays the music from the clock at once; the clock runs again.
    Press(*viewer, VK_PRIOR);  // nothing moves at 0
    Press(*viewer, 'X');       // a key the viewer does not know
    LockMixerForTesting();
    Press(*viewer, VK_SPACE);
    Next(*viewer, tick_);
    EXPECT_FALSE(viewer->Paused());
    EXPECT_EQ(MusicPosition(), MusicBytesAt(0)) << "the music did not start from the clock";
    UnlockMixerForTesting();
    Next(*viewer, tick_ + 250);
    EXPECT_EQ(viewer->Clock(), 250u);
    // Steps belong to a paused show.
    Press(*viewer, VK_OEM_PERIOD);
    Next(*viewer, tick_ + 100);
    EXPECT_EQ(viewer->Clock(), 350u);

    // A seek while playing draws the target's frame at once (nothing held
    // meanwhile), starts the music at the target's moment and plays on.
    Press(*viewer, VK_RIGHT);
    LockMixerForTesting();
    Next(*viewer, tick_);
    EXPECT_FALSE(viewer->Seeking());
    EXPECT_EQ(viewer->ShownClock(), 1350u);
    EXPECT_EQ(viewer->Clock(), 1350u);
    EXPECT_EQ(MusicPosition(), MusicBytesAt(1350));
    UnlockMixerForTesting();
    EXPECT_FALSE(viewer->Paused());
    Next(*viewer, tick_ + 40);
    EXPECT_EQ(viewer->Clock(), 1390u);
}

// Seeking back over a glow, the stars and the blob: the frame at the target is
// the capture tool's, so everything the frames after loading changed
// (blending, the viewport, the stars, their random draws and step time, the
// blob's mesh) is as loading left it before the replay.
TEST_F(ViewerTest, SeekingBackGivesTheCaptureToolsFrames) {
    auto viewer = MakeViewer(87300, true);
    Next(*viewer, tick_);
    Press(*viewer, platform::VK_SPACE);
    Next(*viewer, tick_);
    ASSERT_TRUE(viewer->Paused());
    for (std::uint32_t target : {72000u, 50000u, 25200u, 10000u}) {
        viewer->SeekTo(target);
        const Rgb frame = FinishSeek(*viewer);
        ASSERT_EQ(viewer->ShownClock(), target);
        EXPECT_EQ(DifferingPixels(frame, Captured(target)), 0) << "seek back to " << target;
        // Held while paused: the same picture again.
        EXPECT_EQ(DifferingPixels(Next(*viewer, tick_ + 500), frame), 0) << target;
    }
}

// The snapshots stand at every whole second, and every quarter second in the
// rows that draw the blob (4, 11 and 13).
TEST(SnapshotClocks, EverySecondAndEveryQuarterInTheBlobsRows) {
    const std::vector<std::uint32_t> clocks = SnapshotClocks();
    ASSERT_FALSE(clocks.empty());
    EXPECT_EQ(clocks.front(), 0u);
    EXPECT_EQ(clocks.back(), 104000u);
    EXPECT_TRUE(std::is_sorted(clocks.begin(), clocks.end()));
    auto has = [&clocks](std::uint32_t clock) {
        return std::binary_search(clocks.begin(), clocks.end(), clock);
    };
    for (std::uint32_t second = 0; second < 105; ++second) {
        EXPECT_TRUE(has(second * 1000)) << second;
    }
    for (std::uint32_t clock : {9500u, 9750u, 17750u, 70250u, 84750u, 86500u, 86750u}) {
        EXPECT_TRUE(has(clock)) << clock;
    }
    for (std::uint32_t clock : {9250u, 18250u, 25500u, 50750u, 85250u, 87500u, 104750u}) {
        EXPECT_FALSE(has(clock)) << clock;
    }
}

// Each snapshot, made on its own thread or in slices on this one, is bit for
// bit the state a replay of the run on the drawing thread (through
// AdvanceFrame and the GL context) reaches at its clock; snapshots share
// the arrays no frame changed in between.
TEST_F(ViewerTest, SnapshotsAreTheRunsStates) {
    const FrameClock frames(kViewerFps);
    ShowSnapshots threaded(*loaded_, *resources_, frames, ShowSnapshots::Maker::Thread);
    ShowSnapshots sliced(*loaded_, *resources_, frames, ShowSnapshots::Maker::CallerSlices);
    while (!sliced.Complete()) {
        sliced.MakeFor(std::chrono::milliseconds(1));
    }
    threaded.WaitFor(threaded.Count() - 1);
    ASSERT_TRUE(threaded.Complete());
    ASSERT_EQ(threaded.Count(), sliced.Count());

    Replay replay(frames);
    replay.FromStart();
    for (int s = 0; s < threaded.Count(); ++s) {
        ASSERT_EQ(threaded.FrameOf(s), frames.FirstFrameAtOrAfter(threaded.ClockAt(s)));
        replay.SetTargetFrame(threaded.FrameOf(s));
        replay.RunToEnd(*resources_);
        const ShowState drawn = SaveShowState(*resources_);
        EXPECT_EQ(StateDifference(threaded.At(s), drawn), "")
            << "at " << threaded.ClockAt(s) << " ms, on its thread";
        EXPECT_EQ(StateDifference(sliced.At(s), drawn), "")
            << "at " << threaded.ClockAt(s) << " ms, in slices";
    }
    // The stars first move at 46 s; the blob moves last before 70 s at
    // 17.983 s.
    auto at = [&threaded](std::uint32_t clock) -> const ShowState& {
        return threaded.At(threaded.IndexAtOrBefore(clock));
    };
    EXPECT_EQ(at(46000).starsA, at(0).starsA);
    EXPECT_NE(at(47000).starsA, at(0).starsA);
    EXPECT_EQ(at(70000).blob, at(18000).blob);
    EXPECT_NE(at(18000).blob, at(17750).blob);
    EXPECT_EQ(threaded.ClockAt(threaded.Latest(frames.FirstFrameAtOrAfter(11983))), 11750u);
    EXPECT_EQ(threaded.ClockAt(threaded.Latest(frames.FirstFrameAtOrAfter(12000))), 12000u);
    EXPECT_EQ(threaded.ClockAt(threaded.Latest(frames.FirstFrameAtOrAfter(50983))), 50000u);
    EXPECT_EQ(threaded.Latest(frames.FirstFrameAtOrAfter(kShowEnd + 5000)), threaded.Count() - 1);
}

// Seeks back and forth between the stateful rows land on the capture tool's
// frames, from the last snapshot before the target (a second of replay at
// most, a quarter in the blob's rows) or on from the state as it stands when
// that is nearer;
// a seek made while playing shows its target in the very next frame.
TEST_F(ViewerTest, SeeksAcrossSnapshotsGiveTheCaptureToolsFrames) {
    auto viewer = MakeViewer(2000, true);
    viewer->WaitForSnapshots();
    Next(*viewer, tick_);
    Press(*viewer, platform::VK_SPACE);
    Next(*viewer, tick_);
    ASSERT_TRUE(viewer->Paused());
    struct Case {
        std::uint32_t target;
        std::int64_t replayed;
        const char* what;
    };
    const Case cases[] = {
        {11983, 14, "blob, the last frame before 12 s"},
        {50983, 59, "stars, ahead"},
        {12000, 0, "blob, back onto a snapshot"},
        {86983, 14, "blob with flashes, ahead"},
        {38983, 59, "glow, back"},
        {63500, 30, "the second star row, ahead"},
        {63983, 28, "on from the frame on screen"},
    };
    for (const Case& c : cases) {
        viewer->SeekTo(c.target);
        const Rgb frame = FinishSeek(*viewer);
        ASSERT_EQ(viewer->ShownClock(), c.target) << c.what;
        EXPECT_EQ(viewer->ReplayedFrames(), c.replayed) << c.what;
        EXPECT_EQ(DifferingPixels(frame, Captured(c.target)), 0) << c.what;
    }

    Press(*viewer, platform::VK_SPACE);  // playing again
    Next(*viewer, tick_ + 100);
    ASSERT_FALSE(viewer->Paused());
    for (std::uint32_t target : {11983u, 50983u}) {
        viewer->SeekTo(target);
        const Rgb frame = Next(*viewer, tick_ + 20);
        EXPECT_FALSE(viewer->Seeking());
        EXPECT_EQ(viewer->ShownClock(), target);
        EXPECT_EQ(DifferingPixels(frame, Captured(target)), 0) << "seek to " << target << " while playing";
    }
}

// After --loop starts the show again, seeks still land on the capture tool's
// frames: the snapshots hold whatever the frames before the loop left.
TEST_F(ViewerTest, SeeksAfterTheLoopGiveTheCaptureToolsFrames) {
    auto viewer = MakeViewer(104900, true, true);
    viewer->WaitForSnapshots();
    Next(*viewer, 5000);
    Next(*viewer, 5100);  // past the end: the fade again
    ASSERT_EQ(viewer->ShownClock(), 0u);
    for (std::uint32_t target : {50983u, 38983u, 11983u}) {
        viewer->SeekTo(target);
        const Rgb frame = Next(*viewer, tick_ + 20);
        EXPECT_EQ(viewer->ShownClock(), target);
        EXPECT_EQ(DifferingPixels(frame, Captured(target)), 0) << "seek to " << target << " after the loop";
    }
}

// Before the snapshots are made (here made between frames, as where there
// are no threads), a seek far ahead holds the picture while the replay runs
// in slices, and still lands on the capture tool's frame.
TEST_F(ViewerTest, SeeksBeforeTheSnapshotsAreMadeHoldThePicture) {
    auto viewer = MakeViewer(2000, true, false, false);
    EXPECT_LT(viewer->Snapshots().Ready(), 10);
    Next(*viewer, tick_);
    viewer->SeekTo(86983);
    const Rgb first = Next(*viewer, tick_ + 20);
    EXPECT_TRUE(viewer->Seeking());
    const Rgb held = Next(*viewer, tick_ + 40);
    EXPECT_TRUE(viewer->Seeking()) << "the replay was not spread over frames";
    EXPECT_EQ(DifferingPixels(held, first), 0) << "the picture was not held";
    const Rgb frame = FinishSeek(*viewer);
    EXPECT_EQ(viewer->ShownClock(), 86983u);
    EXPECT_EQ(DifferingPixels(frame, Captured(86983)), 0);
    EXPECT_GT(viewer->Snapshots().Ready(), 3) << "no snapshot made between the frames";
}

// The overlay is drawn over the frame and leaves the frames after it, and
// every GL state they can see, as they would have been without it. The held
// picture shows the paused frame as it was.
TEST_F(ViewerTest, OverlayAndHeldPictureLeaveTheShowAsItWas) {
    // Frames at 9600 and 10000 (row 4: a picture at half strength, blended
    // as loading left blending on), then a glow frame.
    const std::uint32_t ticks[] = {5100, 5500, 20700};
    struct Run {
        std::vector<Rgb> frames;
        std::vector<GLStateSeen> states;
        Rgb paused;  // the frame the pause took effect at
        Rgb held;
    };
    auto run = [&](bool overlay) {
        RestoreShowState(*loaded_, *resources_);
        auto viewer = MakeViewer(9500, true);
        Next(*viewer, 5000);
        if (overlay) {
            Press(*viewer, 'O');
        }
        Run result;
        for (std::uint32_t tick : ticks) {
            result.frames.push_back(Next(*viewer, tick));
            result.states.push_back(ReadGLState());
        }
        EXPECT_EQ(viewer->OverlayShown(), overlay);
        EXPECT_EQ(viewer->ShownClock(), 25200u);
        Press(*viewer, platform::VK_SPACE);
        result.paused = Next(*viewer, 20800);
        result.held = Next(*viewer, 21800);
        EXPECT_EQ(viewer->Clock(), 25300u);
        return result;
    };
    const Run plain = run(false);
    const Run overlaid = run(true);
    // The overlay's band covers the bottom 24 rows (twice its 12-pixel line).
    constexpr int kBand = 24;
    for (std::size_t i = 0; i < std::size(ticks); ++i) {
        EXPECT_EQ(DifferingPixels(overlaid.frames[i], plain.frames[i], 0, kHeight - kBand), 0) << i;
        EXPECT_GT(DifferingPixels(overlaid.frames[i], plain.frames[i], kHeight - kBand, kHeight), 100)
            << "no overlay drawn on frame " << i;
        EXPECT_TRUE(overlaid.states[i] == plain.states[i]) << "the overlay changed the GL state, frame " << i;
    }
    EXPECT_EQ(DifferingPixels(plain.frames[1], Captured(10000)), 0) << "not row 4's blended picture";
    EXPECT_EQ(DifferingPixels(plain.held, plain.paused), 0) << "the held picture is not the frame";
    EXPECT_EQ(DifferingPixels(overlaid.held, plain.paused, 0, kHeight - kBand), 0);
}

// On a window of another size the show draws into an offscreen frame that is
// scaled onto the window; the viewer's frames, held picture and overlay go
// into that frame like the show's own. (Rows whose pictures depend on the
// depth buffer, the blob's and the glow's, come out a few pixels apart from
// the window's there, with the viewer as without it: a picture row is
// compared.)
class ScaledViewerTest : public ViewerTest {
protected:
    static void SetUpTestSuite() {
        GLWindowOptions window;
        window.windowWidth = 2 * kWidth;
        window.windowHeight = kHeight + kHeight / 2;
        SetUpShow(window);
    }
};

TEST_F(ScaledViewerTest, TheViewerDrawsIntoTheScaledFrame) {
    ASSERT_TRUE(resources_->window->Scaled());
    auto viewer = MakeViewer(10000, true);
    const Rgb first = Next(*viewer, tick_);
    EXPECT_EQ(DifferingPixels(first, Captured(10000)), 0) << "not the capture tool's frame";
    Press(*viewer, 'O');
    Press(*viewer, platform::VK_SPACE);
    const Rgb paused = Next(*viewer, tick_ + 40);
    const Rgb held = Next(*viewer, tick_ + 600);
    EXPECT_EQ(viewer->Clock(), 10040u);
    constexpr int kBand = 24;
    EXPECT_EQ(DifferingPixels(held, paused), 0) << "the held picture is not the paused frame";
    EXPECT_GT(DifferingPixels(held, first, kHeight - kBand, kHeight), 100) << "no overlay";
}

// F12 while paused saves the picture on screen as the capture tool draws it
// at that clock (a star-field frame, which depends on every frame before it):
// at the frame's own size, without the overlay over it and without the bars
// the scaled window has around it.
TEST_F(ScaledViewerTest, F12SavesThePictureWithoutTheOverlayOrTheBars) {
    const testsupport::TempDir pictures;
    setenv("XDG_PICTURES_DIR", pictures.Path().c_str(), 1);
    StartRunKeys(*resources_->window);
    auto viewer = MakeViewer(52000, true);
    Next(*viewer, tick_);
    Press(*viewer, 'O');
    Press(*viewer, platform::VK_SPACE);
    Next(*viewer, tick_);
    viewer->SeekTo(50000);
    FinishSeek(*viewer);
    testing::internal::CaptureStdout();
    Press(*viewer, platform::VK_F12);
    const Rgb onScreen = Next(*viewer, tick_ + 500);
    std::promise<void> saved;  // the background's jobs run in order: this one after the picture's
    platform::RunInBackground([&saved] { saved.set_value(); });
    const bool done = saved.get_future().wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    const std::string out = testing::internal::GetCapturedStdout();
    StopRunKeys();
    unsetenv("XDG_PICTURES_DIR");
    ASSERT_TRUE(done);
    const fs::path file = pictures / "morvendel8-50000.png";
    EXPECT_EQ(out, file.string() + "\n");
    Rgb picture;
    ASSERT_TRUE(ReadRgbPng(file, picture)) << "no picture of " << kWidth << " x " << kHeight;
    EXPECT_EQ(DifferingPixels(picture, Captured(50000)), 0) << "not the capture tool's frame";
    EXPECT_GT(DifferingPixels(onScreen, picture, kHeight - 24, kHeight), 100) << "no overlay was on screen";
}

TEST(OverlayText, NamesTheClockTheRowAndItsEffect) {
    EXPECT_EQ(OverlayText(1000, 59.6, false, false), "1000 ms  row 1 fade  60 fps");
    EXPECT_EQ(OverlayText(25200, 60.0, true, false), "25200 ms  row 6 glow  60 fps  paused");
    EXPECT_EQ(OverlayText(25600, 30.0, true, true), "25600 ms  row 6 picture  30 fps  seeking");
    EXPECT_EQ(OverlayText(50000, 0.0, false, false), "50000 ms  row 8 stars  0 fps");
    EXPECT_EQ(OverlayText(104999, 144.0, false, false), "104999 ms  row 15 picture  144 fps");
}

// At the show's end the loop starts again at the opening fade with the music
// from its start, and the show's state as loading left it (a row 4 picture
// blended again after the glows switched blending off); without the loop the
// show is over.
TEST_F(ViewerTest, TheLoopStartsAgainFromTheFade) {
    for (bool loop : {false, true}) {
        RestoreShowState(*loaded_, *resources_);
        auto viewer = MakeViewer(104900, false, loop);
        Next(*viewer, 5000);
        tick_ = 5100;
        platform::LockMixerForTesting();
        const FrameOutcome outcome = viewer->DrawNext();
        const std::uint32_t position = MusicPosition();
        platform::UnlockMixerForTesting();
        if (!loop) {
            EXPECT_EQ(outcome, FrameOutcome::ShowOver);
            continue;
        }
        ASSERT_EQ(outcome, FrameOutcome::Drawn);
        viewer->Present();
        EXPECT_EQ(viewer->ShownClock(), 0u);
        EXPECT_EQ(position, 0u) << "the music did not start again";
        EXPECT_EQ(DifferingPixels(Next(*viewer, 15100), Captured(10000)), 0);
    }
}

}  // namespace
