// The real executable on real display servers: a wide X screen with no
// 800 x 600 mode (the frame scaled with bars), a resized window, an X server
// with several modes (the desktop's mode back after every way out, a crash
// and SIGKILL included), and a Wayland compositor; F11 and Alt+Enter with and
// without a window manager, F12's files, and --display on two monitors. Also
// --help and --version without any display.
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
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
using testsupport::Area;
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

// ---------------------------------------------------------------------------
// F11 and Alt+Enter, F12, --display

// What a test does while the show runs: steps taken one after another, each
// once its condition holds, then its action. Conditions are looked at four
// times a second (a look may grab the screen), and not before `wait` has
// passed since the step before.
class Steps {
public:
    struct Step {
        std::string what;
        std::function<bool()> ready;
        std::function<void(int pid)> act;
        std::chrono::milliseconds wait{0};
    };
    explicit Steps(std::vector<Step> steps) : steps_(std::move(steps)) {}

    void operator()(int pid) {
        const auto now = Clock::now();
        if (Done() || now - lastLook_ < std::chrono::milliseconds(250) ||
            now - lastStep_ < steps_[next_].wait) {
            return;
        }
        lastLook_ = now;
        if (steps_[next_].ready()) {
            steps_[next_].act(pid);
            ++next_;
            lastStep_ = Clock::now();
        }
    }
    bool Done() const { return next_ == steps_.size(); }
    // The step that never came to pass.
    std::string Waiting() const { return Done() ? "nothing" : steps_[next_].what; }

private:
    std::vector<Step> steps_;
    std::size_t next_ = 0;
    Clock::time_point lastLook_{};
    Clock::time_point lastStep_ = Clock::now();
};

bool Always() { return true; }

// Whether the screen shows row 2's picture at `frame`, with black bars over
// the rest of `window` where the window is wider or taller than the frame.
bool ShowsPicture(const DisplayServer& server, Area frame, Area window) {
    const auto shot = testsupport::GrabScreen(server.XDisplay());
    if (!shot || DistanceFromPicture(*shot, frame.x, frame.y, frame.width, frame.height) >= 12.0) {
        return false;
    }
    double bars = 0;
    const int right = window.x + window.width;
    const int bottom = window.y + window.height;
    if (frame.x - window.x > 2) {
        bars = std::max(bars, shot->Mean(window.x, window.y, frame.x - 1, bottom));
        bars = std::max(bars, shot->Mean(frame.x + frame.width + 1, window.y, right, bottom));
    }
    if (frame.y - window.y > 2) {
        bars = std::max(bars, shot->Mean(window.x, window.y, right, frame.y - 1));
        bars = std::max(bars, shot->Mean(window.x, frame.y + frame.height + 1, right, bottom));
    }
    return bars < 3.0;
}

// The show's window on an X server, and where it lies.
std::optional<Area> ShowWindowArea(const DisplayServer& server) {
    return testsupport::WindowArea(server.XDisplay(),
                                   testsupport::FindWindow(server.XDisplay(), "Morvendel 8"));
}

bool Press(const DisplayServer& x, unsigned long keysym, unsigned long modifier = 0) {
    return testsupport::PressKey(x.XDisplay(), 640, 360, keysym, modifier);
}

// An X server without a window manager: F11 makes the window cover the
// screen, the frame scaled between black bars; Alt+Enter gives it back the
// size and place it had (here a moved and resized one's). With the controls,
// paused on row 2's picture, whose place on the screen says where the frame
// is; in a plain run, where the window is.
TEST(DesktopShow, F11AndAltEnterSwitchFullScreenWithoutAWindowManager) {
    const auto server = DisplayServer::StartXvfb(1280, 720);
    ASSERT_NE(server, nullptr) << "Xvfb did not start";
    const std::string x = server->XDisplay();
    const auto window = [&x] { return testsupport::FindWindow(x, "Morvendel 8"); };
    const Area moved{100, 50, 1000, 500};
    const Area screen{0, 0, 1280, 720};
    Steps watching({
        {"row 2's picture in the window",
         [&] {
             return ShowsPicture(*server, {0, 0, 800, 600}, {0, 0, 800, 600});
         },
         [&](int) { Press(*server, XK_space); }},
        {"the window moved and resized", Always,
         [&](int) {
             testsupport::MoveWindow(x, window(), moved.x, moved.y);
             testsupport::ResizeWindow(x, window(), moved.width, moved.height);
         }},
        {"the window in its new place", [&] { return ShowWindowArea(*server) == moved; },
         [&](int) { Press(*server, XK_F11); }},
        {"full screen, the frame scaled between bars",
         [&] {
             return ShowWindowArea(*server) == screen && ShowsPicture(*server, {160, 0, 960, 720}, screen);
         },
         [&](int) { Press(*server, XK_Return, XK_Alt_L); }},
        {"the window back in its place",
         [&] {
             return ShowWindowArea(*server) == moved && ShowsPicture(*server, {266, 50, 667, 500}, moved);
         },
         [](int pid) { kill(pid, SIGTERM); }},
    });
    ProcessOptions options = ShowOn(*server, {"--window", "--controls", "--start=3000"});
    options.whileRunning = [&watching](int pid) { watching(pid); };
    ProcessResult result = RunProcess(options);
    EXPECT_TRUE(watching.Done()) << "waited for " << watching.Waiting() << "\n" << result.err;
    EXPECT_TRUE(result.exited && result.exitStatus == 0) << result.err;

    // The show's own loop: the keys work there too, from the loading on.
    Steps plain({
        {"the window",
         [&] {
             return ShowWindowArea(*server) == Area{0, 0, 800, 600};
         },
         [&](int) { Press(*server, XK_F11); }},
        {"full screen", [&] { return ShowWindowArea(*server) == screen; },
         [&](int) { Press(*server, XK_Return, XK_Alt_L); }},
        {"the window again",
         [&] {
             return ShowWindowArea(*server) == Area{0, 0, 800, 600};
         },
         [](int pid) { kill(pid, SIGTERM); }},
    });
    options = ShowOn(*server, {"--window"});
    options.whileRunning = [&plain](int pid) { plain(pid); };
    result = RunProcess(options);
    EXPECT_TRUE(plain.Done()) << "waited for " << plain.Waiting() << "\n" << result.err;
    EXPECT_TRUE(result.exited && result.exitStatus == 0) << result.err;
}

// The X server going away under the show, as when a session ends: the show
// ends at once with status 1 and says why. Leaving through its exit handlers
// instead talked to the dead server and could wait for it forever.
TEST(DesktopShow, EndsWhenTheXServerGoesAway) {
    std::unique_ptr<DisplayServer> server = DisplayServer::StartXvfb(1280, 720);
    ASSERT_NE(server, nullptr) << "Xvfb did not start";
    const std::string display = server->XDisplay();
    Steps watching({
        {"the window", [&] { return ShowWindowArea(*server).has_value(); }, [&](int) { server.reset(); }},
    });
    ProcessOptions options = ShowOn(*server, {"--window"});
    options.timeout = std::chrono::seconds(30);
    options.whileRunning = [&watching](int pid) { watching(pid); };
    const ProcessResult result = RunProcess(options);
    ASSERT_TRUE(watching.Done()) << "waited for " << watching.Waiting() << "\n" << result.err;
    EXPECT_FALSE(result.timedOut) << result.err;
    EXPECT_TRUE(result.exited && result.exitStatus == 1) << result.err;
    EXPECT_NE(result.err.find("morvendel8: lost the connection to the X display " + display + "\n"),
              std::string::npos)
        << result.err;
}

// Row 2's frame as the capture tool draws it at `clock` (at 1000 frames a
// second, so that every millisecond is a frame's), RGB rows from the top.
std::vector<std::uint8_t> CapturedFrame(std::uint32_t clock) {
    testsupport::TempDir dir;
    ProcessOptions tool;
    tool.arguments = {MORVENDEL_SHOW_DIR "/morvendel8-capture", "--fps=1000",
                      "--from=" + std::to_string(clock), "--to=" + std::to_string(clock + 1),
                      "--out=" + (dir / "frames").string()};
    tool.environment = {std::string("LSAN_OPTIONS=print_suppressions=0:suppressions=") +
                        MORVENDEL_LSAN_SUPPRESSIONS};
    tool.workingDirectory = MORVENDEL_SHOW_DIR;
    const ProcessResult result = RunProcess(tool);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    const std::vector<std::uint8_t> png = testsupport::ReadFile(dir / "frames" / "000000.png");
    std::vector<std::uint8_t> rgb;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&image, png.data(), png.size()) != 0) {
        image.format = PNG_FORMAT_RGB;
        rgb.resize(PNG_IMAGE_SIZE(image));
        png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr);
    }
    return rgb;
}

struct SavedPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
};

SavedPicture ReadPicture(const fs::path& path) {
    SavedPicture picture;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) != 0) {
        image.format = PNG_FORMAT_RGB;
        picture.rgb.resize(PNG_IMAGE_SIZE(image));
        if (png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr) != 0) {
            picture.width = static_cast<int>(image.width);
            picture.height = static_cast<int>(image.height);
        }
    }
    return picture;
}

std::size_t FilesIn(const fs::path& folder) {
    std::error_code ignored;
    return fs::exists(folder, ignored) ? static_cast<std::size_t>(std::distance(
                                             fs::directory_iterator(folder), fs::directory_iterator()))
                                       : 0;
}

// F12 on a real display. Paused with the controls, the overlay shown and the
// frame scaled between bars (F11), the file is the capture tool's frame at the
// clock in its name: 800 x 600, without the overlay and the bars. A second
// press takes the next name; the paths are printed. In the show's own loop
// F12 saves the frame too, and a folder gone is said while the show goes on.
TEST(DesktopShow, F12SavesTheFrameOnScreen) {
    const auto server = DisplayServer::StartXvfb(1280, 720);
    ASSERT_NE(server, nullptr) << "Xvfb did not start";
    const testsupport::TempDir pictures;
    Steps watching({
        {"row 2's picture in the window",
         [&] {
             return ShowsPicture(*server, {0, 0, 800, 600}, {0, 0, 800, 600});
         },
         [&](int) {
             Press(*server, XK_o);
             Press(*server, XK_space);
             Press(*server, XK_F11);
         }},
        // (The overlay is over the frame now: the window's place says enough.)
        {"full screen",
         [&] {
             return ShowWindowArea(*server) == Area{0, 0, 1280, 720};
         },
         [&](int) { Press(*server, XK_F12); }, std::chrono::milliseconds(500)},
        {"the first picture", [&] { return FilesIn(pictures.Path()) == 1; },
         [&](int) { Press(*server, XK_F12); }},
        {"the second picture", [&] { return FilesIn(pictures.Path()) == 2; },
         [](int pid) { kill(pid, SIGTERM); }},
    });
    ProcessOptions options = ShowOn(*server, {"--window", "--controls", "--start=3000"});
    options.environment.push_back("XDG_PICTURES_DIR=" + pictures.Path().string());
    options.whileRunning = [&watching](int pid) { watching(pid); };
    ProcessResult result = RunProcess(options);
    ASSERT_TRUE(watching.Done()) << "waited for " << watching.Waiting() << "\n" << result.err;
    EXPECT_TRUE(result.exited && result.exitStatus == 0) << result.err;

    std::smatch name;
    const std::string prefix = pictures.Path().string() + "/morvendel8-";
    ASSERT_TRUE(std::regex_match(result.out, name,
                                 std::regex(prefix + R"((\d+)\.png\n)" + prefix + R"(\1-2\.png\n)")))
        << result.out;
    const std::uint32_t clock = static_cast<std::uint32_t>(std::stoul(name[1]));
    EXPECT_GE(clock, 3000u);
    EXPECT_LT(clock, 6000u) << "row 2";
    const SavedPicture first = ReadPicture(pictures / ("morvendel8-" + name[1].str() + ".png"));
    const SavedPicture second = ReadPicture(pictures / ("morvendel8-" + name[1].str() + "-2.png"));
    EXPECT_EQ(first.width, 800);
    EXPECT_EQ(first.height, 600);
    EXPECT_TRUE(first.rgb == CapturedFrame(clock)) << "not the capture tool's frame at " << clock;
    EXPECT_TRUE(second.rgb == first.rgb) << "the paused frame twice";

    // The show's own loop, and a folder that has gone.
    const testsupport::TempDir parent;
    const fs::path folder = parent / "pictures";
    fs::create_directory(folder);
    Steps plain({
        {"the window", [&] { return ShowWindowArea(*server).has_value(); },
         [&](int) { Press(*server, XK_F12); }, std::chrono::milliseconds(1500)},
        {"its picture", [&] { return FilesIn(folder) == 1; },
         [&](int) {
             fs::remove_all(folder);
             Press(*server, XK_F12);
         }},
    });
    options = ShowOn(*server, {"--window"});
    options.environment.push_back("XDG_PICTURES_DIR=" + folder.string());
    options.signalWhenStderrContains = "cannot save the screenshot";
    options.whileRunning = [&plain](int pid) { plain(pid); };
    result = RunProcess(options);
    EXPECT_TRUE(plain.Done()) << "waited for " << plain.Waiting() << "\n" << result.err;
    EXPECT_TRUE(result.exited && result.exitStatus == 0) << "the show went on and ended by its signal\n"
                                                         << result.err;
    EXPECT_TRUE(std::regex_match(result.out, std::regex(folder.string() + R"(/morvendel8-\d+\.png\n)")))
        << result.out;
    EXPECT_NE(result.err.find("morvendel8: cannot save the screenshot in " + folder.string() +
                              ": No such file or directory\n"),
              std::string::npos)
        << result.err;
}

// From --fullscreen (a switched mode) F11 gives a window and puts the
// desktop's mode back; the next F11 fills the desktop without switching again.
TEST_F(DisplayModeTest, F11LeavesTheSwitchedModeAndFillsTheDesktopWithoutAnother) {
    bool switchedAgain = false;
    bool watchMode = false;
    Steps watching({
        {"the show's mode and its window",
         [&] {
             return testsupport::CurrentMode(server->XDisplay()) == kShow &&
                    ShowWindowArea(*server).has_value();
         },
         [](int) {}},
        {"loading begun", Always, [&](int) { Press(*server, XK_F11); }, std::chrono::milliseconds(500)},
        {"a window on the desktop's mode",
         [&] {
             return testsupport::CurrentMode(server->XDisplay()) == kDesktop &&
                    ShowWindowArea(*server) == Area{0, 0, 800, 600};
         },
         [&](int) {
             watchMode = true;
             Press(*server, XK_F11);
         }},
        {"the desktop filled",
         [&] {
             return ShowWindowArea(*server) == Area{0, 0, 1280, 720};
         },
         [](int) {}},
        {"a while full screen", Always, [](int pid) { kill(pid, SIGTERM); }, std::chrono::milliseconds(1000)},
    });
    ProcessOptions options = ShowOn(*server, {"--fullscreen"});
    options.whileRunning = [&](int pid) {
        if (watchMode && testsupport::CurrentMode(server->XDisplay()) != kDesktop) {
            switchedAgain = true;
        }
        watching(pid);
    };
    const ProcessResult result = RunProcess(options);
    EXPECT_TRUE(watching.Done()) << "waited for " << watching.Waiting() << "\n" << result.err;
    EXPECT_FALSE(switchedAgain) << "a second mode switch";
    EXPECT_TRUE(result.exited && result.exitStatus == 0) << result.err;
    ExpectDesktopModeBack();
}

// Two monitors side by side on Xorg's dummy driver: --display=1 is the right
// one for --desktop, the window's first place (Alt+Enter from there), F11 and
// --fullscreen, whose mode switch leaves the other monitor as it is. A third
// monitor is refused with the two there are.
class TwoMonitorsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (geteuid() == 0) {
            server = DisplayServer::StartDummyXorg(2).release();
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
        ASSERT_NE(server, nullptr) << "Xorg with the dummy driver and two monitors did not start";
        ASSERT_EQ(testsupport::LitOutputs(server->XDisplay()), kDesktops);
    }
    static inline const std::vector<std::pair<std::string, Area>> kDesktops = {
        {"DUMMY0", {0, 0, 1280, 720}}, {"DUMMY1", {1280, 0, 1280, 720}}};
    static DisplayServer* server;
};
DisplayServer* TwoMonitorsTest::server = nullptr;

TEST_F(TwoMonitorsTest, DisplayOneIsTheSecondMonitor) {
    ProcessOptions options = ShowOn(*server, {"--window", "--display=2"});
    ProcessResult result = RunProcess(options);
    EXPECT_TRUE(result.exited && result.exitStatus == 2) << result.err;
    EXPECT_EQ(
        result.err,
        "morvendel8: --display=2: there is no monitor 2; the monitors are 0 (DUMMY0, 1280 x 720 at 0,0) "
        "and 1 (DUMMY1, 1280 x 720 at 1280,0)\nTry 'morvendel8 --help' for more information.\n");

    const Area right{1280, 0, 1280, 720};
    Steps desktop({
        {"the picture on the right monitor",
         [&] {
             return ShowsPicture(*server, {1440, 0, 960, 720}, right);
         },
         [&](int) {
             Press(*server, XK_space);
             Press(*server, XK_Return, XK_Alt_L);
         }},
        {"a window at the right monitor's corner",
         [&] {
             return ShowWindowArea(*server) == Area{1280, 0, 800, 600};
         },
         [&](int) { Press(*server, XK_F11); }},
        {"the right monitor filled again", [&] { return ShowWindowArea(*server) == right; },
         [](int pid) { kill(pid, SIGTERM); }},
    });
    options = ShowOn(*server, {"--desktop", "--display=1", "--controls", "--start=3000"});
    options.whileRunning = [&desktop](int pid) { desktop(pid); };
    result = RunProcess(options);
    EXPECT_TRUE(desktop.Done()) << "waited for " << desktop.Waiting() << "\n" << result.err;
    EXPECT_TRUE(result.exited && result.exitStatus == 0) << result.err;

    const std::vector<std::pair<std::string, Area>> switched = {{"DUMMY0", {0, 0, 1280, 720}},
                                                                {"DUMMY1", {1280, 0, 800, 600}}};
    Steps fullScreen({
        {"the right monitor switched",
         [&] { return testsupport::LitOutputs(server->XDisplay()) == switched; }, [](int) {}},
        {"the window on it",
         [&] {
             return ShowWindowArea(*server) == Area{1280, 0, 800, 600};
         },
         [](int pid) { kill(pid, SIGTERM); }},
    });
    options = ShowOn(*server, {"--fullscreen", "--display=1"});
    options.whileRunning = [&fullScreen](int pid) { fullScreen(pid); };
    result = RunProcess(options);
    EXPECT_TRUE(fullScreen.Done()) << "waited for " << fullScreen.Waiting() << "\n" << result.err;
    EXPECT_TRUE(result.exited && result.exitStatus == 0) << result.err;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (testsupport::LitOutputs(server->XDisplay()) != kDesktops && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(testsupport::LitOutputs(server->XDisplay()), kDesktops) << "the modes are back";
}

// ---------------------------------------------------------------------------
// Wayland: F11 and Alt+Enter under weston, and --display on its second output

// Weston's outputs are windows on the X server below it, so what it shows is
// read off that server's screen.
TEST(WaylandShow, AltEnterAndF11SwitchFullScreen) {
    const auto x = DisplayServer::StartXvfb(1280, 720);
    ASSERT_NE(x, nullptr) << "Xvfb did not start";
    const auto compositor = DisplayServer::StartWeston(*x, 1280, 720);
    ASSERT_NE(compositor, nullptr) << "weston did not start";
    const Area screen{0, 0, 1280, 720};
    // Windowed, weston's desktop shows at the left edge where the bars were.
    const auto desktopShows = [&] {
        const auto shot = testsupport::GrabScreen(x->XDisplay());
        return shot && shot->Mean(0, 0, 150, 720) > 20.0;
    };
    Steps watching({
        {"full screen",
         [&] {
             return ShowsPicture(*x, {160, 0, 960, 720}, screen);
         },
         [&](int) {
             Press(*x, XK_space);
             Press(*x, XK_Return, XK_Alt_L);
         }},
        {"a window on weston's desktop", desktopShows, [&](int) { Press(*x, XK_F11); }},
        {"full screen again",
         [&] {
             return ShowsPicture(*x, {160, 0, 960, 720}, screen);
         },
         [](int pid) { kill(pid, SIGTERM); }},
    });
    ProcessOptions options = ShowOn(*compositor, {"--desktop", "--controls", "--start=3000"});
    options.whileRunning = [&watching](int pid) { watching(pid); };
    const ProcessResult result = RunProcess(options);
    EXPECT_TRUE(watching.Done()) << "waited for " << watching.Waiting() << "\n" << result.err;
    EXPECT_TRUE(result.exited && result.exitStatus == 0) << result.err;
}

TEST(WaylandShow, DisplayOneIsTheSecondOutput) {
    const auto x = DisplayServer::StartXvfb(2560, 720);
    ASSERT_NE(x, nullptr) << "Xvfb did not start";
    const auto compositor = DisplayServer::StartWeston(*x, 1280, 720, 2);
    ASSERT_NE(compositor, nullptr) << "weston with two outputs did not start";
    Steps watching({
        {"the picture on the second output",
         [&] {
             const auto shot = testsupport::GrabScreen(x->XDisplay());
             return ShowsPicture(*x, {1440, 0, 960, 720}, {1280, 0, 1280, 720}) && shot &&
                    shot->Mean(0, 0, 1280, 720) > 20.0;  // the first shows weston's desktop
         },
         [](int pid) { kill(pid, SIGTERM); }},
    });
    ProcessOptions options = ShowOn(*compositor, {"--desktop", "--display=1", "--controls", "--start=3000"});
    options.whileRunning = [&watching](int pid) { watching(pid); };
    const ProcessResult result = RunProcess(options);
    EXPECT_TRUE(watching.Done()) << "waited for " << watching.Waiting() << "\n" << result.err;
    EXPECT_TRUE(result.exited && result.exitStatus == 0) << result.err;
}

}  // namespace
