// The real executable, headless, at ten times speed under faketime.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/show_files.h"
#include "support/headless_gl.h"
#include "support/process.h"

namespace {

using testsupport::FastShow;
using testsupport::RunProcess;

// Runs the whole show in a 640 x 480 window; the time bound of 9000 ms sits below the 10.5 s that
// 105 show seconds take at ten times speed, so a run cut short fails.
TEST(ShowEndToEnd, RunsToItsEndAndExitsWithZero) {
    auto options = FastShow({"--window", "--width=640", "--height=480"}, MORVENDEL_SHOW_DIR);
    const auto result = RunProcess(options);
    // Asserted rather than expected: after a timeout the exit fields below say nothing about the
    // show.
    ASSERT_FALSE(result.timedOut) << result.err;
    EXPECT_TRUE(result.exited) << "signal " << result.termSignal << "\n" << result.err;
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    // 105 show seconds at ten times speed, plus loading.
    EXPECT_GT(result.elapsed.count(), 9000);
    EXPECT_EQ(result.err, "") << "the forged data should load without a message";
}

// Counts overlapping matches too, because each search resumes one past the previous match; "aa" in
// "aaa" counts 2.
std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t count = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++count;
    }
    return count;
}

TEST(ShowEndToEnd, MissingFilesAreReportedAndTheShowGoesOn) {
    // A copy of the data without one picture, one mesh file and the music.
    testsupport::TempDir folder;
    const std::filesystem::path show(MORVENDEL_SHOW_DIR);
    std::filesystem::copy(show / "data", folder / "data");
    std::filesystem::copy_file(show / kFontFile, folder / kFontFile);
    // Removing these from the copy makes each of their loads fail while the rest of the data stays
    // intact.
    for (const char* name : {kC64Picture2, kSlimyModel, kMusicFile}) {
        std::filesystem::remove(folder / name);
    }
    auto options = FastShow({"--window"}, folder.Path().string());
    const auto result = RunProcess(options);
    ASSERT_FALSE(result.timedOut) << result.err;
    EXPECT_TRUE(result.exited) << result.err;
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    // The mesh is reported twice; the music once when it is not found and once when playback is
    // tried, in that order.
    EXPECT_EQ(Count(result.err, "data/slimy.ebr: Error: .ebr file not found\n"), 2u) << result.err;
    EXPECT_EQ(Count(result.err, "BASS: BASS error, file not found?\n"), 1u) << result.err;
    EXPECT_EQ(Count(result.err, "BASS: BASS error, can not play stream?\n"), 1u) << result.err;
    EXPECT_LT(result.err.find("file not found?"), result.err.find("can not play stream?"));
    // Each message ends in a newline, so four newlines means the four messages above and nothing
    // more.
    EXPECT_EQ(Count(result.err, "\n"), 4u) << "nothing else is reported:\n" << result.err;
}

TEST(ShowEndToEnd, QuitSignalsEndTheShowLikeEscape) {
    // Signals 15 and 2 (SIGTERM and SIGINT) arrive 4000 ms in; exit status 0 means the show ended
    // itself rather than being killed.
    for (int signal : {15, 2}) {
        auto options = FastShow({"--window"}, MORVENDEL_SHOW_DIR);
        options.signal = signal;
        options.signalAfter = std::chrono::milliseconds(4000);
        const auto result = RunProcess(options);
        ASSERT_FALSE(result.timedOut);
        EXPECT_TRUE(result.exited) << "signal " << result.termSignal << "\n" << result.err;
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_LT(result.elapsed.count(), 9000) << "the show should end soon after the signal";
    }
}

TEST(ShowEndToEnd, FullScreenThatTheDisplayRefusesStillRunsTheShow) {
    // No window can be made at height -5: the message goes to standard error
    // (no display for a box) and the show runs its course without a picture.
    auto options = FastShow({"--height=-5"}, MORVENDEL_SHOW_DIR);
    // Only the delay is set here, so the signal sent is whatever FastShow left in the options; it
    // keeps the test from waiting for the whole show.
    options.signalAfter = std::chrono::milliseconds(3000);
    const auto result = RunProcess(options);
    EXPECT_TRUE(result.exited) << result.err;
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_NE(result.err.find("GLWindow::GLWindow: Unable to switch to fullscreen"), std::string::npos)
        << result.err;
}

}  // namespace
