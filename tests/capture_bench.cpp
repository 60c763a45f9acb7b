// What the capture tool's averaging costs per output frame, apart from the
// drawing: supersampling alone and with motion blur, at the sizes the tool is
// used at. Run by hand from anywhere:
//   build/tests/capture_bench
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "capture/frame_average.h"

namespace {

// Args: frame width, height, supersampling factor, sub-frames. Each iteration
// adds every picture of one frame and takes the frame.
void AverageOneFrame(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const int factor = static_cast<int>(state.range(2));
    const int pictures = static_cast<int>(state.range(3));
    std::vector<std::uint8_t> picture(static_cast<std::size_t>(width) * height * factor * factor * 4);
    std::mt19937 random(8);
    for (std::uint8_t& value : picture) {
        value = static_cast<std::uint8_t>(random());
    }
    std::vector<std::uint8_t> frame(static_cast<std::size_t>(width) * height * 4);
    capture::FrameAverage average(width, height, factor, pictures);
    for (auto _ : state) {
        for (int i = 0; i < pictures; ++i) {
            average.Add(picture.data());
        }
        average.Take(frame.data());
        benchmark::DoNotOptimize(frame.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(picture.size()) * pictures);
}
BENCHMARK(AverageOneFrame)
    ->Args({800, 600, 2, 1})
    ->Args({800, 600, 1, 8})
    ->Args({800, 600, 2, 8})
    ->Args({3840, 2160, 2, 1})
    ->Args({3840, 2160, 2, 8})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
