// What seeking costs in the viewer, on the forged data at the show's own
// 800 x 600 on the headless window, with the sound on SDL's disk driver at
// its real-time pace (written to /dev/null):
// - the first seek into each row of the timetable, while the renderer has
//   not yet drawn that row (it compiles what the row's frames need then);
// - 200 seeks to random clocks, ahead and back, paused and while playing:
//   from the seek to the target's frame presented, worst case and
//   distribution, with the frames replayed and the snapshots' memory;
// - the part of those seeks the snapshots bound: the state put back and the
//   frames before the target replayed, without drawing;
// - making every snapshot on its thread from the state loading left;
// - the whole show replayed at once, which is what --start=104999 did
//   behind the last loading screen before there were snapshots;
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
#include <random>
#include <thread>
#include <vector>

#include "main/demo_resources.h"
#include "main/scene_schedule.h"
#include "main/settings.h"
#include "main/show_snapshots.h"
#include "main/show_state.h"
#include "main/viewer.h"
#include "platform/bass_testing.h"
#include "platform/gl.h"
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

// A viewer as --controls --loop starts it, its snapshots all made (which a
// run has within its first seconds, BM_MakeSnapshots).
std::unique_ptr<Viewer> StartViewer(Show& show, std::uint32_t start) {
    RestoreShowState(show.loaded, show.resources);
    ViewerOptions options;
    options.startMs = start;
    options.controls = true;
    options.loop = true;
    auto viewer = std::make_unique<Viewer>(show.resources, options, platform::GetTickCount);
    viewer->Start();
    viewer->WaitForSnapshots();
    return viewer;
}

// Presents frames until the seek is over, the last one drawn to the end (a
// software renderer may still be drawing it when the swap returns); how
// many.
int RunSeek(Viewer& viewer) {
    int presented = 0;
    do {
        viewer.DrawNext();
        viewer.Present();
        ++presented;
    } while (viewer.Seeking());
    glFinish();
    return presented;
}

void Pause(Viewer& viewer) {
    viewer.Key(platform::VK_SPACE, false);
    while (!viewer.Paused() || !viewer.Idle()) {
        viewer.DrawNext();
        viewer.Present();
    }
}

// Nearest-rank percentile of sorted values.
double Percentile(const std::vector<double>& sorted, double p) {
    const auto rank = static_cast<std::size_t>(std::ceil(p * static_cast<double>(sorted.size())));
    return sorted[std::min(std::max<std::size_t>(rank, 1), sorted.size()) - 1];
}

void ReportTimes(benchmark::State& state, std::vector<double> ms, const char* prefix) {
    if (ms.empty()) {
        return;
    }
    std::sort(ms.begin(), ms.end());
    double sum = 0;
    for (double m : ms) {
        sum += m;
    }
    const std::string p(prefix);
    state.counters[p + "max_ms"] = ms.back();
    state.counters[p + "p99_ms"] = Percentile(ms, 0.99);
    state.counters[p + "p95_ms"] = Percentile(ms, 0.95);
    state.counters[p + "p90_ms"] = Percentile(ms, 0.90);
    state.counters[p + "median_ms"] = Percentile(ms, 0.5);
    state.counters[p + "mean_ms"] = sum / static_cast<double>(ms.size());
    state.counters[p + "over_30ms"] =
        static_cast<double>(std::count_if(ms.begin(), ms.end(), [](double m) { return m > 30.0; }));
}

// Whether `clock` lies in a row that draws a glow: one such frame alone takes
// llvmpipe about as long as a seek may, so their seeks are reported apart.
bool InGlowRow(std::uint32_t clock) {
    const int row = RowOf(clock);
    for (const TimetableRow& r : Timetable()) {
        if (r.row == row) {
            const auto effects = r.Effects();
            return std::find(effects.begin(), effects.end(), SceneEffect::Glow) != effects.end();
        }
    }
    return false;
}

// The seeks' targets: clocks anywhere in the show, from a fixed seed.
std::vector<std::uint32_t> SeekTargets(std::size_t count) {
    std::mt19937 random(23);
    std::uniform_int_distribution<std::uint32_t> clock(0, kShowEnd - 1);
    std::vector<std::uint32_t> targets(count);
    for (std::uint32_t& target : targets) {
        target = clock(random);
    }
    return targets;
}

// Runs first, while the renderer has drawn none of the rows: one paused seek
// into each row (in an order that goes back and forth), the first time its
// frames are drawn at this size.
void BM_FirstSeekIntoEachRow(benchmark::State& state) {
    Show& show = GetShow();
    if (!show.ok) {
        state.SkipWithError("the show did not load");
        return;
    }
    auto viewer = StartViewer(show, 0);
    Pause(*viewer);
    std::vector<std::uint32_t> targets;
    for (const TimetableRow& row : Timetable()) {
        targets.push_back(row.from + (row.to - row.from) * 2 / 3);
    }
    std::shuffle(targets.begin(), targets.end(), std::mt19937(8));
    std::vector<double> times;
    std::size_t next = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        viewer->SeekTo(targets[next++ % targets.size()]);
        RunSeek(*viewer);
        const Clock::duration elapsed = Clock::now() - start;
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
        times.push_back(Ms(elapsed));
    }
    ReportTimes(state, times, "");
}
BENCHMARK(BM_FirstSeekIntoEachRow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(14);

// 200 seeks to random clocks, paused (arg 1) or while playing (arg 0), timed
// from the seek to its target's frame presented. While playing, the show
// plays two frames between seeks.
void BM_RandomSeeks(benchmark::State& state) {
    const bool paused = state.range(0) == 1;
    Show& show = GetShow();
    if (!show.ok) {
        state.SkipWithError("the show did not load");
        return;
    }
    auto viewer = StartViewer(show, 0);
    viewer->DrawNext();
    viewer->Present();
    if (paused) {
        Pause(*viewer);
    }
    const std::vector<std::uint32_t> targets = SeekTargets(static_cast<std::size_t>(state.max_iterations));
    std::vector<double> times;
    std::vector<double> glowTimes;
    std::vector<double> otherTimes;
    std::size_t next = 0;
    int back = 0;
    int missed = 0;
    int mostFrames = 0;
    std::int64_t mostReplayed = 0;
    for (auto _ : state) {
        const std::uint32_t target = targets[next++];
        back += target < viewer->ShownClock();
        glFinish();  // nothing of the frames before left to draw
        const Clock::time_point start = Clock::now();
        viewer->SeekTo(target);
        const int presented = RunSeek(*viewer);
        const Clock::duration elapsed = Clock::now() - start;
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
        times.push_back(Ms(elapsed));
        (InGlowRow(target) ? glowTimes : otherTimes).push_back(Ms(elapsed));
        missed += viewer->ShownClock() != target;
        mostFrames = std::max(mostFrames, presented);
        mostReplayed = std::max(mostReplayed, viewer->ReplayedFrames());
        if (!paused) {
            for (int i = 0; i < 2; ++i) {
                viewer->DrawNext();
                viewer->Present();
            }
        }
    }
    ReportTimes(state, times, "");
    state.counters["glow_rows_max_ms"] =
        glowTimes.empty() ? 0.0 : *std::max_element(glowTimes.begin(), glowTimes.end());
    state.counters["other_rows_max_ms"] =
        otherTimes.empty() ? 0.0 : *std::max_element(otherTimes.begin(), otherTimes.end());
    state.counters["seeks_back"] = back;
    state.counters["missed_target"] = missed;
    state.counters["frames_presented_max"] = mostFrames;
    state.counters["frames_replayed_max"] = static_cast<double>(mostReplayed);
    state.counters["snapshots_MB"] = static_cast<double>(viewer->Snapshots().Bytes()) / 1e6;
}
BENCHMARK(BM_RandomSeeks)
    ->ArgName("paused")
    ->Arg(1)
    ->Arg(0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200);

// The part of a seek that the snapshots bound, for the same 200 targets: the
// nearest snapshot put back and the frames before the target replayed (what
// happens before the target's frame is drawn).
void BM_SeekStateOnly(benchmark::State& state) {
    Show& show = GetShow();
    if (!show.ok) {
        state.SkipWithError("the show did not load");
        return;
    }
    RestoreShowState(show.loaded, show.resources);
    const FrameClock frames(kViewerFps);
    ShowSnapshots snapshots(show.loaded, show.resources, frames, ShowSnapshots::Maker::Thread);
    snapshots.WaitFor(snapshots.Count() - 1);
    const std::vector<std::uint32_t> targets = SeekTargets(static_cast<std::size_t>(state.max_iterations));
    std::vector<double> times;
    std::size_t next = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        const std::uint32_t target = targets[next++];
        const int snapshot = snapshots.Latest(frames.FirstFrameAtOrAfter(target));
        RestoreShowState(snapshots.At(snapshot), show.resources);
        Replay replay(frames);
        replay.FromFrame(snapshots.FrameOf(snapshot));
        replay.SetTarget(target);
        replay.RunToEnd(show.resources);
        const Clock::duration elapsed = Clock::now() - start;
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
        times.push_back(Ms(elapsed));
    }
    ReportTimes(state, times, "");
}
BENCHMARK(BM_SeekStateOnly)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

// What the seeks above cannot go below: the target's frame alone, drawn to
// the end, for the same 200 targets (the frames are drawn again where the
// seeks left the show, untimed).
void BM_DrawTargetFrameOnly(benchmark::State& state) {
    Show& show = GetShow();
    if (!show.ok) {
        state.SkipWithError("the show did not load");
        return;
    }
    auto viewer = StartViewer(show, 0);
    Pause(*viewer);
    const std::vector<std::uint32_t> targets = SeekTargets(static_cast<std::size_t>(state.max_iterations));
    std::vector<double> times;
    std::size_t next = 0;
    for (auto _ : state) {
        const std::uint32_t target = targets[next++];
        viewer->SeekTo(target);
        RunSeek(*viewer);
        const Clock::time_point start = Clock::now();
        DrawFrame(target, show.resources);
        glFinish();
        const Clock::duration elapsed = Clock::now() - start;
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
        times.push_back(Ms(elapsed));
        viewer->SeekTo(target);  // the state as the seek left it, for the next one
        RunSeek(*viewer);
    }
    ReportTimes(state, times, "");
}
BENCHMARK(BM_DrawTargetFrameOnly)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

// Every snapshot made on its thread from the state loading left, while this
// thread waits: how soon after the start every seek is a short one, and
// what the snapshots hold (shared arrays once; and as if nothing were
// shared).
void BM_MakeSnapshots(benchmark::State& state) {
    Show& show = GetShow();
    if (!show.ok) {
        state.SkipWithError("the show did not load");
        return;
    }
    std::size_t bytes = 0;
    for (auto _ : state) {
        ShowSnapshots snapshots(show.loaded, show.resources, FrameClock(kViewerFps),
                                ShowSnapshots::Maker::Thread);
        snapshots.WaitFor(snapshots.Count() - 1);
        bytes = snapshots.Bytes();
    }
    state.counters["snapshots_MB"] = static_cast<double>(bytes) / 1e6;
    state.counters["unshared_MB"] =
        static_cast<double>(ShowStateBytes(show.loaded)) * static_cast<double>(SnapshotClocks().size()) / 1e6;
}
BENCHMARK(BM_MakeSnapshots)->Unit(benchmark::kMillisecond)->Iterations(5);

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
