// The soak: the whole show twice in a row under the address and leak
// checkers, headless, with the music written to disk, at ten times speed.
// Neither run may report anything, and the resident size must stay flat
// while the show plays: whatever a frame allocates, it gives back.
//
// The first run keeps the address checker's full quarantine of freed memory
// (256 MB). Frames allocate and free (the GL driver above all), so that
// quarantine fills during the show and the resident size climbs by hundreds of
// megabytes without anything being kept. The second run bounds the quarantine,
// so its resident size is the memory really in use, and that must not grow.
//
// Built in the sanitizer build only (labelled "soak").
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "support/headless_gl.h"
#include "support/process.h"

namespace {

struct Sample {
    long ms = 0;     // since the start of the run
    long rssKb = 0;  // resident size
};

long ResidentKb(int pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return -1;  // already gone
}

long MaxKb(const std::vector<Sample>& samples, long fromMs, long toMs) {
    long most = -1;
    for (const Sample& sample : samples) {
        if (sample.ms >= fromMs && sample.ms < toMs) most = std::max(most, sample.rssKb);
    }
    return most;
}

// Whether the raw 16-bit output holds anything but silence.
// SDL's disk driver announces itself on standard error; nothing else may appear.
std::string WithoutDiskDriverNotice(const std::string& err) {
    std::string kept;
    std::size_t at = 0;
    while (at < err.size()) {
        const std::size_t end = std::min(err.find('\n', at), err.size());
        const std::string line = err.substr(at, end - at);
        if (line != "CRITICAL: You are using the SDL disk i/o audio driver!" &&
            line.rfind("CRITICAL:  Writing to file [", 0) != 0) {
            kept += line + "\n";
        }
        at = end + 1;
    }
    return kept;
}

bool HasSound(const std::string& path, std::uintmax_t& bytes) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> buffer(1 << 16);
    bytes = 0;
    bool sound = false;
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
        const auto got = static_cast<std::size_t>(in.gcount());
        bytes += got;
        sound = sound || std::any_of(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(got),
                                     [](char c) { return c != 0; });
    }
    return sound;
}

TEST(Soak, TheWholeShowTwiceWithoutReportsOrGrowth) {
    testsupport::TempDir scratch;
    long peakKb = 0;
    long boundedPeakKb = 0;
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        const std::string audio = (scratch / ("audio" + std::to_string(run) + ".raw")).string();
        auto options = testsupport::FastShow({"--window"}, MORVENDEL_SHOW_DIR);
        for (auto& entry : options.environment) {
            if (entry.rfind("SDL_AUDIODRIVER=", 0) == 0) entry = "SDL_AUDIODRIVER=disk";
        }
        options.environment.push_back("SDL_DISKAUDIOFILE=" + audio);
        const bool bounded = run == 2;
        if (bounded) {
            for (auto& entry : options.environment) {
                if (entry.rfind("ASAN_OPTIONS=", 0) == 0) entry += ":quarantine_size_mb=8";
            }
        }
        options.timeout = std::chrono::milliseconds(300000);

        std::vector<Sample> samples;
        const auto start = std::chrono::steady_clock::now();
        options.whileRunning = [&](int pid) {
            const long kb = ResidentKb(pid);
            if (kb > 0) {
                const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::steady_clock::now() - start)
                                    .count();
                samples.push_back({static_cast<long>(ms), kb});
            }
        };
        const auto result = testsupport::RunProcess(options);
        ASSERT_FALSE(result.timedOut) << result.err;
        ASSERT_TRUE(result.exited) << "ended by signal " << result.termSignal << "\n" << result.err;
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(WithoutDiskDriverNotice(result.err), "") << "no message and no sanitizer report";
        EXPECT_GE(result.elapsed.count(), 105000 / 10) << "the whole show ran";

        std::uintmax_t audioBytes = 0;
        EXPECT_TRUE(HasSound(audio, audioBytes)) << "the music reached the sound device";

        // Loading takes the first seconds; the show's frames follow. Compare the
        // largest size in the show's second tenth with that in its last tenth.
        ASSERT_GT(samples.size(), 100u);
        const long total = samples.back().ms;
        const long early = MaxKb(samples, total * 2 / 10, total * 3 / 10);
        const long late = MaxKb(samples, total * 9 / 10, total + 1);
        const long runPeak = MaxKb(samples, 0, total + 1);
        peakKb = std::max(peakKb, runPeak);
        std::printf(
            "run %d (%s quarantine): %.1f s, %zu samples, resident %.1f MB at 20-30 %%, "
            "%.1f MB at 90-100 %%, peak %.1f MB; %.1f MB of audio\n",
            run, bounded ? "bounded" : "full", static_cast<double>(result.elapsed.count()) / 1000.0,
            samples.size(), static_cast<double>(early) / 1024.0, static_cast<double>(late) / 1024.0,
            static_cast<double>(runPeak) / 1024.0, static_cast<double>(audioBytes) / 1048576.0);
        ASSERT_GT(early, 0);
        if (bounded) {
            EXPECT_LT(late - early, 16 * 1024)
                << "resident size grew from " << early << " kB to " << late << " kB";
            boundedPeakKb = runPeak;
        }
    }
    std::printf("peak resident size: %.1f MB over both runs, %.1f MB with the bounded quarantine\n",
                static_cast<double>(peakKb) / 1024.0, static_cast<double>(boundedPeakKb) / 1024.0);
    RecordProperty("peak_rss_kb", static_cast<int>(peakKb));
    RecordProperty("bounded_peak_rss_kb", static_cast<int>(boundedPeakKb));
}

}  // namespace
