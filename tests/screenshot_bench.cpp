// What F12 costs, on a star-field frame of 800 x 600 drawn by the show: the
// drawing thread's part (reading the frame and handing it on), which must
// stay well inside one frame, and the whole until the file is written (the
// background's part, turning the rows, encoding the PNG and writing it, may
// take longer). Run by hand from anywhere:
//   build/tests/screenshot_bench
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <future>

#include "main/demo_resources.h"
#include "main/main_loop.h"
#include "main/screenshot.h"
#include "main/settings.h"
#include "platform/gl.h"
#include "platform/system.h"
#include "support/headless_gl.h"

namespace {

class NoMusic : public LoadingObserver {
public:
    bool PlayMusic() override { return false; }
};

struct LoadedShow {
    DemoResources resources;
    LoadedShow() {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        DemoSettings settings;
        SetDefaultSettings(settings);
        settings.fullScreen = false;
        resources.window = testsupport::MakeHeadlessWindow(800, 600);
        const auto previous = std::filesystem::current_path();
        std::filesystem::current_path(MORVENDEL_SHOW_DIR);
        NoMusic observer;
        LoadResources(settings, resources, &observer);
        std::filesystem::current_path(previous);
    }
    ~LoadedShow() { DestroyResources(resources); }
};

LoadedShow& Show() {
    static LoadedShow show;
    return show;
}

void WaitForTheBackground() {
    std::promise<void> done;
    platform::RunInBackground([&done] { done.set_value(); });
    done.get_future().wait();
}

// SaveScreenshot as F12 calls it, the frame drawn and finished beforehand;
// the background's work is waited for outside the timing, so that it does
// not share the cores with what is measured.
void ScreenshotOnTheDrawingThread(benchmark::State& state) {
    LoadedShow& show = Show();
    const testsupport::TempDir pictures;
    setenv("XDG_PICTURES_DIR", pictures.Path().c_str(), 1);
    std::uint32_t clock = 50000;
    for (auto _ : state) {
        state.PauseTiming();
        DrawFrame(clock, show.resources);
        glFinish();
        state.ResumeTiming();
        SaveScreenshot(clock, 800, 600);
        state.PauseTiming();
        WaitForTheBackground();
        clock += 17;
        state.ResumeTiming();
    }
    unsetenv("XDG_PICTURES_DIR");
}
BENCHMARK(ScreenshotOnTheDrawingThread)->Unit(benchmark::kMillisecond)->Iterations(40);

// The whole of it, until the file is written: the background's part is the
// difference.
void ScreenshotToTheFile(benchmark::State& state) {
    LoadedShow& show = Show();
    const testsupport::TempDir pictures;
    setenv("XDG_PICTURES_DIR", pictures.Path().c_str(), 1);
    std::uint32_t clock = 50000;
    for (auto _ : state) {
        state.PauseTiming();
        DrawFrame(clock, show.resources);
        glFinish();
        state.ResumeTiming();
        SaveScreenshot(clock, 800, 600);
        WaitForTheBackground();
        clock += 17;
    }
    unsetenv("XDG_PICTURES_DIR");
}
BENCHMARK(ScreenshotToTheFile)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
