// The real executable on real display servers: a wide X screen with no
// 800 x 600 mode (the frame scaled with bars), a resized window, an X server
// with several modes (the desktop's mode back after every way out, a crash
// and SIGKILL included), and a Wayland compositor. Also --help and --version
// without any display.
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/picture_decoder.h"
#include "platform/show_files.h"
#include "support/display_servers.h"
#include "support/headless_gl.h"
#include "support/process.h"

namespace {

namespace fs = std::filesystem;
using testsupport::DisplayServer;
using testsupport::ModeSize;
using testsupport::ProcessOptions;
using testsupport::ProcessResult;
using testsupport::RunProcess;
using testsupport::Screenshot;
using Clock = std::chrono::steady_clock;

// The show on `server`, sound to the dummy driver: in real time, or at ten
// times speed (libfaketime) when `fast`.
ProcessOptions ShowOn(const DisplayServer& server, std::vector<std::string> arguments,
                      const std::string& folder = MORVENDEL_SHOW_DIR, bool fast = false) {
    ProcessOptions options = testsupport::FastShow(std::move(arguments), folder);
    std::vector<std::string> environment = server.Environment();
    environment.push_back(server.XDisplay().empty() ? "SDL_VIDEODRIVER=wayland" : "SDL_VIDEODRIVER=x11");
    for (const std::string& entry : options.environment) {
        const bool timing = entry.rfind("FAKETIME=", 0) == 0 || entry.rfind("LD_PRELOAD=", 0) == 0;
        if (entry.rfind("SDL_VIDEODRIVER=", 0) != 0 && (fast || !timing)) {
            environment.push_back(entry);
        }
    }
    options.environment = environment;
    options.timeout = std::chrono::seconds(60);
    return options;
}

// Row 2's picture, kC64Picture1, as 30 x 30 block means (RGB, rows from the top).
std::vector<double> PictureBlocks() {
    platform::PictureDecoder picture;
    EXPECT_TRUE(picture.Decode((fs::path(MORVENDEL_SHOW_DIR) / "data" / "c64_1.jpg").c_str()));
    const int bytes = picture.BitsPerPixel() / 8;
    std::vector<double> blocks;
    for (int by = 0; by < 30; ++by) {
        for (int bx = 0; bx < 30; ++bx) {
            double sum[3] = {};
            int count = 0;
            for (int y = by * picture.Height() / 30; y < (by + 1) * picture.Height() / 30; ++y) {
                const std::uint8_t* row = picture.TopRow() + y * picture.RowDistance();
                for (int x = bx * picture.Width() / 30; x < (bx + 1) * picture.Width() / 30; ++x) {
                    for (int c = 0; c < 3; ++c) {
                        sum[c] += row[x * bytes + 2 - c];  // blue, green, red in the decoder's order
                    }
                    ++count;
                }
            }
            for (double channel : sum) {
                blocks.push_back(channel / count);
            }
        }
    }
    return blocks;
}

// How far the rectangle (x, y, width, height) of a screenshot is from row 2's
// picture: the mean difference of 30 x 30 block means, 0 to 255.
double DistanceFromPicture(const Screenshot& shot, int x0, int y0, int width, int height) {
    static const std::vector<double> picture = PictureBlocks();
    double total = 0;
    std::size_t i = 0;
    for (int by = 0; by < 30; ++by) {
        for (int bx = 0; bx < 30; ++bx) {
            double sum[3] = {};
            int count = 0;
            for (int y = y0 + by * height / 30; y < y0 + (by + 1) * height / 30; ++y) {
                for (int x = x0 + bx * width / 30; x < x0 + (bx + 1) * width / 30; ++x) {
                    const std::uint8_t* p = shot.At(x, y);
                    for (int c = 0; c < 3; ++c) {
                        sum[c] += p[c];
                    }
                    ++count;
                }
            }
            for (double channel : sum) {
                total += std::fabs(channel / count - picture[i++]);
            }
        }
    }
    return total / static_cast<double>(picture.size());
}

// Watches the screen while the show runs until it shows row 2's picture in
// `frame` with black everywhere else in `window`, then ends the show.
struct PictureWatch {
    const DisplayServer& server;
    int frameX, frameY, frameWidth, frameHeight;  // where the scaled frame belongs
    int windowWidth, windowHeight;                // the part of the screen that is the show's
    bool seen = false;
    double bestDistance = 1e9;
    double barsWhenSeen = -1;
    Clock::time_point lastGrab{};

    void operator()(int pid) {
        if (seen || Clock::now() - lastGrab < std::chrono::milliseconds(250)) {
            return;
        }
        lastGrab = Clock::now();
        const auto shot = testsupport::GrabScreen(server.XDisplay());
        if (!shot) {
            return;
        }
        const double distance = DistanceFromPicture(*shot, frameX, frameY, frameWidth, frameHeight);
        bestDistance = std::min(bestDistance, distance);
        if (distance < 12.0) {
            seen = true;
            // The bars: what of the show's part of the screen lies outside the frame.
            double bars = 0;
            if (frameX > 2) {
                bars = std::max(bars, shot->Mean(0, 0, frameX - 1, windowHeight));
                bars = std::max(bars, shot->Mean(frameX + frameWidth + 1, 0, windowWidth, windowHeight));
            }
            if (frameY > 2) {
                bars = std::max(bars, shot->Mean(0, 0, windowWidth, frameY - 1));
                bars = std::max(bars, shot->Mean(0, frameY + frameHeight + 1, windowWidth, windowHeight));
            }
            barsWhenSeen = bars;
            kill(pid, SIGTERM);
        }
    }
};

TEST(DesktopShow, HelpAndVersionNeedNoDisplay) {
    for (const char* option : {"--help", "--version"}) {
        ProcessOptions options;
        options.arguments = {MORVENDEL_EXE, option};
        options.environment = {"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=x11"};
        const ProcessResult result = RunProcess(options);
        ASSERT_TRUE(result.exited) << option;
        EXPECT_EQ(result.exitStatus, 0) << option;
        EXPECT_EQ(result.err, "") << option;
        EXPECT_NE(result.out.find(option == std::string("--help") ? "Usage: morvendel8" : "morvendel8 1."),
                  std::string::npos)
            << result.out;
    }
}

// A wide screen without an 800 x 600 mode: full screen (refused, so the
// desktop is filled) and --desktop both show the 800 x 600 frame at 960 x 720
// in the middle, with black bars of 160 pixels at either side.
TEST(DesktopShow, AWideScreenShowsTheFrameScaledBetweenBars) {
    const auto server = DisplayServer::StartXvfb(1280, 720);
    ASSERT_NE(server, nullptr) << "Xvfb did not start";
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{}, {"--desktop"}}) {
        SCOPED_TRACE(arguments.empty() ? "default" : arguments[0]);
        PictureWatch watch{*server, 160, 0, 960, 720, 1280, 720};
        ProcessOptions options = ShowOn(*server, arguments);
        options.whileRunning = [&watch](int pid) { watch(pid); };
        const ProcessResult result = RunProcess(options);
        EXPECT_TRUE(watch.seen) << "closest to the picture: " << watch.bestDistance;
        EXPECT_LT(watch.barsWhenSeen, 3.0) << "the bars are black";
        EXPECT_TRUE(result.exited && result.exitStatus == 0) << result.err;
        EXPECT_EQ(result.err,
                  arguments.empty() ? "GLWindow::GLWindow: Unable to switch to fullscreen\n" : "");
    }
}

// A window resized to 1000 x 500 shows the frame at 667 x 500 from column 166.
TEST(DesktopShow, AResizedWindowShowsTheFrameScaled) {
    const auto server = DisplayServer::StartXvfb(1280, 720);
    ASSERT_NE(server, nullptr) << "Xvfb did not start";
    PictureWatch watch{*server, 166, 0, 667, 500, 1000, 500};
    bool resized = false;
    ProcessOptions options = ShowOn(*server, {"--window"});
    options.whileRunning = [&](int pid) {
        if (!resized) {
            resized = testsupport::ResizeWindow(
                server->XDisplay(), testsupport::FindWindow(server->XDisplay(), "Morvendel 8"), 1000, 500);
            return;
        }
        watch(pid);
    };
    const ProcessResult result = RunProcess(options);
    EXPECT_TRUE(resized);
    EXPECT_TRUE(watch.seen) << "closest to the picture: " << watch.bestDistance;
    EXPECT_LT(watch.barsWhenSeen, 3.0);
    EXPECT_TRUE(result.exited && result.exitStatus == 0) << result.err;
}

// ---------------------------------------------------------------------------
// The display mode comes back

constexpr ModeSize kDesktop{1280, 720};
constexpr ModeSize kShow{800, 600};

class DisplayModeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (geteuid() == 0) {
            server = DisplayServer::StartDummyXorg().release();
        }
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    void SetUp() override {
        if (geteuid() != 0) {
            GTEST_SKIP() << "Xorg's dummy driver needs root here";
        }
        ASSERT_NE(server, nullptr) << "Xorg with the dummy driver did not start";
        ASSERT_EQ(testsupport::CurrentMode(server->XDisplay()), kDesktop);
    }

    // The mode has come back once the show is gone (the guard may take a moment).
    static void ExpectDesktopModeBack() {
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (testsupport::CurrentMode(server->XDisplay()) != kDesktop && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EXPECT_EQ(testsupport::CurrentMode(server->XDisplay()), kDesktop);
    }

    static DisplayServer* server;
};
DisplayServer* DisplayModeTest::server = nullptr;

enum class WayOut { Escape, CloseWindow, ShowEnds, ShaderError, Term, Segv, Abort, Kill };

struct WayOutCase {
    const char* name;
    WayOut way;
};

class DisplayModeComesBack : public DisplayModeTest, public ::testing::WithParamInterface<WayOutCase> {};

TEST_P(DisplayModeComesBack, AfterEveryWayOut) {
    const WayOut way = GetParam().way;
    std::string folder = MORVENDEL_SHOW_DIR;
    testsupport::TempDir brokenShader;
    if (way == WayOut::ShaderError) {
        fs::copy(fs::path(MORVENDEL_SHOW_DIR) / "data", brokenShader / "data", fs::copy_options::recursive);
        fs::copy(fs::path(MORVENDEL_SHOW_DIR) / kFontFile, brokenShader / kFontFile);
        std::ofstream(brokenShader / "data" / "shader.cg") << "float4 psMain( : COLOR { return 1; }\n";
        folder = brokenShader.Path().string();
    }
#if defined(__SANITIZE_ADDRESS__)
    // Under the address checker libfaketime and the X client's threads trip
    // glibc's futex checks now and then: the show's end comes in real time.
    std::vector<std::string> arguments = {"--fullscreen"};
    if (way == WayOut::ShowEnds) {
        arguments.push_back("--start=100000");
    }
    ProcessOptions options = ShowOn(*server, arguments, folder);
#else
    ProcessOptions options = ShowOn(*server, {"--fullscreen"}, folder, way == WayOut::ShowEnds);
#endif
    bool switched = false;
    Clock::time_point switchedAt{};
    bool acted = false;
    Clock::time_point actedAt{};
    options.whileRunning = [&](int pid) {
        if (!switched) {
            switched = testsupport::CurrentMode(server->XDisplay()) == kShow;
            switchedAt = Clock::now();
            return;
        }
        // Half a second into the show's full screen: loading has begun.
        if (Clock::now() - switchedAt < std::chrono::milliseconds(500)) {
            return;
        }
        if (way == WayOut::ShaderError) {
            // A box may be up over the loading screen: its OK button takes Return.
            if (!acted || Clock::now() - switchedAt > std::chrono::seconds(3)) {
                testsupport::PressKey(server->XDisplay(), 400, 300, XK_Return);
                acted = true;
            }
            return;
        }
        // A key or close request that reaches the window before it takes
        // input is lost on a loaded machine: those two are sent again every
        // two seconds until the show is gone; a signal is sent once.
        const bool again = way == WayOut::Escape || way == WayOut::CloseWindow;
        if (acted && (!again || Clock::now() - actedAt < std::chrono::seconds(2))) {
            return;
        }
        acted = true;
        actedAt = Clock::now();
        switch (way) {
            case WayOut::Escape:
                testsupport::PressKey(server->XDisplay(), 400, 300, XK_Escape);
                break;
            case WayOut::CloseWindow:
                testsupport::CloseWindow(server->XDisplay(),
                                         testsupport::FindWindow(server->XDisplay(), "Morvendel 8"));
                break;
            case WayOut::Term:
                kill(pid, SIGTERM);
                break;
            case WayOut::Segv:
                kill(pid, SIGSEGV);
                break;
            case WayOut::Abort:
                kill(pid, SIGABRT);
                break;
            case WayOut::Kill:
                kill(pid, SIGKILL);
                break;
            case WayOut::ShowEnds:
            case WayOut::ShaderError:
                break;
        }
    };
    const ProcessResult result = RunProcess(options);
    EXPECT_TRUE(switched) << "the show switched the display to 800 x 600\n" << result.err;
    EXPECT_FALSE(result.timedOut) << result.err;
    switch (way) {
        case WayOut::Escape:
        case WayOut::CloseWindow:
        case WayOut::ShowEnds:
        case WayOut::Term:
            EXPECT_TRUE(result.exited && result.exitStatus == 0) << result.err;
            break;
        case WayOut::ShaderError:
            EXPECT_TRUE(result.exited && result.exitStatus == 1) << result.err;
            break;
        case WayOut::Segv:
        case WayOut::Abort:
        case WayOut::Kill:
            EXPECT_FALSE(result.exited && result.exitStatus == 0) << "the show died";
            break;
    }
    ExpectDesktopModeBack();
}

INSTANTIATE_TEST_SUITE_P(Ways, DisplayModeComesBack,
                         ::testing::Values(WayOutCase{"Escape", WayOut::Escape},
                                           WayOutCase{"CloseWindow", WayOut::CloseWindow},
                                           WayOutCase{"ShowEnds", WayOut::ShowEnds},
                                           WayOutCase{"ShaderError", WayOut::ShaderError},
                                           WayOutCase{"Term", WayOut::Term}, WayOutCase{"Segv", WayOut::Segv},
                                           WayOutCase{"Abort", WayOut::Abort},
                                           WayOutCase{"Kill", WayOut::Kill}),
                         [](const auto& info) { return std::string(info.param.name); });

// A size the display has no mode for is said on standard error; the desktop
// keeps its mode and the show fills it.
TEST_F(DisplayModeTest, ASizeWithoutAModeLeavesTheDesktopAlone) {
    ProcessOptions options = ShowOn(*server, {"--fullscreen", "--width=1000", "--height=700"});
    bool changed = false;
    const auto start = Clock::now();
    options.whileRunning = [&](int pid) {
        changed = changed || testsupport::CurrentMode(server->XDisplay()) != kDesktop;
        if (Clock::now() - start > std::chrono::seconds(4)) {
            kill(pid, SIGTERM);
        }
    };
    const ProcessResult result = RunProcess(options);
    EXPECT_FALSE(changed);
    EXPECT_TRUE(result.exited && result.exitStatus == 0) << result.err;
    EXPECT_EQ(result.err, "GLWindow::GLWindow: Unable to switch to fullscreen\n");
}

// ---------------------------------------------------------------------------
// Wayland

TEST(WaylandShow, RunsWindowedAndOnTheDesktopToItsEnd) {
    const auto x = DisplayServer::StartXvfb(1280, 720);
    ASSERT_NE(x, nullptr) << "Xvfb did not start";
    const auto compositor = DisplayServer::StartWeston(*x, 1280, 720);
    ASSERT_NE(compositor, nullptr) << "weston did not start";
    for (const char* mode : {"--window", "--desktop"}) {
        SCOPED_TRACE(mode);
#if defined(__SANITIZE_ADDRESS__)
        // Under the address checker libfaketime and the Wayland client's
        // threads trip glibc's futex checks: the last seconds in real time.
        ProcessOptions options = ShowOn(*compositor, {mode, "--start=98000"});
        const long expectedMs = 7000;
#else
        ProcessOptions options = ShowOn(*compositor, {mode}, MORVENDEL_SHOW_DIR, true);
        const long expectedMs = 10000;
#endif
        const ProcessResult result = RunProcess(options);
        EXPECT_FALSE(result.timedOut);
        EXPECT_TRUE(result.exited && result.exitStatus == 0) << result.err;
        EXPECT_GE(result.elapsed.count(), expectedMs) << "the show ran its course";
    }
}

}  // namespace
