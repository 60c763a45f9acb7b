// What scaling the frame onto a larger window costs: the presenter alone (an
// 800 x 600 frame onto 1920 x 1080), and each timetable row drawn at 800 x 600
// and scaled onto 1920 x 1080 (as --desktop on such a screen) against the same
// row drawn natively at 1920 x 1080. Run by hand from anywhere:
//   build/tests/present_bench
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "main/demo_resources.h"
#include "main/main_loop.h"
#include "main/scene_schedule.h"
#include "main/settings.h"
#include "platform/gl.h"
#include "platform/presenter.h"
#include "support/headless_gl.h"

namespace {

void PresentEightHundredOntoFullHd(benchmark::State& state) {
    auto window = testsupport::MakeHeadlessWindow(1920, 1080);
    platform::Presenter presenter;
    if (!presenter.Create(800, 600)) {
        state.SkipWithError("no framebuffer objects");
        return;
    }
    glClearColor(0.3f, 0.5f, 0.7f, 1.0f);
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT);
        presenter.ScaleToWindow(1920, 1080);
        glFinish();
        presenter.Resume();
    }
}
BENCHMARK(PresentEightHundredOntoFullHd)->Unit(benchmark::kMillisecond);

class NoMusic : public LoadingObserver {
public:
    bool PlayMusic() override { return false; }
};

// The show loaded once per kind of window, kept for every row's benchmark.
struct LoadedShow {
    DemoResources resources;

    LoadedShow(int frameWidth, int frameHeight, int windowWidth, int windowHeight) {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        DemoSettings settings;
        SetDefaultSettings(settings);
        settings.windowWidth = frameWidth;
        settings.windowHeight = frameHeight;
        settings.fullScreen = false;
        GLWindowOptions options;
        options.windowWidth = windowWidth;
        options.windowHeight = windowHeight;
        resources.window =
            std::make_unique<GLWindow>(frameWidth, frameHeight, 32, false, settings.windowName, options);
        const auto previous = std::filesystem::current_path();
        std::filesystem::current_path(MORVENDEL_SHOW_DIR);
        NoMusic observer;
        LoadResources(settings, resources, &observer);
        std::filesystem::current_path(previous);
    }
    ~LoadedShow() { DestroyResources(resources); }
};

LoadedShow& Show(bool scaled) {
    static std::unique_ptr<LoadedShow> show;
    static bool showScaled = false;
    if (show == nullptr || showScaled != scaled) {
        show.reset();
        show = scaled ? std::make_unique<LoadedShow>(800, 600, 1920, 1080)
                      : std::make_unique<LoadedShow>(1920, 1080, 1920, 1080);
        showScaled = scaled;
    }
    return *show;
}

// One row's frames, a frame apart at 60 fps round its window, presented.
void Row(benchmark::State& state, bool scaled) {
    const TimetableRow& row = Timetable()[static_cast<std::size_t>(state.range(0))];
    LoadedShow& show = Show(scaled);
    state.SetLabel("row " + std::to_string(row.row) +
                   (scaled ? " 800x600 scaled to 1920x1080" : " 1920x1080"));
    std::uint32_t step = 0;
    for (auto _ : state) {
        const std::uint32_t clock = row.from + (step++ * 17) % (row.to - row.from);
        DrawFrame(clock, show.resources);
        show.resources.window->Update();
        glFinish();
    }
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void RowScaled(benchmark::State& state) { Row(state, true); }
void RowNative(benchmark::State& state) { Row(state, false); }

BENCHMARK(RowScaled)->DenseRange(0, 13)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(RowNative)->DenseRange(0, 13)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
