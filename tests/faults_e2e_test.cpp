// The real executable on machines that lack something: no sound device, no
// display, odd window sizes, and quit signals while it loads or plays. Each
// run must end on its own (never hang, never die of a signal), say only what
// its failure messages say, and carry no sanitizer report.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/show_files.h"
#include "support/headless_gl.h"
#include "support/process.h"

namespace {

using testsupport::ProcessOptions;
using testsupport::ProcessResult;
using testsupport::RunProcess;

// Forty times speed: the show's 105 s take about 2.6 s.
constexpr int kSpeed = 40;
constexpr long kShowMs = 105000 / kSpeed;
// The runs that are stopped by a signal go at ten times speed: played out,
// the show would take 10.5 s after loading, so ending sooner than that can
// only be the signal's doing, however slow the machine.
constexpr int kSignalSpeed = 10;
constexpr long kSignalShowMs = 105000 / kSignalSpeed;

ProcessOptions Show(std::vector<std::string> arguments, const std::string& folder, int speed = kSpeed) {
    auto options = testsupport::FastShow(std::move(arguments), folder);
    for (auto& entry : options.environment) {
        if (entry.rfind("FAKETIME=", 0) == 0) entry = "FAKETIME=+0 x" + std::to_string(speed);
    }
    options.timeout = std::chrono::milliseconds(180000);
    return options;
}

void SetEnvironment(ProcessOptions& options, const std::string& name, const std::string& value) {
    for (auto& entry : options.environment) {
        if (entry.rfind(name + "=", 0) == 0) {
            entry = name + "=" + value;
            return;
        }
    }
    options.environment.push_back(name + "=" + value);
}

// Ended by itself with status 0 and nothing from the sanitizers.
void ExpectCleanEnd(const ProcessResult& result) {
    ASSERT_FALSE(result.timedOut) << "the show hung:\n" << result.err;
    ASSERT_TRUE(result.exited) << "ended by signal " << result.termSignal << "\n" << result.err;
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.err.find("Sanitizer"), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("runtime error"), std::string::npos) << result.err;
}

TEST(Faults, NoSoundDeviceGivesTheThreeMessagesAndASilentShow) {
    auto options = Show({"--window", "--width=320", "--height=240"}, MORVENDEL_SHOW_DIR);
    SetEnvironment(options, "SDL_AUDIODRIVER", "no-such-sound-driver");
    const auto result = RunProcess(options);
    ExpectCleanEnd(result);
    EXPECT_EQ(result.err,
              "BASS: BASS error\n"
              "BASS: BASS error, file not found?\n"
              "BASS: BASS error, can not play stream?\n");
    EXPECT_GE(result.elapsed.count(), kShowMs) << "the show plays to its end without sound";
}

// An X11 driver with no server to talk to: video cannot start at all.
ProcessOptions WithoutDisplay(std::vector<std::string> arguments, int speed) {
    auto options = Show(std::move(arguments), MORVENDEL_SHOW_DIR, speed);
    SetEnvironment(options, "SDL_VIDEODRIVER", "x11");
    SetEnvironment(options, "DISPLAY", "");
    SetEnvironment(options, "WAYLAND_DISPLAY", "");
    return options;
}

// The window's own message, then one line on how to get a display.
const std::string kNoDisplay =
    "GLWindow::GLWindow: Unable to register window class\n"
    "No display could be opened: set DISPLAY (X11) or WAYLAND_DISPLAY (Wayland), or "
    "SDL_VIDEODRIVER=offscreen for a run without one.\n";

// A show nobody can see is not played: the window's message and how to get a
// display, then status 1 at once. So whether the X11 driver was named and
// found no server, or no driver was named and SDL would have fallen back to
// one that shows nothing (offscreen, asked for by name, still plays: every
// headless run here does).
TEST(Faults, NoDisplayIsSaidAndEndsTheShowAtOnce) {
    if (std::filesystem::exists("/dev/dri")) {
        GTEST_SKIP() << "this machine has a console of its own (/dev/dri), which SDL can show on";
    }
    for (const char* driver : {"x11", ""}) {
        for (const char* mode : {"--window", "--fullscreen"}) {
            SCOPED_TRACE(std::string(mode) + " with SDL_VIDEODRIVER=" + driver);
            auto options = WithoutDisplay({mode}, kSpeed);
            SetEnvironment(options, "SDL_VIDEODRIVER", driver);
            const auto result = RunProcess(options);
            ASSERT_TRUE(result.exited) << result.err;
            EXPECT_EQ(result.exitStatus, 1) << result.err;
            EXPECT_LT(result.elapsed.count(), 1000) << "not at once";
            // (Probing for Wayland, its library may say first that it found no runtime folder.)
            EXPECT_TRUE(result.err.ends_with(kNoDisplay)) << result.err;
            EXPECT_EQ(result.err.find("Sanitizer"), std::string::npos) << result.err;
            EXPECT_EQ(result.out, "");
        }
    }
}

// The capture tool draws without a display, whatever the machine has.
TEST(Faults, TheCaptureToolNeedsNoDisplay) {
    testsupport::TempDir dir;
    ProcessOptions tool;
    tool.arguments = {
        MORVENDEL_SHOW_DIR "/morvendel8-capture", "--width=160", "--height=120", "--from=2000", "--to=2001",
        "--out=" + (dir / "frames").string()};
    tool.environment = {
        "DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=",
        std::string("LSAN_OPTIONS=print_suppressions=0:suppressions=") + MORVENDEL_LSAN_SUPPRESSIONS};
    tool.workingDirectory = MORVENDEL_SHOW_DIR;
    const ProcessResult result = RunProcess(tool);
    ExpectCleanEnd(result);
    EXPECT_TRUE(std::filesystem::exists(dir / "frames" / "000000.png"));
}

TEST(Faults, CtrlCEndsAHeadlessShow) {
    auto options = Show({"--window"}, MORVENDEL_SHOW_DIR, kSignalSpeed);
    options.signal = SIGINT;
    options.signalAfter = std::chrono::milliseconds(2500);
    const auto result = RunProcess(options);
    ExpectCleanEnd(result);
    EXPECT_LT(result.elapsed.count(), kSignalShowMs) << "Ctrl-C ends the show early";
    EXPECT_EQ(result.err, "");
}

struct WindowSize {
    const char* name;
    std::vector<std::string> arguments;
    std::string messages;  // standard error
};

void PrintTo(const WindowSize& size, std::ostream* out) { *out << size.name; }

class OddWindowSizes : public ::testing::TestWithParam<WindowSize> {};

// Windows of any size are made; a full-screen mode that cannot be had (the
// headless display has one mode only) is said on standard error and the show
// fills the desktop instead.
TEST_P(OddWindowSizes, TheShowRunsItsCourse) {
    auto arguments = GetParam().arguments;
    const auto result = RunProcess(Show(arguments, MORVENDEL_SHOW_DIR));
    ExpectCleanEnd(result);
    EXPECT_EQ(result.err, GetParam().messages);
    EXPECT_GE(result.elapsed.count(), kShowMs);
}

const std::string kNoFullScreen = "GLWindow::GLWindow: Unable to switch to fullscreen\n";

INSTANTIATE_TEST_SUITE_P(
    Faults, OddWindowSizes,
    ::testing::Values(WindowSize{"Windowed0", {"--window", "--width=0", "--height=0"}, ""},
                      WindowSize{"WindowedMinus5", {"--window", "--width=-5", "--height=-5"}, ""},
                      WindowSize{"Windowed1", {"--window", "--width=1", "--height=1"}, ""},
                      WindowSize{"Windowed4096", {"--window", "--width=4096", "--height=4096"}, ""},
                      WindowSize{"WidthNotANumber", {"--window", "--width=abc"}, ""},
                      WindowSize{"FullScreen0", {"--width=0", "--height=0"}, kNoFullScreen},
                      WindowSize{"FullScreenMinus5", {"--width=-5", "--height=-5"}, kNoFullScreen},
                      WindowSize{"FullScreen1", {"--width=1", "--height=1"}, ""}),
    [](const ::testing::TestParamInfo<WindowSize>& info) { return std::string(info.param.name); });

// SIGTERM reads as Escape: the show stops at its next frame and tears down,
// which puts the display mode and the cursor back. Dying of the signal
// instead would leave a full-screen mode switched.
TEST(Faults, SigtermWhileLoadingEndsTheShowAfterLoading) {
    // A missing model reports itself in the middle of loading; the signal
    // follows that report at once.
    testsupport::TempDir folder;
    const std::filesystem::path show(MORVENDEL_SHOW_DIR);
    std::filesystem::copy(show / "data", folder / "data");
    std::filesystem::copy_file(show / kFontFile, folder / kFontFile);
    std::filesystem::remove(folder / kSlimyModel);
    auto options = Show({}, folder.Path().string(), kSignalSpeed);  // full screen, as by default
    options.signal = SIGTERM;
    options.signalWhenStderrContains = "data/slimy.ebr: Error: .ebr file not found\n";
    const auto result = RunProcess(options);
    ExpectCleanEnd(result);
    EXPECT_LT(result.elapsed.count(), kSignalShowMs) << "the show stops at its first frame";
    EXPECT_EQ(result.err,
              "data/slimy.ebr: Error: .ebr file not found\n"
              "data/slimy.ebr: Error: .ebr file not found\n")
        << "loading goes on to its end";
}

TEST(Faults, SigtermDuringTheShowEndsItThroughTeardown) {
    auto options = Show({}, MORVENDEL_SHOW_DIR, kSignalSpeed);  // full screen
    options.signal = SIGTERM;
    options.signalAfter = std::chrono::milliseconds(5000);
    const auto result = RunProcess(options);
    ExpectCleanEnd(result);
    EXPECT_EQ(result.err, "");
    EXPECT_LT(result.elapsed.count(), kSignalShowMs) << "the show ends early, at the signal";
}

}  // namespace
