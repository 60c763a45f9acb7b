// What seeking costs in the viewer, on the forged data at the show's own
// 800 x 600 on the headless window, with the sound on SDL's disk driver at
// its real-time pace (written to /dev/null):
// - the longest replay, a seek from 104999 ms back to 46000 ms, and the
//   largest pause between two presented frames while it runs;
// - the whole show replayed at once, which is what --start=104999 does behind
//   the last loading screen;
// - how far the music's position is from the scene clock once a seek or a
//   resume has started it again: where the first period of sound after it
//   takes the track up, against the clock at that moment.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "main/demo_resources.h"
#include "main/settings.h"
#include "main/show_state.h"
#include "main/viewer.h"
#include "platform/bass_testing.h"
#include "platform/gl_window.h"
#include "platform/music.h"
#include "platform/system.h"
#include "support/headless_gl.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The show loaded once, as the player loads it for the viewer.
struct Show {
    DemoResources resources;
    ShowState loaded;
    bool ok = false;
    Show() {
        resources.window = testsupport::MakeHeadlessWindow(800, 600);
        if (resources.window->hglrc == nullptr) {
            return;
        }
        const fs::path previous = fs::current_path();
        fs::current_path(MORVENDEL_SHOW_DIR);
        DemoSettings settings;
        SetDefaultSettings(settings);
        settings.fullScreen = false;
        LoadResourcesForViewer(settings, resources);
        loaded = SaveShowState(resources);
        ok = MusicStream() != 0;
    }
    ~Show() { DestroyResources(resources); }
};

Show& GetShow() {
    static Show show;
    return show;
}

std::unique_ptr<Viewer> StartViewer(Show& show, std::uint32_t start) {
    RestoreShowState(show.loaded, show.resources);
    ViewerOptions options;
    options.startMs = start;
    options.controls = true;
    options.loop = true;
    auto viewer = std::make_unique<Viewer>(show.resources, options, platform::GetTickCount);
    viewer->Start();
    return viewer;
}

// The times between two presented frames during seeks: while the picture is
// held (replay slices), and up to the target's own frame (a show frame like
// any other, drawn once the replay is done).
struct SeekGaps {
    std::vector<double> held;
    std::vector<double> target;
};

// Presents frames until the seek is over; the first gap counts from `from`.
void RunSeek(Viewer& viewer, Clock::time_point from, SeekGaps* gaps = nullptr) {
    Clock::time_point last = from;
    do {
        viewer.DrawNext();
        viewer.Present();
        const Clock::time_point now = Clock::now();
        if (gaps != nullptr) {
            (viewer.Seeking() ? gaps->held : gaps->target).push_back(Ms(now - last));
        }
        last = now;
    } while (viewer.Seeking());
}

// The largest gaps, and the held frames' median and 95th percentile (nearest
// rank): on a machine shared with other work the largest is where the
// scheduler shows.
void ReportGaps(benchmark::State& state, SeekGaps gaps) {
    std::sort(gaps.held.begin(), gaps.held.end());
    std::sort(gaps.target.begin(), gaps.target.end());
    if (gaps.held.empty() || gaps.target.empty()) {
        return;
    }
    auto rank = [&gaps](double p) {
        const auto index = static_cast<std::size_t>(std::ceil(p * static_cast<double>(gaps.held.size()))) - 1;
        return gaps.held[std::min(index, gaps.held.size() - 1)];
    };
    state.counters["held_gap_max_ms"] = gaps.held.back();
    state.counters["held_gap_p95_ms"] = rank(0.95);
    state.counters["held_gap_median_ms"] = rank(0.5);
    state.counters["target_gap_max_ms"] = gaps.target.back();
    state.counters["frames_presented"] =
        static_cast<double>(gaps.held.size() + gaps.target.size()) / static_cast<double>(state.iterations());
}

void BM_SeekBackFrom104999To46000(benchmark::State& state) {
    Show& show = GetShow();
    if (!show.ok) {
        state.SkipWithError("the show did not load");
        return;
    }
    auto viewer = StartViewer(show, 104999);
    viewer->DrawNext();
    viewer->Present();
    viewer->Key(platform::VK_SPACE, false);  // paused at 104999
    RunSeek(*viewer, Clock::now());
    // Once untimed: the renderer compiles what the target's frame needs.
    viewer->SeekTo(46000);
    RunSeek(*viewer, Clock::now());
    viewer->SeekTo(104999);
    RunSeek(*viewer, Clock::now());
    SeekGaps gaps;
    double replayed = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        viewer->SeekTo(46000);
        RunSeek(*viewer, start, &gaps);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        replayed = static_cast<double>(viewer->ReplayedFrames());
        // Back to 104999 for the next one, untimed.
        viewer->SeekTo(104999);
        RunSeek(*viewer, Clock::now());
    }
    ReportGaps(state, gaps);
    state.counters["frames_replayed"] = replayed;
}
BENCHMARK(BM_SeekBackFrom104999To46000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The same seek made while the show plays: the frame on screen is drawn and
// held first, and the show plays on from the target.
void BM_SeekBackWhilePlaying(benchmark::State& state) {
    Show& show = GetShow();
    if (!show.ok) {
        state.SkipWithError("the show did not load");
        return;
    }
    SeekGaps gaps;
    for (auto _ : state) {
        state.PauseTiming();
        auto viewer = StartViewer(show, 104000);
        viewer->DrawNext();
        viewer->Present();
        state.ResumeTiming();
        const Clock::time_point start = Clock::now();
        viewer->SeekTo(46000);
        RunSeek(*viewer, start, &gaps);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    ReportGaps(state, gaps);
}
BENCHMARK(BM_SeekBackWhilePlaying)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Replay of every frame before 104999 ms in one go.
void BM_ReplayTheWholeShow(benchmark::State& state) {
    Show& show = GetShow();
    if (!show.ok) {
        state.SkipWithError("the show did not load");
        return;
    }
    for (auto _ : state) {
        RestoreShowState(show.loaded, show.resources);
        Replay replay{FrameClock(kViewerFps)};
        replay.FromStart();
        replay.SetTarget(104999);
        replay.RunToEnd(show.resources);
        benchmark::DoNotOptimize(replay.FramesAdvanced());
    }
}
BENCHMARK(BM_ReplayTheWholeShow)->Unit(benchmark::kMillisecond)->Iterations(5);

// After a seek or a resume: the first period of sound starts at the track's
// moment for the clock it was started at; by then the clock has run on. The
// gap is (music position taken up) - (scene clock then), in ms; negative
// while the sound is behind the picture.
void BM_MusicAgainstTheClockAfterSeeksAndResumes(benchmark::State& state) {
    Show& show = GetShow();
    if (!show.ok) {
        state.SkipWithError("the show did not load");
        return;
    }
    auto viewer = StartViewer(show, 30000);
    std::vector<double> gaps;
    int periodFrames = 0;
    std::uint32_t target = 30000;
    for (auto _ : state) {
        const bool seek = gaps.size() % 2 == 0;
        if (seek) {
            target = 20000 + static_cast<std::uint32_t>(gaps.size() * 7919 % 60000);
            viewer->SeekTo(target);
        } else {
            viewer->Key(platform::VK_SPACE, false);  // pause at the next frame
            for (int i = 0; i < 5; ++i) {
                viewer->DrawNext();
                viewer->Present();
            }
            viewer->Key(platform::VK_SPACE, false);  // and resume
        }
        // Frames until the music has started again and the first period has
        // carried it.
        platform::AudioStatsForTesting stats;
        std::uint32_t startedAt = 0;
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(20);
        bool started = false;
        do {
            viewer->DrawNext();
            if (!started && !viewer->Seeking() && !viewer->Paused()) {
                started = true;
                startedAt = viewer->ShownClock();
            }
            viewer->Present();
            stats = platform::GetAudioStatsForTesting();
        } while ((!started || stats.firstOutputFrame < 0) && Clock::now() < deadline);
        if (!started || stats.firstOutputFrame < 0) {
            state.SkipWithError("the music did not start again");
            break;
        }
        periodFrames = stats.periodFrames;
        const double musicMs = static_cast<double>(stats.firstOutputFrame) * 1000.0 / 44100.0;
        const double clockMs = startedAt + static_cast<double>(stats.playToFirstOutputNs) / 1e6;
        gaps.push_back(musicMs - clockMs);
        std::this_thread::sleep_for(std::chrono::milliseconds(37));  // anywhere in a period next time
    }
    double worst = 0;
    double sum = 0;
    for (double gap : gaps) {
        worst = std::max(worst, std::abs(gap));
        sum += gap;
    }
    state.counters["mean_gap_ms"] = gaps.empty() ? 0 : sum / static_cast<double>(gaps.size());
    state.counters["largest_gap_ms"] = worst;
    state.counters["period_ms"] = periodFrames * 1000.0 / 44100.0;
}
BENCHMARK(BM_MusicAgainstTheClockAfterSeeksAndResumes)->Unit(benchmark::kMillisecond)->Iterations(40);

}  // namespace

int main(int argc, char** argv) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "disk", 0);
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
