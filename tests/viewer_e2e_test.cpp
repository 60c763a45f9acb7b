// The real executable with the options for watching closely: headless, at
// ten times speed under faketime, its sound written by SDL's disk driver and
// compared sample for sample with the show's own decoding of the track.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/mp3_decoder.h"
#include "support/headless_gl.h"
#include "support/process.h"

namespace {

using Samples = std::vector<std::int16_t>;  // interleaved stereo
constexpr std::size_t kRate = 44100;

const Samples& Track() {
    static const Samples track = [] {
        const std::vector<std::uint8_t> mp3 = testsupport::ReadFile(MORVENDEL_SHOW_DIR "/data/qorvin.mp3");
        return platform::DecodeMp3(mp3.data(), mp3.size());
    }();
    return track;
}

Samples ReadSound(const std::filesystem::path& path) {
    const std::vector<std::uint8_t> bytes = testsupport::ReadFile(path);
    Samples pcm(bytes.size() / 4 * 2);
    std::memcpy(pcm.data(), bytes.data(), pcm.size() * sizeof(std::int16_t));
    return pcm;
}

bool Silent(const Samples& pcm, std::size_t frame) { return pcm[frame * 2] == 0 && pcm[frame * 2 + 1] == 0; }

std::size_t FirstSound(const Samples& pcm, std::size_t from) {
    while (from < pcm.size() / 2 && Silent(pcm, from)) {
        ++from;
    }
    return from;
}

bool Same(const Samples& a, std::size_t aFrame, const Samples& b, std::size_t bFrame, std::size_t frames) {
    return (aFrame + frames) * 2 <= a.size() && (bFrame + frames) * 2 <= b.size() &&
           std::memcmp(&a[aFrame * 2], &b[bFrame * 2], frames * 2 * sizeof(std::int16_t)) == 0;
}

// The show at ten times speed with its sound going to `audio`.
testsupport::ProcessOptions ShowWithDiskSound(std::vector<std::string> arguments, const std::string& audio) {
    auto options = testsupport::FastShow(std::move(arguments), MORVENDEL_SHOW_DIR);
    options.environment.push_back("SDL_AUDIODRIVER=disk");
    options.environment.push_back("SDL_DISKAUDIOFILE=" + audio);
    return options;
}

// --start=88000: the loading screens are silent, then the sound is the track
// from its 88-second sample on; the show ends by itself 17 s later.
TEST(ViewerEndToEnd, StartPlaysTheTrackFromThatMoment) {
    testsupport::TempDir dir;
    const std::string audio = (dir / "sound.raw").string();
    const auto result = testsupport::RunProcess(
        ShowWithDiskSound({"--window", "--width=320", "--height=240", "--start=88000"}, audio));
    ASSERT_FALSE(result.timedOut);
    ASSERT_TRUE(result.exited) << "signal " << result.termSignal << "\n" << result.err;
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_LT(result.elapsed.count(), 105000 / 10) << "the whole show ran, not its last 17 seconds";

    const Samples heard = ReadSound(audio);
    const Samples& track = Track();
    const std::size_t startFrame = 88 * kRate;
    ASSERT_GT(track.size() / 2, startFrame + kRate);
    // Where the track's own sound resumes after the start, if it is quiet there.
    const std::size_t quiet = FirstSound(track, startFrame) - startFrame;
    const std::size_t first = FirstSound(heard, 0);
    ASSERT_GE(first, quiet) << "no silence before the music";
    EXPECT_TRUE(Same(heard, first - quiet, track, startFrame, kRate))
        << "the first second of sound is not the track's from 88 s";
}

// --loop with --start=103000: at 105 s the show starts again instead of
// ending, and the sound goes on with the track from its start. Escape (here
// its signal) ends it.
TEST(ViewerEndToEnd, LoopRunsPastTheEndWithTheMusicFromItsStart) {
    testsupport::TempDir dir;
    const std::string audio = (dir / "sound.raw").string();
    auto options =
        ShowWithDiskSound({"--window", "--width=320", "--height=240", "--start=103000", "--loop"}, audio);
    options.signalAfter = std::chrono::milliseconds(7000);  // loading, then some 40 show seconds
    const auto result = testsupport::RunProcess(options);
    ASSERT_FALSE(result.timedOut);
    ASSERT_TRUE(result.exited) << "signal " << result.termSignal << "\n" << result.err;
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_GE(result.elapsed.count(), 7000) << "the show ended by itself";

    const Samples heard = ReadSound(audio);
    const Samples& track = Track();
    const std::size_t startFrame = 103 * kRate;
    const std::size_t first = FirstSound(heard, 0);
    const std::size_t quiet = FirstSound(track, startFrame) - startFrame;
    ASSERT_GE(first, quiet);
    const std::size_t loopedFrom = first - quiet;
    ASSERT_TRUE(Same(heard, loopedFrom, track, startFrame, kRate / 10)) << "the sound did not start at 103 s";
    // Somewhere after that the track starts again: its first sound, exactly,
    // followed by a tenth of a second of it.
    const std::size_t trackStart = FirstSound(track, 0);
    std::optional<std::size_t> again;
    for (std::size_t at = loopedFrom + kRate / 10; at + kRate / 10 < heard.size() / 2 && !again; ++at) {
        if (Same(heard, at, track, trackStart, kRate / 10)) {
            again = at;
        }
    }
    ASSERT_TRUE(again.has_value()) << "the music never started again";
    // Up to the jump, the first pass is the track from 103 s without a gap.
    const std::size_t jump = *again - trackStart;
    ASSERT_GT(jump, loopedFrom);
    EXPECT_TRUE(Same(heard, loopedFrom, track, startFrame, jump - loopedFrom))
        << "the first pass is not the track from 103 s up to the loop" << [&] {
               std::size_t i = 0;
               while (Same(heard, loopedFrom + i, track, startFrame + i, 1)) ++i;
               return " first=" + std::to_string(first) + " loopedFrom=" + std::to_string(loopedFrom) +
                      " again=" + std::to_string(*again) + " jump=" + std::to_string(jump) +
                      " trackStart=" + std::to_string(trackStart) + " mismatch at " + std::to_string(i) +
                      " heard=" + std::to_string(heard.size() / 2);
           }();
}

// Bad values stop the player with a message and status 2 before any window:
// the video driver named here does not exist, and nobody tries it.
TEST(ViewerEndToEnd, BadStartValuesStopBeforeAnyWindow) {
    struct Case {
        std::string argument;
        std::string message;
    };
    const Case cases[] = {
        {"--start=abc", "--start wants a whole number of milliseconds from 0 to 104999, not 'abc'"},
        {"--start=200000", "--start=200000 lies at or after the show's end at 105000 ms"},
        {"--start=-5", "not '-5'"},
    };
    for (const Case& c : cases) {
        auto options = testsupport::FastShow({"--window", c.argument, "--controls"}, MORVENDEL_SHOW_DIR);
        options.environment.push_back("SDL_VIDEODRIVER=no-such-driver");
        const auto result = testsupport::RunProcess(options);
        ASSERT_TRUE(result.exited) << c.argument;
        EXPECT_EQ(result.exitStatus, 2) << c.argument;
        EXPECT_EQ(result.err.rfind("morvendel8: ", 0), 0u) << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("Try 'morvendel8 --help'"), std::string::npos) << result.err;
        EXPECT_EQ(result.err.find("Unable to register window class"), std::string::npos) << result.err;
        EXPECT_EQ(result.out, "");
    }
}

}  // namespace
