// The real executable, headless, at ten times speed under faketime.
#include <gtest/gtest.h>

#include "support/process.h"

namespace {

using testsupport::FastShow;
using testsupport::RunProcess;

TEST(ShowEndToEnd, RunsToItsEndAndExitsWithZero) {
    auto options = FastShow({"--window", "--width=640", "--height=480"}, MORVENDEL_SHOW_DIR);
    const auto result = RunProcess(options);
    ASSERT_FALSE(result.timedOut) << result.err;
    EXPECT_TRUE(result.exited) << "signal " << result.termSignal << "\n" << result.err;
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    // 105 show seconds at ten times speed, plus loading.
    EXPECT_GT(result.elapsed.count(), 9000);
}

TEST(ShowEndToEnd, QuitSignalsEndTheShowLikeEscape) {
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
    options.signalAfter = std::chrono::milliseconds(3000);
    const auto result = RunProcess(options);
    EXPECT_TRUE(result.exited) << result.err;
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_NE(result.err.find("GLWindow::GLWindow: Unable to switch to fullscreen"), std::string::npos)
        << result.err;
}

}  // namespace
